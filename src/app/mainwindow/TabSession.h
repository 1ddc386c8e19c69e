#pragma once

#include "app/editor/EditorDocumentState.h"
#include "core/documents/DocumentFormat.h"
#include "core/documents/FileFingerprint.h"

#include <optional>

namespace tarnel {

// What the window keeps of one tab beside the tab model's texts; closing the tab drops it whole.
struct TabSession {
    // Its own editor document (undo history, caret, scroll), made when the tab is first shown.
    EditorDocumentState editor;
    // How its text maps back to its file's bytes (line endings, byte-order mark); none for a new file.
    std::optional<DocumentFormat> format;
    // Its file as last read or written, and the change on disk last told about.
    std::optional<FileFingerprint> fingerprint;
    std::optional<FileFingerprint> noticedChange;
};

} // namespace tarnel
