/*
 * Opens and saves documents and keeps the recent-files list in step with its menu. The open
 * commands meet in openFile, which selects the tab already holding a file or reads the file into a
 * new one. A save writes the view's text and then makes it the tab's saved state. Both store the
 * file's format in the session and have DiskWatcher record a fingerprint, on which later overwrite
 * questions depend.
 */
#include "app/mainwindow/FileCommands.h"

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/DiskWatcher.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/RecentFilesMenu.h"
#include "app/mainwindow/SaveDestination.h"
#include "app/mainwindow/ShownTabChanges.h"
#include "app/mainwindow/TabSessions.h"
#include "core/documents/DocumentFile.h"
#include "core/workspace/TabWorkspace.h"

#include <QFileInfo>
#include <QGuiApplication>
#include <QInputMethod>

namespace tarnel {

namespace {

// A composition still open in the input method belongs to the tab it was typed in.
void commitPendingInput() {
    QGuiApplication::inputMethod()->commit();
}

} // namespace

FileCommands::FileCommands(TabWorkspace& workspace, TabSessions& sessions, MarkdownTextView& view,
                           ShownTabChanges& changes, DiskWatcher& disk, FileChooser& chooser,
                           PreferencesStore& preferences, RecentFilesMenu& recentMenu, QWidget* window,
                           QObject* parent)
    : QObject(parent), m_workspace(workspace), m_sessions(sessions), m_view(view), m_changes(changes),
      m_disk(disk), m_chooser(chooser), m_preferences(preferences), m_recentMenu(recentMenu),
      m_window(window), m_recentFiles(RecentFiles::load(preferences)) {
    m_recentMenu.setPaths(m_recentFiles.paths());
    connect(&m_recentMenu, &RecentFilesMenu::fileChosen, this, &FileCommands::openRecentFile);
    connect(&m_recentMenu, &RecentFilesMenu::clearRequested, this, &FileCommands::clearRecentFiles);
}

void FileCommands::focusEditor() {
    m_view.setFocus(Qt::OtherFocusReason);
}

void FileCommands::newDocument() {
    // Has to come before the new tab is added, or the composed characters could end up in that
    // one.
    commitPendingInput();
    m_workspace.addTab(QString(), std::nullopt);
    Q_EMIT statusChanged(QStringLiteral("已新建标签页"));
    focusEditor();
}

void FileCommands::openDocument() {
    commitPendingInput();
    const std::optional<QStringList> paths = m_chooser.chooseDocumentsToOpen(m_window);
    if (paths) {
        openFiles(*paths);
    }
    focusEditor();
}

void FileCommands::openLaunchFiles(const QStringList& paths) {
    if (paths.isEmpty()) {
        return;
    }
    openFiles(paths);
    // Done last, so the opened tabs already exist when this one goes.
    m_workspace.discardWelcomeTab();
    focusEditor();
}

void FileCommands::openFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        openFile(path);
    }
}

bool FileCommands::openFile(const QString& path) {
    // Made absolute so that a relative path finds a tab opened by its full one: in the working
    // folder /tmp, "docs/a.md" becomes "/tmp/docs/a.md".
    const QString absolute = QFileInfo(path).absoluteFilePath();
    const QUrl url = QUrl::fromLocalFile(absolute);
    const int open = m_workspace.indexOfFile(url);
    // A file that is already open is not read again, so unsaved edits in its tab survive and no
    // second tab is made for it.
    if (open >= 0) {
        m_workspace.selectTab(open);
        rememberRecentFile(absolute);
        return true;
    }
    FileResult<LoadedDocument> loaded = DocumentFile::read(path);
    if (!loaded) {
        Q_EMIT statusChanged(QStringLiteral("打开失败：") + loaded.error().description());
        return false;
    }
    const TabWorkspace::TabPtr tab = m_workspace.addTab(loaded->editorText, url);
    // Kept for save, which treats a session without a format as a new file.
    m_sessions[tab->id()].format = loaded->format;
    m_disk.remember(*tab, loaded->fingerprint);
    rememberRecentFile(absolute);
    Q_EMIT statusChanged(QStringLiteral("已打开 ") + EditorTab::lastPathComponent(url));
    return true;
}

void FileCommands::save(bool as) {
    m_workspace.syncEditorToActiveTab();
    const TabWorkspace::TabPtr tab = m_workspace.activeTab();
    if (!tab) {
        return;
    }
    QString destination;
    if (!as && tab->fileURL()) {
        destination = tab->fileURL()->toLocalFile();
    } else {
        const QString proposed =
            tab->fileURL() ? EditorTab::lastPathComponent(*tab->fileURL()) : QStringLiteral("Untitled.md");
        const std::optional<QString> chosen = m_chooser.chooseSaveDestination(m_window, proposed);
        if (!chosen || chosen->isEmpty()) {
            return;
        }
        const std::optional<QString> named =
            SaveDestination::withDefaultSuffix(m_window, *chosen, QStringLiteral("md"));
        if (!named) {
            return;
        }
        destination = *named;
    }

    // Someone else's version on disk is replaced only when the user says so.
    if (!m_disk.confirmOverwrite(*tab, destination)) {
        return;
    }

    // The bytes of a file we read are reproduced from its saved text and format; a new file is plain UTF-8.
    TabSession& session = m_sessions[tab->id()];
    // This one copy is written and then recorded as both saved and current content, so the two
    // agree after the save.
    const QString text = m_view.text();
    // The tab still holds the previously saved text at this point, which the writer needs;
    // setSavedContent therefore has to wait until after the write.
    FileResult<DocumentFormat> written =
        DocumentFile::write(destination, text, session.format.value_or(DocumentFormat{}),
                            session.format ? QStringView(tab->savedContent()) : QStringView());
    // The tab's URL, saved text and format have not been touched yet, so a failed write leaves
    // them as they were.
    if (!written) {
        Q_EMIT statusChanged(QStringLiteral("保存失败：") + written.error().description());
        return;
    }
    const QUrl url = QUrl::fromLocalFile(QFileInfo(destination).absoluteFilePath());
    // Set before remember is called, which takes the path from the tab: after saving under another
    // name, the new file must be the one fingerprinted and watched.
    tab->setFileURL(url);
    tab->setSavedContent(text);
    tab->setContent(text);
    m_changes.follow(*tab);
    session.format = written.value();
    m_disk.remember(*tab);
    Q_EMIT saved(tab->id());
    rememberRecentFile(QFileInfo(destination).absoluteFilePath());
    Q_EMIT statusChanged(QStringLiteral("已保存 ") + EditorTab::lastPathComponent(url));
}

void FileCommands::rememberRecentFile(const QString& path) {
    m_recentFiles.add(path);
    m_recentFiles.save(m_preferences);
    m_recentMenu.setPaths(m_recentFiles.paths());
}

void FileCommands::openRecentFile(const QString& path) {
    commitPendingInput();
    const bool opened = openFile(path);
    focusEditor();
    // An entry is dropped only when opening failed and the file is gone. One that exists but could
    // not be read stays in the list and can be tried again.
    if (opened || QFileInfo::exists(path)) {
        return;
    }
    // The status line already says why it could not be opened.
    m_recentFiles.remove(path);
    m_recentFiles.save(m_preferences);
    m_recentMenu.setPaths(m_recentFiles.paths());
}

void FileCommands::clearRecentFiles() {
    m_recentFiles.clear();
    m_recentFiles.save(m_preferences);
    m_recentMenu.setPaths({});
}

} // namespace tarnel
