// Line breaks of a file, seen by the editor as "\n" only, and how they follow an edit.
#include "core/documents/LineEndings.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace tarnel {
namespace {

using Style = LineEndings::Style;

std::vector<Style> breaksOf(const LineEndings& endings, qsizetype count) {
    std::vector<Style> styles;
    for (qsizetype i = 0; i < count; ++i)
        styles.push_back(endings.at(i));
    return styles;
}

TEST(LineEndings, NormalizeTurnsEveryBreakIntoALineFeedAndRemembersIt) {
    const struct {
        std::u16string raw;
        std::u16string text;
        std::vector<Style> breaks;
        bool mixed;
        Style dominant;
    } cases[] = {
        {u"", u"", {}, false, Style::Lf},
        {u"no break", u"no break", {}, false, Style::Lf},
        {u"a\nb\n", u"a\nb\n", {Style::Lf, Style::Lf}, false, Style::Lf},
        {u"a\r\nb\r\n", u"a\nb\n", {Style::CrLf, Style::CrLf}, false, Style::CrLf},
        {u"a\rb", u"a\nb", {Style::Cr}, false, Style::Cr},
        {u"\r\r\n\n\r", u"\n\n\n\n", {Style::Cr, Style::CrLf, Style::Lf, Style::Cr}, true, Style::Cr},
        // A tie goes to the kind that came first.
        {u"a\nb\r\nc", u"a\nb\nc", {Style::Lf, Style::CrLf}, true, Style::Lf},
        {u"a\r\nb\nc", u"a\nb\nc", {Style::CrLf, Style::Lf}, true, Style::CrLf},
        {u"x\r", u"x\n", {Style::Cr}, false, Style::Cr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.raw).toStdString());
        QString text = QString::fromStdU16String(c.raw);
        const LineEndings endings = LineEndings::normalize(text);
        EXPECT_EQ(text.toStdU16String(), c.text);
        EXPECT_EQ(breaksOf(endings, qsizetype(c.breaks.size())), c.breaks);
        EXPECT_EQ(endings.isMixed(), c.mixed);
        EXPECT_EQ(endings.dominant(), c.dominant);
    }
}

// Every text of up to eight characters from "a", "\r" and "\n", against the plain definition.
TEST(LineEndings, NormalizeAgreesWithTheDefinitionOnEveryShortText) {
    const char16_t alphabet[] = {u'a', u'\r', u'\n'};
    for (int length = 0; length <= 8; ++length) {
        int total = 1;
        for (int i = 0; i < length; ++i)
            total *= 3;
        for (int code = 0; code < total; ++code) {
            std::u16string raw;
            for (int i = 0, rest = code; i < length; ++i, rest /= 3)
                raw += alphabet[rest % 3];

            std::u16string expectedText;
            std::vector<Style> expectedBreaks;
            for (size_t i = 0; i < raw.size(); ++i) {
                if (raw[i] == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') {
                    expectedBreaks.push_back(Style::CrLf);
                    ++i;
                } else if (raw[i] == u'\r') {
                    expectedBreaks.push_back(Style::Cr);
                } else if (raw[i] == u'\n') {
                    expectedBreaks.push_back(Style::Lf);
                } else {
                    expectedText += raw[i];
                    continue;
                }
                expectedText += u'\n';
            }
            Style expectedDominant = expectedBreaks.empty() ? Style::Lf : expectedBreaks.front();
            for (Style s : expectedBreaks) {
                const auto tally = [&](Style k) {
                    return std::count(expectedBreaks.begin(), expectedBreaks.end(), k);
                };
                if (tally(s) > tally(expectedDominant))
                    expectedDominant = s;
            }
            const bool expectedMixed = std::any_of(expectedBreaks.begin(), expectedBreaks.end(),
                                                   [&](Style s) { return s != expectedBreaks[0]; });

            QString text = QString::fromStdU16String(raw);
            const LineEndings endings = LineEndings::normalize(text);
            ASSERT_EQ(text.toStdU16String(), expectedText) << QString::fromStdU16String(raw).toStdString();
            ASSERT_EQ(breaksOf(endings, qsizetype(expectedBreaks.size())), expectedBreaks);
            ASSERT_EQ(endings.isMixed(), expectedMixed);
            if (!expectedBreaks.empty()) {
                ASSERT_EQ(endings.dominant(), expectedDominant);
            }
        }
    }
}

TEST(LineEndings, UniformEndingsStayUniformWhateverTheEdit) {
    const LineEndings crlf(Style::CrLf);
    EXPECT_EQ(crlf.adaptedTo(u"a\nb\n", u"completely\nother\ntext\n"), crlf);
    EXPECT_EQ(crlf.at(1000), Style::CrLf);
}

TEST(LineEndings, MixedEndingsFollowTheUntouchedHeadAndTail) {
    QString old = QStringLiteral("a\r\nb\nc\rd");
    const LineEndings endings = LineEndings::normalize(old); // CRLF, LF, CR; CRLF first on the tie
    ASSERT_TRUE(endings.isMixed());
    const struct {
        std::u16string edited;
        std::vector<Style> breaks;
        bool mixed;
    } cases[] = {
        {u"a\nb\nc\nd", {Style::CrLf, Style::Lf, Style::Cr}, true},
        // Enter after "b": the new break sits between the head and the tail.
        {u"a\nb\n\nc\nd", {Style::CrLf, Style::Lf, Style::CrLf, Style::Cr}, true},
        // Typing inside the last line touches no break.
        {u"a\nb\nc\ndone", {Style::CrLf, Style::Lf, Style::Cr}, true},
        // Edits in two lines far apart (a replace-all) keep the breaks between them.
        {u"a\nB\nc\nD", {Style::CrLf, Style::Lf, Style::Cr}, true},
        // A break removed and another added as many: the breaks are taken in order.
        {u"ab\nc\nd\n", {Style::CrLf, Style::Lf, Style::Cr}, true},
        // Joining "b" and "c" drops the LF; the rest is still mixed.
        {u"a\nbc\nd", {Style::CrLf, Style::Cr}, true},
        // Only CRLF breaks left: the value becomes uniform, so later lines are CRLF too.
        {u"a\nbcd", {Style::CrLf}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromStdU16String(c.edited).toStdString());
        const LineEndings next = endings.adaptedTo(old, QString::fromStdU16String(c.edited));
        EXPECT_EQ(breaksOf(next, qsizetype(c.breaks.size())), c.breaks);
        EXPECT_EQ(next.isMixed(), c.mixed);
    }
}

} // namespace
} // namespace tarnel
