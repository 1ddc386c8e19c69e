// Files changed on disk by other programs: reload unedited tabs, tell about edited ones, ask before
// saving over someone else's version.
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/documents/DocumentFile.h"

#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QGuiApplication>
#include <QScrollBar>
#include <QSet>
#include <QTextCursor>
#include <QWindow>

namespace tarnel {

namespace {

// Notices when other programs change the tabs' files by comparing each file with a fingerprint
// recorded earlier. Watcher signals and window activation both lead to checkFilesOnDisk, which
// reloads tabs without edits and only reports the rest. rememberDiskState records the version a
// tab is based on after an open, a save or a reload, and confirmOverwriteIfChanged compares
// against that same record before a save. The fingerprints, noticed changes and formats are keyed
// by tab id, so they do not depend on which tab is shown.
QString pathOf(const EditorTab& tab) {
    return tab.fileURL() ? tab.fileURL()->toLocalFile() : QString();
}

} // namespace

void MainWindowController::startWatchingFiles() {
    m_fileWatcher = new QFileSystemWatcher(this);
    // Writers often touch a file several times in a row (truncate, write, rename): look once they are done.
    m_diskCheckTimer.setSingleShot(true);
    m_diskCheckTimer.setInterval(100);
    connect(&m_diskCheckTimer, &QTimer::timeout, this, [this] {
        if (m_window->isActiveWindow()) {
            checkFilesOnDisk();
        }
    });
    // Each signal restarts the timer, so signals at 0, 40 and 90 ms lead to one check at 190 ms.
    connect(m_fileWatcher, &QFileSystemWatcher::fileChanged, this, [this] { m_diskCheckTimer.start(); });
    // Watchers lose files that were replaced, and nothing is reloaded behind an inactive window:
    // every activation looks again.
    connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
        if (window != nullptr && window == m_window->windowHandle()) {
            checkFilesOnDisk();
        }
    });
    // Tabs opened before this point may already hold the fingerprint that came with their text.
    // Taking a new one here would hide a change made since that read.
    for (const TabWorkspace::TabPtr& tab : m_workspace->tabs()) {
        if (tab->fileURL() && !m_fingerprints.contains(tab->id())) {
            rememberDiskState(*tab);
        }
    }
    watchTabFiles();
}

// asRead comes with the loaded text, so a write that lands after the read still differs from the
// record. Without it the file is fingerprinted now. If neither gives a fingerprint the tab has no
// record, and both the disk check and the overwrite question pass it by.
void MainWindowController::rememberDiskState(const EditorTab& tab,
                                             const std::optional<FileFingerprint>& asRead) {
    m_noticedChanges.remove(tab.id());
    if (const std::optional<FileFingerprint> fingerprint =
            asRead ? asRead : FileFingerprint::of(pathOf(tab))) {
        m_fingerprints.insert(tab.id(), *fingerprint);
    } else {
        m_fingerprints.remove(tab.id());
    }
    watchTabFiles();
}

// Brings the watch list in line with the tabs' files. It returns at once until startWatchingFiles
// has created the watcher, which is why that method ends by calling it.
void MainWindowController::watchTabFiles() {
    if (m_fileWatcher == nullptr) {
        return;
    }
    QSet<QString> wanted;
    for (const TabWorkspace::TabPtr& tab : m_workspace->tabs()) {
        if (tab->fileURL()) {
            wanted.insert(pathOf(*tab));
        }
    }
    // This list is a copy, so removing paths inside the loop does not disturb the iteration.
    const QStringList watched = m_fileWatcher->files();
    for (const QString& path : watched) {
        if (!wanted.contains(path)) {
            m_fileWatcher->removePath(path);
        }
    }
    for (const QString& path : wanted) {
        // A replaced file dropped out of the watch list; a missing one cannot be watched yet.
        if (!watched.contains(path) && QFileInfo::exists(path)) {
            m_fileWatcher->addPath(path);
        }
    }
}

