#include "support/WorkspaceFixture.h"

#include "app/mainwindow/AppDelegate.h"
#include "app/mainwindow/MainWindow.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QStandardPaths>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace tarnel::bench {

WorkspaceFixture::WorkspaceFixture(bool previewEnabled) {
    m_preferences =
        std::make_unique<QSettingsPreferencesStore>(m_folder.filePath(QStringLiteral("prefs.ini")));
    m_preferences->setBool(QStringLiteral("previewEnabled"), previewEnabled);
    MainWindowServices services;
    // The services hold plain pointers into this fixture, so the preferences, secrets and chooser
    // must outlive the controller.
    services.preferences = m_preferences.get();
    services.secrets = &m_secrets;
    services.clipboardImagesDirectory = m_folder.filePath(QStringLiteral("clipboard-images"));
    services.fileChooser = &m_chooser;
    m_controller = std::make_unique<MainWindowController>(services);
    // Before the window is shown: the web view is created after the first paint and loads at once.
    QObject::connect(&m_controller.get()->preview(), &PreviewController::loaded,
                     [this] { ++m_previewLoads; });
    m_controller->window()->show();
    m_controller->window()->activateWindow();
    m_exposed = QTest::qWaitForWindowExposed(m_controller->window());
    settle();
}

WorkspaceFixture::~WorkspaceFixture() {
    // Unsaved tabs must not ask on the way out.
    m_controller->window()->setShouldClose({});
    m_controller.reset();
    settle();
}

QString WorkspaceFixture::writeFile(const QString& name, const QByteArray& bytes) const {
    const QString path = m_folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        qFatal("cannot write %s", qPrintable(path));
    }
    return path;
}

bool WorkspaceFixture::open(const QStringList& paths) {
    // Success is judged by the tab count alone: of three paths, one new tab is enough for true.
    const int before = m_controller->workspace().count();
    // The chooser empties this when it answers, so it is set before each Open command.
    m_chooser.toOpen = paths;
    m_controller->files().openDocument();
    return m_controller->workspace().count() > before;
}

bool WorkspaceFixture::waitForPreview(int timeoutMs) {
    // The load count is never reset, so after the first load only the frame is waited for. Each of
    // the two waits gets the full time-out, so 20000 can take about 40 seconds.
    return QTest::qWaitFor([this] { return m_controller->webView() != nullptr && m_previewLoads > 0; },
                           timeoutMs) &&
           waitForPreviewFrame(timeoutMs);
}

namespace {

// Runs `script` in the application's own script world (the page's scripts and globals are left alone)
// again and again until it answers true.
bool pollPage(QWebEnginePage* page, const QString& script, int timeoutMs) {
    struct Poll {
        bool pending = false;
        bool done = false;
    };
    // An answer may arrive after the time-out, when this function has returned; the callback's
    // shared copy keeps the state alive for it.
    auto poll = std::make_shared<Poll>();
    QElapsedTimer clock;
    clock.start();
    while (!poll->done && clock.elapsed() < timeoutMs) {
        // One script is in flight at a time; a false answer clears the flag and the next turn asks
        // again.
        if (!poll->pending) {
            poll->pending = true;
            page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [poll](const QVariant& answer) {
                poll->pending = false;
                poll->done = answer.toBool();
            });
        }
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return poll->done;
}

} // namespace

bool WorkspaceFixture::waitForPreviewFrame(int timeoutMs) {
    QWebEngineView* view = m_controller->webView();
    return view != nullptr && waitForPageFrame(view->page(), timeoutMs);
}

bool WorkspaceFixture::waitForPreviewText(const QString& needle, int timeoutMs) {
    QWebEngineView* view = m_controller->webView();
    return view != nullptr && waitForPageText(view->page(), needle, timeoutMs);
}

bool WorkspaceFixture::waitForPageFrame(QWebEnginePage* page, int timeoutMs) {
    // Each call waits for its own number. If call 1 times out and its callback runs during call 2,
    // it stores 1, which does not match 2.
    static int lastToken = 0;
    const int token = ++lastToken;
    page->runJavaScript(QStringLiteral("window.benchFrame = 0; requestAnimationFrame(() => "
                                       "requestAnimationFrame(() => { window.benchFrame = %1; }));")
                            .arg(token),
                        QWebEngineScript::ApplicationWorld);
    return pollPage(page, QStringLiteral("window.benchFrame === %1").arg(token), timeoutMs);
}

bool WorkspaceFixture::waitForPageText(QWebEnginePage* page, const QString& needle, int timeoutMs) {
    return pollPage(page,
                    QStringLiteral("!!document.body && document.body.textContent.includes('%1')").arg(needle),
                    timeoutMs);
}

int WorkspaceFixture::runApplication(int& argc, char** argv, const std::function<int()>& body) {
    AppDelegate::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    QStandardPaths::setTestModeEnabled(true);
    return body();
}

void WorkspaceFixture::settle() {
    // Handling an event can post others, which a later round picks up; the fixed count keeps a
    // window that repaints endlessly from holding this up.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace tarnel::bench
