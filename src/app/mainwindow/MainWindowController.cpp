// Construction: the window, its views and the first tab.
#include "app/mainwindow/MainWindowController.h"

#include "app/editor/MarkdownTextView.h"
#include "app/find/EditorFind.h"
#include "app/find/FindBar.h"
#include "app/mainwindow/CommandActions.h"
#include "app/mainwindow/EditorFocusReturn.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/TabJournal.h"
#include "app/mainwindow/WindowPlacement.h"
#include "app/settings/SettingsWindowController.h"
#include "app/tabbar/TabBarView.h"
#include "app/theme/Theme.h"
#include "app/toolbar/EditorToolbar.h"
#include "core/settings/ApiKeyKeeper.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QQuickWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

namespace tarnel {

namespace {

QWidget* filledPanel(const QColor& colour, QWidget* parent = nullptr) {
    auto* panel = new QWidget(parent);
    panel->setAutoFillBackground(true);
    QPalette palette = panel->palette();
    palette.setColor(QPalette::Window, colour);
    panel->setPalette(palette);
    return panel;
}

} // namespace

MainWindowController::MainWindowController(const MainWindowServices& services, QObject* parent)
    : QObject(parent), m_services(services), m_settings(AppSettings::load(*services.preferences)),
      m_apiKeys(std::make_unique<ApiKeyKeeper>(*services.preferences, *services.secrets)) {
    if (services.clock) {
        m_clock = services.clock;
    }
    m_window = new MainWindow;
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1280, 820);
    m_window->setMinimumSize(880, 560);
    m_window->setWindowTitle(QStringLiteral("Tarnel"));
    Theme::apply(m_window);
    m_commandActions = new CommandActions(this, this);
    buildRecentFilesMenu();
    m_window->setShouldClose([this] { return confirmDiscardIfNeeded(); });
    m_window->setCentralWidget(buildUI());

    m_previewTimer.setSingleShot(true);
    m_previewTimer.setTimerType(Qt::PreciseTimer);
    m_previewTimer.setInterval(200);
    connect(&m_previewTimer, &QTimer::timeout, this, &MainWindowController::debouncedPreview);

    m_workspace = std::make_unique<TabWorkspace>(*this);
    const QString startStatus = initializeTabs();
    m_previewVisible = m_settings.previewEnabled;
    updatePreviewVisibility();
    m_workspace->reloadTabBar();
    setStatus(startStatus);
    updateChrome();
    startWatchingFiles();

    WindowPlacement::centreOnScreen(m_window);
    // Keys typed as soon as the window shows, and after any panel or window closes, go into the text.
    focusEditor();
    m_focusReturn = new EditorFocusReturn(
        m_window, [this] { focusEditor(); }, this);
    // The web engine starts only after the window's first frame, so it never delays it.
    // A hidden preview starts it only when it is first shown.
    connect(m_window, &MainWindow::firstPaint, this, [this] {
        m_windowPainted = true;
        if (m_previewVisible) {
            QMetaObject::invokeMethod(this, &MainWindowController::createWebView, Qt::QueuedConnection);
        }
    });

    // The stored key is read in the background (only when one was stored): the window never waits
    // for the keyring, and the status field says "已配置" the moment the key is here.
    connect(m_apiKeys.get(), &ApiKeyKeeper::keyArrived, this, [this](const QString& key) {
        m_settings.deepseekApiKey = key;
        updateChrome();
    });
    connect(m_apiKeys.get(), &ApiKeyKeeper::loadFinished, this,
            &MainWindowController::resumeWaitingCompletion);
    m_apiKeys->start();
}

MainWindowController::~MainWindowController() {
    delete m_window;
}

