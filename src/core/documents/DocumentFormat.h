#pragma once

#include "core/documents/LineEndings.h"

namespace tarnel {

// How an editor text maps back to the bytes of its file: UTF-8, an optional byte-order mark
// and the line breaks. A new document is UTF-8 with "\n" and no mark.
struct DocumentFormat {
    bool byteOrderMark = false;
    LineEndings lineEndings;

    friend bool operator==(const DocumentFormat&, const DocumentFormat&) = default;
};

} // namespace tarnel
