/*
 * Backs the inline character tests with ICU property lookups, scans UTF-16 text with SSE2 where
 * available, and builds literal tests on those scans. A scan reports a miss by returning the text
 * length. The literal searches take a raw candidate from a scan, accept it if it sits on grapheme
 * cluster boundaries, and otherwise resume one unit later. No state is kept between calls.
 */
#include "core/markdown/MarkdownChars.h"

#include <unicode/uchar.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tarnel::MarkdownChars {

bool isSpaceSlow(char32_t c) {
    return u_isUWhiteSpace(UChar32(c));
}

bool isDigitSlow(char32_t c) {
    return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// U+00A0 counts as a space here, but U+2028 and U+2029 have categories of their own and so stay in
// trimmed text.
bool isTrimSpaceSlow(char32_t c) {
    return u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

bool extendsClusterSlow(char32_t c) {
    const int kind = u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK);
    return kind == U_GCB_EXTEND || kind == U_GCB_ZWJ || kind == U_GCB_SPACING_MARK;
}

bool isPrependSlow(char32_t c) {
    return u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK) == U_GCB_PREPEND;
}

char16_t* widenLatin1(const char* in, qsizetype n, char16_t* out) {
    qsizetype i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 16 <= n; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    for (; i < n; ++i) {
        // Going through unsigned char stops sign extension where char is signed: byte 0xE9 becomes
        // 0x00E9, not 0xFFE9.
        out[i] = char16_t(static_cast<unsigned char>(in[i]));
    }
    return out + n;
}

qsizetype findUnit(const char16_t* s, qsizetype from, qsizetype n, char16_t c) {
    qsizetype i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(short(c));
    for (; i + 8 <= n; i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        if (const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted))) {
            // The mask holds two bits per unit, so the bit index is halved: a match in unit 3 sets
            // bits 6 and 7, and 6 >> 1 gives 3.
            return i + (__builtin_ctz(unsigned(mask)) >> 1);
        }
    }
#endif
    for (; i < n; ++i) {
        if (s[i] == c) {
            return i;
        }
    }
    return n;
}

qsizetype findLiteral(const char16_t* s, qsizetype from, qsizetype n, QLatin1StringView literal) {
    const qsizetype length = literal.size();
    const char16_t first = literal.front().unicode();
    const char16_t last = literal.back().unicode();
    const auto matchesAt = [&](qsizetype i) {
        // Starts at 1 because both loops below have already matched the first unit.
        for (qsizetype k = 1; k < length; ++k) {
            if (s[i + k] != literal[k].unicode()) {
                return false;
            }
        }
        return true;
    };
    qsizetype i = from;
    // Negative when the literal is longer than the text; both loops are then skipped and n is
    // returned.
    const qsizetype lastStart = n - length; // the final index an occurrence may start at
#if defined(__SSE2__)
    // Candidates are where both the first and the last unit fit; each is then compared in full.
    const __m128i vfirst = _mm_set1_epi16(short(first));
    const __m128i vlast = _mm_set1_epi16(short(last));
    // This bound keeps the tail load inside the text. With n = 20 and a length of 4, lastStart is
    // 16: blocks run at 0 and 8, the second tail load covers units 11 to 18, and the scalar loop
    // tests 16.
    for (; i + 8 <= lastStart + 1; i += 8) {
        const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i));
        const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i + length - 1));
        unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(head, vfirst), _mm_cmpeq_epi16(tail, vlast))));
        while (mask != 0) {
            const qsizetype at = i + (__builtin_ctz(mask) >> 1);
            if (matchesAt(at)) {
                return at;
            }
            mask &= mask - 1;
            mask &= mask - 1; // both bytes of the unit
        }
    }
#endif
    for (; i <= lastStart; ++i) {
        if (s[i] == first && matchesAt(i)) {
            return i;
        }
    }
    return n;
}

bool startsWith(QStringView s, QLatin1StringView literal) {
    return s.startsWith(literal) && isWholeClusters(s, 0, literal.size());
}

qsizetype indexOfWhole(QStringView s, char16_t c, qsizetype from) {
    while (from < s.size()) {
        const qsizetype at = findUnit(s.utf16(), from, s.size(), c);
        if (at >= s.size()) {
            break;
        }
        if (isWholeClusters(s, at, 1)) {
            return at;
        }
        // The rejected character may be followed by a usable one: in "|", U+0301, "|" the first
        // bar carries a combining mark, so the result is 2.
        from = at + 1;
    }
    return s.size();
}

bool contains(QStringView s, char16_t literal) {
    return indexOfWhole(s, literal, 0) < s.size();
}

bool contains(QStringView s, QLatin1StringView literal) {
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = findLiteral(s.utf16(), from, s.size(), literal);
        if (at >= s.size()) {
            return false;
        }
        if (isWholeClusters(s, at, literal.size())) {
            return true;
        }
        // Advancing by one unit, not by the literal's length, keeps overlapping occurrences in
        // play.
        from = at + 1;
    }
}

QStringView trimmed(QStringView s) {
    qsizetype begin = 0;
    qsizetype end = s.size();
    while (begin < end) {
        qsizetype next;
        if (!isTrimSpace(codePointAt(s, begin, &next))) {
            break;
        }
        begin = next;
    }
    // Stopping at begin makes an all-space text yield an empty view.
    while (end > begin) {
        qsizetype start;
        if (!isTrimSpace(codePointBefore(s, end, &start))) {
            break;
        }
        end = start;
    }
    return s.sliced(begin, end - begin);
}

bool isBlank(QStringView s) {
    for (qsizetype i = 0; i < s.size();) {
        // The index is passed by value and also receives the next position, so this call advances
        // the loop, by two units for a surrogate pair. Empty text counts as blank; a line break
        // does not.
        if (!isTrimSpace(codePointAt(s, i, &i))) {
            return false;
        }
    }
    return true;
}

} // namespace tarnel::MarkdownChars
