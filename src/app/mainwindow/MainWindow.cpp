#include "app/mainwindow/MainWindow.h"

#include <QCloseEvent>

namespace tarnel {

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (m_shouldClose && !m_shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
}

bool MainWindow::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The first frame is on screen once the backing store has been flushed for an update request.
    if (!m_painted && event->type() == QEvent::UpdateRequest) {
        m_painted = true;
        Q_EMIT firstPaint();
    }
    return handled;
}

} // namespace tarnel