QWidget* MainWindowController::buildUI() {
    QWidget* root = filledPanel(Theme::background());
    root->setObjectName(QStringLiteral("root"));
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_editorToolbar = new EditorToolbar(*m_commandActions, root);
    m_editorToolbar->setFixedHeight(44);
    column->addWidget(m_editorToolbar);

    m_tabBar = new TabBarView(root);
    m_tabBar->setDelegate(this, this);
    m_tabBar->setFixedHeight(34);
    column->addWidget(m_tabBar);

    m_splitView = new QSplitter(Qt::Horizontal, root);
    m_splitView->setObjectName(QStringLiteral("splitView"));
    m_splitView->setHandleWidth(1);
    m_splitView->setChildrenCollapsible(false);
    m_splitView->setStyleSheet(
        QStringLiteral("QSplitter::handle { background: %1; }").arg(Theme::line().name()));
    column->addWidget(m_splitView, 1);

    m_splitView->addWidget(buildEditorPane(m_splitView));

    m_previewContainer = filledPanel(Theme::panel(), m_splitView);
    m_previewContainer->setObjectName(QStringLiteral("previewContainer"));
    auto* previewLayout = new QVBoxLayout(m_previewContainer);
    previewLayout->setContentsMargins(0, 0, 0, 0);
    // The web view draws through a Qt Quick widget, which needs a window that can flush through the
    // GPU. Added after the first show it makes Qt replace the mapped native window (a flash, a new
    // window for the window manager, lost keyboard focus); this hidden, empty one makes the window
    // GPU-ready from its first show while the web engine still starts after the first frame.
    auto* reservation = new QQuickWidget(m_previewContainer);
    reservation->setObjectName(QStringLiteral("previewSurfaceReservation"));
    reservation->hide();
    m_splitView->addWidget(m_previewContainer);
    m_splitView->setStretchFactor(0, 1);
    m_splitView->setStretchFactor(1, 1);

    column->addWidget(buildStatusBar());

    scheduleDividerCentring();
    return root;
}

// The left pane: the editor, with the find bar under it while that is open.
QWidget* MainWindowController::buildEditorPane(QWidget* parent) {
    QWidget* pane = filledPanel(Theme::background(), parent);
    pane->setObjectName(QStringLiteral("editorPane"));
    auto* column = new QVBoxLayout(pane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_textView = new MarkdownTextView(pane);
    m_textView->setObjectName(QStringLiteral("textView"));
    m_textView->setEditorFontSize(m_settings.fontSize);
    m_textView->setColors(Theme::text(), Theme::background(), Theme::selection());
    m_textView->verticalScrollBar()->setStyleSheet(Theme::scrollBarStyleSheet());
    m_textView->setImagePasteHandler([self = QPointer(this)](const PastedImage& image) {
        return self ? self->insertPastedImage(image) : false;
    });
    m_textView->setImageProblemHandler([self = QPointer(this)](const QString& message) {
        if (self) {
            self->setStatus(message);
            self->updateChrome();
        }
    });
    connect(m_textView, &MarkdownTextView::textEdited, this, &MainWindowController::textDidChange);
    column->addWidget(m_textView, 1);

    m_findBar = new FindBar(pane);
    m_findBar->hide();
    column->addWidget(m_findBar);
    m_find = new EditorFind(m_textView, m_findBar, this);
    connect(m_find, &EditorFind::replacedAll, this, [this](qsizetype count) {
        setStatus(QStringLiteral("已替换 %1 处").arg(count));
        updateChrome();
    });
    return pane;
}

QWidget* MainWindowController::buildStatusBar() {
    QWidget* bar = filledPanel(Theme::panel());
    bar->setObjectName(QStringLiteral("statusBar"));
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
        palette.setColor(QPalette::WindowText, Theme::muted());
        label->setPalette(palette);
        return label;
    };
    m_statusLabel = makeLabel(QStringLiteral("就绪"), "statusLabel");
    m_metaLabel = makeLabel(QString(), "metaLabel");
    row->addWidget(m_statusLabel);
    row->addStretch(1);
    row->addWidget(m_metaLabel);
    return bar;
}

} // namespace tarnel
