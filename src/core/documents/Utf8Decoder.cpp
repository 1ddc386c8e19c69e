#include "core/documents/Utf8Decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(Q_OS_LINUX)
#include <sys/mman.h>
#endif

namespace tarnel {

namespace {

// Bytes of the sequence a lead byte starts; 0 for a byte no valid sequence starts with.
int sequenceLength(unsigned lead) {
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return 2;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        return 4;
    }
    return 0;
}

bool isContinuation(unsigned byte) {
    return (byte & 0xC0) == 0x80;
}

// The text of a large file is written once from start to end: faulting it in 4 KiB at a time costs
// several times the decoding itself, 2 MiB pages a fraction of that. Only buffers large enough to
// be mappings of their own are advised, so nothing else on the heap is touched.
void adviseLargePages([[maybe_unused]] void* data, [[maybe_unused]] size_t bytes) {
#if defined(MADV_HUGEPAGE)
    constexpr uintptr_t kLargePage = uintptr_t(2) << 20;
    constexpr size_t kSmallest = size_t(32) << 20;
    if (bytes < kSmallest) {
        return;
    }
    const uintptr_t from = (uintptr_t(data) + kLargePage - 1) & ~(kLargePage - 1);
    const uintptr_t to = (uintptr_t(data) + bytes) & ~(kLargePage - 1);
    if (to > from) {
        ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
    }
#endif
}

} // namespace

Utf8Decoder::Utf8Decoder(qsizetype expectedBytes) {
    if (expectedBytes > 0) {
        // Never more UTF-16 units than UTF-8 bytes; pages past the text are never touched.
        m_text = QString(expectedBytes, Qt::Uninitialized);
        adviseLargePages(m_text.data(), size_t(expectedBytes) * sizeof(QChar));
    }
}

void Utf8Decoder::ensureRoom(qsizetype units) {
    if (m_text.size() - m_length < units) {
        m_text.resize(std::max(m_text.size() * 2, m_length + units));
    }
}

bool Utf8Decoder::feed(QByteArrayView piece) {
    if (!m_valid) {
        return false;
    }
    const auto* p = reinterpret_cast<const unsigned char*>(piece.data());
    const auto* const end = p + piece.size();
    if (m_carried > 0) {
        const int length = sequenceLength(m_carry[0]);
        while (m_carried < length && p < end) {
            m_carry[m_carried++] = *p++;
        }
        if (m_carried < length) {
            return true;
        }
        ensureRoom(2);
        m_valid = decode(m_carry, m_carry + m_carried);
        m_carried = 0;
        if (!m_valid) {
            return false;
        }
    }
    // A sequence begun in the last bytes but not finished waits for the next piece.
    const unsigned char* stop = end;
    for (int back = 1; back <= 3 && back <= end - p; ++back) {
        const unsigned byte = end[-back];
        if (!isContinuation(byte)) {
            if (sequenceLength(byte) > back) {
                stop = end - back;
            }
            break;
        }
    }
    ensureRoom(stop - p);
    m_valid = decode(p, stop);
    if (!m_valid) {
        return false;
    }
    m_carried = int(end - stop);
    if (m_carried > 0) {
        std::memcpy(m_carry, stop, size_t(m_carried));
    }
    return true;
}

std::optional<QString> Utf8Decoder::finish() {
    if (!m_valid || m_carried > 0) {
        return std::nullopt;
    }
    m_text.resize(m_length);
    return std::move(m_text);
}

// The caller made room for one unit per byte, so a 16-unit store fits wherever 16 bytes are left.
bool Utf8Decoder::decode(const unsigned char* p, const unsigned char* const end) {
    char16_t* const begin = reinterpret_cast<char16_t*>(m_text.data()) + m_length;
    char16_t* out = begin;
    bool carriageReturn = false;
#if defined(__SSE2__)
    const __m128i carriageReturns = _mm_set1_epi8('\r');
    const __m128i zero = _mm_setzero_si128();
#endif
    while (p < end) {
        const unsigned b0 = *p;
        if (b0 < 0x80) {
#if defined(__SSE2__)
            if (end - p >= 16) {
                // Sixteen bytes widened at once; only the ASCII run at their start is kept.
                const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi8(bytes, zero));
                _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpackhi_epi8(bytes, zero));
                const unsigned high = unsigned(_mm_movemask_epi8(bytes));
                const unsigned ascii = high == 0 ? 16 : unsigned(__builtin_ctz(high));
                const unsigned returns = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, carriageReturns)));
                carriageReturn = carriageReturn || (returns & ((1u << ascii) - 1)) != 0;
                p += ascii;
                out += ascii;
                continue;
            }
#endif
            carriageReturn = carriageReturn || b0 == '\r';
            *out++ = char16_t(b0);
            ++p;
            continue;
        }
        const qsizetype left = end - p;
        if (b0 >= 0xE0 && b0 <= 0xEF) {
            if (left < 3) {
                return false;
            }
            const unsigned b1 = p[1];
            const unsigned b2 = p[2];
            // E0 would be overlong below A0; ED at A0 and above would be a surrogate.
            const unsigned lowest = b0 == 0xE0 ? 0xA0 : 0x80;
            const unsigned highest = b0 == 0xED ? 0x9F : 0xBF;
            if (b1 < lowest || b1 > highest || !isContinuation(b2)) {
                return false;
            }
            *out++ = char16_t(((b0 & 0x0F) << 12) | ((b1 & 0x3F) << 6) | (b2 & 0x3F));
            p += 3;
        } else if (b0 >= 0xC2 && b0 <= 0xDF) {
            if (left < 2 || !isContinuation(p[1])) {
                return false;
            }
            *out++ = char16_t(((b0 & 0x1F) << 6) | (p[1] & 0x3F));
            p += 2;
        } else if (b0 >= 0xF0 && b0 <= 0xF4) {
            if (left < 4) {
                return false;
            }
            const unsigned b1 = p[1];
            // F0 would be overlong below 90; F4 at 90 and above would lie beyond U+10FFFF.
            const unsigned lowest = b0 == 0xF0 ? 0x90 : 0x80;
            const unsigned highest = b0 == 0xF4 ? 0x8F : 0xBF;
            if (b1 < lowest || b1 > highest || !isContinuation(p[2]) || !isContinuation(p[3])) {
                return false;
            }
            const char32_t c =
                ((b0 & 0x07) << 18) | ((b1 & 0x3F) << 12) | ((p[2] & 0x3F) << 6) | (p[3] & 0x3F);
            *out++ = char16_t(0xD7C0 + (c >> 10));
            *out++ = char16_t(0xDC00 | (c & 0x3FF));
            p += 4;
        } else {
            return false;
        }
    }
    m_length += out - begin;
    m_carriageReturn = m_carriageReturn || carriageReturn;
    return true;
}

} // namespace tarnel
