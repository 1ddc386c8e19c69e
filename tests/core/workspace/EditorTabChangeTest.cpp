// Whether a tab is changed: its text against the saved text under canonical equivalence. Only the
// stretch where the texts differ is normalised, so these cases put the differences next to what a
// partial comparison gets wrong: combining marks on either side of the edit, Hangul jamo that compose
// with the syllable before them, surrogate pairs split by the first differing unit, and several
// separate differences in one text. Every answer is checked against normalising both texts whole.
#include "core/workspace/EditedSpans.h"
#include "core/workspace/EditorTab.h"

#include <gtest/gtest.h>
#include <ostream>
#include <random>

using namespace Qt::StringLiterals;

namespace tarnel {
namespace {

bool equivalentWhole(const QString& a, const QString& b) {
    return a.normalized(QString::NormalizationForm_C) == b.normalized(QString::NormalizationForm_C);
}

EditorTab::Slice sliceOf(const QString& text) {
    return [&text](qsizetype from, qsizetype to) { return text.mid(from, to - from); };
}

// Settles the span a change left in `spans` by comparing it, as the window does after every edit.
void settle(EditedSpans& spans, const EditedSpans::Span& span, const QString& saved, const QString& text) {
    spans.settle(EditorTab::compareSpan(saved, span, text.size(), sliceOf(text)));
}

// Outside the spans the text is the reference's units.
void expectSameOutsideSpans(const EditedSpans& spans, const QString& saved, const QString& text) {
    qsizetype at = 0;
    qsizetype savedAt = 0;
    for (const EditedSpans::Span& span : spans.spans()) {
        ASSERT_EQ(span.start - at, span.savedStart - savedAt);
        ASSERT_EQ(QStringView(text).sliced(at, span.start - at),
                  QStringView(saved).sliced(savedAt, span.savedStart - savedAt));
        at = span.end;
        savedAt = span.savedEnd;
    }
    ASSERT_EQ(QStringView(text).sliced(at), QStringView(saved).sliced(savedAt));
}

struct ChangeCase {
    const char* name;
    QString saved;
    QString content;
    bool changed;
};

std::ostream& operator<<(std::ostream& out, const ChangeCase& c) {
    return out << c.name;
}

class EditorTabChangeTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(EditorTabChangeTest, MatchesWholeTextNormalisation) {
    const ChangeCase& c = GetParam();
    ASSERT_EQ(!equivalentWhole(c.saved, c.content), c.changed) << "the expectation itself is wrong";
    // Alone, and inside long equal text on both sides (past the block size of the fast comparison).
    const QString pad = QString(u"段落 text "_s).repeated(120);
    for (const QString& around : {QString(), pad}) {
        EditorTab tab(around + c.saved + around);
        tab.setContent(around + c.content + around);
        EXPECT_EQ(tab.isChanged(), c.changed) << (around.isEmpty() ? "bare" : "padded");
        // And the other way round: the saved text edited into the content.
        EditorTab reversed(around + c.content + around);
        reversed.setContent(around + c.saved + around);
        EXPECT_EQ(reversed.isChanged(), c.changed)
            << (around.isEmpty() ? "bare, reversed" : "padded, reversed");

        // The same answer from the stretch between the ends known equal, found exactly or narrower.
        const QString content = around + c.content + around;
        const QString saved = tab.savedContent();
        const auto [prefix, suffix] = EditorTab::commonEnds(content, saved);
        for (const qsizetype narrower : {0, 1, 3}) {
            EditedSpans spans;
            spans.reset(std::max<qsizetype>(0, prefix - narrower), std::max<qsizetype>(0, suffix - narrower),
                        content.size(), saved.size());
            if (!spans.spans().empty()) {
                settle(spans, spans.changed(spans.spans().front().start, 0, 0), saved, content);
            }
            EXPECT_EQ(spans.differs(), c.changed) << "narrower by " << narrower;
        }
    }
}

const ChangeCase changeCases[] = {
    {"ComposedAgainstDecomposedAccent", u"caf\u00E9!"_s, u"cafe\u0301!"_s, false},
    {"AccentTypedAfterBase", u"cafe!"_s, u"cafe\u0301!"_s, true},
    {"AccentDeletedAfterBase", u"cafe\u0301 y"_s, u"cafe y"_s, true},
    {"BaseReplacedBeforeAccent", u"xe\u0301y"_s, u"xa\u0301y"_s, true},
    {"BaseDecomposedBeforeCommonAccent", u"x\u00E9\u0327y"_s, u"xe\u0301\u0327y"_s, false},
    {"MarksReorderedUnderCanonicalOrder", u"e\u0301\u0327 z"_s, u"e\u0327\u0301 z"_s, false},
    {"MarksOfEqualClassSwapped", u"e\u0301\u0300 z"_s, u"e\u0300\u0301 z"_s, true},
    {"SingletonMarkEquivalent", u"e\u0341!"_s, u"e\u0301!"_s, false},
    {"AngstromSignAgainstRingAbove", u"x\u212B y"_s, u"xA\u030A y"_s, false},
    {"HangulSyllableAgainstJamo", u"\uAC01!"_s, u"\u1100\u1161\u11A8!"_s, false},
    {"HangulFinalJamoAfterSyllable", u"\uAC00\u11A8!"_s, u"\uAC01!"_s, false},
    {"HangulFinalJamoTyped", u"\uAC00!"_s, u"\uAC00\u11A8!"_s, true},
    {"HangulVowelJamoTyped", u"\u1100!"_s, u"\u1100\u1161!"_s, true},
    {"SurrogatePairSplitByFirstDifference", u"a\U0001D15Eb"_s, u"a\U0001D157\U0001D165b"_s, false},
    {"SurrogatePairDifferentLowHalf", u"a\U0001D15Eb"_s, u"a\U0001D15Fb"_s, true},
    {"LoneSurrogatesKept", u"a"_s + QChar(0xD834) + u"b"_s, u"a"_s + QChar(0xDD65) + u"b"_s, true},
    {"TwoEquivalentDifferencesFarApart", u"caf\u00E9 and \uAC01 end"_s,
     u"cafe\u0301 and \u1100\u1161\u11A8 end"_s, false},
    {"EquivalentThenRealDifference", u"caf\u00E9 and word"_s, u"cafe\u0301 and ward"_s, true},
    {"RealThenEquivalentDifference", u"word and caf\u00E9"_s, u"ward and cafe\u0301"_s, true},
    {"DifferenceAtTheVeryEnd", u"text"_s, u"text\u0301"_s, true},
    {"DifferenceAtTheVeryStart", u"\u0301text"_s, u"text"_s, true},
    {"EmptyAgainstMark", u""_s, u"\u0301"_s, true},
};

INSTANTIATE_TEST_SUITE_P(Cases, EditorTabChangeTest, testing::ValuesIn(changeCases),
                         [](const testing::TestParamInfo<ChangeCase>& info) { return info.param.name; });

// Random texts over characters that compose, reorder, decompose and pair up, edited in one to three
// places (sometimes into a canonically equivalent spelling), against whole-text normalisation.
TEST(EditorTabChangeRandomTest, AgreesWithWholeTextNormalisation) {
    const QStringList alphabet = {
        u"a"_s,
        u"e"_s,
        u"A"_s,
        u" "_s,
        u"\n"_s,
        u"中"_s,
        u"\u00E9"_s,
        u"\u00C5"_s,
        u"\u0301"_s,
        u"\u0300"_s,
        u"\u0327"_s,
        u"\u030A"_s,
        u"\u0341"_s,
        u"\u0344"_s,
        u"\u212B"_s,
        u"\u1100"_s,
        u"\u1161"_s,
        u"\u11A8"_s,
        u"\uAC00"_s,
        u"\uAC01"_s,
        u"\U0001D15E"_s,
        u"\U0001D157"_s,
        u"\U0001D165"_s,
        QString(QChar(0xD834)),
        QString(QChar(0xDD65)),
    };
    // Spellings a writer's tools swap for each other without changing the text.
    const QList<QPair<QString, QString>> equivalents = {
        {u"\u00E9"_s, u"e\u0301"_s},      {u"\u00C5"_s, u"A\u030A"_s},
        {u"\u212B"_s, u"\u00C5"_s},       {u"\uAC01"_s, u"\u1100\u1161\u11A8"_s},
        {u"\uAC01"_s, u"\uAC00\u11A8"_s}, {u"\U0001D15E"_s, u"\U0001D157\U0001D165"_s},
        {u"\u0341"_s, u"\u0301"_s},
    };
    std::mt19937 random(20240611);
    auto below = [&](qsizetype n) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, n - 1)(random));
    };
    auto piece = [&](int maxCharacters) {
        QString text;
        for (qsizetype n = below(maxCharacters + 1); n > 0; --n) {
            text += alphabet[below(alphabet.size())];
        }
        return text;
    };

    int equivalentSeen = 0;
    int changedSeen = 0;
    for (int round = 0; round < 20000; ++round) {
        const QString pad = QString(u"x中"_s).repeated(below(300));
        const QString saved = pad + piece(24) + pad;
        QString content = saved;
        EditedSpans spans;
        for (qsizetype edits = 1 + below(3); edits > 0; --edits) {
            const qsizetype at = below(content.size() + 1);
            if (below(2) == 0) {
                // An equivalent spelling, put where its first form occurs (or anywhere).
                const auto& [from, to] = equivalents[below(equivalents.size())];
                const bool forward = below(2) == 0;
                const QString& find = forward ? from : to;
                const qsizetype found = content.indexOf(find, at);
                if (found >= 0) {
                    content.replace(found, find.size(), forward ? to : from);
                    settle(spans, spans.changed(found, find.size(), (forward ? to : from).size()), saved,
                           content);
                }
            } else {
                const QString inserted = piece(3);
                const qsizetype removed = std::min(below(3), content.size() - at);
                content.replace(at, removed, inserted);
                settle(spans, spans.changed(at, removed, inserted.size()), saved, content);
            }
        }
        EditorTab tab(saved);
        tab.setContent(content);
        const bool expected = !equivalentWhole(saved, content);
        ASSERT_EQ(tab.isChanged(), expected) << "round " << round;
        // Followed edit by edit, the spans read only what each edit touched, and answer the same.
        expectSameOutsideSpans(spans, saved, content);
        ASSERT_EQ(spans.differs(), expected) << "round " << round;
        (expected ? changedSeen : equivalentSeen) += 1;
    }
    // Both answers must be common, or the comparison was never really tested.
    EXPECT_GT(equivalentSeen, 2000);
    EXPECT_GT(changedSeen, 2000);
}

