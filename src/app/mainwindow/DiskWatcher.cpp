/*
 * Compares tabs' files with the fingerprints kept in their sessions, then reloads a tab or reports
 * the change. Two triggers lead into checkFiles: a file notification, delayed by a timer, and the
 * main window gaining focus. Tabs without a fingerprint are skipped, so remember has to run after
 * a load or save; it also refreshes the watch list. Until start has created the watcher,
 * watchTabFiles does nothing, though fingerprints can already be recorded. A reload ends in
 * remember, which makes the new disk state the baseline.
 */
#include "app/mainwindow/DiskWatcher.h"

#include "app/common/ConfirmationDialog.h"
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/ShownTabChanges.h"
#include "app/mainwindow/TabSessions.h"
#include "core/documents/DocumentFile.h"
#include "core/workspace/TabWorkspace.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSet>
#include <QTextCursor>
#include <QWidget>
#include <QWindow>

namespace tarnel {

namespace {

QString pathOf(const EditorTab& tab) {
    return tab.fileURL() ? tab.fileURL()->toLocalFile() : QString();
}

} // namespace

DiskWatcher::DiskWatcher(TabWorkspace& workspace, TabSessions& sessions, MarkdownTextView& view,
                         ShownTabChanges& changes, QWidget* window, QObject* parent)
    : QObject(parent), m_workspace(workspace), m_sessions(sessions), m_view(view), m_changes(changes),
      m_window(window) {}

void DiskWatcher::start() {
    m_watcher = new QFileSystemWatcher(this);
    // Writers often touch a file several times in a row (truncate, write, rename): look once they are done.
    m_checkTimer.setSingleShot(true);
    // Each notification restarts the timer: with notifications at 0, 40 and 90 ms, one check runs
    // at about 190 ms.
    m_checkTimer.setInterval(100);
    connect(&m_checkTimer, &QTimer::timeout, this, [this] {
        if (m_window->isActiveWindow()) {
            checkFiles();
        }
    });
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { m_checkTimer.start(); });
    // Watchers lose files that were replaced, and nothing is reloaded behind an inactive window:
    // every activation looks again.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr && window == m_window->windowHandle()) {
            checkFiles();
        }
    });
    for (const TabWorkspace::TabPtr& tab : m_workspace.tabs()) {
        const TabSession* session = m_sessions.find(tab->id());
        // A fingerprint already recorded is kept, since taking a new one here would hide a change
        // made after the text was read.
        if (tab->fileURL() && (!session || !session->fingerprint)) {
            remember(*tab);
        }
    }
    watchTabFiles();
}

void DiskWatcher::remember(const EditorTab& tab, const std::optional<FileFingerprint>& asRead) {
    TabSession& session = m_sessions[tab.id()];
    // A new baseline voids the change already reported, so the next one is announced again.
    session.noticedChange.reset();
    // If the file changes between the read and this call, a fingerprint taken now would describe
    // the newer version and the difference would go unnoticed; asRead avoids that.
    session.fingerprint = asRead ? asRead : FileFingerprint::of(pathOf(tab));
    watchTabFiles();
}

void DiskWatcher::watchTabFiles() {
    if (m_watcher == nullptr) {
        return;
    }
    QSet<QString> wanted;
    for (const TabWorkspace::TabPtr& tab : m_workspace.tabs()) {
        if (tab->fileURL()) {
            wanted.insert(pathOf(*tab));
        }
    }
    const QStringList watched = m_watcher->files();
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            m_watcher->removePath(path);
        }
    }
    for (const QString& path : wanted) {
        // A replaced file dropped out of the watch list; a missing one cannot be watched yet.
        if (!watched.contains(path) && QFileInfo::exists(path)) {
            m_watcher->addPath(path);
        }
    }
}

