#include "core/markdown/MarkdownScan.h"

#include <bit>
#include <cstdint>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TARNEL_SCAN_X86 1
#endif

namespace tarnel {

namespace {

using S = MarkdownScan;

// A unit's class is kLow[low nibble] & kHigh[high nibble] of its saturated low byte. Every class
// bit stands for characters whose nibbles form a full rectangle of wanted characters, so no other
// byte can pick a bit up.
constexpr unsigned char kLow[16] = {
    S::kTick,     // 0x60
    S::kBang,     // 0x21
    S::kQuoteAmp, // 0x22
    0,
    0,
    0,
    S::kQuoteAmp, // 0x26
    0,
    0,
    S::kParen,            // 0x29
    S::kStar,             // 0x2A
    S::kBracket,          // 0x5B
    S::kAngle | S::kPipe, // 0x3C 0x7C
    S::kBracket,          // 0x5D
    S::kAngle,            // 0x3E
    0,
};
constexpr unsigned char kHigh[16] = {
    0,
    0,
    S::kParen | S::kQuoteAmp | S::kStar | S::kBang, // 0x2_
    S::kAngle,                                      // 0x3_
    0,
    S::kBracket, // 0x5_
    S::kTick,    // 0x6_
    S::kPipe,    // 0x7_
    0,
    0,
    0,
    0,
    0,
    0,
    0,
    0, // bytes from 0x80: no class, and units above 0xFF saturate to 0xFF or 0
};

#define TARNEL_ALWAYS_INLINE inline __attribute__((always_inline))

// Writes the positions base + k of the set bits k to out (room for 64 is there) and returns their
// number. Eight are written whatever the number (the surplus lies past the count and is overwritten
// later), so no branch depends on how many markers a block holds.
TARNEL_ALWAYS_INLINE qsizetype flatten(qsizetype* out, qsizetype base, std::uint64_t bits) {
    const int count = std::popcount(bits);
    for (int k = 0; k < 8; ++k) {
        out[k] = base + std::countr_zero(bits);
        bits &= bits - 1;
    }
    for (int k = 8; k < count; ++k) {
        out[k] = base + std::countr_zero(bits);
        bits &= bits - 1;
    }
    return count;
}

// The markers written so far, as a pointer into the vector (a count kept in memory could be
// taken to alias the positions stored, and be reloaded after each of them).
class Sink {
public:
    explicit Sink(std::vector<qsizetype>& markers)
        : m_markers(markers), m_at(markers.data()), m_limit(markers.data() + markers.size()) {}

    TARNEL_ALWAYS_INLINE void add(qsizetype base, std::uint64_t bits) {
        if (m_limit - m_at < 64) {
            const qsizetype count = m_at - m_markers.data();
            m_markers.resize(m_markers.size() * 2 + 64);
            m_at = m_markers.data() + count;
            m_limit = m_markers.data() + m_markers.size();
        }
        m_at += flatten(m_at, base, bits);
    }
    qsizetype count() const { return m_at - m_markers.data(); }

private:
    std::vector<qsizetype>& m_markers;
    qsizetype* m_at;
    qsizetype* m_limit;
};

// Bits for the units of s[0, n), n <= 64, one by one.
TARNEL_ALWAYS_INLINE std::uint64_t unitBits(const char16_t* s, qsizetype n) {
    std::uint64_t bits = 0;
    for (qsizetype k = 0; k < n; ++k) {
        bits |= std::uint64_t(S::classOf(s[k]) != 0) << k;
    }
    return bits;
}

TARNEL_ALWAYS_INLINE std::uint64_t lowBits(qsizetype n) {
    return n >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << n) - 1;
}

// Drives a kernel that classifies 64 units at a time: whole blocks, then the rest as one block read
// past the end when allowed, else as the last 64 units, else one by one.
template <typename Block>
TARNEL_ALWAYS_INLINE void scanBlocks(const char16_t* s, qsizetype n, const char16_t* readable, Sink& sink,
                                     Block block) {
    qsizetype i = 0;
    for (; i + 64 <= n; i += 64) {
        if (const std::uint64_t bits = block(s + i)) {
            sink.add(i, bits);
        }
    }
    const qsizetype rest = n - i;
    if (rest == 0) {
        return;
    }
    std::uint64_t bits;
    if (readable - (s + i) >= 64) {
        bits = block(s + i) & lowBits(rest);
    } else if (n >= 64) {
        bits = block(s + n - 64) >> (64 - rest);
    } else {
        bits = unitBits(s + i, rest);
    }
    if (bits != 0) {
        sink.add(i, bits);
    }
}

void scanUnits(const char16_t* s, qsizetype n, Sink& sink) {
    for (qsizetype i = 0; i < n; i += 64) {
        if (const std::uint64_t bits = unitBits(s + i, n - i < 64 ? n - i : 64)) {
            sink.add(i, bits);
        }
    }
}

#if defined(TARNEL_SCAN_X86)

__attribute__((target("ssse3"))) TARNEL_ALWAYS_INLINE unsigned block16(const char16_t* p, __m128i low,
                                                                       __m128i high) {
    const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    const __m128i bytes = _mm_packus_epi16(a, b); // units above 0xFF become 0xFF (or 0), no class
    const __m128i nibble = _mm_set1_epi8(0x0F);
    const __m128i cls =
        _mm_and_si128(_mm_shuffle_epi8(low, _mm_and_si128(bytes, nibble)),
                      _mm_shuffle_epi8(high, _mm_and_si128(_mm_srli_epi16(bytes, 4), nibble)));
    return ~unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(cls, _mm_setzero_si128()))) & 0xFFFFu;
}

