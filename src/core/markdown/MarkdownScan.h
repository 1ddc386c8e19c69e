#pragma once

#include <QtGlobal>
#include <vector>

namespace tarnel {

// Finds, in one vectorised pass over a line, the characters that inline formatting reacts to.
// Every unit gets a class: two nibble-table lookups on its low byte (units above U+00FF saturate
// to a byte of no class), so one pass costs about a dozen vector instructions per 32 units
// whatever the number of characters looked for.
class MarkdownScan {
public:
    enum Class : unsigned {
        kBracket = 1u << 0,  // [ ]
        kParen = 1u << 1,    // ) ("(" is read from the text)
        kQuoteAmp = 1u << 2, // " &
        kAngle = 1u << 3,    // < >
        kTick = 1u << 4,
        kStar = 1u << 5,
        kBang = 1u << 6,
        kPipe = 1u << 7,
    };
    static constexpr unsigned kEscape = kQuoteAmp | kAngle;

    enum class Kernel { Best, Scalar, Ssse3, Avx2 };

    static constexpr unsigned classOf(char16_t c);

    // Writes the ascending positions of the units of s[0, n) that have a class to the front of
    // markers (growing it when needed) and returns how many there are. Units up to `readable`
    // (at least s + n) may be read: past the end of a line within its document, the last block
    // needs no special handling.
    static qsizetype scan(const char16_t* s, qsizetype n, const char16_t* readable,
                          std::vector<qsizetype>& markers, Kernel kernel = Kernel::Best);
    // Whether this processor runs the kernel (tests compare every kernel it runs).
    static bool supports(Kernel kernel);
};

namespace markdown_scan_detail {
struct Classes {
    unsigned char of[128] = {};
    constexpr Classes() {
        of[u'['] = of[u']'] = MarkdownScan::kBracket;
        of[u')'] = MarkdownScan::kParen;
        of[u'"'] = of[u'&'] = MarkdownScan::kQuoteAmp;
        of[u'<'] = of[u'>'] = MarkdownScan::kAngle;
        of[u'`'] = MarkdownScan::kTick;
        of[u'*'] = MarkdownScan::kStar;
        of[u'!'] = MarkdownScan::kBang;
        of[u'|'] = MarkdownScan::kPipe;
    }
};
inline constexpr Classes kClasses{};
} // namespace markdown_scan_detail

constexpr unsigned MarkdownScan::classOf(char16_t c) {
    return c < 0x80 ? markdown_scan_detail::kClasses.of[c] : 0u;
}

} // namespace tarnel
