#include "app/mainwindow/MainMenuBar.h"

#include "app/mainwindow/MainWindowController.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWebEnginePage>
#include <QWebEngineView>

namespace tarnel {

namespace {

QKeySequence ctrl(Qt::Key key, Qt::KeyboardModifiers extra = {}) {
    return QKeySequence(QKeyCombination(Qt::ControlModifier | extra, key));
}

} // namespace

MainMenuBar::MainMenuBar(QMainWindow* window, MainWindowController* controller)
    : QObject(window), m_window(window), m_controller(controller) {
    QMenuBar* bar = window->menuBar();
    auto* c = controller;

    // Linux desktops have no application menu of their own, so it carries the application's name.
    QMenu* app = bar->addMenu(QStringLiteral("Tarnel"));
    QAction* about = add(app, QStringLiteral("关于 Tarnel"), QStringLiteral("showAbout"), {});
    about->setMenuRole(QAction::AboutRole);
    connect(about, &QAction::triggered, c, &MainWindowController::showAbout);
    app->addSeparator();
    QAction* settings =
        add(app, QStringLiteral("设置…"), QStringLiteral("openSettings"), ctrl(Qt::Key_Comma));
    settings->setMenuRole(QAction::PreferencesRole);
    connect(settings, &QAction::triggered, c, &MainWindowController::openSettings);
    app->addSeparator();
    // Without an application to hide, minimising every window is the closest a Linux desktop allows.
    QAction* hide = add(app, QStringLiteral("隐藏 Tarnel"), QStringLiteral("hide:"), ctrl(Qt::Key_H));
    connect(hide, &QAction::triggered, this, [] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (w->isVisible() && w->isWindow()) {
                w->showMinimized();
            }
        }
    });
    // Other applications' windows are out of reach on X11 and Wayland.
    QAction* hideOthers = add(app, QStringLiteral("隐藏其他"), QStringLiteral("hideOtherApplications:"),
                              ctrl(Qt::Key_H, Qt::AltModifier));
    hideOthers->setEnabled(false);
    QAction* showAll = add(app, QStringLiteral("显示全部"), QStringLiteral("unhideAllApplications:"), {});
    showAll->setEnabled(false);
    app->addSeparator();
    QAction* quit = add(app, QStringLiteral("退出 Tarnel"), QStringLiteral("terminate:"), ctrl(Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    connect(quit, &QAction::triggered, this, &MainMenuBar::quitRequested);

    QMenu* file = bar->addMenu(QStringLiteral("文件"));
    connect(add(file, QStringLiteral("新建"), QStringLiteral("newDocument"), ctrl(Qt::Key_N)),
            &QAction::triggered, c, &MainWindowController::newDocument);
    connect(add(file, QStringLiteral("打开…"), QStringLiteral("openDocument"), ctrl(Qt::Key_O)),
            &QAction::triggered, c, &MainWindowController::openDocument);
    connect(add(file, QStringLiteral("保存"), QStringLiteral("saveDocument"), ctrl(Qt::Key_S)),
            &QAction::triggered, c, &MainWindowController::saveDocument);
    connect(add(file, QStringLiteral("另存为…"), QStringLiteral("saveDocumentAs"),
                ctrl(Qt::Key_S, Qt::ShiftModifier)),
            &QAction::triggered, c, &MainWindowController::saveDocumentAs);
    file->addSeparator();
    connect(add(file, QStringLiteral("插入图片…"), QStringLiteral("insertImage"),
                ctrl(Qt::Key_I, Qt::ShiftModifier)),
            &QAction::triggered, c, &MainWindowController::insertImage);
    file->addSeparator();
    connect(add(file, QStringLiteral("关闭窗口"), QStringLiteral("performClose:"), ctrl(Qt::Key_W)),
            &QAction::triggered, this, [] {
                if (QWidget* w = QApplication::activeWindow()) {
                    w->close();
                }
            });

    QMenu* edit = bar->addMenu(QStringLiteral("编辑"));
    connect(add(edit, QStringLiteral("撤销"), QStringLiteral("undo:"), ctrl(Qt::Key_Z)), &QAction::triggered,
            this, [this] { sendToFocusWidget("undo"); });
    connect(add(edit, QStringLiteral("重做"), QStringLiteral("redo:"), ctrl(Qt::Key_Z, Qt::ShiftModifier)),
            &QAction::triggered, this, [this] { sendToFocusWidget("redo"); });
    edit->addSeparator();
    connect(add(edit, QStringLiteral("剪切"), QStringLiteral("cut:"), ctrl(Qt::Key_X)), &QAction::triggered,
            this, [this] { sendToFocusWidget("cut"); });
    connect(add(edit, QStringLiteral("拷贝"), QStringLiteral("copy:"), ctrl(Qt::Key_C)), &QAction::triggered,
            this, [this] { sendToFocusWidget("copy"); });
    connect(add(edit, QStringLiteral("粘贴"), QStringLiteral("pasteSmart:"), ctrl(Qt::Key_V)),
            &QAction::triggered, c, &MainWindowController::pasteSmart);
    connect(add(edit, QStringLiteral("全选"), QStringLiteral("selectAll:"), ctrl(Qt::Key_A)),
            &QAction::triggered, this, [this] { sendToFocusWidget("selectAll"); });
    edit->addSeparator();
    connect(add(edit, QStringLiteral("AI 补全"), QStringLiteral("aiComplete"),
                ctrl(Qt::Key_Space, Qt::ShiftModifier)),
            &QAction::triggered, c, &MainWindowController::aiComplete);

    QMenu* view = bar->addMenu(QStringLiteral("视图"));
    connect(add(view, QStringLiteral("切换预览"), QStringLiteral("togglePreview"), ctrl(Qt::Key_P)),
            &QAction::triggered, c, &MainWindowController::togglePreview);

    QMenu* windowMenu = bar->addMenu(QStringLiteral("窗口"));
    connect(add(windowMenu, QStringLiteral("最小化"), QStringLiteral("performMiniaturize:"), ctrl(Qt::Key_M)),
            &QAction::triggered, this, [] {
                if (QWidget* w = QApplication::activeWindow()) {
                    w->showMinimized();
                }
            });
    connect(add(windowMenu, QStringLiteral("缩放"), QStringLiteral("performZoom:"), {}), &QAction::triggered,
            this, [] {
                if (QWidget* w = QApplication::activeWindow()) {
                    w->isMaximized() ? w->showNormal() : w->showMaximized();
                }
            });
    // The menus are installed after the window is on screen, so the bar has to be shown by hand.
    bar->show();
}

QAction* MainMenuBar::add(QMenu* menu, const QString& title, const QString& actionName,
                          const QKeySequence& key) {
    auto* action = menu->addAction(title);
    action->setObjectName(actionName);
    if (!key.isEmpty()) {
        action->setShortcut(key);
    }
    return action;
}

QAction* MainMenuBar::action(const QString& actionName) const {
    const auto actions = m_window->menuBar()->findChildren<QAction*>(actionName);
    return actions.isEmpty() ? nullptr : actions.first();
}

void MainMenuBar::sendToFocusWidget(const char* slot) {
    QWidget* focus = QApplication::focusWidget();
    if (!focus) {
        return;
    }
    // The preview's page answers the editing commands it knows through its own actions.
    QWebEngineView* web = m_controller->webView();
    if (web && (focus == web || web->isAncestorOf(focus))) {
        static const QHash<QByteArray, QWebEnginePage::WebAction> pageActions{
            {"undo", QWebEnginePage::Undo},
            {"redo", QWebEnginePage::Redo},
            {"cut", QWebEnginePage::Cut},
            {"copy", QWebEnginePage::Copy},
            {"selectAll", QWebEnginePage::SelectAll}};
        web->triggerPageAction(pageActions.value(slot, QWebEnginePage::NoWebAction));
        return;
    }
    // Only widgets that answer the command receive it; anything else ignores the item.
    if (focus->metaObject()->indexOfMethod(QByteArray(slot) + "()") >= 0) {
        QMetaObject::invokeMethod(focus, slot);
    }
}

} // namespace tarnel
