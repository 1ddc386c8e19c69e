#pragma once

#include "core/workspace/RecentFiles.h"

#include <QObject>
#include <QStringList>
#include <QUuid>

class QWidget;

namespace tarnel {

class DiskWatcher;
class FileChooser;
class MarkdownTextView;
class PreferencesStore;
class RecentFilesMenu;
class ShownTabChanges;
class TabSessions;
class TabWorkspace;

// Documents on disk: new, open (from the panel, a start or the recent-files menu), save and save as,
// and the "最近打开" list kept in the preferences across launches.
class FileCommands : public QObject {
    Q_OBJECT
public:
    FileCommands(TabWorkspace& workspace, TabSessions& sessions, MarkdownTextView& view,
                 ShownTabChanges& changes, DiskWatcher& disk, FileChooser& chooser,
                 PreferencesStore& preferences, RecentFilesMenu& recentMenu, QWidget* window,
                 QObject* parent = nullptr);

    const RecentFiles& recentFiles() const { return m_recentFiles; }

    void newDocument();
    void openDocument();
    // Opens each file as a tab the way the open panel's choice is opened (a file already open is
    // selected); failures go to the status line.
    void openFiles(const QStringList& paths);
    // The files a start was given: opened, and the untouched welcome tab goes.
    void openLaunchFiles(const QStringList& paths);
    void saveDocument() { save(false); }
    void saveDocumentAs() { save(true); }
    // Opens a file of the recent-files list; a file that no longer exists leaves the list.
    void openRecentFile(const QString& path);
    void clearRecentFiles();

Q_SIGNALS:
    void statusChanged(const QString& message);
    // The tab was written to its file: nothing of it is left to recover.
    void saved(const QUuid& id);

private:
    // Opens one file in a new tab, or switches to the tab that has it; false when it cannot be read.
    bool openFile(const QString& path);
    void save(bool as);
    void rememberRecentFile(const QString& path);
    void focusEditor();

    TabWorkspace& m_workspace;
    TabSessions& m_sessions;
    MarkdownTextView& m_view;
    ShownTabChanges& m_changes;
    DiskWatcher& m_disk;
    FileChooser& m_chooser;
    PreferencesStore& m_preferences;
    RecentFilesMenu& m_recentMenu;
    QWidget* m_window;
    RecentFiles m_recentFiles;
};

} // namespace tarnel
