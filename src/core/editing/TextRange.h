#pragma once

#include <QtGlobal>
#include <algorithm>

namespace tarnel {

// A span of document text in UTF-16 code units, as editors report selections; length 0 is a caret.
struct TextRange {
    qsizetype location = 0;
    qsizetype length = 0;

    constexpr qsizetype end() const { return location + length; }
    constexpr bool isEmpty() const { return length == 0; }

    // The same range cut down to lie inside a text of textLength code units.
    constexpr TextRange clampedTo(qsizetype textLength) const {
        const qsizetype start = std::clamp<qsizetype>(location, 0, textLength);
        qsizetype stop = start;
        if (length > 0) {
            stop = location >= textLength || length >= textLength - location
                       ? textLength
                       : std::max(start, location + length);
        }
        return {start, stop - start};
    }

    friend constexpr bool operator==(const TextRange&, const TextRange&) = default;
};

} // namespace tarnel