void MainWindowController::checkFilesOnDisk() {
    for (const TabWorkspace::TabPtr& tab : m_workspace->tabs()) {
        const auto known = m_fingerprints.constFind(tab->id());
        if (!tab->fileURL() || known == m_fingerprints.constEnd()) {
            continue;
        }
        const QString path = pathOf(*tab);
        const auto [change, settled] = known->check(path);
        if (change != FileFingerprint::Change::Changed) {
            // Even an unchanged file can yield a newer fingerprint to keep. The insert may
            // invalidate the iterator known, so nothing reads it afterwards.
            if (settled) {
                m_fingerprints.insert(tab->id(), *settled);
            }
            continue;
        }
        // The shown tab's latest typing may still be only in the editor. Without this sync
        // isChanged could miss it, and the reload would replace text the user has just edited.
        if (tab.get() == m_workspace->activeTab().get()) {
            m_workspace->syncEditorToActiveTab();
        }
        const QString name = EditorTab::lastPathComponent(*tab->fileURL());
        if (!tab->isChanged()) {
            if (FileResult<LoadedDocument> loaded = DocumentFile::read(path)) {
                reloadFromDisk(*tab, std::move(loaded.value()));
                setStatus(QStringLiteral("已重新载入 ") + name);
                updateChrome();
                continue;
            }
        }
        // Edited here (or unreadable now): the tab keeps its text; say so once per change.
        const std::optional<FileFingerprint> now = FileFingerprint::of(path);
        // The notice is tied to one version of the file: the same fingerprint stays quiet on later
        // checks, a further write is reported again. m_fingerprints keeps the old record, so
        // saving this tab still asks first.
        if (now && m_noticedChanges.value(tab->id()) == *now) {
            continue;
        }
        if (now) {
            m_noticedChanges.insert(tab->id(), *now);
        }
        setStatus(name + QStringLiteral(" 已在磁盘上被修改"));
        updateChrome();
    }
    watchTabFiles();
}

// Expects a tab without unsaved edits, which checkFilesOnDisk tests beforehand, because the loaded
// text becomes both the saved and the current content.
void MainWindowController::reloadFromDisk(EditorTab& tab, LoadedDocument loaded) {
    const QString& text = loaded.editorText;
    m_formats.insert(tab.id(), loaded.format);
    tab.setSavedContent(text);
    const auto state = m_documents.constFind(tab.id());
    QTextDocument* document = state != m_documents.constEnd() ? state->document.data() : nullptr;
    if (document == nullptr) {
        tab.setContent(text);
    } else {
        // Only the part that differs is replaced, as one undoable edit, so the caret and the text
        // around it stay where they were as far as the new text allows.
        const QString old = EditorPieces::text(*document);
        // With old "abcXdef" and new "abcYZdef" the prefix is 3 and the suffix 3, so only "X" at 3
        // to 4 is replaced, by the two characters "YZ".
        qsizetype prefix = 0;
        const qsizetype shorter = std::min(old.size(), text.size());
        while (prefix < shorter && old[prefix] == text[prefix]) {
            ++prefix;
        }
        qsizetype suffix = 0;
        // The limit keeps the suffix from overlapping the prefix. For old "aa" and new "aaa" the
        // prefix is 2 and the suffix must stay 0; a suffix of 2 would put the end of the replaced
        // range before its start.
        while (suffix < shorter - prefix && old[old.size() - 1 - suffix] == text[text.size() - 1 - suffix]) {
            ++suffix;
        }
        const bool shown = tab.id() == m_shownTab;
        const int scroll = shown ? m_textView->verticalScrollBar()->value() : 0;
        QTextCursor cursor(document);
        // prefix and suffix count characters of the plain text, which need not match document
        // positions, so both ends are converted, and before the edit shifts anything.
        cursor.setPosition(EditorPieces::toDocument(*document, prefix));
        cursor.setPosition(EditorPieces::toDocument(*document, old.size() - suffix), QTextCursor::KeepAnchor);
        cursor.beginEditBlock();
        // Taken before insertText, which consumes the selection. The cut then covers just the
        // inserted range, inside the same edit block, so undo takes back both together.
        const int start = cursor.selectionStart();
        cursor.insertText(EditorDocumentText::toDocument(text.sliced(prefix, text.size() - prefix - suffix)),
                          QTextCharFormat());
        EditorPieces::cutLongBlocks(cursor, start, cursor.position());
        cursor.endEditBlock();
        tab.setContent(text);
        if (shown) {
            followEdits(tab);
        }
        if (shown) {
            m_textView->verticalScrollBar()->setValue(scroll);
        }
    }
    rememberDiskState(tab, loaded.fingerprint);
    journalSettled(tab.id());
    if (tab.id() == m_shownTab) {
        refreshPreview();
    }
}

// Returns true when the save may go ahead. It asks only if the destination is the tab's own file
// and that file differs from the recorded fingerprint; saving to another path is not questioned
// here.
bool MainWindowController::confirmOverwriteIfChanged(const EditorTab& tab, const QString& destination) {
    const auto known = m_fingerprints.constFind(tab.id());
    if (!tab.fileURL() || known == m_fingerprints.constEnd() ||
        !DocumentFile::isSameFile(pathOf(tab), destination)) {
        return true;
    }
    // A removed file is simply written again.
    if (known->compareWith(destination) != FileFingerprint::Change::Changed) {
        return true;
    }
    const QString name = EditorTab::lastPathComponent(*tab.fileURL());
    return confirm({QStringLiteral("「%1」已被其他程序修改。").arg(name),
                    QStringLiteral("覆盖磁盘上的版本，还是取消保存？"),
                    {QStringLiteral("覆盖"), QStringLiteral("取消")}});
}

} // namespace tarnel
