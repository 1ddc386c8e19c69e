#include "app/mainwindow/AppDelegate.h"

#include "app/about/AboutWindowController.h"
#include "app/commands/CommandActions.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/FileCommands.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/QtTranslations.h"
#include "app/mainwindow/TabRecovery.h"
#include "app/preview/PreviewPane.h"
#include "app/theme/Theme.h"
#include "core/documents/RecoveryJournal.h"
#include "core/settings/ApiKeyKeeper.h"
#include "core/startup/QuickBackendChoice.h"
#include "core/workspace/TabWorkspace.h"
#include "platform/KeychainSecretStore.h"
#include "platform/LocalSocketInstanceChannel.h"
#include "platform/OpenGLGraphicsProbe.h"
#include "platform/QSettingsPreferencesStore.h"
#include "platform/TerminationSignals.h"
#if TARNEL_X11
#include "platform/X11DisplayProbe.h"
#else
#include "platform/NoDisplayProbe.h"
#endif

#include <QApplication>
#include <QDir>
#include <QFileOpenEvent>
#include <QLocale>
#include <QQuickWindow>
#include <QSessionManager>
#include <QTimer>
#include <unistd.h>

namespace tarnel {

bool AppDelegate::s_glIntegrationSetHere = false;

AppDelegate::AppDelegate() {
    QCoreApplication::instance()->installEventFilter(this);
}

AppDelegate::~AppDelegate() = default;

void AppDelegate::prepareWebEngineEnvironment() {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    // Graphics and network run inside this process, so the web engine's zygote for unsandboxed
    // helpers would start nothing; not starting it saves its memory (any helper that does come is
    // launched directly). Flags the user set are kept.
    const QByteArray unsandboxedZygoteOff("--no-unsandboxed-zygote");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains(unsandboxedZygoteOff)) {
        flags += (flags.isEmpty() ? "" : " ") + unsandboxedZygoteOff;
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags);
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    // The preview's own scheme must be known before the web engine starts.
    PreviewPane::registerUrlScheme();
}

void AppDelegate::configureApplication() {
    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    QApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tarnel.Tarnel"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/AppIcon.svg")));
    Theme::applyApplicationLook();
}

bool AppDelegate::chooseGraphicsBeforeStart() {
    using Early = QuickBackendChoice::Early;
    const QuickBackendChoice::Environment environment = QuickBackendChoice::fromProcessEnvironment();
    std::optional<QuickBackendChoice::DisplayFacts> facts;
    if (!QuickBackendChoice::userHasChosen(environment) && QuickBackendChoice::runsOnX11(environment)) {
#if TARNEL_X11
        X11DisplayProbe displayProbe;
#else
        // No X server to ask: the graphics probe decides once the application exists.
        NoDisplayProbe displayProbe;
#endif
        facts = displayProbe.query(environment.display);
    }
    const Early early = QuickBackendChoice::chooseEarly(environment, facts ? &*facts : nullptr);
    if (early == Early::softwareWithoutGL) {
        // Read while the application object is made, and taken back then (see below).
        qputenv("QT_XCB_GL_INTEGRATION", "none");
        s_glIntegrationSetHere = true;
    }
    if (early == Early::software || early == Early::softwareWithoutGL) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
        // Only an OpenGL scene graph shares contexts with the web engine.
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts, false);
    }
    return early == Early::probeAfterStart;
}

void AppDelegate::chooseGraphicsAfterStart(bool probe) {
    if (s_glIntegrationSetHere) {
        // Programs started from here (a browser for a link) keep their own OpenGL.
        qunsetenv("QT_XCB_GL_INTEGRATION");
        s_glIntegrationSetHere = false;
    }
    if (!probe) {
        return;
    }
    OpenGLGraphicsProbe glProbe;
    if (QuickBackendChoice::choose(QuickBackendChoice::fromProcessEnvironment(), glProbe) ==
        QuickBackendChoice::Backend::software) {
        QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    }
}

int AppDelegate::main(int argc, char** argv) {
    prepareWebEngineEnvironment();
    const bool probeGraphics = chooseGraphicsBeforeStart();
    QApplication app(argc, argv);
    chooseGraphicsAfterStart(probeGraphics);
    LaunchRequest launch = LaunchRequest::fromArguments(app.arguments().mid(1), QDir::currentPath());
    // One window per user: a running Tarnel opens the files and comes to the front instead.
    LocalSocketInstanceChannel channel;
    if (channel.claim(launch) == InstanceChannel::Claim::handedOver) {
        return 0;
    }
    configureApplication();
    QtTranslations::install(QLocale::system());
    AppDelegate delegate;
    delegate.setLaunchRequest(std::move(launch));
    delegate.setInstanceChannel(&channel);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    const int status = app.exec();
    delegate.finishKeyWrites();
    return status;
}