__attribute__((target("ssse3,popcnt"))) void scanSsse3(const char16_t* s, qsizetype n,
                                                       const char16_t* readable, Sink& sink) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kLow));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(kHigh));
    scanBlocks(
        s, n, readable, sink, [&](const char16_t* p) __attribute__((target("ssse3"))) {
            return std::uint64_t(block16(p, low, high)) | std::uint64_t(block16(p + 16, low, high)) << 16 |
                   std::uint64_t(block16(p + 32, low, high)) << 32 |
                   std::uint64_t(block16(p + 48, low, high)) << 48;
        });
}

__attribute__((target("avx2"))) TARNEL_ALWAYS_INLINE std::uint32_t block32(const char16_t* p, __m256i low,
                                                                           __m256i high) {
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 16));
    // Packing works per 128-bit lane; the permutation puts the 32 bytes back in unit order.
    const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(a, b), 0xD8);
    const __m256i nibble = _mm256_set1_epi8(0x0F);
    const __m256i cls =
        _mm256_and_si256(_mm256_shuffle_epi8(low, _mm256_and_si256(bytes, nibble)),
                         _mm256_shuffle_epi8(high, _mm256_and_si256(_mm256_srli_epi16(bytes, 4), nibble)));
    return ~std::uint32_t(_mm256_movemask_epi8(_mm256_cmpeq_epi8(cls, _mm256_setzero_si256())));
}

__attribute__((target("avx2,popcnt,bmi"))) void scanAvx2(const char16_t* s, qsizetype n,
                                                         const char16_t* readable, Sink& sink) {
    const __m256i low = _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kLow)));
    const __m256i high =
        _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(kHigh)));
    scanBlocks(
        s, n, readable, sink, [&](const char16_t* p) __attribute__((target("avx2"))) {
            return std::uint64_t(block32(p, low, high)) | std::uint64_t(block32(p + 32, low, high)) << 32;
        });
}

#endif

} // namespace

// The nibble tables and the plain table agree on every unit a byte can hold.
constexpr bool tablesAgree() {
    for (unsigned c = 0; c < 0x100; ++c) {
        if (unsigned(kLow[c & 15] & kHigh[c >> 4]) != MarkdownScan::classOf(char16_t(c))) {
            return false;
        }
    }
    return true;
}
static_assert(tablesAgree());

bool MarkdownScan::supports(Kernel kernel) {
    switch (kernel) {
    case Kernel::Best:
    case Kernel::Scalar:
        return true;
#if defined(TARNEL_SCAN_X86)
    case Kernel::Ssse3:
        return __builtin_cpu_supports("ssse3") && __builtin_cpu_supports("popcnt");
    case Kernel::Avx2:
        return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt") &&
               __builtin_cpu_supports("bmi");
#endif
    default:
        return false;
    }
}

qsizetype MarkdownScan::scan(const char16_t* s, qsizetype n, const char16_t* readable,
                             std::vector<qsizetype>& markers, Kernel kernel) {
    static const Kernel best = supports(Kernel::Avx2)    ? Kernel::Avx2
                               : supports(Kernel::Ssse3) ? Kernel::Ssse3
                                                         : Kernel::Scalar;
    if (kernel == Kernel::Best || !supports(kernel)) {
        kernel = best;
    }
    Sink sink(markers);
    switch (kernel) {
#if defined(TARNEL_SCAN_X86)
    case Kernel::Avx2:
        scanAvx2(s, n, readable, sink);
        break;
    case Kernel::Ssse3:
        scanSsse3(s, n, readable, sink);
        break;
#endif
    default:
        scanUnits(s, n, sink);
        break;
    }
    return sink.count();
}

} // namespace tarnel
