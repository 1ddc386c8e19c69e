// Changes: whether the shown tab differs from its saved text, decided edit by edit from the stretch each
// edit touched.
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"

#include <QTextDocument>

namespace tarnel {

// From here on every change of the shown document is compared with the stretch of the tab's saved text
// it stands in place of, so an edit never reads the whole text.
void MainWindowController::followEdits(const EditorTab& tab) {
    disconnect(m_editedSpansFollower);
    m_editedSpansSaved = tab.savedContent();
    const QString& content = tab.content();
    const auto [prefix, suffix] = EditorTab::commonEnds(content, m_editedSpansSaved);
    m_editedTextLength = content.size();
    m_editedSpans.reset(prefix, suffix, content.size(), m_editedSpansSaved.size());
    if (!m_editedSpans.spans().empty()) {
        const EditedSpans::Span& span = m_editedSpans.changed(prefix, 0, 0);
        m_editedSpans.settle(EditorTab::compareSpan(
            m_editedSpansSaved, span, content.size(),
            [&content](qsizetype from, qsizetype to) { return content.mid(from, to - from); }));
    }
    m_editedSpansFollower = connect(m_textView->document(), &QTextDocument::contentsChange, this,
                                    &MainWindowController::shownDocumentChanged);
}

void MainWindowController::shownDocumentChanged(int position, int /*removed*/, int added) {
    const qsizetype length = editorTextLength();
    const qsizetype start = std::min(m_textView->textPosition(position), length);
    const qsizetype addedUnits = std::min(m_textView->textPosition(position + added), length) - start;
    // Cuts of long lines come and go in the document but not in the text: the change in length tells
    // how much text went.
    const qsizetype removedUnits = addedUnits - (length - m_editedTextLength);
    if (removedUnits < 0 || start + removedUnits > m_editedTextLength) {
        const TabWorkspace::TabPtr tab = tabWithId(m_shownTab);
        if (tab) {
            tab->setContent(editorText());
            followEdits(*tab);
        }
        return;
    }
    m_editedTextLength = length;
    const EditedSpans::Span& span = m_editedSpans.changed(start, removedUnits, addedUnits);
    m_editedSpans.settle(
        EditorTab::compareSpan(m_editedSpansSaved, span, length, [this](qsizetype from, qsizetype to) {
            return EditorPieces::text(*m_textView->document(), m_textView->documentPosition(from),
                                      m_textView->documentPosition(to));
        }));
}

qsizetype MainWindowController::editorTextLength() const {
    return m_textView->textPosition(std::max(0, m_textView->document()->characterCount() - 1));
}

bool MainWindowController::editorDiffersFromSaved(const EditorTab& tab) const {
    // The saved text was replaced since the edits were followed: start again from the texts.
    if (tab.id() != m_shownTab || tab.savedContent().constData() != m_editedSpansSaved.constData() ||
        tab.savedContent().size() != m_editedSpansSaved.size()) {
        return TabHost::editorDiffersFromSaved(tab);
    }
    return m_editedSpans.differs();
}

} // namespace tarnel
