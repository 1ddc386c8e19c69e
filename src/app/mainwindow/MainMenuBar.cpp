#include "app/mainwindow/MainMenuBar.h"

#include "app/commands/CommandActions.h"
#include "app/mainwindow/MainWindowController.h"

#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

namespace tarnel {

namespace {

struct MenuLayout {
    QString title;
    // Command names in order; an empty name stands for a separator.
    QStringList items;
};

// Linux desktops have no application menu of their own, so the first menu carries the name.
const QList<MenuLayout>& menuLayouts() {
    static const QList<MenuLayout> layouts = {
        {QStringLiteral("Tarnel"),
         {"showAbout", "", "openSettings", "", "hideApplication", "hideOtherApplications",
          "showAllApplications", "", "quit"}},
        {QStringLiteral("文件"),
         {"newDocument", "openDocument", "recentFiles", "saveDocument", "saveDocumentAs", "exportHtml", "",
          "insertImage", "", "closeWindow"}},
        {QStringLiteral("编辑"),
         {"undo", "redo", "", "cut", "copy", "copyHtml", "pasteSmart", "selectAll", "", "showFindBar",
          "findNext", "findPrevious", "showReplaceBar", "", "aiComplete"}},
        {QStringLiteral("视图"), {"togglePreview"}},
        {QStringLiteral("窗口"), {"minimizeWindow", "zoomWindow"}},
    };
    return layouts;
}

} // namespace

MainMenuBar::MainMenuBar(QMainWindow* window, MainWindowController* controller)
    : QObject(window), m_window(window) {
    QMenuBar* bar = window->menuBar();
    const CommandActions& actions = controller->commandActions();
    for (const MenuLayout& layout : menuLayouts()) {
        QMenu* menu = bar->addMenu(layout.title);
        for (const QString& name : layout.items) {
            if (name.isEmpty()) {
                menu->addSeparator();
                continue;
            }
            QAction* action = actions.action(name);
            Q_ASSERT_X(action, "MainMenuBar", qPrintable(name));
            menu->addAction(action);
        }
    }
    // The menus are installed after the window is on screen, so the bar has to be shown by hand.
    bar->show();
}

QAction* MainMenuBar::action(const QString& name) const {
    for (QAction* top : m_window->menuBar()->actions()) {
        if (QMenu* menu = top->menu()) {
            for (QAction* item : menu->actions()) {
                if (item->objectName() == name) {
                    return item;
                }
            }
        }
    }
    return nullptr;
}

} // namespace tarnel
