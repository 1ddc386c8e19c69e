// The task toggle's two pure halves: the message check and the one-character rewrite of the source.
#include "core/preview/TaskToggle.h"

#include "IcuText.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <gtest/gtest.h>
#include <limits>
#include <random>

namespace tarnel {
namespace {

using TaskToggle::Request;

QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

// An undefined `checked` is left out of the object altogether, which differs from sending null;
// the tests need both forms.
QJsonObject message(const QJsonValue& line, const QJsonValue& checked = QJsonValue::Undefined) {
    QJsonObject body{{"type", "toggleTask"}, {"line", line}};
    if (!checked.isUndefined()) {
        body.insert("checked", checked);
    }
    return body;
}

std::optional<Request> parse(const QJsonValue& body, const QString& name = QStringLiteral("tarnel")) {
    return TaskToggle::parseMessage(name, body, u"tarnel");
}

TEST(TaskToggleMessageTest, AcceptsTheMessagesThePageWrites) {
    EXPECT_EQ(parse(message(3, true)), (Request{3, true}));
    EXPECT_EQ(parse(message(0, false)), (Request{0, false}));
    // Not yet checked against the text: the toggle step refuses it.
    EXPECT_EQ(parse(message(-4, true)), (Request{-4, true}));
}

// The handler name and the type are compared with case, and the line must be a JSON number: "2",
// true and null are not converted. Some bodies here lack `checked`, but that alone is no reason
// for refusal, so it is the type or the line that fails them.
TEST(TaskToggleMessageTest, IgnoresForeignAndMalformedMessages) {
    EXPECT_FALSE(parse(message(1, true), QStringLiteral("other")));
    EXPECT_FALSE(parse(message(1, true), QStringLiteral("Tarnel")));
    EXPECT_FALSE(parse(QJsonValue(QJsonArray{1, 2})));
    EXPECT_FALSE(parse(QJsonValue("toggleTask")));
    EXPECT_FALSE(parse(QJsonValue(QJsonValue::Null)));
    EXPECT_FALSE(parse(QJsonObject{{"line", 1}, {"checked", true}}));
    EXPECT_FALSE(parse(QJsonObject{{"type", "toggletask"}, {"line", 1}}));
    EXPECT_FALSE(parse(QJsonObject{{"type", 1}, {"line", 1}}));
    EXPECT_FALSE(parse(QJsonObject{{"type", "toggleTask"}}));
    EXPECT_FALSE(parse(message("2", true)));
    EXPECT_FALSE(parse(message(true, true)));
    EXPECT_FALSE(parse(message(QJsonValue::Null, true)));
    EXPECT_FALSE(parse(message(QJsonObject{}, true)));
}

// JSON numbers are doubles, so the range has to be checked before the conversion to a 64-bit
// integer, which is undefined for values that do not fit.
TEST(TaskToggleMessageTest, LineIsTruncatedTowardZeroAndRangeChecked) {
    EXPECT_EQ(parse(message(2.9, true))->line, 2);
    EXPECT_EQ(parse(message(-2.9, true))->line, -2);
    // Truncation, unlike rounding down, turns -0.5 into 0, a valid first line.
    EXPECT_EQ(parse(message(-0.5, true))->line, 0);
    EXPECT_EQ(parse(message(1e15 + 0.5, true))->line, qint64(1e15));
    // The limits are not symmetric. -2^63 is exactly the smallest qint64 and is accepted, while
    // 2^63 is one more than the largest. The value two lines below is the next double under -2^63,
    // 2048 further down.
    EXPECT_EQ(parse(message(-9223372036854775808.0, true))->line, std::numeric_limits<qint64>::min());
    EXPECT_FALSE(parse(message(9223372036854775808.0, true)));
    EXPECT_FALSE(parse(message(-9223372036854777856.0, true)));
    EXPECT_FALSE(parse(message(1e300, true)));
    EXPECT_FALSE(parse(message(std::numeric_limits<double>::infinity(), true)));
    EXPECT_FALSE(parse(message(-std::numeric_limits<double>::infinity(), true)));
}

// A missing or odd `checked` does not reject the message; it reads as false, and the line is still
// used.
TEST(TaskToggleMessageTest, CheckedIsTrueOnlyForTheBooleanTrue) {
    EXPECT_FALSE(parse(message(1))->checked);
    EXPECT_FALSE(parse(message(1, false))->checked);
    EXPECT_FALSE(parse(message(1, 1))->checked);
    EXPECT_FALSE(parse(message(1, "true"))->checked);
    EXPECT_FALSE(parse(message(1, QJsonValue::Null))->checked);
    EXPECT_TRUE(parse(message(1, true))->checked);
}

struct ToggleCase {
    const char* name;
    const char16_t* text;
    // Counted from zero, by line feeds; a text ending in a line feed has one more, empty line.
    qint64 line;
    bool checked;
    const char16_t* expected; // nullptr: nothing changes
};

// No result means that the line is out of range or is no task. A task that already has the wanted
// mark still gives a result, equal to its input. White space must follow the closing bracket, and
// a lone carriage return suffices. A line separator in the item's text prevents the match, but one
// at the very end does not.
TEST(TaskToggleTextTest, RewritesOnlyTheMark) {
    const ToggleCase cases[] = {
        {"tick", u"# T\n- [ ] a\n- [x] b", 1, true, u"# T\n- [x] a\n- [x] b"},
        {"untick", u"- [x] done", 0, false, u"- [ ] done"},
        {"upper X ticked stays ticked in lower case", u"* [X] a", 0, true, u"* [x] a"},
        {"upper X unticked", u"* [X] a", 0, false, u"* [ ] a"},
        {"already as asked", u"- [x] a", 0, true, u"- [x] a"},
        {"indented keeps indentation and rest", u"\t  - \t[ ]  a [x] `b`  ", 0, true,
         u"\t  - \t[x]  a [x] `b`  "},
        {"empty item text", u"- [ ] ", 0, true, u"- [x] "},
        {"CRLF keeps the carriage return", u"a\r\n- [ ] b\r\nc", 1, true, u"a\r\n- [x] b\r\nc"},
        {"carriage return right after the bracket", u"- [ ]\r", 0, true, u"- [x]\r"},
        {"unicode spaces", u"\u3000-\u00A0[ ]\u2003a", 0, true, u"\u3000-\u00A0[x]\u2003a"},
        {"last line of a text ending in a line feed", u"- [ ] a\n", 1, true, nullptr},
        {"past the end", u"- [ ] a", 1, true, nullptr},
        {"negative", u"- [ ] a", -1, true, nullptr},
        {"far past the end", u"- [ ] a", std::numeric_limits<qint64>::max(), true, nullptr},
        {"no space after the bracket", u"- [ ]", 0, true, nullptr},
        {"no space after the bullet", u"-[ ] a", 0, true, nullptr},
        {"other mark", u"- [y] a", 0, true, nullptr},
        {"plus bullet", u"+ [ ] a", 0, true, nullptr},
        {"plain line", u"[ ] a", 0, true, nullptr},
        {"line terminator inside the text", u"- [ ] a\u2028b", 0, true, nullptr},
        {"line separator only at the end", u"- [ ] ab\u2028", 0, true, u"- [x] ab\u2028"},
        {"terminators inside the leading space run", u"- [ ] \u2028\r a", 0, false, u"- [ ] \u2028\r a"},
    };
    for (const ToggleCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<QString> result = TaskToggle::toggledText(s(c.text), c.line, c.checked);
        if (c.expected == nullptr) {
            EXPECT_FALSE(result);
            continue;
        }
        // Ends the test before an empty optional is dereferenced.
        ASSERT_TRUE(result);
        EXPECT_EQ(*result, s(c.expected));
    }
}

TEST(TaskToggleTextTest, EditNamesTheMarkPosition) {
    // Positions count from the start of the whole text, not of the line: "x" and its line feed
    // take 0 and 1, the bracket stands at 6 and the mark at 7.
    EXPECT_EQ(TaskToggle::markEdit(u"x\n  * [ ] y", 1, true), (TaskToggle::MarkEdit{7, u'x'}));
    EXPECT_EQ(TaskToggle::markEdit(u"x\n  * [x] y", 1, false), (TaskToggle::MarkEdit{7, u' '}));
    // Positions are UTF-16 units. The emoji takes two, so the second line starts at 3 and its mark
    // is at 6.
    EXPECT_EQ(TaskToggle::markEdit(u"\U0001F600\n- [ ] y", 1, true), (TaskToggle::MarkEdit{6, u'x'}));
}

// The scanner against ICU itself on lines built from the pieces the pattern cares about.
TEST(TaskToggleTextTest, MatchesIcuOnGeneratedLines) {
    static const char16_t* const kPieces[] = {
        u" ",  u"\t",     u"\u3000", u"\u00A0", u"\u2028",     u"\u2029", u"\r",     u"\v",
        u"\f", u"\u0085", u"\u200B", u"-",      u"*",          u"[",      u"]",      u"x",
        u"X",  u"a",      u"\u00E9", u"\u0301", u"\U0001F600", u"\xD800", u"\xDC00", u".",
    };
    // The fixed seed repeats the same lines in every run, so a failure can be reproduced.
    std::mt19937 random(20240611);
    auto piece = [&] { return s(kPieces[random() % std::size(kPieces)]); };
    // Mostly white space (the first ten pieces), sometimes anything.
    auto gap = [&] { return random() % 5 == 0 ? piece() : s(kPieces[random() % 10]); };
    reference::IcuRegex icu(u"^(\\s*[-*]\\s+)\\[([ xX])\\](\\s+.*)$");
    int matches = 0;
    for (int round = 0; round < 200000; ++round) {
        QString line;
        // Three in four lines are built close to a task, since random pieces alone would rarely
        // form one; the rest are up to five random pieces.
        if (random() % 4 != 0) {
            // Mostly near-task lines: prefix, bullet, gap, brackets, tail.
            for (unsigned n = random() % 3; n > 0; --n) {
                line += piece();
            }
            line += random() % 2 ? u'-' : u'*';
            for (unsigned n = random() % 3; n > 0; --n) {
                line += gap();
            }
            line += u'[';
            // The "y" makes about a quarter of these marks invalid.
            line += QStringView(u" xXy").at(random() % 4);
            line += u']';
            line += gap();
        }
        for (unsigned n = random() % 6; n > 0; --n) {
            line += piece();
        }
        const icu::UnicodeString input = reference::aliasOf(line);
        const reference::IcuRegex::Use matcher = icu.on(input);
        ASSERT_NE(matcher.get(), nullptr);
        UErrorCode status = U_ZERO_ERROR;
        qsizetype expected = -1;
        if (matcher.get()->find(status)) {
            // Group 1 ends where the opening bracket stands, so the mark is one further: in "- [ ]
            // a" the group ends at 2 and the mark is at 3.
            expected = matcher.get()->end(1, status) + 1;
            ++matches;
        }
        // find() also returns false on an error, so the status is checked before -1 is taken to
        // mean no match.
        ASSERT_TRUE(U_SUCCESS(status));
        const std::optional<TaskToggle::MarkEdit> edit = TaskToggle::markEdit(line, 0, true);
        // Only the position is compared, with -1 for no edit. A line already marked "x" must give
        // one too, although the mark would not change.
        ASSERT_EQ(edit ? edit->position : -1, expected) << line.toStdString();
    }
    // Both outcomes are exercised, not just one of them.
    EXPECT_GT(matches, 20000);
    // The bounds are a tenth and nine tenths of the 200,000 rounds.
    EXPECT_LT(matches, 180000);
}

} // namespace
} // namespace tarnel
