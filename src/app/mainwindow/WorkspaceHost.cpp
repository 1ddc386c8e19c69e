/*
 * Switches the one editor view between the tabs' documents: the outgoing tab's state is stored in
 * its session, then the incoming tab's document is made or brought back and shown. Forgetting a
 * tab drops that session.
 */
#include "app/mainwindow/WorkspaceHost.h"

#include "app/common/ConfirmationDialog.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/TabSessions.h"

namespace tarnel {

WorkspaceHost::WorkspaceHost(MarkdownTextView& view, TabSessions& sessions, QWidget* window, QObject* parent)
    : QObject(parent), m_view(view), m_sessions(sessions), m_window(window), m_changes(view) {}

QString WorkspaceHost::editorText() const {
    return m_view.text();
}

bool WorkspaceHost::editorDiffersFromSaved(const EditorTab& tab) const {
    return m_changes.differsFromSaved(tab);
}

void WorkspaceHost::showTabInEditor(const EditorTab& tab) {
    // Saved before the view changes documents. A closed tab may still be the shown id; find then
    // gives null and nothing is stored, where operator[] would bring its session back.
    if (TabSession* shown = m_sessions.find(m_sessions.shown())) {
        shown->editor = m_view.documentState();
    }
    EditorDocumentState& state = m_sessions[tab.id()].editor;
    const bool created = !state.document;
    if (created) {
        state = EditorDocumentState{};
        state.document = m_view.createDocument(tab.content(), this);
    }
    m_sessions.setShown(tab.id());
    m_view.showDocument(state);
    // The tab's text wins whenever it no longer matches what its document holds.
    if (!created && m_view.text() != tab.content()) {
        // A document just created already holds the tab's content, so only a returning one is
        // compared.
        m_view.setText(tab.content());
    }
    m_changes.follow(tab);
}

void WorkspaceHost::forgetTab(const QUuid& id) {
    // Dropped first, so slots of tabForgotten no longer find the session.
    m_sessions.drop(id);
    Q_EMIT tabForgotten(id);
}

bool WorkspaceHost::confirm(const ConfirmationPrompt& prompt) {
    return ConfirmationDialog::ask(m_window, prompt);
}

void WorkspaceHost::focusEditor() {
    m_view.setFocus(Qt::OtherFocusReason);
}

} // namespace tarnel
