/*
 * Checks text search from single lookups up to counting in the background. A table of cases runs
 * the two directional lookups from a caret; later tests pass the MatchList from allMatches on to
 * replaced, or query such a list directly by position. Positions and lengths count QString units,
 * so a surrogate pair takes two. The MatchCounter tests receive their result as a signal while a
 * QEventLoop runs, which needs the QCoreApplication that application() supplies.
 */
#include "core/search/TextSearch.h"

#include "core/search/MatchCounter.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QString>
#include <QTimer>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace tarnel {

namespace {

std::vector<qsizetype> starts(const MatchList& matches) {
    std::vector<qsizetype> result;
    for (qsizetype i = 0; i < matches.count(); ++i) {
        result.push_back(matches.at(i).location);
    }
    return result;
}

struct FindCase {
    const char* name;
    QString text;
    QString pattern;
    bool caseSensitive;
    qsizetype from;
    qsizetype forward;  // start of the match findForward gives, -1 for none
    qsizetype backward; // start of the match findBackward gives, -1 for none
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FindCase. Failures then show the case name instead of a dump of the struct's bytes.
void PrintTo(const FindCase& c, std::ostream* os) {
    *os << c.name;
}

class FindTest : public ::testing::TestWithParam<FindCase> {};

TEST_P(FindTest, findsForwardAndBackwardWithWrapping) {
    const FindCase& c = GetParam();
    const SearchQuery query{c.pattern, c.caseSensitive};
    // Forward takes the first match starting at or after the caret, backward the last one starting
    // before it, and both wrap. In "foo bar foo" with the caret at 1, backward gives 0 although
    // that match reaches past the caret; with the caret at 8, forward gives 8 and backward skips
    // it for 0.
    const std::optional<TextRange> forward = TextSearch::findForward(c.text, query, c.from);
    const std::optional<TextRange> backward = TextSearch::findBackward(c.text, query, c.from);
    EXPECT_EQ(forward ? forward->location : -1, c.forward);
    EXPECT_EQ(backward ? backward->location : -1, c.backward);
    if (forward) {
        // A match is as long as the pattern even when case is ignored, because letters fold one to
        // one. The pair "𐐨" has size 2 and matches two units.
        EXPECT_EQ(forward->length, c.pattern.size());
    }
}

// "𐐀" (U+10400) and "𐐨" (U+10428) are one letter in its two cases, each a surrogate pair.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindTest,
    ::testing::Values(FindCase{"after the caret", u"foo bar foo"_s, u"foo"_s, false, 1, 8, 0},
                      FindCase{"at the caret counts as next", u"foo bar foo"_s, u"foo"_s, false, 8, 8, 0},
                      FindCase{"wraps to the start", u"foo bar"_s, u"foo"_s, false, 5, 0, 0},
                      FindCase{"backward wraps to the end", u"x foo"_s, u"foo"_s, false, 1, 2, 2},
                      FindCase{"ignores case when asked", u"Foo FOO"_s, u"foo"_s, false, 1, 4, 0},
                      FindCase{"case sensitive", u"Foo FOO foo"_s, u"foo"_s, true, 0, 8, 8},
                      FindCase{"no occurrence", u"abc"_s, u"x"_s, false, 0, -1, -1},
                      FindCase{"pattern longer than text", u"ab"_s, u"abc"_s, false, 0, -1, -1},
                      FindCase{"empty pattern finds nothing", u"abc"_s, u""_s, false, 0, -1, -1},
                      FindCase{"Chinese text", u"中文查找，查找中文"_s, u"查找"_s, true, 3, 5, 2},
                      FindCase{"supplementary letters fold", u"a𐐀b"_s, u"𐐨"_s, false, 0, 1, 1},
                      FindCase{"supplementary letters kept apart", u"a𐐀b"_s, u"𐐨"_s, true, 0, -1, -1},
                      FindCase{"Greek final sigma folds to sigma", u"ΟΔΟΣ"_s, u"ς"_s, false, 0, 3, 3},
                      FindCase{"no full folding: ß is not ss", u"STRASSE"_s, u"ß"_s, false, 0, -1, -1},
                      FindCase{"carriage returns kept", u"a\r\nb\r\na"_s, u"\r\na"_s, true, 0, 4, 4},
                      FindCase{"caret past the end", u"ab ab"_s, u"ab"_s, false, 99, 0, 3}),
    [](const auto& info) {
        QString name = QString::fromUtf8(info.param.name);
        // GoogleTest accepts only ASCII letters, digits and underscores in these names, and they
        // must be unique within the suite. Two case names that differ only in punctuation would
        // collide here.
        name.replace(QRegularExpression(u"[^A-Za-z0-9]"_s), u"_"_s);
        return name.toStdString();
    });

TEST(TextSearch, allMatchesAreNonOverlappingFromTheLeft) {
    // After the match at 0 the scan goes on at 2, so the overlapping candidates at 1 and 3 are
    // passed over, and the single letter left at 4 is too short.
    const std::optional<MatchList> matches = TextSearch::allMatches(u"aaaaa"_s, {u"aa"_s, true});
    ASSERT_TRUE(matches);
    EXPECT_EQ(starts(*matches), (std::vector<qsizetype>{0, 2}));
}

TEST(TextSearch, allMatchesFindMatchesAcrossScanSlices) {
    // Matches further apart than one scan slice, the last one ending the text.
    QString text(700000, u'.');
    // 262143 is 2^18 - 1 and 524287 is 2^19 - 1, so the four letters placed there lie across those
    // powers of two: the first covers 262143 to 262146.
    const std::vector<qsizetype> expected{0, 262143, 524287, 699995};
    for (const qsizetype at : expected) {
        // Four characters replace four, so the text keeps its length and the later positions stay
        // valid.
        text.replace(at, 4, u"Find"_s);
    }
    const std::optional<MatchList> matches = TextSearch::allMatches(text, {u"FIND"_s, false});
    ASSERT_TRUE(matches);
    EXPECT_EQ(starts(*matches), expected);
}

TEST(TextSearch, cancelledCountGivesNothing) {
    // The flag is set before the search begins. The answer must be an empty optional, which
    // callers can tell apart from a finished search with an empty list.
    const std::atomic_bool cancelled{true};
    EXPECT_FALSE(TextSearch::allMatches(QString(1 << 20, u'a'), {u"a"_s, true}, &cancelled));
}

TEST(TextSearch, replacedTouchesOnlyTheMatches) {
    struct Case {
        QString text, pattern, replacement, expected;
        bool caseSensitive;
    };
    // Inserted text is not searched again: "aaaa" has matches at 0 and 2, each becomes "a", and
    // the result "aa" stays although it would match. An empty replacement deletes, and line ends
    // and no-break spaces around a match survive unchanged.
    const Case cases[] = {
        {u"a-b-c"_s, u"-"_s, u"+"_s, u"a+b+c"_s, true},
        {u"Cat cat CAT"_s, u"cat"_s, u"狗"_s, u"狗 狗 狗"_s, false},
        {u"Cat cat CAT"_s, u"cat"_s, u"dog"_s, u"Cat dog CAT"_s, true},
        {u"aaaa"_s, u"aa"_s, u"a"_s, u"aa"_s, true},
        {u"x\r\ny\u00a0x"_s, u"x"_s, u""_s, u"\r\ny\u00a0"_s, true},
        {u"no match"_s, u"z"_s, u"y"_s, u"no match"_s, true},
    };
    for (const Case& c : cases) {
        const SearchQuery query{c.pattern, c.caseSensitive};
        const std::optional<MatchList> matches = TextSearch::allMatches(c.text, query);
        ASSERT_TRUE(matches);
        // The positions in the list refer to the text it was made from, so replaced must get that
        // same text.
        EXPECT_EQ(TextSearch::replaced(c.text, *matches, c.replacement), c.expected) << c.text.toStdString();
    }
}

TEST(MatchList, stepsAndWrapsBetweenMatches) {
    // The starts are in ascending order and share the length 3, so the matches cover 2 to 5, 10 to
    // 13 and 20 to 23, ends excluded. The lookups below answer with indexes into this list, not
    // with text positions.
    const MatchList list({2, 10, 20}, 3);
    EXPECT_EQ(list.nextFrom(0), 0);
    EXPECT_EQ(list.nextFrom(10), 1);
    EXPECT_EQ(list.nextFrom(11), 2);
    EXPECT_EQ(list.nextFrom(21), 0);
    EXPECT_EQ(list.previousBefore(20), 1);
    EXPECT_EQ(list.previousBefore(2), 2);
    EXPECT_EQ(list.previousBefore(100), 2);
    // Both start and length must agree for a range to count as a match.
    EXPECT_EQ(list.indexOf({10, 3}), 1);
    EXPECT_EQ(list.indexOf({10, 2}), std::nullopt);
    EXPECT_EQ(list.indexOf({11, 3}), std::nullopt);
    // The answer is a half-open index range. From 4 to 11 touches the tail of match 0 and the
    // first character of match 1, giving 0 to 2; from 5 to 10 only meets their edges, giving the
    // empty range 1 to 1.
    EXPECT_EQ(list.overlapping(4, 11), (std::pair<qsizetype, qsizetype>{0, 2}));
    EXPECT_EQ(list.overlapping(5, 10), (std::pair<qsizetype, qsizetype>{1, 1}));
    EXPECT_EQ(MatchList({}, 3).nextFrom(0), std::nullopt);
    EXPECT_EQ(MatchList({}, 3).previousBefore(0), std::nullopt);
}

QCoreApplication& application() {
    // QCoreApplication keeps references to argc and argv, so both must live as long as it does.
    static int argc = 1;
    static char name[] = "TextSearchTest";
    static char* argv[] = {name, nullptr};
    // Only one application object may exist in a process. This stays null when another one was
    // there first, and the return below then hands out that one.
    static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
    return app ? *app : *QCoreApplication::instance();
}

TEST(MatchCounter, reportsOnlyTheLatestCount) {
    application();
    MatchCounter counter;
    std::vector<MatchList> reported;
    QEventLoop loop;
    QObject::connect(&counter, &MatchCounter::finished, &loop, [&](const MatchList& matches) {
        reported.push_back(matches);
        // Staying in the loop 50 ms after a report gives a second, unwanted one time to arrive and
        // be counted.
        QTimer::singleShot(50, &loop, &QEventLoop::quit);
    });
    const QString text = QString(1 << 22, u'a') + u"needle"_s;
    // This search alone would find 4194304 matches; the second start replaces it before the loop
    // runs, so only the single "needle" at 1 << 22 may be reported.
    counter.start(text, {u"a"_s, true});
    counter.start(text, {u"NEEDLE"_s, false});
    EXPECT_TRUE(counter.isRunning());
    // An upper bound: if no report comes, the loop still ends and the size check fails instead of
    // the test hanging.
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(starts(reported.front()), (std::vector<qsizetype>{1 << 22}));
    EXPECT_FALSE(counter.isRunning());
}

TEST(MatchCounter, cancelledCountIsNeverReported) {
    application();
    // Declared outside the block because the lambda writes to it and must not outlive it; the
    // check also covers the destruction of the counter.
    bool reported = false;
    {
        MatchCounter counter;
        QObject::connect(&counter, &MatchCounter::finished, [&] { reported = true; });
        counter.start(u"abc"_s, {u"b"_s, true});
        counter.cancel();
        // Running the loop lets a report that was already queued be delivered, so silence here
        // means that cancel() held it back.
        QEventLoop loop;
        QTimer::singleShot(100, &loop, &QEventLoop::quit);
        loop.exec();
    }
    EXPECT_FALSE(reported);
}

} // namespace

} // namespace tarnel
