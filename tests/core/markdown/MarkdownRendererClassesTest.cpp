// The renderer's character classes and whole-character literal tests against ICU itself: the
// regular-expression classes over every code point, and cluster boundaries over random text.
#include "core/markdown/MarkdownChars.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unicode/brkiter.h>
#include <unicode/regex.h>

namespace tarnel {
namespace {

using namespace MarkdownChars;

// The explicit length keeps NULs and unpaired surrogates. Both types hold UTF-16, so an index into
// one string is valid for the other.
icu::UnicodeString toIcu(const QString& s) {
    return icu::UnicodeString(reinterpret_cast<const UChar*>(s.utf16()), int32_t(s.size()));
}

TEST(MarkdownRendererClassesTest, RegexClassesMatchIcuForEveryCodePoint) {
    UErrorCode status = U_ZERO_ERROR;
    icu::RegexMatcher space(u"\\s", 0, status);
    icu::RegexMatcher digit(u"\\d", 0, status);
    icu::RegexMatcher dot(u".", 0, status);
    ASSERT_TRUE(U_SUCCESS(status));
    // Both loops in these tests stop after ten mismatches, which keeps a broadly wrong class from
    // flooding the log.
    int mismatches = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 10; ++c) {
        // The matcher refers to the string passed to reset without copying it, so the string needs
        // a name that lives through the three matches.
        const icu::UnicodeString one(c);
        const bool icuSpace = space.reset(one).matches(status);
        const bool icuDigit = digit.reset(one).matches(status);
        const bool icuDot = dot.reset(one).matches(status);
        // The last comparison is inverted because "." matches what is not a line terminator: for
        // "a" ICU says true and isLineTerminator false, which agrees, so equal answers are the
        // mismatch.
        if (icuSpace != isSpace(char32_t(c)) || icuDigit != isDigit(char32_t(c)) ||
            icuDot == isLineTerminator(char32_t(c))) {
            ADD_FAILURE() << std::hex << "U+" << c;
            ++mismatches;
        }
    }
    // ICU calls do nothing once status holds an error, so one check after the loop covers the
    // calls made in it.
    EXPECT_TRUE(U_SUCCESS(status));
}

// Pieces covering every grapheme-break class around the ASCII literals.
const char16_t* const kPieces[] = {
    u"|",      u"-",      u"#",      u" ",      u"`",          u"a",          u"\u0301",     u"\u200D",
    u"\u0903", u"\u0600", u"\r",     u"\n",     u"\u0085",     u"\u1100",     u"\u1161",     u"\u11A8",
    u"\uAC00", u"\uAC01", u"\uFE0F", u"\u20E3", u"\U0001F600", u"\U0001F1E6", u"\U0001F3FB", u"\U000110BD",
    u"\xD800", u"\xDC00", u"\u0E33", u"\u00A0", u"\u2028"};

TEST(MarkdownRendererClassesTest, WholeClusterTestsAgreeWithBreakIterator) {
    UErrorCode status = U_ZERO_ERROR;
    // The caller owns the iterator that ICU returns. The root locale keeps the rules independent
    // of the machine's settings.
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    ASSERT_TRUE(U_SUCCESS(status));
    std::mt19937 random(20240611u);
    constexpr size_t kCount = sizeof(kPieces) / sizeof(kPieces[0]);
    int mismatches = 0;
    for (int round = 0; round < 40000 && mismatches < 10; ++round) {
        QString text;
        for (int k = 0, n = int(random() % 9); k < n; ++k) {
            // Pieces are drawn independently, up to eight per text and sometimes none. The two
            // unpaired surrogates can land next to each other and then form the valid pair for
            // U+10000.
            text += QString::fromUtf16(kPieces[random() % kCount]);
        }
        // The iterator works on this string in place, so it must stay alive until the round is
        // over.
        const icu::UnicodeString icuText = toIcu(text);
        clusters->setText(icuText);
        const auto boundary = [&](qsizetype i) { return bool(clusters->isBoundary(int32_t(i))); };
        for (const QLatin1StringView literal : {QLatin1StringView("|"), QLatin1StringView("---"),
                                                QLatin1StringView("# "), QLatin1StringView("`")}) {
            bool any = false;
            // Stepping by one finds overlapping hits as well: "----" holds "---" at 0 and at 1.
            for (qsizetype i = text.indexOf(literal); i >= 0; i = text.indexOf(literal, i + 1)) {
                // A hit counts only if clusters break at both of its ends. In "|" followed by
                // U+0301 the accent joins the bar, so index 1 is no boundary and the bar is not
                // whole.
                const bool whole = boundary(i) && boundary(i + literal.size());
                any = any || whole;
                if (whole != isWholeClusters(text, i, literal.size())) {
                    ADD_FAILURE() << "literal " << literal.data() << " at " << i << " in "
                                  << text.toUtf8().toPercentEncoding().constData();
                    ++mismatches;
                }
            }
            EXPECT_EQ(any, contains(text, literal)) << text.toUtf8().toPercentEncoding().constData();
            // Index 0 is a boundary in any text, so only the end of the literal needs asking.
            EXPECT_EQ(text.startsWith(literal) && boundary(literal.size()), startsWith(text, literal))
                << text.toUtf8().toPercentEncoding().constData();
        }
    }
}

TEST(MarkdownRendererClassesTest, TrimmingRemovesTabsAndSpaceSeparatorsOnly) {
    // The no-break, ideographic, em and narrow no-break spaces go along with the tabs, while the
    // space between a and b stays.
    EXPECT_EQ(trimmed(u"\t\u00A0\u3000 a b\u2003\u202F\t"), u"a b");
    // Line separator, newline and zero-width space are not space separators, so they stop the
    // trimming at once.
    EXPECT_EQ(trimmed(u"\u2028a\n\u200B"), u"\u2028a\n\u200B");
    EXPECT_EQ(trimmed(u" \t "), u"");
    EXPECT_TRUE(isBlank(u"\u1680\u205F\t"));
    EXPECT_FALSE(isBlank(u" \r"));
    EXPECT_FALSE(isBlank(u"\xD800"));
}

} // namespace
} // namespace tarnel
