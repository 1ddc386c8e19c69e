/*
 * Compares UserPerceived::first and last, which take a number of user-perceived characters from
 * either end of a text, with a plain reference that segments the whole text through ICU. Fixed
 * examples come first, then random texts built to upset any segmentation that starts in the
 * middle, then very large texts. Both sides count positions in UTF-16 units, so ICU's offsets
 * index a QString directly.
 */
#include "core/editing/UserPerceived.h"

#include <QRandomGenerator>
#include <gtest/gtest.h>
#include <memory>
#include <unicode/brkiter.h>
#include <vector>

using namespace tarnel;

namespace {

// The cluster boundaries of the whole text, the slow way: ICU's character break iterator over all of it.
std::vector<qsizetype> boundaries(const QString& text) {
    // Starts with 0, so n clusters give n + 1 entries and an empty text gives just {0}. "a\r\nb"
    // gives 0, 1, 3, 4.
    std::vector<qsizetype> result{0};
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> finder(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // Refers to the QString's own buffer without copying it, so text must stay alive and unchanged
    // while the iterator runs. The false says that a closing NUL is not promised.
    const icu::UnicodeString whole(false, reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    finder->setText(whole);
    for (int32_t next = finder->next(); next != icu::BreakIterator::DONE; next = finder->next()) {
        result.push_back(next);
    }
    return result;
}

QString referenceFirst(const QString& text, qsizetype count) {
    const std::vector<qsizetype> cuts = boundaries(text);
    const qsizetype clusters = qsizetype(cuts.size()) - 1;
    // A count beyond the number of clusters is cut down to it, which yields the whole text. For
    // "a\r\nb" and count 2 this is cuts[2] = 3, so "a\r\n".
    return text.left(cuts[std::min(count, clusters)]);
}

QString referenceLast(const QString& text, qsizetype count) {
    const std::vector<qsizetype> cuts = boundaries(text);
    const qsizetype clusters = qsizetype(cuts.size()) - 1;
    // Counts back from the last boundary: "a\r\nb" has 3 clusters, so count 2 starts at cuts[1] =
    // 1 and gives "\r\nb".
    return text.mid(cuts[clusters - std::min(count, clusters)]);
}

const QString thumbsUp = QStringLiteral("👍🏽");                // emoji with a skin-tone modifier
const QString family = QStringLiteral("👩‍👩‍👧‍👦"); // joined by ZWJ
const QString flag = QStringLiteral("🇨🇳");                          // regional-indicator pair

TEST(UserPerceivedTest, MultiCodePointCharactersCountAsOne) {
    // Eight clusters: the thumb, a, b, the family, the accented e, the flag, CR LF as one, and z.
    const QString text = thumbsUp + QStringLiteral("ab") + family + QStringLiteral("e\u0301") + flag +
                         QStringLiteral("\r\n") + QStringLiteral("z");
    EXPECT_EQ(UserPerceived::first(text, 1), thumbsUp);
    EXPECT_EQ(UserPerceived::first(text, 4), thumbsUp + QStringLiteral("ab") + family);
    EXPECT_EQ(UserPerceived::last(text, 1), QStringLiteral("z"));
    EXPECT_EQ(UserPerceived::last(text, 2), QStringLiteral("\r\nz"));
    EXPECT_EQ(UserPerceived::last(text, 4), QStringLiteral("e\u0301") + flag + QStringLiteral("\r\nz"));
    EXPECT_EQ(UserPerceived::first(text, 100), text);
    EXPECT_EQ(UserPerceived::last(text, 100), text);
    EXPECT_EQ(UserPerceived::first(text, 0), QString());
    EXPECT_EQ(UserPerceived::last(text, 0), QString());
    EXPECT_EQ(UserPerceived::last(QString(), 5), QString());
}

TEST(UserPerceivedTest, LongTextsAreCutAtTheSameBoundariesAsWholeTextSegmentation) {
    // Pieces chosen to stress the slicing: line feeds near the cut, long runs of combining marks and of
    // regional indicators whose pairing depends on where the run starts, CR LF pairs.
    const std::vector<QString> pieces{
        QStringLiteral("a"),
        QStringLiteral("\n"),
        QStringLiteral("\r"),
        QStringLiteral("\u0301"),
        QStringLiteral("\U0001F1E8"),
        thumbsUp,
        family,
        QStringLiteral("\u200d"),
        QStringLiteral("\u0600"),
        QStringLiteral("字"),
        QStringLiteral(" "),
    };
    // A fixed seed gives the same texts on each run, so the round number in a failure message is
    // enough to find the case again.
    QRandomGenerator random(20240611);
    for (int round = 0; round < 300; ++round) {
        QString text;
        const int length = random.bounded(1, 3000);
        while (text.size() < length) {
            const QString& piece = pieces[random.bounded(int(pieces.size()))];
            // About one piece in eight is repeated, up to 399 times, since the upper bound is
            // exclusive. That is how the long runs arise.
            const int repeat = random.bounded(8) == 0 ? random.bounded(1, 400) : 1;
            text += piece.repeated(repeat);
        }
        // May exceed the number of clusters in a short text, which also covers the case where
        // everything is taken.
        const qsizetype count = random.bounded(1, 700);
        ASSERT_EQ(UserPerceived::first(text, count), referenceFirst(text, count)) << round;
        ASSERT_EQ(UserPerceived::last(text, count), referenceLast(text, count)) << round;
    }
}

TEST(UserPerceivedTest, CutsAFewCharactersOffAHugeDocument) {
    const QString line = QStringLiteral("第一行 text ") + thumbsUp + QStringLiteral("\n");
    // Each line has 11 clusters in 14 units, 2.8 million units in all. 4000 is 363 lines and 7
    // clusters, so the cut falls inside a line and not at a line feed.
    const QString text = line.repeated(200000);
    EXPECT_EQ(UserPerceived::last(text, 4000), referenceLast(text, 4000));
    EXPECT_EQ(UserPerceived::first(text, 1500), referenceFirst(text, 1500));
    // One line with no line feed at all still cuts correctly.
    const QString single = QStringLiteral("x\u0301").repeated(50000);
    EXPECT_EQ(UserPerceived::last(single, 4000), QStringLiteral("x\u0301").repeated(4000));
}

} // namespace
