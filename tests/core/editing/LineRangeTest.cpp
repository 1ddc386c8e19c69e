/*
 * Runs LineRange::forRange over a table of texts and ranges, one test per row through a single
 * parameterized body. Positions count UTF-16 units. The result names the lines a range touches:
 * start is where the first one begins, end lies past the terminator of the last one and
 * contentsEnd lies before it. end and contentsEnd are equal when the last touched line has no
 * terminator.
 */
#include "core/editing/LineRange.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace tarnel {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineRange; inside the anonymous namespace below it would not be found, and failures would lose
// the field names.
void PrintTo(const LineRange& r, std::ostream* os) {
    *os << "{start " << r.start << ", end " << r.end << ", contentsEnd " << r.contentsEnd << "}";
}

namespace {

struct LineCase {
    const char* name;
    QString text;
    // Location and length: {4, 2} covers units 4 and 5, and length 0 is a caret.
    TextRange range;
    // In the order start, end, contentsEnd. For "ab\r\ncd" with a caret at 1 that is {0, 4, 2}:
    // the text stops at 2 and CR LF takes units 2 and 3.
    LineRange expected;
};

void PrintTo(const LineCase& c, std::ostream* os) {
    *os << c.name;
}

class LineRangeTest : public testing::TestWithParam<LineCase> {};

TEST_P(LineRangeTest, FindsTouchedLines) {
    const LineCase& c = GetParam();
    EXPECT_EQ(LineRange::forRange(c.text, c.range), c.expected);
}

// Expected values follow the documented and observed behaviour of Foundation's line-range operation.
const LineCase lineCases[] = {
    {"EmptyText", u""_s, {0, 0}, {0, 0, 0}},
    {"CaretInSingleLine", u"abc"_s, {1, 0}, {0, 3, 3}},
    {"CaretAtEndOfText", u"abc"_s, {3, 0}, {0, 3, 3}},
    {"CaretBeforeLineFeedStaysOnLine", u"ab\ncd"_s, {2, 0}, {0, 3, 2}},
    {"CaretAfterLineFeedIsOnNextLine", u"ab\ncd"_s, {3, 0}, {3, 5, 5}},
    {"CaretOnEmptyLastLine", u"ab\n"_s, {3, 0}, {3, 3, 3}},
    {"CaretOnEmptyMiddleLine", u"a\n\nb"_s, {2, 0}, {2, 3, 2}},
    {"CrLfIsOneTerminator", u"ab\r\ncd"_s, {1, 0}, {0, 4, 2}},
    {"CaretBetweenCrAndLfBelongsToLineBefore", u"ab\r\ncd"_s, {3, 0}, {0, 4, 2}},
    {"CaretAfterCrLf", u"ab\r\ncd"_s, {4, 0}, {4, 6, 6}},
    {"LoneCr", u"ab\rcd"_s, {4, 0}, {3, 5, 5}},
    {"LfCrIsTwoTerminators", u"a\n\rb"_s, {2, 0}, {2, 3, 2}},
    {"NextLine", u"ab\u0085cd"_s, {4, 0}, {3, 5, 5}},
    {"LineSeparator", u"ab\u2028cd"_s, {1, 0}, {0, 3, 2}},
    {"ParagraphSeparator", u"ab\u2029cd"_s, {3, 0}, {3, 5, 5}},
    {"VerticalTabAndFormFeedDoNotEndLines", u"a\vb\fc"_s, {2, 0}, {0, 5, 5}},
    {"RangeWithinLine", u"xx\nabcdef\nyy"_s, {4, 2}, {3, 10, 9}},
    {"RangeAcrossThreeLines", u"one\ntwo\nthree\nfour"_s, {1, 10}, {0, 14, 13}},
    {"RangeEndingAfterTerminatorDoesNotTouchNextLine", u"foo\nbar"_s, {0, 4}, {0, 4, 3}},
    {"RangeEndingAfterCrLfDoesNotTouchNextLine", u"foo\r\nbar"_s, {1, 4}, {0, 5, 3}},
    {"RangeEndingOnCrOfCrLf", u"foo\r\nbar"_s, {0, 4}, {0, 5, 3}},
    {"RangeStartingAtLineStart", u"foo\nbar\nbaz"_s, {4, 2}, {4, 8, 7}},
    {"RangeOfJustTheLfOfCrLf", u"a\r\nb"_s, {2, 1}, {0, 3, 1}},
    {"RangeFromInsideCrLfToNextLine", u"a\r\nbc"_s, {2, 2}, {0, 5, 5}},
    {"WholeText", u"a\nb\n"_s, {0, 4}, {0, 4, 3}},
    {"SurrogatePairsCountAsTwoUnits", u"\U0001F600\n\U0001F600x"_s, {4, 0}, {3, 6, 6}},
    {"RangePastEndIsCut", u"ab\ncd"_s, {4, 100}, {3, 5, 5}},
    {"LocationPastEndIsCut", u"ab\ncd"_s, {9, 0}, {3, 5, 5}},
};

INSTANTIATE_TEST_SUITE_P(Cases, LineRangeTest, testing::ValuesIn(lineCases),
                         [](const testing::TestParamInfo<LineCase>& info) {
                             // The row's name becomes part of the test name, so it must be unique
                             // in the table and hold nothing but letters and digits.
                             return std::string(info.param.name);
                         });

} // namespace
} // namespace tarnel
