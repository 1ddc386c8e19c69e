#pragma once

#include <QObject>

class QMenuBar;
class QMainWindow;
class QAction;
class QMenu;
class QKeySequence;

namespace tarnel {

class MainWindowController;

// Builds the five menus of the main window and routes each item to its command. Editing items go
// to whichever widget has keyboard focus, the way a responder chain would deliver them.
class MainMenuBar : public QObject {
    Q_OBJECT
public:
    MainMenuBar(QMainWindow* window, MainWindowController* controller);

    // The item with the given action name ("newDocument", "undo:", "togglePreview", …), or null.
    QAction* action(const QString& actionName) const;

Q_SIGNALS:
    void quitRequested();

private:
    QAction* add(QMenu* menu, const QString& title, const QString& actionName, const QKeySequence& key);
    void sendToFocusWidget(const char* slot);

    QMainWindow* m_window;
    MainWindowController* m_controller;
};

} // namespace tarnel
