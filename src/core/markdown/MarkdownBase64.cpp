/*
 * Encodes bytes as Base64 straight into UTF-16. Groups of three bytes go through a table of 12-bit
 * values built at compile time, and the one or two bytes left over are padded by hand.
 */
#include "core/markdown/MarkdownBase64.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace tarnel::MarkdownBase64 {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Every 12-bit value as its two output units, so three bytes take two lookups and two stores.
struct Pairs {
    std::uint32_t of[4096] = {};
    constexpr Pairs() {
        for (unsigned v = 0; v < 4096; ++v) {
            const auto first = std::uint32_t(static_cast<unsigned char>(kAlphabet[v >> 6]));
            const auto second = std::uint32_t(static_cast<unsigned char>(kAlphabet[v & 63]));
            // Little and big endian alike: the units in memory order.
            if constexpr (std::endian::native == std::endian::little) {
                // For v = 1 the units are "A" and "B": 0x00420041, which little endian stores as
                // 41 00 42 00.
                of[v] = first | second << 16;
            } else {
                of[v] = first << 16 | second;
            }
        }
    }
};
constexpr Pairs kPairs;

} // namespace

void encode(const unsigned char* in, qsizetype bytes, char16_t* out) {
    qsizetype i = 0;
    for (; i + 3 <= bytes; i += 3) {
        // "Man" is 0x4D616E; its halves 0x4D6 and 0x16E look up "TW" and "Fu".
        const std::uint32_t v = std::uint32_t(in[i]) << 16 | std::uint32_t(in[i + 1]) << 8 | in[i + 2];
        const std::uint32_t pair[2] = {kPairs.of[v >> 12], kPairs.of[v & 0xFFF]};
        // memcpy because out is only sure to be aligned for char16_t, not for 32-bit stores.
        std::memcpy(out, pair, sizeof pair);
        out += 4;
    }
    const qsizetype rest = bytes - i;
    if (rest == 1) {
        // Eight bits make one full digit and two bits shifted up by four: "M" gives "TQ==".
        const unsigned v = in[i];
        out[0] = char16_t(kAlphabet[v >> 2]);
        out[1] = char16_t(kAlphabet[(v & 3) << 4]);
        out[2] = u'=';
        out[3] = u'=';
    } else if (rest == 2) {
        // Sixteen bits split into 6, 6 and 4, the last shifted up by two: "Ma" gives "TWE=".
        const unsigned v = unsigned(in[i]) << 8 | in[i + 1];
        out[0] = char16_t(kAlphabet[v >> 10]);
        out[1] = char16_t(kAlphabet[(v >> 4) & 63]);
        out[2] = char16_t(kAlphabet[(v & 15) << 2]);
        out[3] = u'=';
    }
}

} // namespace tarnel::MarkdownBase64
