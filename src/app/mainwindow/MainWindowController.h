#pragma once

#include "app/editor/EditorDocumentState.h"
#include "app/settings/SettingsWindowControllerDelegate.h"
#include "app/tabbar/TabBarViewDelegate.h"
#include "core/completion/DeepSeekService.h"
#include "core/documents/DocumentFormat.h"
#include "core/documents/FileFingerprint.h"
#include "core/documents/LoadedDocument.h"
#include "core/editing/TextEdit.h"
#include "core/images/ImagesDirectory.h"
#include "core/settings/AppSettings.h"
#include "core/workspace/Clock.h"
#include "core/workspace/EditedSpans.h"
#include "core/workspace/RecentFiles.h"
#include "core/workspace/TabHost.h"
#include "core/workspace/TabWorkspace.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <memory>
#include <optional>

class QFileSystemWatcher;
class QLabel;
class QSplitter;
class QTextCursor;
class QTextDocument;
class QJsonValue;
class QWebEngineView;
class QWidget;

namespace tarnel {

class CommandActions;
class EditorFind;
class EditorFocusReturn;
class EditorToolbar;
class FindBar;
class RecentFilesMenu;
class FileChooser;
class DialogFileChooser;
struct ImageInsertionResult;
class CompletionResult;
class MainWindow;
class MarkdownTextView;
class ApiKeyKeeper;
class PreferencesStore;
class SecretStore;
class SettingsWindowController;
class TabBarView;
struct PastedImage;
class PreviewPane;
class PreviewRenderQueue;
class RecoveryJournal;
class TabJournal;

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

// The one main window: owns the tabs, the editor, the preview and the chrome around them.
// Its operations are spread over one source file per concern (tabs, chrome, editing, preview, …).
class MainWindowController : public QObject,
                             public TabHost,
                             public TabBarViewDelegate,
                             public SettingsWindowControllerDelegate {
    Q_OBJECT
public:
    explicit MainWindowController(const MainWindowServices& services, QObject* parent = nullptr);
    ~MainWindowController() override;

    MainWindow* window() const { return m_window; }
    MarkdownTextView* textView() const { return m_textView; }
    QWebEngineView* webView() const { return m_webView; }
    // Made together with the web view.
    PreviewPane* previewPane() const { return m_previewPane; }
    // Every command as one action, shared by the menu bar and the toolbar.
    CommandActions& commandActions() const { return *m_commandActions; }
    EditorToolbar* editorToolbar() const { return m_editorToolbar; }
    TabBarView* tabBar() const { return m_tabBar; }
    QSplitter* splitView() const { return m_splitView; }
    QWidget* previewContainer() const { return m_previewContainer; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QLabel* metaLabel() const { return m_metaLabel; }
    RecentFilesMenu* recentFilesMenu() const { return m_recentFilesMenu; }
    const RecentFiles& recentFiles() const { return m_recentFiles; }
    FindBar* findBar() const { return m_findBar; }
    EditorFind* editorFind() const { return m_find; }
    const TabWorkspace& workspace() const { return *m_workspace; }
    TabWorkspace& workspace() { return *m_workspace; }
    const AppSettings& settings() const { return m_settings; }
    SettingsWindowController* settingsWindowController() const { return m_settingsWC.get(); }
    // The key's way to and from the secret store; its stored key is read in the background at start.
    ApiKeyKeeper& apiKeys() const { return *m_apiKeys; }
    bool previewVisible() const { return m_previewVisible; }
    // Restarted by every edit; the preview is refreshed when it runs out (tests set its interval).
    QTimer& previewDebounce() { return m_previewTimer; }
    static QString previewBridgeName() { return QStringLiteral("tarnel"); }

    // The close question of the window and of quitting: true when nothing unsaved would be lost.
    bool confirmDiscardIfNeeded();
    std::optional<QString> previewBasePath() const;
    QString clipboardImagesDirectory() const;

    // The one editing primitive: replaces `replace` (or inserts at `location`) like a typed change.
    void insertText(const QString& text, qsizetype location, std::optional<TextRange> replace = std::nullopt);

    // The run ends without the user's word (a termination signal, a session ending without
    // interaction): unsaved text is written to the journal now and kept for the next start.
    void preserveUnsavedText();
    // The application is quitting; after a clean quit the journal goes.
    void applicationWillTerminate();
    // Compares every tab's file with what was last read or written: an unedited tab is reloaded,
    // an edited one is told about. Runs on its own whenever the window becomes active.
    void checkFilesOnDisk();

public Q_SLOTS:
    void newDocument();
    void openDocument();
    // Opens each file as a tab the way the open panel's choice is opened (a file already open is
    // selected); failures go to the status line.
    void openFiles(const QStringList& paths);
    // The files a start was given: opened, and the untouched welcome tab goes.
    void openLaunchFiles(const QStringList& paths);
    void saveDocument();
    void saveDocumentAs();
    void insertImage();
    void togglePreview();
    void aiComplete();
    void openSettings();
    void showAbout();
    void pasteSmart();
    void exportHtml();
    void copyHtml();
    // Opens a file of the recent-files list; a file that no longer exists leaves the list.
    void openRecentFile(const QString& path);
    void clearRecentFiles();
    void showFindBar();
    void showReplaceBar();
    void findNext();
    void findPrevious();
    void debouncedPreview();
    void refreshPreview();
    void updatePreviewVisibility();
    // A script message of the preview page (only "toggleTask" is understood).
    void userContentController(const QString& name, const QJsonValue& body);

Q_SIGNALS:
    // Emitted once a refresh has handed a page to the web view (and when that page has loaded).
    void previewRefreshed();
    void previewLoaded(bool ok);

public:
    // TabHost
    QString editorText() const override;
    bool editorDiffersFromSaved(const EditorTab& tab) const override;
    void showTabInEditor(const EditorTab& tab) override;
    void forgetTab(const QUuid& id) override;
    void setStatus(const QString& message) override;
    void updateChrome() override;
    void reloadTabBar(const QStringList& titles, int activeIndex) override;
    bool confirm(const ConfirmationPrompt& prompt) override;
    void focusEditor() override;

    // TabBarViewDelegate
    void tabBarDidSelect(int index) override;
    void tabBarDidClose(int index) override;
    void tabBarDidAdd() override;

    // SettingsWindowControllerDelegate
    void settingsDidSave(const AppSettings& settings, bool stored) override;

    // Stores a pasted or dropped image and inserts its reference; false when it was not taken.
    bool insertPastedImage(const PastedImage& image);

    // The formatting commands of the toolbar, built on insertText.
    void toolbarWrapSelection(const QString& prefix, const QString& suffix, const QString& placeholder);
    void toolbarInsertLinePrefix(const QString& prefix);
    void toolbarInsertSnippet(const QString& snippet);

private:
    QWidget* buildUI();
    QWidget* buildStatusBar();
    QWidget* buildEditorPane(QWidget* parent);
    void createWebView();
    void toggleTask(qint64 line, bool checked);
    void scheduleFollow(bool caretMoved);
    void followEditor();
    void previewBlockClicked(int line, double fraction);
    void centreDivider();
    void scheduleDividerCentring();
    void textDidChange();
    void applyEdit(const TextEdit& edit);
    FileChooser& fileChooser();
    // A chosen name without an extension gets `suffix`; nothing when the user keeps the file of that
    // name already there.
    std::optional<QString> withDefaultSuffix(const QString& chosen, const QString& suffix);
    void save(bool as);
    // Opens one file in a new tab, or switches to the tab that has it; false when it cannot be read.
    bool openFile(const QString& path);
    void buildRecentFilesMenu();
    void rememberRecentFile(const QString& path);
    void commitPendingInput();
    ImagesDirectory imagesDirectory() const;
    void applyImageInsertion(const ImageInsertionResult& result);
    void completionDidFinish(const CompletionResult& result, const QUuid& tab, const QTextCursor& target);
    // Sends the request for the text of `target`'s document, split at `target`.
    void requestCompletion(const QUuid& tab, const std::shared_ptr<QTextCursor>& target);
    // A completion asked for while the stored key was still on its way goes on (or stops) once it is here.
    void resumeWaitingCompletion();
    void stopCompletion(const QString& status);
    TabWorkspace::TabPtr tabWithId(const QUuid& id) const;
    // Recovery (MainWindowControllerRecovery.cpp)
    QString initializeTabs();
    void journalEdit();
    void journalSettled(const QUuid& id);
    // Files on disk (MainWindowControllerDisk.cpp)
    void startWatchingFiles();
    // `asRead`: the file's fingerprint taken while reading it, so it is not looked at again.
    void rememberDiskState(const EditorTab& tab, const std::optional<FileFingerprint>& asRead = std::nullopt);
    void watchTabFiles();
    bool confirmOverwriteIfChanged(const EditorTab& tab, const QString& destination);
    void reloadFromDisk(EditorTab& tab, LoadedDocument loaded);
    void followEdits(const EditorTab& tab);
    void shownDocumentChanged(int position, int removed, int added);
    qsizetype editorTextLength() const;

    MainWindowServices m_services;
    AppSettings m_settings;
    std::unique_ptr<ApiKeyKeeper> m_apiKeys;
    struct WaitingCompletion {
        QUuid tab;
        std::shared_ptr<QTextCursor> target;
    };
    std::optional<WaitingCompletion> m_waitingCompletion;
    std::unique_ptr<TabWorkspace> m_workspace;
    bool m_previewVisible = true;
    bool m_aiBusy = false;

    CommandActions* m_commandActions = nullptr; // a child of the controller
    MainWindow* m_window = nullptr;
    QSplitter* m_splitView = nullptr;
    MarkdownTextView* m_textView = nullptr;
    QWebEngineView* m_webView = nullptr;
    PreviewPane* m_previewPane = nullptr; // a child of the controller
    QWidget* m_previewContainer = nullptr;
    QLabel* m_statusLabel = nullptr;
    QLabel* m_metaLabel = nullptr;
    EditorToolbar* m_editorToolbar = nullptr;
    TabBarView* m_tabBar = nullptr;
    FindBar* m_findBar = nullptr;
    RecentFilesMenu* m_recentFilesMenu = nullptr; // a child of the window
    EditorFind* m_find = nullptr;                 // a child of the controller

    std::unique_ptr<SettingsWindowController> m_settingsWC;
    EditorFocusReturn* m_focusReturn = nullptr; // a child of the controller

    QTimer m_previewTimer;
    // A refresh asked for before the web view exists is done once it does.
    bool m_previewPending = false;
    bool m_windowPainted = false;
    PreviewRenderQueue* m_renderQueue = nullptr; // a child of the controller
    // The preview follows the editor: its caret, or its top line when only the view scrolled.
    bool m_followQueued = false;
    bool m_caretMoved = false;
    // Each tab keeps its own document: undo history, caret and scroll survive switching tabs.
    QHash<QUuid, EditorDocumentState> m_documents;
    QUuid m_shownTab;
    // What of the shown document may differ from its tab's saved text, so an edit need not read it all.
    EditedSpans m_editedSpans;
    QString m_editedSpansSaved;
    qsizetype m_editedTextLength = 0;
    QMetaObject::Connection m_editedSpansFollower;
    // How each file-backed tab's text maps back to its file's bytes (line endings, byte-order mark).
    QHash<QUuid, DocumentFormat> m_formats;
    std::unique_ptr<DialogFileChooser> m_dialogChooser;
    RecentFiles m_recentFiles;
    SystemClock m_systemClock;
    const Clock* m_clock = &m_systemClock;

    std::unique_ptr<TabJournal> m_journal;
    bool m_keepJournal = false;
    bool m_journalFailureShown = false;
    // What each file-backed tab's file was when last read or written, and the change last told about.
    QHash<QUuid, FileFingerprint> m_fingerprints;
    QHash<QUuid, FileFingerprint> m_noticedChanges;
    QFileSystemWatcher* m_fileWatcher = nullptr;
    QTimer m_diskCheckTimer;
};

} // namespace tarnel
