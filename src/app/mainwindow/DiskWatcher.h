#pragma once

#include "core/documents/FileFingerprint.h"
#include "core/documents/LoadedDocument.h"

#include <QObject>
#include <QTimer>
#include <optional>

class QFileSystemWatcher;
class QWidget;

namespace tarnel {

class EditorTab;
class MarkdownTextView;
class ShownTabChanges;
class TabSessions;
class TabWorkspace;

// Files changed on disk by other programs: an unedited tab is reloaded, an edited one is told about
// once per change, and saving over someone else's version asks first.
class DiskWatcher : public QObject {
    Q_OBJECT
public:
    DiskWatcher(TabWorkspace& workspace, TabSessions& sessions, MarkdownTextView& view,
                ShownTabChanges& changes, QWidget* window, QObject* parent = nullptr);

    // Watches the files of the tabs there are now, taking their state from disk where none is known.
    void start();
    // The tab's file as it is now on disk, or as read (`asRead`: the fingerprint taken while reading).
    void remember(const EditorTab& tab, const std::optional<FileFingerprint>& asRead = std::nullopt);
    // Watches exactly the files of the open tabs.
    void watchTabFiles();
    // Compares every tab's file with what was last read or written. Runs on its own whenever the
    // window becomes active, and shortly after a watched file changes while it is.
    void checkFiles();
    // True unless `destination` is the tab's file and someone else changed it and the user does not
    // want to replace that version.
    bool confirmOverwrite(const EditorTab& tab, const QString& destination);

Q_SIGNALS:
    void statusChanged(const QString& message);
    // The tab now holds its file's new text; nothing of it is left to recover.
    void reloaded(const QUuid& id);

private:
    void reload(EditorTab& tab, LoadedDocument loaded);

    TabWorkspace& m_workspace;
    TabSessions& m_sessions;
    MarkdownTextView& m_view;
    ShownTabChanges& m_changes;
    QWidget* m_window;
    QFileSystemWatcher* m_watcher = nullptr;
    QTimer m_checkTimer;
};

} // namespace tarnel
