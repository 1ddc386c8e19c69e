// User-perceived character counts: a table of the cluster kinds that matter to writers, and random
// texts compared with an ICU character break iterator run over the whole text.
#include "core/editing/GraphemeCount.h"

#include <QString>
#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <unicode/brkiter.h>
#include <unicode/unistr.h>

namespace tarnel {
namespace {

// The reference count: steps a character iterator over the whole text and adds one for each
// boundary after the start. The empty text has none, so it gives 0.
qsizetype icuCount(const QString& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> iterator(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    EXPECT_TRUE(U_SUCCESS(status));
    // Has to outlive the loop below, since setText() keeps a reference to it.
    const icu::UnicodeString copy(reinterpret_cast<const UChar*>(text.utf16()), int32_t(text.size()));
    iterator->setText(copy);
    qsizetype clusters = 0;
    iterator->first();
    while (iterator->next() != icu::BreakIterator::DONE) {
        ++clusters;
    }
    return clusters;
}

// Expected values are clusters, not UTF-16 units: a line break of CR and LF is two units but
// counts as one.
struct CountCase {
    const char* name;
    QString text;
    qsizetype expected;
};

TEST(GraphemeCount, CountsUserPerceivedCharacters) {
    // Some rows depend on order. Five regional indicators make two flags and one left over, so 3.
    // U+D800 U+DC00 U+DC00 is a pair followed by a lone low surrogate, so 2. A combining mark
    // after a line feed can't join it and counts by itself.
    const std::vector<CountCase> cases = {
        {"empty", QString(), 0},
        {"ascii", QStringLiteral("Tarnel 1.0"), 10},
        {"line feed is one", QStringLiteral("a\nb"), 3},
        {"crlf is one", QStringLiteral("a\r\nb"), 3},
        {"lone cr and lf", QStringLiteral("a\r\rb\n\n"), 6},
        {"lf then cr is two", QStringLiteral("\n\r"), 2},
        {"latin-1 controls", QStringLiteral("\t\x01\x7f") + QChar(0xA0) + QChar(0xAD), 5},
        {"chinese", QString::fromUtf8("中文写作"), 4},
        {"combining marks", QString::fromUtf8("e\u0301\u0302x"), 2},
        {"combining mark after a line feed", QString::fromUtf8("a\n\u0301"), 3},
        {"combining mark after crlf", QString::fromUtf8("a\r\n\u0301"), 3},
        {"hangul jamo", QString::fromUtf8("\u1100\u1161\u11A8"), 1},
        {"emoji zwj family", QString::fromUtf8("👩‍👩‍👧‍👦"), 1},
        {"emoji skin tone", QString::fromUtf8("👍🏽!"), 2},
        {"flags pair up", QString::fromUtf8("🇨🇳🇯🇵🇺"), 3},
        {"keycap", QString::fromUtf8("#\uFE0F\u20E3"), 1},
        {"tag flag", QString::fromUtf8("🏴\U000E0067\U000E0062\U000E0065\U000E006E\U000E0067\U000E007F"),
         1},
        {"devanagari", QString::fromUtf8("नमस्ते"), 3},
        {"prepend", QString::fromUtf8("\u0600a"), 1},
        {"lone surrogates", QString(QChar(0xD800)) + QChar(0xDC00) + QChar(0xDC00), 2},
        {"surrogate pair then lone high", QString::fromUtf8("😀") + QChar(0xD83D), 2},
    };
    for (const CountCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The written number pins the meaning of the case, and the comparison with ICU shows that
        // the number itself follows ICU's rules.
        EXPECT_EQ(GraphemeCount::count(c.text), c.expected);
        EXPECT_EQ(GraphemeCount::count(c.text), icuCount(c.text));
    }
}

TEST(GraphemeCount, AgreesWithIcuOnRandomTexts) {
    // Characters that join, split or change their neighbours' clusters, mixed with plain ones.
    const std::vector<char32_t> pool = {
        u'a',    u' ',    u'\n',   u'\r',   u'#',    0xA0,   0x301,  0x200D, 0x200C, 0xFE0F, 0x20E3, 0x1F468,
        0x1F4BB, 0x1F1E8, 0x1F1F3, 0x1F3FD, 0x0600,  0x0903, 0x0915, 0x094D, 0x1100, 0x1161, 0x11A8, 0xAC00,
        0xAC01,  0x0085,  0x2028,  0x2029,  0xE0067, 0x2764, 0x4E2D, 0xD800, 0xDC00, 0x0E33, 0xFFF0, 0x1F44D,
        0x00E9,  0x0000,  0x1F3F4, 0x1F308, 0x3002,  0x302A, 0xFF01, 0xFF9E, 0x3400, 0x9FFF, 0x303F, 0x3099};
    std::mt19937 random(20240611);
    for (int round = 0; round < 20000; ++round) {
        QString text;
        const int length = int(random() % 12);
        for (int i = 0; i < length; ++i) {
            // Runs of plain units between the others, which the count takes without ICU.
            if (random() % 5 == 0) {
                // The literal has 10 units and at most 9 are taken, so a run can end in the
                // carriage return without its line feed. Whether a CRLF forms then depends on the
                // next character drawn.
                text += QString::fromUtf8("ab中，“x”—\r\n").left(int(random() % 9) + 1);
            }
            const char32_t c = pool[random() % pool.size()];
            // A surrogate is no character by itself, so it goes in as a raw unit. A high one
            // directly followed by a low one still becomes a pair in the text, which covers both
            // the lone and the joined case.
            if (c >= 0xD800 && c < 0xE000) {
                text.append(QChar(char16_t(c)));
            } else {
                text.append(QString::fromUcs4(&c, 1));
            }
        }
        ASSERT_EQ(GraphemeCount::count(text), icuCount(text)) << text.toStdString();
    }
}

TEST(GraphemeCount, EveryCommonCjkAndLatinUnitStandsAlone) {
    // Each of these units next to itself and to ASCII: the quick count must agree with ICU's.
    const std::vector<std::pair<char16_t, char16_t>> ranges = {
        {0x0000, 0x02FF}, {0x3000, 0x303F}, {0x3400, 0x4DBF}, {0x4E00, 0x9FFF}, {0xFF01, 0xFF60}};
    for (const auto& [first, last] : ranges) {
        for (char32_t unit = first; unit <= last; ++unit) {
            const QChar c{char16_t(unit)};
            // Puts the unit between letters, next to itself and before a CRLF. A unit that stands
            // alone gives 6 clusters; U+302A, a combining mark inside the second range, joins the
            // letters before it and leaves 3. The expected value therefore comes from ICU and
            // isn't fixed at 6.
            const QString text =
                QStringLiteral("a") + c + QStringLiteral("b") + c + c + QStringLiteral("\r\n");
            ASSERT_EQ(GraphemeCount::count(text), icuCount(text)) << std::hex << unsigned(unit);
        }
    }
}

TEST(GraphemeCount, LongTextWithLinesCountsEveryLine) {
    QString text;
    for (int i = 0; i < 5000; ++i) {
        text += QString::fromUtf8("第%1行 e\u0301 👩‍💻\r\n").arg(i);
    }
    EXPECT_EQ(GraphemeCount::count(text), icuCount(text));
}

} // namespace
} // namespace tarnel
