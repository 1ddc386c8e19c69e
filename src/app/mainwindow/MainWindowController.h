#pragma once

#include "app/mainwindow/MainWindowWidgets.h"
#include "app/mainwindow/TabSessions.h"
#include "core/completion/DeepSeekService.h"
#include "core/settings/AppSettings.h"
#include "core/workspace/Clock.h"

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

class QWebEngineView;

namespace tarnel {

class ApiKeyKeeper;
class CommandActions;
class CompletionSession;
class DialogFileChooser;
class DiskWatcher;
class DocumentFolders;
class FileChooser;
class FileCommands;
class HtmlExport;
class ImageCommands;
class PreferencesStore;
class PreviewController;
class PreviewPane;
class RecentFilesMenu;
class RecoveryJournal;
class SecretStore;
class SettingsWindowController;
class TabRecovery;
class TabWorkspace;
class TextEditing;
class WindowChrome;
class WorkspaceHost;

// What the workspace needs from its surroundings; tests point these at temporary stores and folders.
struct MainWindowServices {
    PreferencesStore* preferences = nullptr;
    SecretStore* secrets = nullptr;
    // Folder for the images of documents without a file; empty means the per-user default.
    QString clipboardImagesDirectory;
    // File panels; null means the platform's dialogs.
    FileChooser* fileChooser = nullptr;
    // Time stamps of pasted images; null means the system clock.
    const Clock* clock = nullptr;
    // Shorter completion limits, for tests only.
    std::optional<DeepSeekService::Limits> completionLimits;
    // The recovery journal this process holds (locked); null means unsaved text is not journaled.
    RecoveryJournal* journal = nullptr;
};

// The one main window: builds it, makes the concerns that run it (tabs, preview, files, disk,
// completion, recovery, images, export) and wires them to each other and to the commands.
class MainWindowController : public QObject {
    Q_OBJECT
public:
    explicit MainWindowController(const MainWindowServices& services, QObject* parent = nullptr);
    ~MainWindowController() override;

    MainWindow* window() const { return m_window; }
    const MainWindowWidgets& widgets() const { return m_widgets; }
    MarkdownTextView* textView() const { return m_widgets.textView; }
    EditorToolbar* editorToolbar() const { return m_widgets.toolbar; }
    TabBarView* tabBar() const { return m_widgets.tabBar; }
    QSplitter* splitView() const { return m_widgets.splitView; }
    QWidget* previewContainer() const { return m_widgets.previewContainer; }
    QLabel* statusLabel() const { return m_widgets.statusLabel; }
    QLabel* metaLabel() const { return m_widgets.metaLabel; }
    FindBar* findBar() const { return m_widgets.findBar; }
    EditorFind* editorFind() const { return m_widgets.find; }
    RecentFilesMenu* recentFilesMenu() const { return m_recentFilesMenu; }
    // Every command as one action, shared by the menu bar and the toolbar.
    CommandActions& commandActions() const { return *m_actions; }

    TabWorkspace& workspace() const { return *m_workspace; }
    const AppSettings& settings() const { return m_settings; }
    // The key's way to and from the secret store; its stored key is read in the background at start.
    ApiKeyKeeper& apiKeys() const { return *m_apiKeys; }
    PreviewController& preview() const { return *m_preview; }
    QWebEngineView* webView() const;
    PreviewPane* previewPane() const;
    FileCommands& files() const { return *m_files; }
    TextEditing& editing() const { return *m_editing; }
    ImageCommands& images() const { return *m_images; }
    HtmlExport& htmlExport() const { return *m_htmlExport; }
    CompletionSession& completion() const { return *m_completion; }
    DiskWatcher& diskWatcher() const { return *m_disk; }
    TabRecovery& recovery() const { return *m_recovery; }
    WindowChrome& chrome() const { return *m_chrome; }
    const DocumentFolders& folders() const { return *m_folders; }
    SettingsWindowController* settingsWindowController() const { return m_settingsWindow.get(); }

    void openSettings();

private:
    void wireCommands();
    void wireConcerns();
    void textEdited();
    void settingsSaved(const AppSettings& settings, bool stored);

    MainWindowServices m_services;
    AppSettings m_settings;
    std::unique_ptr<ApiKeyKeeper> m_apiKeys;
    CommandActions* m_actions = nullptr; // a child of this
    MainWindow* m_window = nullptr;
    MainWindowWidgets m_widgets;
    RecentFilesMenu* m_recentFilesMenu = nullptr; // a child of the window
    TabSessions m_sessions;
    std::unique_ptr<WorkspaceHost> m_host;
    std::unique_ptr<TabWorkspace> m_workspace;
    std::unique_ptr<DocumentFolders> m_folders;
    std::unique_ptr<TextEditing> m_editing;
    std::unique_ptr<DialogFileChooser> m_dialogChooser;
    SystemClock m_systemClock;
    // The concerns; children of this.
    WindowChrome* m_chrome = nullptr;
    PreviewController* m_preview = nullptr;
    DiskWatcher* m_disk = nullptr;
    TabRecovery* m_recovery = nullptr;
    FileCommands* m_files = nullptr;
    HtmlExport* m_htmlExport = nullptr;
    ImageCommands* m_images = nullptr;
    CompletionSession* m_completion = nullptr;
    std::unique_ptr<SettingsWindowController> m_settingsWindow;
};

} // namespace tarnel
