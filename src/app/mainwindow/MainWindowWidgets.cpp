/*
 * Builds the widget tree of the main window in one pass and hands back plain pointers to the parts
 * that other code drives. The pane and status bar helpers fill in the struct they receive by
 * reference, so it is complete only when build has called them both. Setting the root as central
 * widget puts the whole tree under the window, which deletes it in the end; the returned pointers
 * own nothing.
 */
#include "app/mainwindow/MainWindowWidgets.h"

#include "app/editor/MarkdownTextView.h"
#include "app/find/EditorFind.h"
#include "app/find/FindBar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/tabbar/TabBarView.h"
#include "app/theme/Theme.h"
#include "app/toolbar/EditorToolbar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QQuickWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace tarnel {

namespace {

// A child widget leaves its background to its parent unless auto fill is on, so the Window colour
// would not show without it. A panel made without a parent, like the root and the status bar, has
// to be given to a window or a layout that adopts it.
QWidget* filledPanel(const QColor& colour, QWidget* parent = nullptr) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

// The left pane: the editor, with the find bar under it while that is open.
QWidget* buildEditorPane(MainWindowWidgets& w, QWidget* parent, double fontSize) {
    QWidget* pane = filledPanel(Theme::background(), parent);
    pane->setObjectName(QStringLiteral("editorPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    w.textView = new MarkdownTextView(pane);
    w.textView->setObjectName(QStringLiteral("textView"));
    w.textView->setEditorFontSize(fontSize);
    w.textView->setColors(Theme::text(), Theme::background(), Theme::selection());
    w.textView->verticalScrollBar()->setStyleSheet(Theme::scrollBarStyleSheet());
    column->addWidget(w.textView, 1);

    // Hidden explicitly, so that showing the window does not show it along with its siblings. A
    // hidden widget takes no room in the column, which leaves the editor the full height until the
    // bar opens.
    w.findBar = new FindBar(pane);
    w.findBar->hide();
    column->addWidget(w.findBar);
    // Works on both widgets, so it is created after them.
    w.find = new EditorFind(w.textView, w.findBar, pane);
    return pane;
}

QWidget* buildPreviewContainer(QWidget* parent) {
    QWidget* container = filledPanel(Theme::panel(), parent);
    container->setObjectName(QStringLiteral("previewContainer"));
    // The web view is added later through the container's layout(), with no null check there, so
    // the layout has to exist from the start.
    auto* layout = new QVBoxLayout(container);
    layout->setContentsMargins(0, 0, 0, 0);
    // The web view draws through a Qt Quick widget, which needs a window that can flush through the
    // GPU. Added after the first show it makes Qt replace the mapped native window (a flash, a new
    // window for the window manager, lost keyboard focus); this hidden, empty one makes the window
    // GPU-ready from its first show while the web engine still starts after the first frame.
    auto* reservation = new QQuickWidget(container);
    reservation->setObjectName(QStringLiteral("previewSurfaceReservation"));
    // It is also left out of the layout, so it takes no space from the page.
    reservation->hide();
    return container;
}

QWidget* buildStatusBar(MainWindowWidgets& w) {
    QWidget* bar = filledPanel(Theme::panel());
    bar->setObjectName(QStringLiteral("statusBar"));
    // The line takes 1 px of this height; with no margins or spacing in the stack, 25 px remain
    // for the labels.
    bar->setFixedHeight(26);
    auto* stack = new QVBoxLayout(bar);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    QWidget* line = filledPanel(Theme::line(), bar);
    line->setObjectName(QStringLiteral("statusBarLine"));
    line->setFixedHeight(1);
    stack->addWidget(line);
    auto* row = new QHBoxLayout;
    row->setContentsMargins(14, 0, 14, 0);
    stack->addLayout(row, 1);

    QFont font = bar->font();
    font.setPixelSize(11);
    auto makeLabel = [&](const QString& text, const char* name) {
        auto* label = new QLabel(text, bar);
        label->setObjectName(QString::fromLatin1(name));
        label->setFont(font);
        QPalette palette = label->palette();
        // QLabel draws its text in the WindowText role, not in the Text role that editors use.
        palette.setColor(QPalette::WindowText, Theme::muted());
        label->setPalette(palette);
        return label;
    };
    w.statusLabel = makeLabel(QStringLiteral("就绪"), "statusLabel");
    w.metaLabel = makeLabel(QString(), "metaLabel");
    row->addWidget(w.statusLabel);
    // The stretch takes all spare width, which keeps the status text at the left edge and the
    // figures at the right.
    row->addStretch(1);
    row->addWidget(w.metaLabel);
    return bar;
}

} // namespace

MainWindowWidgets MainWindowWidgets::build(MainWindow& window, CommandActions& actions, double fontSize) {
    MainWindowWidgets w;
    QWidget* root = filledPanel(Theme::background());
    root->setObjectName(QStringLiteral("root"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    w.toolbar = new EditorToolbar(actions, root);
    w.toolbar->setFixedHeight(44);
    column->addWidget(w.toolbar);

    w.tabBar = new TabBarView(root);
    w.tabBar->setFixedHeight(34);
    column->addWidget(w.tabBar);

    w.splitView = new QSplitter(Qt::Horizontal, root);
    w.splitView->setObjectName(QStringLiteral("splitView"));
    w.splitView->setHandleWidth(1);
    // Dragging the divider cannot shrink a pane to nothing, so a pane disappears only when it is
    // hidden in code.
    w.splitView->setChildrenCollapsible(false);
    w.splitView->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Theme::line().name()));
    // The only row with a stretch factor: it gets what the fixed heights leave. In a root 700 px
    // high that is 700 - 44 - 34 - 26 = 596 px.
    column->addWidget(w.splitView, 1);
    // The order of these additions fixes the indexes: 0 is the editor, 1 the preview. The stretch
    // factors below and any list given to setSizes depend on it.
    w.splitView->addWidget(buildEditorPane(w, w.splitView, fontSize));
    w.previewContainer = buildPreviewContainer(w.splitView);
    w.splitView->addWidget(w.previewContainer);
    w.splitView->setStretchFactor(0, 1);
    w.splitView->setStretchFactor(1, 1);

    column->addWidget(buildStatusBar(w));
    window.setCentralWidget(root);
    return w;
}

} // namespace tarnel
