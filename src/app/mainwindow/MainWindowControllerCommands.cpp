// Commands: the toolbar's forwards and the window commands that need no files or network.
#include "app/about/AboutWindowController.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"

namespace tarnel {

void MainWindowController::newDocument() {
    commitPendingInput();
    m_workspace->addTab(QString(), std::nullopt, true, true);
    setStatus(QStringLiteral("已新建标签页"));
    updateChrome();
    focusEditor();
}

void MainWindowController::showAbout() {
    AboutWindowController::shared().show();
}

void MainWindowController::toolbarNewDocument() {
    newDocument();
}
void MainWindowController::toolbarOpenDocument() {
    openDocument();
}
void MainWindowController::toolbarSaveDocument() {
    saveDocument();
}
void MainWindowController::toolbarTogglePreview() {
    togglePreview();
}
void MainWindowController::toolbarInsertImage() {
    insertImage();
}
void MainWindowController::toolbarAIComplete() {
    aiComplete();
}
void MainWindowController::toolbarOpenSettings() {
    openSettings();
}
void MainWindowController::toolbarShowAbout() {
    showAbout();
}

} // namespace tarnel
