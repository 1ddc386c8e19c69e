/*
 * Builds the main window and connects the objects that run it. The constructor goes from widgets
 * to host and workspace, then to the concerns that hold references to them, then wires signals,
 * and only afterwards restores tabs and starts the disk watcher and the key reading. From then on
 * control arrives as signals: an edit passes through textEdited to workspace, recovery, chrome and
 * preview, while a triggered action runs the concern that owns the command. Status messages from
 * the concerns end up in the window chrome.
 */
#include "app/mainwindow/MainWindowController.h"

#include "app/about/AboutWindowController.h"
#include "app/commands/CommandActions.h"
#include "app/commands/FocusedCommand.h"
#include "app/common/WindowPlacement.h"
#include "app/editor/MarkdownTextView.h"
#include "app/find/EditorFind.h"
#include "app/mainwindow/CompletionSession.h"
#include "app/mainwindow/DiskWatcher.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/EditorFocusReturn.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/FileCommands.h"
#include "app/mainwindow/HtmlExport.h"
#include "app/mainwindow/ImageCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/PreviewController.h"
#include "app/mainwindow/RecentFilesMenu.h"
#include "app/mainwindow/TabRecovery.h"
#include "app/mainwindow/TextEditing.h"
#include "app/mainwindow/WindowChrome.h"
#include "app/mainwindow/WorkspaceHost.h"
#include "app/settings/SettingsWindowController.h"
#include "app/tabbar/TabBarView.h"
#include "app/theme/Theme.h"
#include "app/toolbar/EditorToolbar.h"
#include "core/settings/ApiKeyKeeper.h"
#include "core/settings/PreferencesStore.h"
#include "core/workspace/TabWorkspace.h"

#include <QGuiApplication>
#include <QInputMethod>

