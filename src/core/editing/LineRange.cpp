#include "core/editing/LineRange.h"

namespace tarnel {

LineRange LineRange::forRange(QStringView text, TextRange range) {
    const qsizetype size = text.size();
    const TextRange r = range.clampedTo(size);
    const auto at = [&](qsizetype i) -> char16_t { return i >= 0 && i < size ? text[i].unicode() : 0; };

    LineRange result;

    // Start: the terminator before the range's start ends the previous line. A start between CR and LF
    // is still on the line that CR LF ends.
    qsizetype i = r.location - 1;
    if (at(r.location) == u'\n' && at(r.location - 1) == u'\r') {
        --i;
    }
    while (i >= 0 && !isLineTerminator(at(i))) {
        --i;
    }
    result.start = i + 1;

    // End: the line holding the last code unit of the range (for a caret, the code unit after it).
    qsizetype j = r.length > 0 ? r.end() - 1 : r.location;
    qsizetype terminatorLength = 1;
    const char16_t last = at(j);
    if (j < size && last == u'\n') {
        result.contentsEnd = j;
        if (at(j - 1) == u'\r') {
            result.contentsEnd = j - 1;
            terminatorLength = 2;
        }
    } else {
        while (j < size && !isLineTerminator(at(j))) {
            ++j;
        }
        result.contentsEnd = j;
        if (j >= size) {
            terminatorLength = 0;
        } else if (at(j) == u'\r' && at(j + 1) == u'\n') {
            terminatorLength = 2;
        }
    }
    result.end = result.contentsEnd + terminatorLength;
    return result;
}

} // namespace tarnel
