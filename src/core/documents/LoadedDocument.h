#pragma once

#include "core/documents/DocumentFormat.h"
#include "core/documents/FileFingerprint.h"

#include <QString>
#include <optional>

namespace tarnel {

// A file as read: the text for the editor (line feeds only, no byte-order mark, every other
// character as in the file) and what it takes to write that text back byte for byte.
// Give editorText to the tab as both content and savedContent, and keep format beside them.
struct LoadedDocument {
    QString editorText;
    DocumentFormat format;
    // The file as it was read (from a file only): what later changes on disk are compared with.
    std::optional<FileFingerprint> fingerprint;
};

} // namespace tarnel
