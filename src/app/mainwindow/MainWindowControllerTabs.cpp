// Tabs: the host side of the tab model and the tab strip's callbacks.
#include "app/editor/EditorDocumentState.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"

#include <QGuiApplication>
#include <QInputMethod>
#include <QMessageBox>
#include <QPushButton>
#include <QTextDocument>

namespace tarnel {

QString MainWindowController::editorText() const {
    return m_textView->text();
}

// Swaps documents rather than text: the outgoing tab's view state is stored under its id, and the
// incoming tab gets its own document, made the first time it is shown.
void MainWindowController::showTabInEditor(const EditorTab& tab) {
    // m_shownTab still names the outgoing tab here. find() is used because operator[] would bring
    // back an entry that forgetTab() has already erased.
    if (auto shown = m_documents.find(m_shownTab); shown != m_documents.end()) {
        *shown = m_textView->documentState();
    }
    // operator[] adds an empty state for a tab not shown before, and the null document in it is
    // what marks the tab as new.
    EditorDocumentState& state = m_documents[tab.id()];
    const bool created = !state.document;
    if (created) {
        state = EditorDocumentState{};
        state.document = m_textView->createDocument(tab.content(), this);
    }
    m_shownTab = tab.id();
    m_textView->showDocument(state);
    // The tab's text wins whenever it no longer matches what its document holds.
    if (!created && m_textView->text() != tab.content()) {
        m_textView->setText(tab.content());
    }
    followEdits(tab);
}

// The maps, the journal entry and the file watch are dealt with before the early return, because a
// tab that was never shown has them to clean up but no document.
void MainWindowController::forgetTab(const QUuid& id) {
    m_formats.remove(id);
    m_fingerprints.remove(id);
    m_noticedChanges.remove(id);
    journalSettled(id);
    watchTabFiles();
    const auto it = m_documents.find(id);
    if (it == m_documents.end()) {
        return;
    }
    if (it->document) {
        // Deletion waits for the event loop, as the text view may still be showing this document.
        it->document->deleteLater();
    }
    m_documents.erase(it);
}

// True only when the first button was clicked. With two buttons, Escape counts as the second, the
// only one with the reject role. With an empty button list the answer is false.
bool MainWindowController::confirm(const ConfirmationPrompt& prompt) {
    QMessageBox box(QMessageBox::Warning, QString(), prompt.message, QMessageBox::NoButton, m_window);
    box.setInformativeText(prompt.informativeText);
    QList<QAbstractButton*> buttons;
    for (qsizetype i = 0; i < prompt.buttons.size(); ++i) {
        const auto role = i == 0 ? QMessageBox::AcceptRole : QMessageBox::RejectRole;
        QPushButton* button = box.addButton(prompt.buttons[i], role);
        button->setObjectName(QStringLiteral("promptButton%1").arg(i));
        buttons.append(button);
    }
    if (!buttons.isEmpty()) {
        box.setDefaultButton(static_cast<QPushButton*>(buttons.first()));
    }
    box.exec();
    return !buttons.isEmpty() && box.clickedButton() == buttons.first();
}

void MainWindowController::focusEditor() {
    m_textView->setFocus(Qt::OtherFocusReason);
}

bool MainWindowController::confirmDiscardIfNeeded() {
    return m_workspace->confirmDiscardIfNeeded();
}

void MainWindowController::commitPendingInput() {
    // A composition still open in the input method belongs to the tab it was typed in.
    QGuiApplication::inputMethod()->commit();
}

void MainWindowController::tabBarDidSelect(int index) {
    commitPendingInput();
    m_workspace->selectTab(index);
    focusEditor(); // also when the active tab was clicked
}

void MainWindowController::tabBarDidClose(int index) {
    // Committed before the close, while the tab the text was typed in still exists.
    commitPendingInput();
    m_workspace->closeTab(index);
    focusEditor();
}

void MainWindowController::tabBarDidAdd() {
    newDocument();
}

} // namespace tarnel
