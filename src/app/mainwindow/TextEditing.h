#pragma once

#include "core/editing/TextEdit.h"

#include <QString>
#include <optional>

namespace tarnel {

class MarkdownTextView;

// The one editing primitive of the window's commands, and the toolbar's formatting built on it: each
// is one undoable change of the editor, as if typed.
class TextEditing {
public:
    explicit TextEditing(MarkdownTextView& view) : m_view(view) {}

    // Replaces `replace` (or inserts at `location`) like a typed change.
    void insertText(const QString& text, qsizetype location, std::optional<TextRange> replace = std::nullopt);
    void wrapSelection(const QString& prefix, const QString& suffix, const QString& placeholder);
    void insertLinePrefix(const QString& prefix);
    void insertSnippet(const QString& snippet);

private:
    void apply(const TextEdit& edit);

    MarkdownTextView& m_view;
};

} // namespace tarnel
