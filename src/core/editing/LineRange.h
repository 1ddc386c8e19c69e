#pragma once

#include "core/editing/TextRange.h"

#include <QStringView>

namespace tarnel {

// The whole lines a range of text touches, found the way Foundation's
// getLineStart:end:contentsEnd:forRange: finds them. Lines end at LF, CR, CR LF (one terminator),
// U+0085, U+2028 and U+2029; positions are UTF-16 code units.
struct LineRange {
    qsizetype start = 0;       // first code unit of the line holding the range's start
    qsizetype end = 0;         // just past the terminator of the last touched line
    qsizetype contentsEnd = 0; // first code unit of that terminator (the text length when there is none)

    // The last touched line is the one holding the range's last code unit, or for a caret the one the
    // caret is on: a range that ends right after a terminator does not touch the line behind it.
    // A caret directly after a terminator is on the next line, one between CR and LF on the line before.
    // A range reaching outside the text is first cut down to it.
    static LineRange forRange(QStringView text, TextRange range);

    static constexpr bool isLineTerminator(char16_t c) {
        return c == u'\n' || c == u'\r' || c == 0x0085 || c == 0x2028 || c == 0x2029;
    }

    friend constexpr bool operator==(const LineRange&, const LineRange&) = default;
};

} // namespace tarnel
