#include "core/markdown/MarkdownBuffer.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel {

void MarkdownBuffer::grow(qsizetype extra) {
    reallocate(std::max({m_size + extra, m_capacity + m_capacity / 2, qsizetype(64)}));
}

void MarkdownBuffer::reallocate(qsizetype capacity) {
    // reserve() allocates exactly (resize() alone would round up to a power of two); the QString's
    // size then covers the whole capacity, and the units past m_size are written before they are read.
    m_storage.resize(m_size);
    m_storage.reserve(capacity);
    m_storage.resize(capacity);
    m_data = reinterpret_cast<char16_t*>(m_storage.data());
    m_capacity = capacity;
}

void MarkdownBuffer::appendNumber(qsizetype value) {
    char digits[24];
    int count = 0;
    quint64 rest = value < 0 ? quint64(0) - quint64(value) : quint64(value);
    do {
        digits[count++] = char('0' + rest % 10);
        rest /= 10;
    } while (rest != 0);
    if (value < 0) {
        append(u'-');
    }
    char16_t* out = prepare(count);
    for (int i = 0; i < count; ++i) {
        out[i] = char16_t(digits[count - 1 - i]);
    }
    m_size += count;
}

namespace {

// Writes the entity for one of & < > " at out; returns the end.
inline char16_t* writeEntity(char16_t* out, char16_t c) {
    switch (c) {
    case u'&':
        *out++ = u'&', *out++ = u'a', *out++ = u'm', *out++ = u'p', *out++ = u';';
        break;
    case u'<':
        *out++ = u'&', *out++ = u'l', *out++ = u't', *out++ = u';';
        break;
    case u'>':
        *out++ = u'&', *out++ = u'g', *out++ = u't', *out++ = u';';
        break;
    default:
        *out++ = u'&', *out++ = u'q', *out++ = u'u', *out++ = u'o', *out++ = u't', *out++ = u';';
        break;
    }
    return out;
}

inline bool needsEscape(char16_t c) {
    return c == u'&' || c == u'<' || c == u'>' || c == u'"';
}

// Units the block loop may store past the end of what it copies, and the longest entity.
constexpr qsizetype kBlock = 8;
constexpr qsizetype kEntity = 6;

} // namespace

// One pass that copies and escapes: blocks of eight units are stored before they are checked, so
// text without special characters costs a load, a store and four compares per block. The room kept
// ahead of the output is always at least the rest of the input plus one block.
void MarkdownBuffer::appendEscaped(const char16_t* text, qsizetype length) {
    if (length <= 0) {
        return;
    }
    const char16_t* in = text;
    const char16_t* const end = text + length;
    char16_t* out = prepare(length + kBlock);
    const auto makeRoom = [&] {
        if (m_data + m_capacity - out < (end - in) + kBlock + kEntity) {
            commit(out);
            out = prepare((end - in) + kBlock + kEntity);
        }
    };
#if defined(__SSE2__)
    const __m128i amp = _mm_set1_epi16('&');
    const __m128i lt = _mm_set1_epi16('<');
    const __m128i gt = _mm_set1_epi16('>');
    const __m128i quot = _mm_set1_epi16('"');
    while (end - in >= kBlock) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), units);
        const __m128i hits =
            _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(units, amp), _mm_cmpeq_epi16(units, lt)),
                         _mm_or_si128(_mm_cmpeq_epi16(units, gt), _mm_cmpeq_epi16(units, quot)));
        const unsigned mask = unsigned(_mm_movemask_epi8(hits));
        if (mask == 0) {
            in += kBlock;
            out += kBlock;
            continue;
        }
        const unsigned skip = unsigned(__builtin_ctz(mask)) >> 1;
        in += skip;
        out += skip;
        makeRoom();
        out = writeEntity(out, *in++);
    }
#endif
    while (in < end) {
        const char16_t c = *in++;
        if (needsEscape(c)) {
            makeRoom();
            out = writeEntity(out, c);
        } else {
            *out++ = c;
        }
    }
    commit(out);
}

QString MarkdownBuffer::take() {
    m_storage.resize(m_size);
    // A large estimate that proved far too big is given back; a close one is kept, so that a caller
    // rendering the same document again gets a block of the same size.
    if (m_capacity - m_size > m_size / 2 + 65536) {
        m_storage.squeeze();
    }
    QString result = std::move(m_storage);
    m_storage = QString();
    m_data = nullptr;
    m_size = 0;
    m_capacity = 0;
    return result;
}

} // namespace tarnel
