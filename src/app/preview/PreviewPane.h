#pragma once

#include "app/preview/PreviewPage.h"
#include "app/preview/PreviewScripts.h"
#include "core/preview/PreviewRenderQueue.h"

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
// policy, and the bridge that carries the user's task toggles and clicks back. After the first load of
// a document a rendered page replaces only the blocks that changed; the result is the page a fresh load
// would show.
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

    // Shows a rendered page: patched into the shown one when it was rendered as a patch of it, loaded
    // otherwise. The first page of a document starts at the top, later loads keep the scroll position.
    void show(const PreviewRenderQueue::Result& page);

    // Keeps the block of source line `line` of document `documentKey` in view, the place `along` that
    // line (0 its start, 1 its end) at `fraction` (0 top, 1 bottom) of the view where it can; with `always`
    // false the preview stays where it is while that place is in view and near enough. Done again after every
    // update of that document until the next call.
    void reveal(const QString& documentKey, int line, double along, double fraction, bool always);

Q_SIGNALS:
    // The shown page's load has finished (its images too); patches may have been made before.
    void loaded(bool ok);
    // The view now holds the last page given to `show` (until the next call).
    void updated(tarnel::PreviewPane::Update how);
    // A frame showing the updated page has been drawn.
    void drawn();
    // A message of the shown page's bridge: a task box the user toggled there.
    void messageReceived(const QString& name, const QJsonValue& body);
    // The user clicked the block that starts at source line `line` (not a link or a box in it); the
    // block's top was at `fraction` of the view.
    void blockClicked(int line, double fraction);

private:
    struct Shown {
        quint64 serial = 0;
        QString key;
        MarkdownRenderer::Page page;
        QString query; // "?v=<serial>"
        QString token;
        int sequence = 0;
        bool loaded = false;
    };
    struct Reveal {
        QString key;
        int line = 0;
        double along = 0;
        double fraction = 0;
        bool always = false;
    };

    void apply(const PreviewRenderQueue::Result& result);
    void load(const PreviewRenderQueue::Result& result);
    void runPatch(const PreviewBlockDiff::Patch& patch, Shown next, Update how);
    PreviewScripts::Reveal revealFor(const Reveal& wanted) const;
    void loadingChanged(const QWebEngineLoadingInfo& info);
    // The loaded page can take patches (ok), or no page is there to take them.
    void ready(bool ok);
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
    std::optional<PreviewRenderQueue::Result> m_latest;
    bool m_pending = false;
    std::optional<Reveal> m_reveal;
    bool m_closing = false;
    bool m_boxesClicked = false; // the page may show boxes other than their source says
    bool m_busy = false;         // a page is being parsed; later pages wait for it
    bool m_loading = false;      // the shown page's load has not finished (its images may still come)
    quint64 m_loads = 0;
};

} // namespace tarnel
