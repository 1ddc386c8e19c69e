#pragma once

#include "core/editing/TextRange.h"

#include <QString>
#include <optional>

namespace tarnel {

// One change a command wants made to the editor text. The editor applies it like a typed change:
//   1. ask the editor whether `range` may be replaced by `replacement` (a read-only editor refuses);
//   2. if it may: replace `range` by `replacement` as ONE undoable step, let the editor report the
//      change as usual (so the tab, the status bar and the preview follow), then select `selection`;
//   3. if it refuses: leave the text alone and select `selectionIfRefused` when there is one,
//      otherwise keep the current selection.
struct TextEdit {
    TextRange range; // in the text as it is before the edit
    QString replacement;
    TextRange selection;                         // in the text as it is after the edit
    std::optional<TextRange> selectionIfRefused; // in the unchanged text, already inside its bounds

    // The text as it reads once the edit has been made (for headless callers and tests).
    QString appliedTo(const QString& text) const {
        const TextRange r = range.clampedTo(text.size());
        QString result = text;
        result.replace(r.location, r.length, replacement);
        return result;
    }

    friend bool operator==(const TextEdit&, const TextEdit&) = default;
};

} // namespace tarnel