void AppDelegate::applicationDidFinishLaunching() {
    m_preferences = std::make_unique<QSettingsPreferencesStore>();
    m_secrets = std::make_unique<KeychainSecretStore>();
    MainWindowServices services;
    services.preferences = m_preferences.get();
    services.secrets = m_secrets.get();
    // Two processes never share one journal: only the one holding the lock journals.
    m_journal = std::make_unique<RecoveryJournal>(RecoveryJournal::defaultFolder());
    if (m_journal->lock()) {
        services.journal = m_journal.get();
    }
    m_mainWC = std::make_unique<MainWindowController>(services);
    openStartupDocuments();

    MainWindow* window = m_mainWC->window();
    window->show();
    window->raise();
    window->activateWindow();

    m_menuBar = new MainMenuBar(window, m_mainWC.get());
    connect(m_mainWC->commandActions().action(QStringLiteral("quit")), &QAction::triggered, this,
            &AppDelegate::requestQuit);
    window->setShouldClose(
        [this] { return m_discardConfirmed || m_mainWC->workspace().confirmDiscardIfNeeded(); });
    // An answer to the discard question covers the text as it was then, not later edits.
    connect(m_mainWC->textView(), &MarkdownTextView::textEdited, this,
            [this] { m_discardConfirmed = false; });
    connect(qApp, &QGuiApplication::commitDataRequest, this, &AppDelegate::commitData);
    connect(qApp, &QCoreApplication::aboutToQuit, &m_mainWC->recovery(),
            &TabRecovery::applicationWillTerminate);
    m_signals = new TerminationSignals(this);
    connect(m_signals, &TerminationSignals::received, this, &AppDelegate::terminate);
}

void AppDelegate::terminate(int signalNumber) {
    m_mainWC->recovery().preserveUnsavedText();
    // exit(), unlike quit(), closes no window, so no close question can hold the end up; it also ends
    // the event loop of a question already open.
    QCoreApplication::exit(128 + signalNumber);
}

void AppDelegate::openStartupDocuments() {
    // Before the first frame, so the window opens on them; documents brought back from an earlier
    // session belong before the files given.
    m_mainWC->files().openLaunchFiles(m_launch.files);
    if (m_channel) {
        connect(m_channel, &InstanceChannel::requestReceived, this, &AppDelegate::takeLaterRequest);
    }
}

void AppDelegate::takeLaterRequest(const LaunchRequest& request) {
    m_mainWC->files().openFiles(request.files);
    MainWindow* window = m_mainWC->window();
    if (window->isMinimized()) {
        window->showNormal();
    }
    window->raise();
    window->activateWindow();
    m_mainWC->textView()->setFocus(Qt::OtherFocusReason);
}

bool AppDelegate::eventFilter(QObject* watched, QEvent* event) {
    if (watched == QCoreApplication::instance() && event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        if (!path.isEmpty()) {
            openFromDesktop(path);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

void AppDelegate::openFromDesktop(const QString& path) {
    // A file that starts the application can arrive before the window exists: it opens with the window.
    if (!m_mainWC) {
        m_launch.files.append(path);
        return;
    }
    LaunchRequest request;
    request.files = {path};
    takeLaterRequest(request);
}

void AppDelegate::finishKeyWrites() {
    if (!m_mainWC || !m_mainWC->apiKeys().isWriting()) {
        return;
    }
    // A key saved just before quitting still reaches the keyring: the loop runs once more (not nested:
    // the first one has ended) until the write answers, for at most 10 s should the keyring be waiting
    // for a password that no one will type now.
    connect(&m_mainWC->apiKeys(), &ApiKeyKeeper::writesFinished, qApp, &QCoreApplication::quit);
    QTimer::singleShot(10000, qApp, &QCoreApplication::quit);
    QCoreApplication::exec();
}

MainMenuBar* AppDelegate::menuBar() const {
    return m_menuBar;
}

void AppDelegate::showAbout() {
    AboutWindowController::shared().show();
}

void AppDelegate::requestQuit() {
    if (!m_discardConfirmed && !m_mainWC->workspace().confirmDiscardIfNeeded()) {
        return;
    }
    m_discardConfirmed = true;
    m_quit();
}

void AppDelegate::commitData(QSessionManager& manager) {
    // The desktop session is ending: ask once, and refuse the logout if the user keeps the text.
    if (m_discardConfirmed) {
        return;
    }
    if (!manager.allowsInteraction()) {
        // Nobody can be asked: the unsaved text waits in the journal for the next start.
        m_mainWC->recovery().preserveUnsavedText();
        return;
    }
    const bool discard = m_mainWC->workspace().confirmDiscardIfNeeded();
    manager.release();
    if (discard) {
        m_discardConfirmed = true;
    } else {
        manager.cancel();
    }
}

} // namespace tarnel
