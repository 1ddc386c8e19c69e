#include "app/mainwindow/EditorFocusReturn.h"

#include <QApplication>
#include <QEvent>

namespace tarnel {

EditorFocusReturn::EditorFocusReturn(QWidget* mainWindow, std::function<void()> focusEditor, QObject* parent)
    : QObject(parent), m_mainWindow(mainWindow), m_focusEditor(std::move(focusEditor)) {
    qApp->installEventFilter(this);
}

EditorFocusReturn::~EditorFocusReturn() {
    qApp->removeEventFilter(this);
}

bool EditorFocusReturn::isSecondaryWindow(const QWidget* widget, const QWidget* mainWindow) {
    // Menus, tool tips and completer pop-ups come and go without taking the focus away for long.
    const Qt::WindowType type = widget->windowType();
    return widget->isWindow() && widget != mainWindow && (type == Qt::Window || type == Qt::Dialog);
}

bool EditorFocusReturn::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Hide && watched->isWidgetType() && !m_scheduled &&
        isSecondaryWindow(static_cast<QWidget*>(watched), m_mainWindow)) {
        // Once the closing window is gone (a modal panel's caller may still be running).
        m_scheduled = true;
        QMetaObject::invokeMethod(this, &EditorFocusReturn::returnFocus, Qt::QueuedConnection);
    }
    return false;
}

void EditorFocusReturn::returnFocus() {
    m_scheduled = false;
    if (!m_mainWindow || !m_mainWindow->isVisible() || m_mainWindow->isMinimized()) {
        return;
    }
    for (const QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->isVisible() && isSecondaryWindow(widget, m_mainWindow)) {
            return; // that window keeps the keyboard
        }
    }
    m_mainWindow->activateWindow();
    m_focusEditor();
}

} // namespace tarnel
