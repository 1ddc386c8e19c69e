#pragma once

#include "core/workspace/LaunchRequest.h"

#include <QCoreApplication>
#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QSessionManager;

namespace tarnel {

class InstanceChannel;
class MainMenuBar;
class MainWindowController;
class PreferencesStore;
class RecoveryJournal;
class TerminationSignals;
class SecretStore;

// Start-up: prepares the process, creates the main window controller, shows it, installs the menus.
// Files the desktop opens with the running application (Finder's QFileOpenEvent) open as tabs.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    // Watches the application object, which must exist by then.
    AppDelegate();
    ~AppDelegate() override;

    static int main(int argc, char** argv);

    // Chromium refuses to run as root with its sandbox on; only then is it switched off. Also starts
    // the web engine with no more helper processes than the preview needs.
    static void prepareWebEngineEnvironment();
    // Without a usable GPU the preview draws in software. The first half runs before the application
    // object exists and tells whether the second, once it does, must ask an OpenGL context.
    static bool chooseGraphicsBeforeStart();
    static void chooseGraphicsAfterStart(bool probe);
    // Application names, desktop entry and look; shared by the app and its tests.
    static void configureApplication();

    // What this start was given, opened once the window exists.
    void setLaunchRequest(LaunchRequest request) { m_launch = std::move(request); }
    // Later starts hand their requests over here; must outlive the delegate.
    void setInstanceChannel(InstanceChannel* channel) { m_channel = channel; }

    void applicationDidFinishLaunching();
    // After the event loop has ended: waits for a key write still on its way to the keyring.
    void finishKeyWrites();
    MainWindowController* mainWindowController() const { return m_mainWC.get(); }
    MainMenuBar* menuBar() const;

    // What ending the application does; tests replace it.
    void setQuitAction(std::function<void()> quit) { m_quit = std::move(quit); }

public Q_SLOTS:
    void showAbout();
    // Quitting asks about unsaved tabs the same way closing the window does.
    void requestQuit();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void commitData(QSessionManager& manager);
    // A termination signal: unsaved text to the journal, then the end, without any question.
    void terminate(int signalNumber);
    void openStartupDocuments();
    void takeLaterRequest(const LaunchRequest& request);
    void openFromDesktop(const QString& path);

    // QT_XCB_GL_INTEGRATION was set by chooseGraphicsBeforeStart, not by the user.
    static bool s_glIntegrationSetHere;

    std::unique_ptr<PreferencesStore> m_preferences;
    std::unique_ptr<SecretStore> m_secrets;
    // Held (locked) for the whole run; absent while another running process holds it.
    std::unique_ptr<RecoveryJournal> m_journal;
    TerminationSignals* m_signals = nullptr;
    std::unique_ptr<MainWindowController> m_mainWC;
    QPointer<MainMenuBar> m_menuBar;
    LaunchRequest m_launch;
    InstanceChannel* m_channel = nullptr;
    bool m_discardConfirmed = false;
    std::function<void()> m_quit = [] { QCoreApplication::quit(); };
};

} // namespace tarnel
