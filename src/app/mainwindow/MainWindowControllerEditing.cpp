// Editing: the one editing primitive and the toolbar's formatting commands built on it.
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/editing/FormattingCommands.h"

namespace tarnel {

// Applies text changes to the editor as TextEdit values. FormattingCommands works out the range,
// the replacement and the resulting selection from the current text, and applyEdit carries them
// out on the text view. Image references and completion answers for the shown document come
// through insertText as well, so they follow the same path as the toolbar.
void MainWindowController::insertText(const QString& text, qsizetype location,
                                      std::optional<TextRange> replace) {
    applyEdit(FormattingCommands::insertText(text, location, replace));
}

// edit.selection is meant for the text after the replacement, so it is set only once replaceRange
// has succeeded. On refusal selectionIfRefused is used if present; otherwise the selection is left
// alone.
void MainWindowController::applyEdit(const TextEdit& edit) {
    if (m_textView->replaceRange(edit.range.location, edit.range.length, edit.replacement)) {
        m_textView->setSelectedRange(edit.selection.location, edit.selection.length);
    } else if (edit.selectionIfRefused) {
        m_textView->setSelectedRange(edit.selectionIfRefused->location, edit.selectionIfRefused->length);
    }
}

void MainWindowController::toolbarWrapSelection(const QString& prefix, const QString& suffix,
                                                const QString& placeholder) {
    applyEdit(FormattingCommands::wrapSelection(m_textView->text(), m_textView->selectedRange(), prefix,
                                                suffix, placeholder));
}

void MainWindowController::toolbarInsertLinePrefix(const QString& prefix) {
    applyEdit(FormattingCommands::insertLinePrefix(m_textView->text(), m_textView->selectedRange(), prefix));
}

void MainWindowController::toolbarInsertSnippet(const QString& snippet) {
    applyEdit(FormattingCommands::insertSnippet(m_textView->text(), m_textView->selectedRange(), snippet));
}

} // namespace tarnel
