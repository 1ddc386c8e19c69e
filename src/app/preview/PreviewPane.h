#pragma once

#include "app/preview/PreviewPage.h"
#include "app/preview/PreviewScripts.h"
#include "core/preview/PreviewBlocks.h"

#include <QJsonValue>
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QWebChannel;
class QWebEngineLoadingInfo;
class QWebEngineProfile;
class QWebEngineView;
class QWidget;

namespace tarnel {

class PreviewBridge;
class PreviewRequestFilter;
class PreviewSchemeHandler;

// The preview's web view and everything around it: a profile of its own that keeps nothing, the page
// served from memory under its own scheme with a content policy, the network filter, the navigation
// policy, and the bridge that carries the page's script messages back. After the first load of a
// document a refresh replaces only the top-level blocks (or list items) that changed, keeping the
// scroll position; the result is the page a fresh load would show.
class PreviewPane : public QObject {
    Q_OBJECT
public:
    enum class Update { fullLoad, patch, unchanged };
    Q_ENUM(Update)

    explicit PreviewPane(QObject* parent = nullptr);
    ~PreviewPane() override;

    // Must run before the application object exists.
    static void registerUrlScheme();

    // Starts the web engine and makes the view, a child of `parent`. Once only.
    QWebEngineView* createView(QWidget* parent);
    QWebEngineView* view() const;
    PreviewPage* page() const { return m_page; }
    // Null means the system's handler (QDesktopServices); applies to the view made before or after.
    void setLinkOpener(PreviewPage::LinkOpener opener);

    // Shows `page` (a renderer page) for the document `documentKey` whose folder is `folder`. A page
    // of another document or folder, or one that differs in most blocks, is loaded; the first page of
    // a document starts at the top, later ones keep the scroll position.
    void show(const QString& page, const QString& folder, const QString& documentKey);

Q_SIGNALS:
    void loaded(bool ok);
    // The view now holds the last page given to `show` (until the next call).
    void updated(tarnel::PreviewPane::Update how);
    // A frame showing the updated page has been drawn.
    void drawn();
    // A message of the shown page's bridge: a task box the user toggled there.
    void messageReceived(const QString& name, const QJsonValue& body);

private:
    struct Request {
        QString page;
        QString folder;
        QString key;
    };
    struct Shown {
        QString page;
        std::optional<PreviewBlocks::BodyRange> body;
        PreviewBlocks::Split split;
        QString folder;
        QString key;
        QString query; // "?v=<serial>"
        QString token;
        int sequence = 0;
        bool loaded = false;
        bool patchable = false;
    };

    void apply(const Request& request);
    void load(const Request& request);
    // False when the page is better loaded (most blocks differ).
    bool patchBlocks(const Request& request, const PreviewBlocks::BodyRange& body,
                     PreviewBlocks::Split split);
    void runPatch(PreviewScripts::Patch script, Update how, Shown next);
    void loadingChanged(const QWebEngineLoadingInfo& info);
    void loadDone();
    void failed();
    void processPending();

    QWebEngineProfile* m_profile = nullptr;
    PreviewSchemeHandler* m_scheme = nullptr;
    PreviewRequestFilter* m_filter = nullptr;
    PreviewPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    PreviewBridge* m_bridge = nullptr;
    QPointer<QWebEngineView> m_view;
    PreviewPage::LinkOpener m_opener;

    Shown m_shown;
    Request m_latest;
    std::optional<Request> m_pending;
    bool m_closing = false;
    bool m_boxesClicked = false; // the page may show boxes other than their source says
    bool m_busy = false;         // a load (or its check) is running; later pages wait for it
    quint64 m_serial = 0;
};

} // namespace tarnel
