#pragma once

#include "app/about/AboutWindowController.h"
#include "app/mainwindow/CompletionSession.h"
#include "app/mainwindow/DiskWatcher.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/FileCommands.h"
#include "app/mainwindow/HtmlExport.h"
#include "app/mainwindow/ImageCommands.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/PreviewController.h"
#include "app/mainwindow/TabRecovery.h"
#include "app/mainwindow/TextEditing.h"
#include "app/mainwindow/WindowChrome.h"
#include "app/tabbar/TabBarView.h"
#include "core/settings/SecretStore.h"
#include "core/workspace/TabWorkspace.h"
#include "platform/QSettingsPreferencesStore.h"

#include <QByteArray>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <utility>

class QWebEnginePage;

namespace tarnel::bench {

// No key and no keyring: the benchmarks measure the window, not the secret service.
class WorkspaceSecretStore : public SecretStore {
public:
    void readKey(ReadDone done) override { done(std::nullopt); }
    void writeKey(const QString&, WriteDone done) override { done(); }
    bool isPersistent() const override { return false; }
};

// File panels answered by the benchmark: the paths given to open(), and the folder's save name.
class WorkspaceFileChooser : public FileChooser {
public:
    std::optional<QStringList> chooseDocumentsToOpen(QWidget*) override { return std::exchange(toOpen, {}); }
    std::optional<QString> chooseSaveDestination(QWidget*, const QString&) override {
        return std::exchange(saveAs, {});
    }
    std::optional<QString> chooseImage(QWidget*) override { return std::nullopt; }
    std::optional<QString> chooseExportDestination(QWidget*, const QString&) override { return std::nullopt; }

    std::optional<QStringList> toOpen;
    std::optional<QString> saveAs;
};

// The real main window over a temporary preferences file and folder, shown and exposed, the way a
// user meets it; documents reach it through the Open command as files in the folder.
class WorkspaceFixture {
public:
    explicit WorkspaceFixture(bool previewEnabled);
    ~WorkspaceFixture();

    MainWindowController& controller() { return *m_controller; }
    bool exposed() const { return m_exposed; }

    // Writes `bytes` to a file of the temporary folder and answers its path.
    QString writeFile(const QString& name, const QByteArray& bytes) const;
    // Opens the files through the Open command; false when no new tab came of it.
    bool open(const QStringList& paths);
    // Waits (running the event loop) until the web view exists and has loaded its first page.
    bool waitForPreview(int timeoutMs = 20000);
    // Pages the preview has finished loading since the window was built.
    int previewLoads() const { return m_previewLoads; }
    // Waits until the preview page has produced a frame begun after this call (two animation frames).
    bool waitForPreviewFrame(int timeoutMs = 10000);
    // Waits until the text of the preview page's body contains `needle`.
    bool waitForPreviewText(const QString& needle, int timeoutMs = 10000);
    // The same for any page; its view must be visible for frames to be drawn.
    static bool waitForPageFrame(QWebEnginePage* page, int timeoutMs = 10000);
    static bool waitForPageText(QWebEnginePage* page, const QString& needle, int timeoutMs = 10000);
    // Runs the event loop until nothing is left to do now (paints, posted events, zero timers).
    static void settle();

    // Runs `body` inside the application as Tarnel itself starts it (the web engine prepared before the
    // application object exists), with the standard folders in test mode; answers what `body` does.
    static int runApplication(int& argc, char** argv, const std::function<int()>& body);

private:
    QTemporaryDir m_folder;
    std::unique_ptr<QSettingsPreferencesStore> m_preferences;
    WorkspaceSecretStore m_secrets;
    WorkspaceFileChooser m_chooser;
    std::unique_ptr<MainWindowController> m_controller;
    bool m_exposed = false;
    int m_previewLoads = 0;
};

} // namespace tarnel::bench
