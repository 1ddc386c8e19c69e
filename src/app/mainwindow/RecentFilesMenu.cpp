/*
 * Turns a list of paths into menu items and reports the user's choice by signal, leaving the list
 * itself to its owner. Each setPaths() call rebuilds the whole menu.
 */
#include "app/mainwindow/RecentFilesMenu.h"

#include <QFileInfo>

namespace tarnel {

RecentFilesMenu::RecentFilesMenu(QWidget* parent) : QMenu(QStringLiteral("最近打开"), parent) {
    setObjectName(QStringLiteral("recentFilesMenu"));
    setToolTipsVisible(true);
    setPaths({});
}

void RecentFilesMenu::setPaths(const QStringList& paths) {
    // This removes the clear item and the separator too, so both are added again below.
    clear();
    for (const QString& path : paths) {
        QString name = QFileInfo(path).fileName();
        // "&" would otherwise mark a shortcut letter instead of being shown.
        name.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction* item = addAction(name);
        item->setToolTip(path);
        item->setData(path);
        // The path is captured by value because the loop variable is gone by the time of a click.
        connect(item, &QAction::triggered, this, [this, path] { Q_EMIT fileChosen(path); });
    }
    addSeparator();
    QAction* clearList = addAction(QStringLiteral("清除列表"));
    clearList->setObjectName(QStringLiteral("clearRecentFiles"));
    clearList->setEnabled(!paths.isEmpty());
    connect(clearList, &QAction::triggered, this, &RecentFilesMenu::clearRequested);
}

} // namespace tarnel
