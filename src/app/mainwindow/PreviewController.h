#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

class QJsonValue;
class QSplitter;
class QWebEngineView;
class QWidget;

namespace tarnel {

class DocumentFolders;
class MarkdownTextView;
class PreviewPane;
class PreviewRenderQueue;
class TabSessions;
class TabWorkspace;

// The live preview beside the editor: renders the shown tab off the GUI thread after a pause in the
// typing, keeps the caret's block in view, moves the caret to a clicked block, and turns a ticked task
// box into an edit of its source line. The web engine starts after the window's first frame, and only
// once the preview is shown.
class PreviewController : public QObject {
    Q_OBJECT
public:
    // Shown or hidden from the start as `visible` says.
    PreviewController(MarkdownTextView& view, QWidget& container, QSplitter& splitView,
                      const TabWorkspace& workspace, const TabSessions& sessions,
                      const DocumentFolders& folders, bool visible, QObject* parent = nullptr);

    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    void toggle();
    // The window has drawn its first frame: the web engine may start.
    void windowPainted();

    // Renders the shown tab now (once the web view exists).
    void refresh();
    // After an edit: a refresh once the typing pauses for the debounce's interval.
    void refreshSoon() { m_debounce.start(); }
    // Restarted by every edit (tests set its interval).
    QTimer& debounce() { return m_debounce; }

    QWebEngineView* webView() const { return m_webView; }
    PreviewPane* pane() const { return m_pane; }

    // A script message of the page (only "toggleTask" is understood).
    void onPageMessage(const QString& name, const QJsonValue& body);
    static QString bridgeName() { return QStringLiteral("tarnel"); }

Q_SIGNALS:
    // A refresh has handed a page to the web view; the page has loaded.
    void refreshed();
    void loaded(bool ok);
    void visibilityChanged(bool visible);
    void statusChanged(const QString& message);

private:
    void createWebView();
    void toggleTask(qint64 line, bool checked);
    void scheduleFollow(bool caretMoved);
    void followEditor();
    void blockClicked(int line, double fraction);
    void centreDivider();
    void scheduleDividerCentring();
    void showOrHide();

    MarkdownTextView& m_view;
    QWidget& m_container;
    QSplitter& m_splitView;
    const TabWorkspace& m_workspace;
    const TabSessions& m_sessions;
    const DocumentFolders& m_folders;
    bool m_visible;
    bool m_windowPainted = false;
    // A refresh asked for before the web view exists is done once it does.
    bool m_pending = false;
    QWebEngineView* m_webView = nullptr;
    PreviewPane* m_pane = nullptr;               // a child of this
    PreviewRenderQueue* m_renderQueue = nullptr; // a child of this
    QTimer m_debounce;
    // The preview follows the editor: its caret, or its top line when only the view scrolled.
    bool m_followQueued = false;
    bool m_caretMoved = false;
};

} // namespace tarnel
