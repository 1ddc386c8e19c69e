#pragma once

#include <QString>
#include <QStringView>

namespace tarnel::MarkdownChars {

// Code point starting at i (a lone surrogate is a code point of its own); *next gets the index after it.
inline char32_t codePointAt(QStringView s, qsizetype i, qsizetype* next) {
    const char16_t c = s.utf16()[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < s.size()) {
        const char16_t low = s.utf16()[i + 1];
        if (low >= 0xDC00 && low < 0xE000) {
            *next = i + 2;
            return 0x10000 + ((char32_t(c) - 0xD800) << 10) + (char32_t(low) - 0xDC00);
        }
    }
    *next = i + 1;
    return c;
}

// Code point ending just before i (i > 0); *start gets its first index.
inline char32_t codePointBefore(QStringView s, qsizetype i, qsizetype* start) {
    const char16_t c = s.utf16()[i - 1];
    if (c >= 0xDC00 && c < 0xE000 && i >= 2) {
        const char16_t high = s.utf16()[i - 2];
        if (high >= 0xD800 && high < 0xDC00) {
            *start = i - 2;
            return 0x10000 + ((char32_t(high) - 0xD800) << 10) + (char32_t(c) - 0xDC00);
        }
    }
    *start = i - 1;
    return c;
}

bool isSpaceSlow(char32_t c);
bool isDigitSlow(char32_t c);
bool isTrimSpaceSlow(char32_t c);
bool extendsClusterSlow(char32_t c);
bool isPrependSlow(char32_t c);

// The regular-expression class \s: the White_Space property (line terminators included).
inline bool isSpace(char32_t c) {
    return c < 0x80 ? (c == 0x20 || (c >= 0x09 && c <= 0x0D)) : isSpaceSlow(c);
}

// The regular-expression class \d: general category Nd.
inline bool isDigit(char32_t c) {
    return c < 0x80 ? (c >= u'0' && c <= u'9') : isDigitSlow(c);
}

// What "." refuses and "$" may stand before.
inline bool isLineTerminator(char32_t c) {
    return (c >= 0x0A && c <= 0x0D) || c == 0x85 || c == 0x2028 || c == 0x2029;
}

// Trimming and blank-line whitespace: tab and the space separators (Zs); no line breaks.
inline bool isTrimSpace(char32_t c) {
    return c < 0xA0 ? (c == 0x20 || c == 0x09) : isTrimSpaceSlow(c);
}

// Grapheme_Cluster_Break Extend, ZWJ or SpacingMark: no cluster boundary before such a character
// when a printable ASCII character precedes it.
inline bool extendsCluster(char32_t c) {
    return c >= 0x300 && extendsClusterSlow(c);
}

// Grapheme_Cluster_Break Prepend: no cluster boundary after it when a printable character follows.
inline bool isPrepend(char32_t c) {
    return c >= 0x600 && isPrependSlow(c);
}

// Whether the printable-ASCII literal occupying [i, i + length) of s starts and ends on
// extended grapheme cluster boundaries of s, i.e. is made of whole user-perceived characters.
inline bool isWholeClusters(QStringView s, qsizetype i, qsizetype length) {
    qsizetype other;
    if (i > 0 && s.utf16()[i - 1] >= 0x600 && isPrepend(codePointBefore(s, i, &other))) {
        return false;
    }
    const qsizetype end = i + length;
    return end >= s.size() || s.utf16()[end] < 0x300 || !extendsCluster(codePointAt(s, end, &other));
}

// Literal tests on user-perceived characters (the literal is printable ASCII).
bool startsWith(QStringView s, QLatin1StringView literal);
bool contains(QStringView s, char16_t literal);
bool contains(QStringView s, QLatin1StringView literal);
// Index of the next whole-cluster "|"-like character c at or after from, or s.size().
qsizetype indexOfWhole(QStringView s, char16_t c, qsizetype from);

// Index of the first unit equal to c in [from, n), or n.
qsizetype findUnit(const char16_t* s, qsizetype from, qsizetype n, char16_t c);

// Index of the first occurrence of the (non-empty) literal starting in [from, n), or n.
qsizetype findLiteral(const char16_t* s, qsizetype from, qsizetype n, QLatin1StringView literal);

// Writes the Latin-1 text in[0, n) as UTF-16 at out; returns the end.
char16_t* widenLatin1(const char* in, qsizetype n, char16_t* out);

// s without tab and space-separator code points at both ends.
QStringView trimmed(QStringView s);
bool isBlank(QStringView s);

} // namespace tarnel::MarkdownChars