// An edit hands the tab a way to read the editor's text; it is read once, and only when asked for.
TEST(EditorTabPendingTextTest, IsReadOnlyWhenNeededAndOnce) {
    EditorTab tab(u"saved"_s);
    int reads = 0;
    tab.setPendingContent(
        [&reads] {
            ++reads;
            return u"edited"_s;
        },
        true);
    EXPECT_TRUE(tab.isChanged());
    EXPECT_EQ(tab.title(), u"未命名.md •"_s);
    EXPECT_EQ(reads, 0);
    EXPECT_EQ(tab.content(), u"edited"_s);
    EXPECT_EQ(tab.content(), u"edited"_s);
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(tab.hasPendingContent());

    // A text set afterwards wins over a source that was never read.
    tab.setPendingContent([] { return u"stale"_s; }, true);
    tab.setContent(u"saved"_s);
    EXPECT_EQ(tab.content(), u"saved"_s);
    EXPECT_FALSE(tab.isChanged());
}

TEST(EditorTabSavedTextTest, SavingAgainStartsFromTheNewText) {
    EditorTab tab(u"caf\u00E9"_s);
    tab.setContent(u"cafe\u0301 au lait"_s);
    EXPECT_TRUE(tab.isChanged());
    tab.setSavedContent(u"caf\u00E9 au lait"_s);
    EXPECT_FALSE(tab.isChanged());
    tab.setContent(u"caf\u00E9 au lai"_s);
    EXPECT_TRUE(tab.isChanged());
}

} // namespace
} // namespace tarnel
