// Commands: the window commands that need no files or network.
#include "app/about/AboutWindowController.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"

namespace tarnel {

void MainWindowController::newDocument() {
    commitPendingInput();
    m_workspace->addTab(QString(), std::nullopt);
    setStatus(QStringLiteral("已新建标签页"));
    updateChrome();
    focusEditor();
}

void MainWindowController::showAbout() {
    AboutWindowController::shared().show();
}

} // namespace tarnel
