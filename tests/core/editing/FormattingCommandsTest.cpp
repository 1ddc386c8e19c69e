/*
 * Checks the text edits made by the formatting buttons and the marker recognition they depend on.
 * A table of cases goes through press(), which turns a button into a FormattingCommands call; the
 * resulting TextEdit is applied to the text, and both the new text and the new selection are
 * compared. Separate tests look at the edit itself: the range it touches, where the caret lands
 * and which selection holds if the edit is refused. The last group takes ICU as the reference for
 * what forms an ordered-list marker and where a marker may end. Offsets and lengths are UTF-16
 * units, so a character beyond U+FFFF counts as two.
 */
#include "core/editing/FormattingCommands.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <random>
#include <unicode/brkiter.h>
#include <unicode/regex.h>
#include <unicode/unistr.h>

using namespace Qt::StringLiterals;

namespace tarnel {

// GoogleTest finds this overload by argument-dependent lookup, so a failed comparison of ranges
// shows "(location, length)" instead of raw bytes.
void PrintTo(const TextRange& r, std::ostream* os) {
    *os << "(" << r.location << ", " << r.length << ")";
}

namespace {

namespace FC = FormattingCommands;

// Begins and ends with a line feed, so the fences stand on lines of their own even when the
// snippet goes into the middle of a line: "ab" with the caret at 1 becomes "a", the fenced block,
// then "b".
const QString codeSnippet = u"\n```\ncode\n```\n"_s;

// The toolbar's formatting buttons and the texts they pass.
enum class Button { Bold, Italic, Link, H1, H2, H3, Bullet, Number, Quote, Code };

// Three kinds of command stand behind the buttons: wrapping takes a prefix, a suffix and a
// placeholder for an empty selection, line markers take the marker with its trailing space, and
// the snippet goes in as it is.
TextEdit press(Button button, QStringView text, TextRange selection) {
    switch (button) {
    case Button::Bold:
        return FC::wrapSelection(text, selection, u"**", u"**", u"粗体");
    case Button::Italic:
        return FC::wrapSelection(text, selection, u"*", u"*", u"斜体");
    case Button::Link:
        return FC::wrapSelection(text, selection, u"[", u"](url)", u"链接文字");
    case Button::H1:
        return FC::insertLinePrefix(text, selection, u"# ");
    case Button::H2:
        return FC::insertLinePrefix(text, selection, u"## ");
    case Button::H3:
        return FC::insertLinePrefix(text, selection, u"### ");
    case Button::Bullet:
        return FC::insertLinePrefix(text, selection, u"- ");
    case Button::Number:
        return FC::insertLinePrefix(text, selection, u"1. ");
    case Button::Quote:
        return FC::insertLinePrefix(text, selection, u"> ");
    case Button::Code:
        return FC::insertSnippet(text, selection, codeSnippet);
    }
    // Reached only by a value that is none of the enumerators; the switch has no default, so a
    // compiler can warn when a new button is left out.
    return {};
}

// One row of the table. The name also becomes part of the test's name, so it must be unique and
// made of letters and digits.
struct FormatCase {
    const char* name;
    // The text before the edit; the selection below refers to it, while expectedSelection refers
    // to the text after the edit.
    QString text;
    TextRange selection;
    Button button;
    QString expectedText;
    TextRange expectedSelection;
};

// Prints the name alone, since GoogleTest would otherwise dump the bytes of the whole struct in
// its messages.
void PrintTo(const FormatCase& c, std::ostream* os) {
    *os << c.name;
}

class FormattingCommandsTest : public testing::TestWithParam<FormatCase> {};

TEST_P(FormattingCommandsTest, ProducesTextAndSelection) {
    const FormatCase& c = GetParam();
    const TextEdit edit = press(c.button, c.text, c.selection);
    // The selection is checked against the edited text, so the edit has to be applied first.
    const QString result = edit.appliedTo(c.text);
    EXPECT_EQ(result, c.expectedText);
    EXPECT_EQ(edit.selection, c.expectedSelection);
    // Guards the bound apart from the exact values: a selection reaching past the edited text
    // could not be set in it, whatever the table expects.
    EXPECT_LE(edit.selection.end(), result.size());
}

// Wrapping an empty selection selects the placeholder: at {10, 0}, "**" moves it to 12 and it is 2
// long. Wrapping {10, 3} leaves the caret after the suffix, at 10 + 2 + 3 + 2 = 17. Line markers
// put the caret at the end of the last touched line: BlockGetsOneMarker touches 28 units and adds
// 2, giving 30, with a marker on the first line only. A selection outside the text is cut to its
// end, so {7, 2} in "abc" acts as {3, 0}.
const FormatCase formatCases[] = {
    // Wrapping.
    {"BoldEmptySelectsPlaceholder",
     u"0123456789abc"_s,
     {10, 0},
     Button::Bold,
     u"0123456789**粗体**abc"_s,
     {12, 2}},
    {"BoldSelectionCaretAfterSuffix",
     u"0123456789abc"_s,
     {10, 3},
     Button::Bold,
     u"0123456789**abc**"_s,
     {17, 0}},
    {"LinkEmptySelectsPlaceholder", u"see "_s, {4, 0}, Button::Link, u"see [链接文字](url)"_s, {5, 4}},
    {"LinkSelection", u"see here"_s, {4, 4}, Button::Link, u"see [here](url)"_s, {15, 0}},
    {"ItalicWrapsWhiteSpaceSelection", u"a   b"_s, {1, 3}, Button::Italic, u"a*   *b"_s, {6, 0}},
    {"ItalicEmptyText", u""_s, {0, 0}, Button::Italic, u"*斜体*"_s, {1, 2}},
    {"SelectionOutsideTextIsCut", u"abc"_s, {7, 2}, Button::Bold, u"abc**粗体**"_s, {5, 2}},
    {"BoldAroundSurrogatePair", u"a\U0001F600b"_s, {1, 2}, Button::Bold, u"a**\U0001F600**b"_s, {7, 0}},
    {"BoldAfterSurrogatePair", u"\U0001F600"_s, {2, 0}, Button::Bold, u"\U0001F600**粗体**"_s, {4, 2}},

    // Line markers: set, replace and toggle.
    {"BulletOnEmptyText", u""_s, {0, 0}, Button::Bullet, u"- "_s, {2, 0}},
    {"BulletOnEmptyMiddleLine", u"a\n\nb"_s, {2, 0}, Button::Bullet, u"a\n- \nb"_s, {4, 0}},
    {"BulletAdds", u"foo"_s, {1, 0}, Button::Bullet, u"- foo"_s, {5, 0}},
    {"BulletTogglesOff", u"- foo"_s, {3, 0}, Button::Bullet, u"foo"_s, {3, 0}},
    {"BulletTwiceOnEmptyLineKeepsMarker", u"- "_s, {2, 0}, Button::Bullet, u"- "_s, {2, 0}},
    {"NumberReplacesBullet", u"- foo"_s, {0, 0}, Button::Number, u"1. foo"_s, {6, 0}},
    {"NumberRenumbers", u"3. foo"_s, {0, 0}, Button::Number, u"1. foo"_s, {6, 0}},
    {"NumberTogglesOff", u"1. foo"_s, {0, 0}, Button::Number, u"foo"_s, {3, 0}},
    {"BulletReplacesHeading", u"# Title"_s, {0, 0}, Button::Bullet, u"- Title"_s, {7, 0}},
    {"H2ReplacesBullet", u"- item"_s, {0, 0}, Button::H2, u"## item"_s, {7, 0}},
    {"H2OnH2StaysSet", u"## Title"_s, {4, 0}, Button::H2, u"## Title"_s, {8, 0}},
    {"H1ReplacesH2", u"## Title"_s, {0, 0}, Button::H1, u"# Title"_s, {7, 0}},
    {"H3ReplacesH1", u"# Title"_s, {0, 0}, Button::H3, u"### Title"_s, {9, 0}},
    {"H1ReplacesLevelFour", u"#### x"_s, {0, 0}, Button::H1, u"# x"_s, {3, 0}},
    {"LevelFiveIsNoHeading", u"##### Title"_s, {0, 0}, Button::H1, u"# ##### Title"_s, {13, 0}},
    {"HashWithoutSpaceIsNoHeading", u"#tag"_s, {0, 0}, Button::H1, u"# #tag"_s, {6, 0}},
    {"QuoteTogglesOff", u"> quote"_s, {0, 0}, Button::Quote, u"quote"_s, {5, 0}},
    {"StageTwoRemovesOneMarker", u"> - item"_s, {0, 0}, Button::H1, u"# - item"_s, {8, 0}},
    {"StarReplacedByBullet", u"* star"_s, {0, 0}, Button::Bullet, u"- star"_s, {6, 0}},
    {"TaskCountsAsBullet", u"- [ ] buy milk"_s, {0, 0}, Button::Bullet, u"[ ] buy milk"_s, {12, 0}},
    {"QuoteOnTask", u"- [ ] buy milk"_s, {0, 0}, Button::Quote, u"> [ ] buy milk"_s, {14, 0}},
    {"TaskBehindQuoteRemoved", u"> - [x] done"_s, {0, 0}, Button::H1, u"# done"_s, {6, 0}},
    {"UpperTaskBehindStarRemoved", u"* - [X] a"_s, {0, 0}, Button::Quote, u"> a"_s, {3, 0}},
    {"OrderedBehindQuoteRemoved", u"> 2. x"_s, {0, 0}, Button::Number, u"1. x"_s, {4, 0}},
    {"OrderedBehindBulletRemoved", u"- 1. x"_s, {0, 0}, Button::H3, u"### x"_s, {5, 0}},
    {"OnlyOneOrderedMarkerRemoved", u"1. 2. x"_s, {0, 0}, Button::Bullet, u"- 2. x"_s, {6, 0}},
    {"IndentedBulletTogglesButStripsNothing", u"  - item"_s, {0, 0}, Button::Bullet, u"  - item"_s, {8, 0}},
    {"IndentedBulletGetsQuote", u"  - item"_s, {0, 0}, Button::Quote, u">   - item"_s, {10, 0}},
    {"TabIndentedBulletToggles", u"\t- item"_s, {0, 0}, Button::Bullet, u"\t- item"_s, {7, 0}},
    {"NoBreakSpaceIndentToggles", u"\u00A0- x"_s, {0, 0}, Button::Bullet, u"\u00A0- x"_s, {4, 0}},
    {"DashWithoutSpace", u"-foo"_s, {0, 0}, Button::Bullet, u"- -foo"_s, {6, 0}},
    {"CombiningMarkMakesNoMarker", u"- \u0301x"_s, {0, 0}, Button::Bullet, u"- - \u0301x"_s, {6, 0}},

    // The ordered-list expression.
    {"OrderedWhiteSpaceIncludesLineBreak", u"12.\nnext"_s, {1, 5}, Button::Bullet, u"- next"_s, {6, 0}},
    {"OrderedIdeographicSpace", u"1.\u3000foo"_s, {0, 0}, Button::Number, u"1. foo"_s, {6, 0}},
    {"OrderedTab", u"7.\tx"_s, {0, 0}, Button::H1, u"# x"_s, {3, 0}},
    {"OrderedArabicIndicDigit", u"\u0663. foo"_s, {0, 0}, Button::Number, u"1. foo"_s, {6, 0}},
    {"OrderedNonBmpDigits", u"\U0001D7D9\U0001D7DA. item"_s, {0, 0}, Button::Number, u"1. item"_s, {7, 0}},
    {"SuperscriptIsNoDigit", u"\u00B2. foo"_s, {0, 0}, Button::Number, u"1. \u00B2. foo"_s, {9, 0}},
    {"OrderedNeedsWhiteSpace", u"1.foo"_s, {0, 0}, Button::Number, u"1. 1.foo"_s, {8, 0}},

    // Blocks of lines and line terminators.
    {"BlockGetsOneMarker",
     u"line one\nline two\nline three\nafter"_s,
     {5, 18},
     Button::Quote,
     u"> line one\nline two\nline three\nafter"_s,
     {30, 0}},
    {"BlockTogglesOffFirstMarkerOnly", u"- a\n- b"_s, {0, 7}, Button::Bullet, u"a\n- b"_s, {5, 0}},
    {"SelectionEndingAfterBreakKeepsNextLine",
     u"foo\nbar"_s,
     {0, 4},
     Button::Bullet,
     u"- foo\nbar"_s,
     {5, 0}},
    {"CrLfLinesKeepTerminators", u"a\r\nfoo\r\nb"_s, {4, 0}, Button::Bullet, u"a\r\n- foo\r\nb"_s, {8, 0}},
    {"LineSeparatorEndsLine", u"a\u2028foo"_s, {3, 0}, Button::Quote, u"a\u2028> foo"_s, {7, 0}},
    {"NextLineEndsLine", u"foo\u0085bar"_s, {1, 0}, Button::H2, u"## foo\u0085bar"_s, {6, 0}},
    {"SurrogatePairBeforeLine", u"\U0001F600\nfoo"_s, {3, 0}, Button::Bullet, u"\U0001F600\n- foo"_s, {8, 0}},
    {"SurrogatePairInLine", u"\U0001F600 smile"_s, {0, 0}, Button::H1, u"# \U0001F600 smile"_s, {10, 0}},

    // Snippets.
    {"CodeReplacesSelection", u"axb"_s, {1, 1}, Button::Code, u"a\n```\ncode\n```\nb"_s, {15, 0}},
    {"CodeAtCaret", u"ab"_s, {1, 0}, Button::Code, u"a\n```\ncode\n```\nb"_s, {15, 0}},
};

// The lambda names each instance after its row, so a failure reads as the case and not as an index
// into the array.
INSTANTIATE_TEST_SUITE_P(Cases, FormattingCommandsTest, testing::ValuesIn(formatCases),
                         [](const testing::TestParamInfo<FormatCase>& info) {
                             return std::string(info.param.name);
                         });

// The snippet cases above rely on this length: inserted at 1, it leaves the caret at 1 + 14 = 15.
TEST(FormattingCommandsEdit, CodeSnippetIsFourteenUnits) {
    EXPECT_EQ(codeSnippet.size(), 14);
}

// Applying an edit to the whole text would hide how much it rewrites, so the range and the
// replacement are checked directly.
TEST(FormattingCommandsEdit, EditReplacesOnlyTheTouchedRange) {
    const QString text = u"intro\n- item\noutro"_s;
    const TextEdit edit = FC::insertLinePrefix(text, {8, 0}, u"- ");
    // "intro" and its line feed take 6 units and "- item" another 6. The line's own terminator
    // lies outside the range, which is why toggling the marker off cannot alter it.
    EXPECT_EQ(edit.range, (TextRange{6, 6}));
    EXPECT_EQ(edit.replacement, u"item"_s);
}

TEST(FormattingCommandsEdit, InsertTextPutsCaretAfterInsertion) {
    // The emoji is a surrogate pair, so the insertion is 3 units long and the caret goes from 3 to
    // 6.
    const TextEdit atCaret = FC::insertText(u"\U0001F600x"_s, 3);
    EXPECT_EQ(atCaret.range, (TextRange{3, 0}));
    EXPECT_EQ(atCaret.selection, (TextRange{6, 0}));
    // A plain insertion asks for no selection when it is refused, unlike the line markers tested
    // below.
    EXPECT_FALSE(atCaret.selectionIfRefused);

    // A given range takes the place of the caret offset: 99 has no effect here, units 1 to 4
    // ("bcde") are replaced, and the caret lands at 1 + 2 = 3.
    const TextEdit replacing = FC::insertText(u"yz"_s, 99, TextRange{1, 4});
    EXPECT_EQ(replacing.range, (TextRange{1, 4}));
    EXPECT_EQ(replacing.selection, (TextRange{3, 0}));
    EXPECT_EQ(replacing.appliedTo(u"abcdef"_s), u"ayzf"_s);
}

// A refused edit leaves the text; only the placeholder selection and the line caret are still set,
// cut down to the unchanged text where they would reach beyond it.
TEST(FormattingCommandsEdit, SelectionWhenRefused) {
    // The placeholder would be selected at 1 + 2 = 3 for 2 units, which fits in the 6 units of the
    // unchanged text and so stays as it is.
    EXPECT_EQ(press(Button::Bold, u"abcdef", {1, 0}).selectionIfRefused, (TextRange{3, 2}));
    // The placeholder would be at {4, 2}, but the unchanged text ends at 2, so the range shrinks
    // to an empty one there.
    EXPECT_EQ(press(Button::Bold, u"ab", {2, 0}).selectionIfRefused, (TextRange{2, 0}));
    // With text selected there is no placeholder, and so nothing to set after a refusal.
    EXPECT_FALSE(press(Button::Bold, u"abc", {0, 3}).selectionIfRefused);
    // Removing the marker would put the caret after "foo bar", at 7. The unchanged text has 9
    // units, so 7 is kept even though it is no longer the end of the line.
    EXPECT_EQ(press(Button::Bullet, u"- foo bar", {0, 0}).selectionIfRefused, (TextRange{7, 0}));
    // Adding the marker would put the caret at 5, which is cut to the 3 units the text still has.
    EXPECT_EQ(press(Button::Bullet, u"foo", {0, 0}).selectionIfRefused, (TextRange{3, 0}));
    EXPECT_FALSE(press(Button::Code, u"abc", {1, 1}).selectionIfRefused);
}

// Gives one UTF-16 unit up to U+FFFF and two above it, so the probes built from it differ in
// length.
QString fromCodePoint(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

// Both sides hold UTF-16, so only the pointer type changes. This ICU constructor copies the units,
// so the result doesn't depend on the QString staying alive.
icu::UnicodeString toIcu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

// The reference for orderedListMarkerLength(). The pattern is compiled once and the matcher
// reused, because the tests below ask for millions of matches.
class IcuRegex {
public:
    IcuRegex() {
        UErrorCode status = U_ZERO_ERROR;
        // No flags are set, so ^ matches only at the start of the input and not after a line break
        // within it.
        m_pattern.reset(icu::RegexPattern::compile(icu::UnicodeString(u"^\\d+\\.\\s+"), 0, status));
        m_matcher.reset(m_pattern->matcher(status));
        EXPECT_TRUE(U_SUCCESS(status));
    }
    // Gives the length of the marker at the start of s, or 0 if there is none. The two can't be
    // confused, since a match needs at least a digit, a full stop and one white space.
    qsizetype matchLength(const QString& s) {
        UErrorCode status = U_ZERO_ERROR;
        // The matcher refers to the string it is given and doesn't copy it, so the input has to be
        // a member; a temporary would be gone before find() runs.
        m_input = toIcu(s);
        m_matcher->reset(m_input);
        if (!m_matcher->find(status)) {
            return 0;
        }
        // Because the match starts at 0, its end is also its length.
        EXPECT_EQ(m_matcher->start(status), 0);
        return m_matcher->end(status);
    }

private:
    // Declared before the matcher so that it is destroyed after it: a matcher made from a pattern
    // keeps using that pattern.
    std::unique_ptr<icu::RegexPattern> m_pattern;
    std::unique_ptr<icu::RegexMatcher> m_matcher;
    icu::UnicodeString m_input;
};

TEST(FormattingCommandsIcu, OrderedListMarkerClassifiesEveryCodePointLikeIcu) {
    IcuRegex icu;
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        // One probe puts the code point where the digit belongs, the other where the white space
        // belongs. U+0663 in the first gives a length of 3, and U+3000 in the second gives 3 as
        // well.
        const QString digitProbe = fromCodePoint(c) + u". x"_s;
        const QString spaceProbe = u"1."_s + fromCodePoint(c) + u"x"_s;
        for (const QString& probe : {digitProbe, spaceProbe}) {
            // The counter is raised only on a mismatch, through the order of the && operands. It
            // goes on counting after ten, but only the first ten are reported, so a wrong
            // character class doesn't flood the log.
            if (FC::orderedListMarkerLength(probe) != icu.matchLength(probe) && ++mismatches <= 10) {
                ADD_FAILURE() << "differs from ICU for U+" << std::hex << unsigned(c);
            }
        }
    }
    EXPECT_EQ(mismatches, 0);
}

TEST(FormattingCommandsIcu, OrderedListMarkerMatchesIcuOnRandomTexts) {
    // Digits inside and outside the BMP, several kinds of white space and line break, and near
    // misses such as a superscript two. The two lone surrogates form a valid pair when the high
    // one is drawn just before the low one.
    const QString pieces[] = {u"1"_s,
                              u"9"_s,
                              u"\u0663"_s,
                              u"\U0001D7D9"_s,
                              u"."_s,
                              u" "_s,
                              u"\n"_s,
                              u"\r\n"_s,
                              u"\u3000"_s,
                              u"\u2028"_s,
                              u"\u0085"_s,
                              u"\t"_s,
                              u"a"_s,
                              u"\u00B2"_s,
                              u"\u180E"_s,
                              u"\u200B"_s,
                              u"\u00A0"_s,
                              QString(QChar(0xD800)),
                              QString(QChar(0xDC00))};
    // A fixed seed repeats the same texts on each run with the same standard library.
    std::mt19937 random(20240521);
    // Both ends of the distribution are included, hence the - 1.
    std::uniform_int_distribution<size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<int> length(0, 8);
    IcuRegex icu;
    for (int i = 0; i < 50000; ++i) {
        QString text;
        for (int n = length(random); n > 0; --n) {
            text += pieces[piece(random)];
        }
        // Stops at the first difference, which the message shows with its text.
        ASSERT_EQ(FC::orderedListMarkerLength(text), icu.matchLength(text)) << text.toStdString();
    }
}

// A marker counts only when it ends on a boundary of user-perceived characters.
TEST(FormattingCommandsIcu, MarkerEndAgreesWithIcuGraphemeBoundaries) {
    UErrorCode status = U_ZERO_ERROR;
    // The root locale keeps the boundaries independent of the language set on the machine.
    std::unique_ptr<icu::BreakIterator> graphemes(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    int mismatches = 0;
    for (char32_t c = 0; c <= 0x10FFFF; ++c) {
        const QString text = u"- "_s + fromCodePoint(c) + u"x"_s;
        // Kept in a variable because the iterator refers to this string while isBoundary() runs.
        const icu::UnicodeString icuText = toIcu(text);
        graphemes->setText(icuText);
        // Offset 2 lies between the marker's space and the code point. U+0301 joins that space
        // into one cluster, so there is no boundary and "- " must not count as a marker; before a
        // plain letter there is one.
        if (FC::beginsWithMarker(text, u"- ") != bool(graphemes->isBoundary(2)) && ++mismatches <= 10) {
            ADD_FAILURE() << "differs from ICU for U+" << std::hex << unsigned(c);
        }
    }
    EXPECT_EQ(mismatches, 0);
    // The end of the text is a boundary too, so a marker with nothing after it counts. A text
    // shorter than the marker or one with a space before it doesn't.
    EXPECT_TRUE(FC::beginsWithMarker(u"- ", u"- "));
    EXPECT_FALSE(FC::beginsWithMarker(u"-", u"- "));
    EXPECT_FALSE(FC::beginsWithMarker(u" - x", u"- "));
}

} // namespace
} // namespace tarnel
