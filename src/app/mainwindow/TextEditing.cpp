/*
 * Carries out the formatting commands in two steps: FormattingCommands works out a TextEdit from
 * what it is given, and apply performs it on the view.
 */
#include "app/mainwindow/TextEditing.h"

#include "app/editor/MarkdownTextView.h"
#include "core/editing/FormattingCommands.h"

namespace tarnel {

// Reads neither the text nor the selection of the view, so the caller's positions must fit the
// text as it stands now.
void TextEditing::insertText(const QString& text, qsizetype location, std::optional<TextRange> replace) {
    apply(FormattingCommands::insertText(text, location, replace));
}

void TextEditing::apply(const TextEdit& edit) {
    // When the view refuses the replacement, edit.selection is not used; selectionIfRefused is set
    // instead, if there is one.
    if (m_view.replaceRange(edit.range.location, edit.range.length, edit.replacement)) {
        m_view.setSelectedRange(edit.selection.location, edit.selection.length);
    } else if (edit.selectionIfRefused) {
        m_view.setSelectedRange(edit.selectionIfRefused->location, edit.selectionIfRefused->length);
    }
}

void TextEditing::wrapSelection(const QString& prefix, const QString& suffix, const QString& placeholder) {
    apply(FormattingCommands::wrapSelection(m_view.text(), m_view.selectedRange(), prefix, suffix,
                                            placeholder));
}

void TextEditing::insertLinePrefix(const QString& prefix) {
    apply(FormattingCommands::insertLinePrefix(m_view.text(), m_view.selectedRange(), prefix));
}

void TextEditing::insertSnippet(const QString& snippet) {
    apply(FormattingCommands::insertSnippet(m_view.text(), m_view.selectedRange(), snippet));
}

} // namespace tarnel
