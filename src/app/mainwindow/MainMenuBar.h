#pragma once

#include <QObject>

class QAction;
class QMainWindow;

namespace tarnel {

class MainWindowController;

// Lays the controller's command actions out as the five menus of the main window.
class MainMenuBar : public QObject {
    Q_OBJECT
public:
    MainMenuBar(QMainWindow* window, MainWindowController* controller);

    // The menu item with the given command name ("newDocument", "undo", "togglePreview", …), or null.
    QAction* action(const QString& name) const;

private:
    QMainWindow* m_window;
};

} // namespace tarnel
