/*
 * Checks that LineGroups::join() packs lines into groups as full as their limits allow. join()
 * changes the text in place: line feeds within a group become the joint character, those between
 * groups stay, and the number replaced is returned. Both the fixed and the random texts go through
 * expectSoundGroups(), which restores the original text and then tests the size of each group. The
 * separate isOversized() limits are tested at their edges.
 */
#include "core/editing/LineGroups.h"

#include <QStringList>
#include <gtest/gtest.h>
#include <random>

namespace tarnel {
namespace {

using LineGroups::kGroupLength;
using LineGroups::kLinesPerGroup;

// Must not occur in the test texts, because expectSoundGroups() reads each one as a former line
// feed. Being one unit long, like the line feed, it leaves all offsets unchanged.
constexpr char16_t kJoint = u'|';

// The groups of a joined text: each holds its lines (joined by kJoint) without its line feed.
QStringList groupsOf(const QString& joined) {
    return joined.split(u'\n');
}

// Every group is within bounds unless it is a single line, and no group could have taken the first
// line of the next one.
void expectSoundGroups(const QString& text, const QString& joined) {
    QString back = joined;
    back.replace(QChar(kJoint), QChar(u'\n'));
    // Turning the joints back must give the original text, which proves that nothing but line
    // feeds was touched.
    ASSERT_EQ(back, text);
    const QStringList groups = groupsOf(joined);
    for (qsizetype g = 0; g < groups.size(); ++g) {
        const QString& group = groups[g];
        const qsizetype lines = group.count(QChar(kJoint)) + 1;
        // A line is never split, so one that is too long by itself may exceed the length limit,
        // but only as a group of its own.
        if (lines > 1) {
            EXPECT_LE(lines, kLinesPerGroup) << g;
            EXPECT_LE(group.size(), kGroupLength) << g;
        }
        if (g + 1 < groups.size()) {
            const qsizetype nextLine = groups[g + 1].section(QChar(kJoint), 0, 0).size();
            // The 1 is the joint that the added line would need. A group of exactly kGroupLength
            // followed by "c" would reach kGroupLength + 2, so stopping there is right.
            const bool couldTakeNext = lines < kLinesPerGroup && group.size() + 1 + nextLine <= kGroupLength;
            EXPECT_FALSE(couldTakeNext) << "group " << g << " stopped early";
        }
    }
}

TEST(LineGroups, JoinsLinesIntoBoundedGroups) {
    const struct {
        const char* name;
        QString text;
        qsizetype joined;
    } cases[] = {
        {"empty", QString(), 0},
        {"one line", QStringLiteral("abc"), 0},
        {"two short lines", QStringLiteral("a\nb"), 1},
        {"empty lines", QStringLiteral("\n\n\n"), 3},
        {"a full group and one more", QStringLiteral("x\n").repeated(kLinesPerGroup) + QStringLiteral("y"),
         kLinesPerGroup - 1},
        {"long line stays alone",
         QStringLiteral("a\n") + QString(kGroupLength + 1, u'b') + QStringLiteral("\nc\nd"), 1},
        {"line exactly filling a group", QString(kGroupLength, u'b') + QStringLiteral("\nc"), 0},
        {"crlf keeps its carriage return", QStringLiteral("a\r\nb\r\nc"), 2},
    };
    for (const auto& c : cases) {
        QString joined = c.text;
        // The expected number counts replaced line feeds, not groups: three line feeds between
        // four empty lines give 3, while a full group plus one more line gives kLinesPerGroup - 1.
        EXPECT_EQ(LineGroups::join(joined, kJoint), c.joined) << c.name;
        expectSoundGroups(c.text, joined);
    }
}

TEST(LineGroups, RandomTextsGroupSoundly) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> lineLength(0, 600);
    std::uniform_int_distribution<int> lineCount(1, 400);
    for (int round = 0; round < 50; ++round) {
        QStringList lines;
        for (int i = lineCount(random); i > 0; --i) {
            const int length = lineLength(random);
            // Lengths above 560 are multiplied by five, giving 2805 to 3000, so much longer lines
            // turn up now and then among the short ones.
            lines << QString(length > 560 ? length * 5 : length, QChar(u'a' + i % 26));
        }
        const QString text = lines.join(u'\n');
        QString joined = text;
        LineGroups::join(joined, kJoint);
        expectSoundGroups(text, joined);
    }
}

TEST(LineGroups, OversizedParagraphs) {
    // A single line is not oversized at any length tried here. With more lines, both limits are
    // inclusive, and passing either one is enough.
    EXPECT_FALSE(LineGroups::isOversized(1, 1 << 20));
    EXPECT_FALSE(LineGroups::isOversized(LineGroups::kMostLinesInGroup, LineGroups::kLongestGroup));
    EXPECT_TRUE(LineGroups::isOversized(LineGroups::kMostLinesInGroup + 1, 40));
    EXPECT_TRUE(LineGroups::isOversized(2, LineGroups::kLongestGroup + 1));
}

} // namespace
} // namespace tarnel