namespace tarnel {

// The preferences and secrets pointers are dereferenced at once, so both must be set. The other
// pointers in the services may be null and are replaced or passed on below.
MainWindowController::MainWindowController(const MainWindowServices& services, QObject* parent)
    : QObject(parent), m_services(services), m_settings(AppSettings::load(*services.preferences)),
      m_apiKeys(std::make_unique<ApiKeyKeeper>(*services.preferences, *services.secrets)) {
    m_window = new MainWindow;
    // Closing only hides the window. The destructor deletes it, and the widget pointers in
    // m_widgets have to stay valid until then.
    m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    m_window->resize(1280, 820);
    m_window->setMinimumSize(880, 560);
    m_window->setWindowTitle(QStringLiteral("Tarnel"));
    Theme::apply(m_window);
    m_actions = new CommandActions(this);
    m_recentFilesMenu = new RecentFilesMenu(m_window);
    // The submenu is attached before the widgets are built from the same actions, and before the
    // menu bar is laid out from them.
    m_actions->action(QStringLiteral("recentFiles"))->setMenu(m_recentFilesMenu);
    m_widgets = MainWindowWidgets::build(*m_window, *m_actions, m_settings.fontSize);

    // Host and workspace need each other: the workspace takes the host by reference, so the host
    // comes first and learns of the workspace through attach. Everything below that uses the
    // workspace or the host's changes has to come after these lines.
    m_host = std::make_unique<WorkspaceHost>(*m_widgets.textView, m_sessions, m_window);
    m_workspace = std::make_unique<TabWorkspace>(*m_host);
    m_host->attach(*m_workspace);
    m_window->setShouldClose([this] { return m_workspace->confirmDiscardIfNeeded(); });
    if (!services.fileChooser) {
        m_dialogChooser = std::make_unique<DialogFileChooser>();
    }
    // The concerns keep this reference beyond the constructor, which is why the fallback chooser
    // is held in a member rather than a local.
    FileChooser& chooser = services.fileChooser ? *services.fileChooser : *m_dialogChooser;
    const Clock& clock = services.clock ? *services.clock : m_systemClock;
    MarkdownTextView& view = *m_widgets.textView;

    // Folders and text editing come before the concerns because export, images and completion
    // receive them dereferenced. For the same reason the disk watcher precedes the file commands.
    m_folders = std::make_unique<DocumentFolders>(*m_workspace, services.clipboardImagesDirectory);
    m_editing = std::make_unique<TextEditing>(view);
    m_chrome = new WindowChrome(*m_window, m_widgets, *m_workspace, m_settings, this);
    m_preview = new PreviewController(view, *m_widgets.previewContainer, *m_widgets.splitView, *m_workspace,
                                      m_sessions, *m_folders, m_settings.previewEnabled, this);
    m_disk = new DiskWatcher(*m_workspace, m_sessions, view, m_host->changes(), m_window, this);
    m_recovery = new TabRecovery(services.journal, *m_workspace, m_sessions, this);
    m_files = new FileCommands(*m_workspace, m_sessions, view, m_host->changes(), *m_disk, chooser,
                               *services.preferences, *m_recentFilesMenu, m_window, this);
    m_htmlExport = new HtmlExport(*m_workspace, view, *m_folders, chooser, m_window, this);
    m_images = new ImageCommands(view, *m_folders, chooser, *m_editing, clock, m_window, this);
    m_completion = new CompletionSession(m_settings, *m_apiKeys, view, *m_workspace, m_sessions, *m_editing,
                                         services.completionLimits.value_or(DeepSeekService::Limits{}), this);
    // Wiring precedes the restore, so signals raised while tabs come back already have their
    // receivers.
    wireConcerns();
    wireCommands();

    // The toolbar, tab bar and status are brought up to date by hand once the tabs are back. The
    // disk watcher starts after that, with the restored tabs in place.
    const QString startStatus = m_recovery->restore();
    m_widgets.toolbar->setPreviewVisible(m_preview->isVisible());
    m_workspace->reloadTabBar();
    m_chrome->showStatus(startStatus);
    m_disk->start();

    WindowPlacement::centreOnScreen(m_window);
    // Keys typed as soon as the window shows, and after any panel or window closes, go into the text.
    view.setFocus(Qt::OtherFocusReason);
    new EditorFocusReturn(
        m_window, [&view] { view.setFocus(Qt::OtherFocusReason); }, this);
    // The web engine starts only after the window's first frame, so it never delays it.
    connect(m_window, &MainWindow::firstPaint, m_preview, &PreviewController::windowPainted);
    // Started last, with keyArrived and loadFinished already connected, so a key that comes back
    // quickly is not missed.
    m_apiKeys->start();
}

// The window has no parent, so it is deleted here together with its child widgets. Recovery is a
// child of this object, and children are deleted only in the QObject destructor, after members
// such as m_workspace and m_sessions are gone. Deleting it early also removes it from its parent,
// so it is not deleted twice.
MainWindowController::~MainWindowController() {
    delete m_window;
    // The journal goes while the tabs it reads are still there.
    delete m_recovery;
}

QWebEngineView* MainWindowController::webView() const {
    return m_preview->webView();
}

PreviewPane* MainWindowController::previewPane() const {
    return m_preview->pane();
}

void MainWindowController::wireConcerns() {
    WindowChrome* chrome = m_chrome;
    // Captures the chrome pointer by value, not the local by reference, because the connections
    // outlive this function.
    auto say = [chrome](const QString& message) { chrome->showStatus(message); };
    connect(m_host.get(), &WorkspaceHost::statusChanged, chrome, &WindowChrome::setStatus);
    connect(m_host.get(), &WorkspaceHost::chromeChanged, chrome, &WindowChrome::update);
    connect(m_host.get(), &WorkspaceHost::previewWanted, m_preview, &PreviewController::refresh);
    connect(m_host.get(), &WorkspaceHost::tabBarChanged, m_widgets.tabBar, &TabBarView::reload);
    // A forgotten tab has nothing left to recover, and the set of files to watch has changed with
    // it.
    connect(m_host.get(), &WorkspaceHost::tabForgotten, this, [this](const QUuid& id) {
        m_recovery->tabSettled(id);
        m_disk->watchTabFiles();
    });
    connect(chrome, &WindowChrome::updated, m_recovery, &TabRecovery::layoutMayHaveChanged);

    connect(m_widgets.textView, &MarkdownTextView::textEdited, this, &MainWindowController::textEdited);
    // The text view keeps this handler, while the image commands belong to the controller. The
    // guarded pointer turns null when they are deleted, and the handler then answers false,
    // meaning the image was not taken.
    m_widgets.textView->setImagePasteHandler([images = QPointer(m_images)](const PastedImage& image) {
        return images && images->insertPastedImage(image);
    });
    m_widgets.textView->setImageProblemHandler([say](const QString& message) { say(message); });
    connect(m_widgets.find, &EditorFind::replacedAll, chrome,
            [say](qsizetype count) { say(QStringLiteral("已替换 %1 处").arg(count)); });

    connect(m_widgets.tabBar, &TabBarView::tabSelected, this, [this](int index) {
        QGuiApplication::inputMethod()->commit(); // a composition belongs to the tab it was typed in
        m_workspace->selectTab(index);
        m_widgets.textView->setFocus(Qt::OtherFocusReason); // also when the active tab was clicked
    });
    connect(m_widgets.tabBar, &TabBarView::tabCloseRequested, this, [this](int index) {
        // Committed before the close, while the tab being typed in is still there to receive the
        // composed text.
        QGuiApplication::inputMethod()->commit();
        m_workspace->closeTab(index);
        m_widgets.textView->setFocus(Qt::OtherFocusReason);
    });
    connect(m_widgets.tabBar, &TabBarView::addRequested, m_files, &FileCommands::newDocument);

    connect(m_preview, &PreviewController::statusChanged, chrome, say);
    connect(m_preview, &PreviewController::visibilityChanged, m_widgets.toolbar,
            &EditorToolbar::setPreviewVisible);
    connect(m_disk, &DiskWatcher::statusChanged, chrome, say);
    // Any tab may be reloaded from disk, but the preview shows only one, so it is refreshed only
    // when that tab is the shown one.
    connect(m_disk, &DiskWatcher::reloaded, this, [this](const QUuid& id) {
        m_recovery->tabSettled(id);
        if (id == m_sessions.shown()) {
            m_preview->refresh();
        }
    });
    connect(m_recovery, &TabRecovery::writeFailed, chrome, &WindowChrome::setStatus);
    connect(m_files, &FileCommands::statusChanged, chrome, say);
    connect(m_files, &FileCommands::saved, m_recovery, &TabRecovery::tabSettled);
    connect(m_htmlExport, &HtmlExport::statusChanged, chrome, say);
    connect(m_images, &ImageCommands::statusChanged, chrome, say);
    connect(m_images, &ImageCommands::inserted, m_preview, &PreviewController::refresh);
    connect(m_completion, &CompletionSession::statusChanged, chrome, say);
    connect(m_completion, &CompletionSession::busyChanged, m_actions, &CommandActions::setAIBusy);
    connect(m_completion, &CompletionSession::settingsWanted, this, &MainWindowController::openSettings);

    // The stored key is read in the background (only when one was stored): the window never waits
    // for the keyring, and the status field says "已配置" the moment the key is here.
    connect(m_apiKeys.get(), &ApiKeyKeeper::keyArrived, this, [this](const QString& key) {
        m_settings.deepseekApiKey = key;
        m_chrome->update();
    });
    // A completion can be waiting for the key. It is resumed when the background read ends, here,
    // or when settings are saved, in settingsSaved.
    connect(m_apiKeys.get(), &ApiKeyKeeper::loadFinished, m_completion, &CompletionSession::resumeWaiting);
}

void MainWindowController::wireCommands() {
    // The controller is the context object of each connection, so the lambdas capturing it are
    // disconnected when it is destroyed.
    auto on = [this](const char* name, auto&& run) {
        connect(m_actions->action(QString::fromLatin1(name)), &QAction::triggered, this, run);
    };
    on("showAbout", [] { AboutWindowController::shared().show(); });
    on("openSettings", [this] { openSettings(); });
    on("newDocument", [this] { m_files->newDocument(); });
    on("openDocument", [this] { m_files->openDocument(); });
    on("saveDocument", [this] { m_files->saveDocument(); });
    on("saveDocumentAs", [this] { m_files->saveDocumentAs(); });
    on("exportHtml", [this] { m_htmlExport->exportHtml(); });
    on("copyHtml", [this] { m_htmlExport->copyHtml(); });
    on("insertImage", [this] { m_images->insertImage(); });
    on("pasteSmart", [this] { m_images->pasteSmart(); });
    for (const char* slot : {"undo", "redo", "cut", "copy", "selectAll"}) {
        // The web view is looked up at each trigger, not once at wiring time, because the web
        // engine starts only after the first frame. Capturing slot as a bare pointer is enough,
        // since it points to a string literal.
        on(slot, [this, slot] { FocusedCommand::send(m_preview->webView(), slot); });
    }
    on("showFindBar", [this] { m_widgets.find->open(false); });
    on("showReplaceBar", [this] { m_widgets.find->open(true); });
    on("findNext", [this] { m_widgets.find->findNext(); });
    on("findPrevious", [this] { m_widgets.find->findPrevious(); });
    on("aiComplete", [this] { m_completion->start(); });
    on("togglePreview", [this] { m_preview->toggle(); });

    // Markdown formatting: around the selection, at the start of its lines, or a snippet at the caret.
    const struct {
        const char* name;
        QString prefix, suffix, placeholder;
    } wraps[] = {{"bold", QStringLiteral("**"), QStringLiteral("**"), QStringLiteral("粗体")},
                 {"italic", QStringLiteral("*"), QStringLiteral("*"), QStringLiteral("斜体")},
                 {"link", QStringLiteral("["), QStringLiteral("](url)"), QStringLiteral("链接文字")}};
    for (const auto& wrap : wraps) {
        // Each entry is copied into its lambda because the table is a local that ends with this
        // function. For link, the pair around the text site reads [site](url).
        on(wrap.name, [this, wrap] { m_editing->wrapSelection(wrap.prefix, wrap.suffix, wrap.placeholder); });
    }
    const std::pair<const char*, QString> prefixes[] = {
        {"heading1", QStringLiteral("# ")},      {"heading2", QStringLiteral("## ")},
        {"heading3", QStringLiteral("### ")},    {"bulletList", QStringLiteral("- ")},
        {"numberedList", QStringLiteral("1. ")}, {"quote", QStringLiteral("> ")}};
    for (const auto& [name, prefix] : prefixes) {
        on(name, [this, prefix] { m_editing->insertLinePrefix(prefix); });
    }
    on("codeBlock", [this] { m_editing->insertSnippet(CommandActions::codeBlockSnippet()); });
}

void MainWindowController::textEdited() {
    // While the workspace suppresses the observer, a text change is not treated as an edit: it
    // reaches neither the journal nor the preview from here.
    if (m_workspace->suppressTextObserver()) {
        return;
    }
    // The workspace hears of the edit first, so recovery, the chrome and the preview follow once
    // it has been told.
    m_workspace->editorTextChanged();
    m_recovery->tabEdited(m_sessions.shown());
    m_chrome->update();
    // Every edit moves the refresh past the latest one.
    m_preview->refreshSoon();
}

void MainWindowController::openSettings() {
    // The settings window is made on first use and kept. The connection sits inside this branch so
    // that reopening does not add a second one, which would run settingsSaved twice per save.
    if (!m_settingsWindow) {
        m_settingsWindow =
            std::make_unique<SettingsWindowController>(m_settings, *m_services.preferences, *m_apiKeys);
        connect(m_settingsWindow.get(), &SettingsWindowController::saved, this,
                &MainWindowController::settingsSaved);
    }
    // The current settings are passed at every opening, because they may have changed since the
    // window was made, for example when the stored key arrived.
    m_settingsWindow->show(m_settings);
}

void MainWindowController::settingsSaved(const AppSettings& settings, bool stored) {
    // The new settings take effect even when storing them failed; stored decides only which
    // message is shown. The waiting completion is resumed last, after m_settings holds the new
    // values.
    m_settings = settings;
    m_widgets.textView->setEditorFontSize(m_settings.fontSize);
    m_preview->setVisible(m_settings.previewEnabled);
    m_chrome->showStatus(stored ? QStringLiteral("设置已保存")
                                : QStringLiteral("设置保存失败：") + m_services.preferences->name());
    m_completion->resumeWaiting();
}

} // namespace tarnel
