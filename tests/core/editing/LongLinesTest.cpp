/*
 * Checks where LongLines::cuts splits lines that are too long to be shown in one piece. Texts
 * whose lines stay within kLongestPiece must give no cuts; longer lines go through
 * expectSoundPieces, which rebuilds the pieces from the cuts. Further tests pin where the cuts
 * fall: after a space in prose, and at positions of the whole text rather than of the line.
 */
#include "core/editing/LongLines.h"

#include "core/editing/GraphemeCount.h"

#include <QString>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using LongLines::kLongestPiece;
using LongLines::kPieceLength;

QString repeated(const QString& unit, qsizetype times) {
    return unit.repeated(times);
}

// The pieces a line is shown in: together they are the line, none is longer than a piece, and the
// user-perceived characters add up to those of the line.
void expectSoundPieces(const QString& text, const std::vector<qsizetype>& cuts) {
    qsizetype start = 0;
    qsizetype clusters = 0;
    // One round more than there are cuts, because n cuts make n + 1 pieces; the last piece runs to
    // the end of the text.
    for (size_t i = 0; i <= cuts.size(); ++i) {
        const qsizetype end = i < cuts.size() ? cuts[i] : text.size();
        // Cuts must rise strictly and lie inside the text, or a piece would be empty or reversed.
        ASSERT_GT(end, start);
        EXPECT_LE(end - start, kPieceLength);
        clusters += GraphemeCount::count(QStringView(text).sliced(start, end - start));
        start = end;
    }
    // A cut inside a character would count it once on either side, so the sum would exceed the
    // count of the whole text.
    EXPECT_EQ(clusters, GraphemeCount::count(text));
}

TEST(LongLines, LinesUpToTheLongestPieceAreNotCut) {
    EXPECT_TRUE(LongLines::cuts(repeated(QStringLiteral("a"), kLongestPiece)).empty());
    EXPECT_TRUE(LongLines::cuts(QString()).empty());
    // 40000 units in all, but each line holds a single letter: the limit applies to a line, not to
    // the text.
    EXPECT_TRUE(LongLines::cuts(repeated(QStringLiteral("a\n"), 20000)).empty());
}

TEST(LongLines, LongLinesAreCutIntoBoundedPiecesOfEveryKind) {
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"letters", repeated(QStringLiteral("a"), kLongestPiece + 1)},
        {"brackets", repeated(QStringLiteral("["), 100000)},
        {"nul", repeated(QString(QChar(0)), 50000)},
        {"surrogate pairs", repeated(QStringLiteral("😀"), 6000)},
        {"combining marks", repeated(QStringLiteral("e\u0301"), 6000)},
        {"flags", repeated(QStringLiteral("🇨🇳"), 6000)},
        {"cjk", repeated(QStringLiteral("中文字符"), 5000)},
        {"prose", repeated(QStringLiteral("word "), 5000)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<qsizetype> cuts = LongLines::cuts(c.text);
        EXPECT_FALSE(cuts.empty());
        expectSoundPieces(c.text, cuts);
    }
}

TEST(LongLines, ProseIsCutBetweenWords) {
    const QString text = repeated(QStringLiteral("lorem ipsum dolor "), 2000);
    for (const qsizetype cut : LongLines::cuts(text)) {
        // The space stays at the end of the piece before the cut, so the next piece starts with a
        // word.
        EXPECT_EQ(text[cut - 1], u' ');
    }
}

TEST(LongLines, OnlyTheLongLineIsCutAtPositionsOfTheWholeText) {
    const QString head = QStringLiteral("short\n\n");
    const QString text = head + repeated(QStringLiteral("x"), 10000) + QStringLiteral("\ntail");
    const std::vector<qsizetype> cuts = LongLines::cuts(text);
    // Two cuts make three pieces of the 10000 letters: two of full length and the rest. The short
    // lines and the tail add none.
    ASSERT_EQ(cuts.size(), 2u);
    EXPECT_EQ(cuts[0], head.size() + kPieceLength);
    EXPECT_EQ(cuts[1], head.size() + 2 * kPieceLength);
}

} // namespace
} // namespace tarnel
