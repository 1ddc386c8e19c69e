// Recent files: the "最近打开" menu, kept in the preferences across launches.
#include "app/mainwindow/CommandActions.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/RecentFilesMenu.h"
#include "core/settings/PreferencesStore.h"

#include <QFileInfo>

namespace tarnel {

// Must run before the other methods here, since they use m_recentFilesMenu without a check. The
// "recentFiles" action has to exist by now too, because the menu is attached to it directly.
void MainWindowController::buildRecentFilesMenu() {
    m_recentFiles = RecentFiles::load(*m_services.preferences);
    m_recentFilesMenu = new RecentFilesMenu(m_window);
    m_recentFilesMenu->setPaths(m_recentFiles.paths());
    connect(m_recentFilesMenu, &RecentFilesMenu::fileChosen, this, &MainWindowController::openRecentFile);
    connect(m_recentFilesMenu, &RecentFilesMenu::clearRequested, this,
            &MainWindowController::clearRecentFiles);
    m_commandActions->action(QStringLiteral("recentFiles"))->setMenu(m_recentFilesMenu);
}

void MainWindowController::rememberRecentFile(const QString& path) {
    // The list changes first, then it is stored and the menu is rebuilt from it, so a later launch
    // and the open menu show the same paths.
    m_recentFiles.add(path);
    m_recentFiles.save(*m_services.preferences);
    m_recentFilesMenu->setPaths(m_recentFiles.paths());
}

void MainWindowController::openRecentFile(const QString& path) {
    commitPendingInput();
    const bool opened = openFile(path);
    focusEditor();
    // A file that is still there but could not be opened, say for missing read permission, keeps
    // its entry. The path is dropped only when nothing exists at it any more.
    if (opened || QFileInfo::exists(path)) {
        return;
    }
    // The status line already says why it could not be opened.
    m_recentFiles.remove(path);
    m_recentFiles.save(*m_services.preferences);
    m_recentFilesMenu->setPaths(m_recentFiles.paths());
}

void MainWindowController::clearRecentFiles() {
    m_recentFiles.clear();
    m_recentFiles.save(*m_services.preferences);
    m_recentFilesMenu->setPaths({});
}

} // namespace tarnel