void DiskWatcher::checkFiles() {
    for (const TabWorkspace::TabPtr& tab : m_workspace.tabs()) {
        TabSession* session = m_sessions.find(tab->id());
        if (!tab->fileURL() || !session || !session->fingerprint) {
            continue;
        }
        const QString path = pathOf(*tab);
        const auto [change, settled] = session->fingerprint->check(path);
        if (change != FileFingerprint::Change::Changed) {
            // An unchanged file can still yield a settled fingerprint, which replaces the stored
            // one for later checks.
            if (settled) {
                session->fingerprint = *settled;
            }
            continue;
        }
        // Text typed in the view has to reach the active tab first; otherwise isChanged could miss
        // it and the reload would discard the edit.
        if (tab.get() == m_workspace.activeTab().get()) {
            m_workspace.syncEditorToActiveTab();
        }
        const QString name = EditorTab::lastPathComponent(*tab->fileURL());
        if (!tab->isChanged()) {
            if (FileResult<LoadedDocument> loaded = DocumentFile::read(path)) {
                reload(*tab, std::move(loaded.value()));
                Q_EMIT statusChanged(QStringLiteral("已重新载入 ") + name);
                continue;
            }
        }
        // Edited here (or unreadable now): the tab keeps its text; say so once per change.
        const std::optional<FileFingerprint> now = FileFingerprint::of(path);
        if (now && session->noticedChange == *now) {
            continue;
        }
        if (now) {
            // Only the notice is recorded. The session's fingerprint stays at the old version, so
            // confirmOverwrite still finds the difference when this tab is saved.
            session->noticedChange = *now;
        }
        Q_EMIT statusChanged(name + QStringLiteral(" 已在磁盘上被修改"));
    }
    watchTabFiles();
}

void DiskWatcher::reload(EditorTab& tab, LoadedDocument loaded) {
    const QString& text = loaded.editorText;
    TabSession& session = m_sessions[tab.id()];
    // The format is replaced together with the saved text, because FileCommands::save passes both
    // to the writer as a pair.
    session.format = loaded.format;
    tab.setSavedContent(text);
    QTextDocument* document = session.editor.document.data();
    // Without a live document there is no caret or undo history to preserve, so setting the text
    // is enough.
    if (document == nullptr) {
        tab.setContent(text);
    } else {
        // Only the part that differs is replaced, as one undoable edit, so the caret and the text
        // around it stay where they were as far as the new text allows.
        const QString old = EditorPieces::text(*document);
        // Common text at both ends is left out of the edit: from "abXcd" to "abYZcd" prefix and
        // suffix are both 2, so only "X" is replaced, by "YZ".
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(old.size(), text.size());
        while (prefix < shorter && old[prefix] == text[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        // The bound keeps the suffix from overlapping the prefix: from "aa" to "aaa" prefix is 2,
        // which leaves no room for a suffix, and one "a" is inserted at 2.
        while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
            ++suffix;
        }
        const bool shown = tab.id() == m_sessions.shown();
        // The edit can move the view, so the scroll value is read before it and put back at the
        // end.
        const int scroll = shown ? m_view.verticalScrollBar()->value() : 0;
        QTextCursor cursor(document);
        cursor.setPosition(EditorPieces::toDocument(*document, prefix));
        cursor.setPosition(EditorPieces::toDocument(*document, old.size() - suffix), QTextCursor::KeepAnchor);
        cursor.beginEditBlock();
        // Taken before the insertion, which drops the selection and leaves the cursor behind the
        // new text; from start to there is the inserted stretch.
        const int start = cursor.selectionStart();
        cursor.insertText(EditorDocumentText::toDocument(text.sliced(prefix, text.size() - prefix - suffix)),
                          QTextCharFormat());
        // Runs inside the edit block, so undoing the reload also undoes these cuts.
        EditorPieces::cutLongBlocks(cursor, start, cursor.position());
        cursor.endEditBlock();
        tab.setContent(text);
        if (shown) {
            m_changes.follow(tab);
            m_view.verticalScrollBar()->setValue(scroll);
        }
    }
    remember(tab, loaded.fingerprint);
    Q_EMIT reloaded(tab.id());
}

bool DiskWatcher::confirmOverwrite(const EditorTab& tab, const QString& destination) {
    const TabSession* session = m_sessions.find(tab.id());
    // Without a file, without a fingerprint, or when saving to a different file, there is no known
    // version to compare with, so nothing is asked here.
    if (!tab.fileURL() || !session || !session->fingerprint ||
        !DocumentFile::isSameFile(pathOf(tab), destination)) {
        return true;
    }
    // A removed file is simply written again.
    if (session->fingerprint->compareWith(destination) != FileFingerprint::Change::Changed) {
        return true;
    }
    const QString name = EditorTab::lastPathComponent(*tab.fileURL());
    return ConfirmationDialog::ask(m_window, {QStringLiteral("「%1」已被其他程序修改。").arg(name),
                                              QStringLiteral("覆盖磁盘上的版本，还是取消保存？"),
                                              {QStringLiteral("覆盖"), QStringLiteral("取消")}});
}

} // namespace tarnel
