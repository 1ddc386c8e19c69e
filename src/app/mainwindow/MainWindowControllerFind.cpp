// Find and replace: the commands of the find bar under the editor.
#include "app/find/EditorFind.h"
#include "app/mainwindow/MainWindowController.h"

namespace tarnel {

void MainWindowController::showFindBar() {
    m_find->open(false);
}

void MainWindowController::showReplaceBar() {
    m_find->open(true);
}

void MainWindowController::findNext() {
    m_find->findNext();
}

void MainWindowController::findPrevious() {
    m_find->findPrevious();
}

} // namespace tarnel
