/*
 * Positions windows on the screen in use and brings them to the front.
 */
#include "app/common/WindowPlacement.h"

#include <QApplication>
#include <QScreen>
#include <QWidget>

namespace tarnel::WindowPlacement {

void centreOnScreen(QWidget* window) {
    QWidget* active = QApplication::activeWindow();
    QScreen* screen = active != nullptr ? active->screen() : QGuiApplication::primaryScreen();
    if (screen == nullptr) {
        return;
    }
    // The frame includes the title bar where known, matching what move() expects.
    QRect frame = window->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window->move(frame.topLeft());
}

void present(QWidget* window) {
    // Moved before showing, so the window does not visibly jump.
    centreOnScreen(window);
    window->show();
    window->raise();
    window->activateWindow();
}

} // namespace tarnel::WindowPlacement
