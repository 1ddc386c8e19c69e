/*
 * Keeps a running answer to whether the editor's text differs from the shown tab's saved text.
 * follow() compares the two once and records where they differ; after that, each change of the
 * document adjusts those spans and compares again only the stretch it touched. differsFromSaved()
 * reads the result, or compares the full texts while follow() has not yet run for the given tab
 * and saved text.
 */
#include "app/mainwindow/ShownTabChanges.h"

#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "core/workspace/TabHost.h"

#include <QTextDocument>

namespace tarnel {

ShownTabChanges::ShownTabChanges(MarkdownTextView& view, QObject* parent) : QObject(parent), m_view(view) {}

void ShownTabChanges::follow(const EditorTab& tab) {
    // Without this, a second follow() would leave two connections, and one edit would be handled
    // twice.
    disconnect(m_follower);
    m_tab = tab.id();
    m_saved = tab.savedContent();
    const QString& content = tab.content();
    const auto [prefix, suffix] = EditorTab::commonEnds(content, m_saved);
    m_textLength = content.size();
    m_spans.reset(prefix, suffix, content.size(), m_saved.size());
    if (!m_spans.spans().empty()) {
        // An edit that removes and adds nothing, made only to get the span at the prefix for
        // settling.
        const EditedSpans::Span& span = m_spans.changed(prefix, 0, 0);
        m_spans.settle(
            EditorTab::compareSpan(m_saved, span, content.size(), [&content](qsizetype from, qsizetype to) {
                return content.mid(from, to - from);
            }));
    }
    m_follower =
        connect(m_view.document(), &QTextDocument::contentsChange, this, &ShownTabChanges::documentChanged);
}

void ShownTabChanges::documentChanged(int position, int /*removed*/, int added) {
    const qsizetype length = textLength();
    const qsizetype start = std::min(m_view.textPosition(position), length);
    const qsizetype addedUnits = std::min(m_view.textPosition(position + added), length) - start;
    // Cuts of long lines come and go in the document but not in the text: the change in length tells
    // how much text went.
    const qsizetype removedUnits = addedUnits - (length - m_textLength);
    // Replacing 3 characters by 5 in a text of 10 gives length 12, so 5 - (12 - 10) = 3 were
    // removed. A negative or overlong result means the recorded length no longer fits the
    // document, so tracking restarts from the whole text.
    if (removedUnits < 0 || start + removedUnits > m_textLength) {
        if (const TabWorkspace::TabPtr tab = m_workspace ? m_workspace->tabWithId(m_tab) : nullptr) {
            tab->setContent(m_view.text());
            follow(*tab);
        }
        return;
    }
    m_textLength = length;
    const EditedSpans::Span& span = m_spans.changed(start, removedUnits, addedUnits);
    m_spans.settle(EditorTab::compareSpan(m_saved, span, length, [this](qsizetype from, qsizetype to) {
        return EditorPieces::text(*m_view.document(), m_view.documentPosition(from),
                                  m_view.documentPosition(to));
    }));
}

qsizetype ShownTabChanges::textLength() const {
    // characterCount() includes the final paragraph separator, so an empty document counts 1 and
    // has length 0.
    return m_view.textPosition(std::max(0, m_view.document()->characterCount() - 1));
}

// Comparing buffer addresses avoids reading the text. m_saved shares the buffer it was given and
// keeps it alive, so its address cannot be reused for another text.
bool ShownTabChanges::differsFromSaved(const EditorTab& tab) const {
    // The saved text was replaced since the edits were followed: start again from the texts.
    if (tab.id() != m_tab || tab.savedContent().constData() != m_saved.constData() ||
        tab.savedContent().size() != m_saved.size()) {
        return EditorTab::differ(m_view.text(), tab.savedContent());
    }
    return m_spans.differs();
}

} // namespace tarnel
