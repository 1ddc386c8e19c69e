#pragma once

class QLabel;
class QSplitter;
class QWidget;

namespace tarnel {

class CommandActions;
class EditorFind;
class EditorToolbar;
class FindBar;
class MainWindow;
class MarkdownTextView;
class TabBarView;

// The views of the main window, built into it once: the toolbar, the tab strip, the editor with the
// find bar under it, the preview's container and the status bar. All are owned by the window.
struct MainWindowWidgets {
    EditorToolbar* toolbar = nullptr;
    TabBarView* tabBar = nullptr;
    QSplitter* splitView = nullptr;
    MarkdownTextView* textView = nullptr;
    FindBar* findBar = nullptr;
    EditorFind* find = nullptr;
    QWidget* previewContainer = nullptr;
    QLabel* statusLabel = nullptr;
    QLabel* metaLabel = nullptr;

    static MainWindowWidgets build(MainWindow& window, CommandActions& actions, double fontSize);
};

} // namespace tarnel
