/*
 * Presses Return at a marked caret and compares the whole text and the new caret with what is
 * expected. Each row is written with "|" as the caret; the test body takes the bar out, asks
 * ListContinuation::onReturn for an edit, applies it and puts a bar back where the edit leaves the
 * caret. Rows fall into three kinds: the next line gets a marker, an empty item loses its marker,
 * or there is no edit at all.
 */
#include "core/editing/ListContinuation.h"

#include <QString>
#include <gtest/gtest.h>
#include <ostream>

using namespace Qt::StringLiterals;

namespace tarnel {

namespace {

// The text with "|" as the caret; the expected text after Return with "|" where the caret ends up,
// or an empty expectation when Return is a plain line break.
struct ReturnCase {
    // Free text for the reader; the name generator at the end of the table turns it into a valid
    // test name.
    const char* name;
    QString before;
    // An expectation of "|" is not the same as an empty one: "- [ ] |" expects an edit that leaves
    // an empty text, while "" expects no edit.
    QString after;
};

void PrintTo(const ReturnCase& c, std::ostream* os) {
    *os << c.name;
}

class ListContinuationTest : public ::testing::TestWithParam<ReturnCase> {};

TEST_P(ListContinuationTest, returnAtTheCaret) {
    const ReturnCase& c = GetParam();
    QString text = c.before;
    // Every row needs a bar in before, since indexOf gives -1 without one and the caret would be
    // meaningless. The index stays right after the bar is removed, because only text behind it
    // moves.
    const qsizetype caret = text.indexOf(u'|');
    text.remove(caret, 1);
    const std::optional<TextEdit> edit = ListContinuation::onReturn(text, caret);
    if (c.after.isEmpty()) {
        // The message is evaluated only when the expectation fails, which is when edit holds a
        // value, so the dereference is valid there.
        EXPECT_FALSE(edit) << edit->replacement.toStdString();
        return;
    }
    // Stops the test here if there is no edit, as the lines below dereference it.
    ASSERT_TRUE(edit);
    QString result = edit->appliedTo(text);
    EXPECT_TRUE(edit->selection.isEmpty());
    // The selection counts in the text after the edit. For "1. text|" the caret was at 7; the edit
    // adds the four units "\n2. ", so the bar goes in at 11.
    result.insert(edit->selection.location, u'|');
    EXPECT_EQ(result.toStdString(), c.after.toStdString());
}

// The long ordered number has 20 digits, more than a 64-bit integer holds, and still has to count
// up by one. An empty item loses only its innermost marker: "> - |" becomes "> |", not "|".
INSTANTIATE_TEST_SUITE_P(
    Cases, ListContinuationTest,
    ::testing::Values(
        ReturnCase{"dash", u"- text|"_s, u"- text\n- |"_s},
        ReturnCase{"star", u"* text|"_s, u"* text\n* |"_s},
        ReturnCase{"plus", u"+ text|"_s, u"+ text\n+ |"_s},
        ReturnCase{"ordered", u"1. text|"_s, u"1. text\n2. |"_s},
        ReturnCase{"ordered carries", u"9. a\n19. text|"_s, u"9. a\n19. text\n20. |"_s},
        ReturnCase{"ordered long number", u"99999999999999999999. x|"_s,
                   u"99999999999999999999. x\n100000000000000000000. |"_s},
        ReturnCase{"ordered keeps its gap", u"3.  x|"_s, u"3.  x\n4.  |"_s},
        ReturnCase{"open task", u"- [ ] buy|"_s, u"- [ ] buy\n- [ ] |"_s},
        ReturnCase{"done task opens a new one", u"- [x] done|"_s, u"- [x] done\n- [ ] |"_s},
        ReturnCase{"done task upper case", u"* [X] done|"_s, u"* [X] done\n* [ ] |"_s},
        ReturnCase{"quote", u"> said|"_s, u"> said\n> |"_s},
        ReturnCase{"nested quote", u"> > said|"_s, u"> > said\n> > |"_s},
        ReturnCase{"list in a quote", u"> - item|"_s, u"> - item\n> - |"_s},
        ReturnCase{"indentation kept", u"  - item|"_s, u"  - item\n  - |"_s},
        ReturnCase{"tab indentation kept", u"\t1. item|"_s, u"\t1. item\n\t2. |"_s},
        ReturnCase{"Chinese item", u"- 中文|"_s, u"- 中文\n- |"_s},
        ReturnCase{"middle of a document", u"a\n- b|\nc"_s, u"a\n- b\n- |\nc"_s},
        ReturnCase{"marker only ends the list", u"- a\n- |"_s, u"- a\n|"_s},
        ReturnCase{"marker and spaces end the list", u"- a\n-   |"_s, u"- a\n|"_s},
        ReturnCase{"empty task ends the list", u"- [ ] |"_s, u"|"_s},
        ReturnCase{"empty ordered ends the list", u"1. a\n2. |\nnext"_s, u"1. a\n|\nnext"_s},
        ReturnCase{"indented marker only", u"  * |"_s, u"|"_s},
        ReturnCase{"empty quote ends it", u"> a\n> |"_s, u"> a\n|"_s},
        ReturnCase{"empty item in a quote keeps the quote", u"> - |"_s, u"> |"_s},
        ReturnCase{"empty inner quote level", u"> > |"_s, u"> |"_s},
        ReturnCase{"caret inside the line", u"- te|xt"_s, u""_s},
        ReturnCase{"caret before trailing text", u"- text| "_s, u""_s},
        ReturnCase{"plain paragraph", u"text|"_s, u""_s},
        ReturnCase{"dash without space", u"-text|"_s, u""_s},
        ReturnCase{"number without full stop", u"12 text|"_s, u""_s},
        ReturnCase{"number without space", u"1.5|"_s, u""_s},
        ReturnCase{"quote without space", u">text|"_s, u""_s}, ReturnCase{"rule", u"---|"_s, u""_s},
        ReturnCase{"inside a code fence", u"```\n- item|\n```"_s, u""_s},
        ReturnCase{"fence with a language", u"```md\n1. x|"_s, u""_s},
        ReturnCase{"after a closed fence", u"```\ncode\n```\n- item|"_s, u"```\ncode\n```\n- item\n- |"_s},
        ReturnCase{"backticks inside a line are no fence", u"a ```\n- item|"_s, u"a ```\n- item\n- |"_s},
        ReturnCase{"empty text", u"|"_s, u""_s}),
    [](const auto& info) {
        // Test names take only letters, digits and underscores, so "ordered carries" becomes
        // "ordered_carries". Two names that differ only in punctuation would collide.
        std::string name;
        for (const char* p = info.param.name; *p; ++p) {
            // std::isalnum is undefined for negative values, which a plain char may have, hence
            // the cast.
            name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
        }
        return name;
    });

} // namespace

} // namespace tarnel
