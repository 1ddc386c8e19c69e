#include "app/preview/PreviewPane.h"

#include "app/preview/PreviewBridge.h"
#include "app/preview/PreviewPatchPlanner.h"
#include "app/preview/PreviewRequestFilter.h"
#include "app/preview/PreviewSchemeHandler.h"
#include "app/preview/PreviewScripts.h"
#include "app/theme/Theme.h"
#include "core/preview/PreviewContentPolicy.h"

#include <QRandomGenerator>
#include <QWebChannel>
#include <QWebEngineDownloadRequest>
#include <QWebEngineLoadingInfo>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace tarnel {

using PreviewBlocks::BodyRange;
using PreviewBlocks::Split;

namespace {

const QString kBridgeScriptName = QStringLiteral("tarnel-bridge");

QString newToken() {
    QString token;
    for (int i = 0; i < 4; ++i) {
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    }
    return token;
}

QStringView bodyOf(const QString& page, const BodyRange& range) {
    return QStringView(page).sliced(range.start, range.end - range.start);
}

// The page around the body: a different one (another folder in the base element) needs a load.
bool sameFrame(const QString& a, const BodyRange& ra, const QString& b, const BodyRange& rb) {
    return QStringView(a).first(ra.start) == QStringView(b).first(rb.start) &&
           QStringView(a).sliced(ra.end) == QStringView(b).sliced(rb.end);
}

void configure(QWebEngineSettings* settings) {
    using S = QWebEngineSettings;
    // The page's own script needs JavaScript; everything else a page could reach for is off.
    settings->setAttribute(S::JavascriptEnabled, true);
    for (const S::WebAttribute off : {S::JavascriptCanOpenWindows,
                                      S::JavascriptCanAccessClipboard,
                                      S::JavascriptCanPaste,
                                      S::LocalStorageEnabled,
                                      S::LocalContentCanAccessRemoteUrls,
                                      S::LocalContentCanAccessFileUrls,
                                      S::HyperlinkAuditingEnabled,
                                      S::ErrorPageEnabled,
                                      S::PluginsEnabled,
                                      S::PdfViewerEnabled,
                                      S::FullScreenSupportEnabled,
                                      S::ScreenCaptureEnabled,
                                      S::WebGLEnabled,
                                      S::Accelerated2dCanvasEnabled,
                                      S::AutoLoadIconsForPage,
                                      S::TouchIconsEnabled,
                                      S::FocusOnNavigationEnabled,
                                      S::AllowRunningInsecureContent,
                                      S::AllowGeolocationOnInsecureOrigins,
                                      S::AllowWindowActivationFromJavaScript,
                                      S::DnsPrefetchEnabled,
                                      S::NavigateOnDropEnabled}) {
        settings->setAttribute(off, false);
    }
    settings->setAttribute(S::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(S::PlaybackRequiresUserGesture, true);
}

} // namespace

PreviewPane::PreviewPane(QObject* parent) : QObject(parent) {}

PreviewPane::~PreviewPane() {
    // A page that goes answers its pending scripts at once: nothing may start from those answers.
    m_closing = true;
    if (m_page) {
        m_page->disconnect(this);
    }
    // A page must go before its profile, and the view before its page.
    delete m_view.data();
    delete m_page;
    delete m_profile;
}

QWebEngineView* PreviewPane::view() const {
    return m_view.data();
}

void PreviewPane::registerUrlScheme() {
    PreviewSchemeHandler::registerScheme();
}

void PreviewPane::setLinkOpener(PreviewPage::LinkOpener opener) {
    m_opener = opener;
    if (m_page) {
        m_page->setLinkOpener(std::move(opener));
    }
}

QWebEngineView* PreviewPane::createView(QWidget* parent) {
    if (m_view) {
        return m_view;
    }
    // Off the record: no cookies, storage or cache on disk.
    m_profile = new QWebEngineProfile(this);
    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    connect(m_profile, &QWebEngineProfile::downloadRequested, this,
            [](QWebEngineDownloadRequest* download) { download->cancel(); });
    m_scheme = new PreviewSchemeHandler(this);
    m_profile->installUrlSchemeHandler(PreviewSchemeHandler::schemeName(), m_scheme);
    m_filter = new PreviewRequestFilter(PreviewSchemeHandler::schemeName(), this);
    m_profile->setUrlRequestInterceptor(m_filter);

    m_page = new PreviewPage(m_profile, this);
    configure(m_page->settings());
    m_page->setLinkOpener(m_opener);
    // Opaque: a translucent page never paints on the OpenGL path of a software rasteriser. The
    // pane's colour shows until the page's own white body has painted.
    m_page->setBackgroundColor(Theme::panel());
    connect(m_page, &QWebEnginePage::loadingChanged, this, &PreviewPane::loadingChanged);
    // A page whose process ended is loaded again with the next refresh (not at once: a document that
    // ends it every time would otherwise keep it busy).
    connect(m_page, &QWebEnginePage::renderProcessTerminated, this, [this] {
        m_busy = false;
        m_shown = Shown{};
        processPending();
    });

    m_bridge = new PreviewBridge(this);
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("tarnelBridge"), m_bridge);
    connect(m_bridge, &PreviewBridge::messagePosted, this,
            [this](const QString& token, const QString& name, const QJsonValue& body) {
                // Only the shown page's main frame knows the token of its bridge.
                // (An in-page link may have added a fragment to its address.)
                if (!token.isEmpty() && token == m_shown.token &&
                    m_page->url().adjusted(QUrl::RemoveFragment) == m_page->ownUrl()) {
                    m_boxesClicked = true;
                    Q_EMIT messageReceived(name, body);
                }
            });
    connect(m_bridge, &PreviewBridge::drawn, this, [this](const QString& token, int) {
        if (!token.isEmpty() && token == m_shown.token) {
            Q_EMIT drawn();
        }
    });

    m_view = new QWebEngineView(parent);
    m_view->setObjectName(QStringLiteral("webView"));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setPage(m_page);
    // In a world of its own: page script shares the DOM with the bridge, never its objects or transport.
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    return m_view;
}

void PreviewPane::show(const QString& page, const QString& folder, const QString& documentKey) {
    m_latest = Request{page, folder, documentKey};
    if (!m_page) {
        return;
    }
    if (m_busy) {
        m_pending = m_latest;
        return;
    }
    apply(m_latest);
}

void PreviewPane::apply(const Request& request) {
    const std::optional<BodyRange> body = PreviewBlocks::locateBody(request.page);
    if (!m_shown.patchable || !body || !m_shown.body || request.folder != m_shown.folder ||
        request.key != m_shown.key || !sameFrame(m_shown.page, *m_shown.body, request.page, *body)) {
        load(request);
        return;
    }
    Split split = PreviewBlocks::split(bodyOf(request.page, *body));
    if (!split.exact || !patchBlocks(request, *body, std::move(split))) {
        load(request);
    }
}

bool PreviewPane::patchBlocks(const Request& request, const BodyRange& body, Split split) {
    std::optional<PreviewPatchPlanner::Plan> plan = PreviewPatchPlanner::plan(
        bodyOf(m_shown.page, *m_shown.body), m_shown.split.blocks, bodyOf(request.page, body), split.blocks);
    if (!plan) {
        return false;
    }
    Shown next = m_shown;
    next.page = request.page;
    next.body = body;
    next.sequence = m_shown.sequence + 1;
    next.split = std::move(split);
    plan->script.pageQuery = m_shown.query;
    plan->script.sequence = next.sequence;
    runPatch(plan->script, plan->changed ? Update::patch : Update::unchanged, std::move(next));
    return true;
}

void PreviewPane::runPatch(PreviewScripts::Patch script, Update how, Shown next) {
    m_shown = std::move(next);
    script.resetChecks = m_boxesClicked;
    m_boxesClicked = false;
    const QString token = m_shown.token;
    m_page->runJavaScript(PreviewScripts::patch(script), QWebEngineScript::ApplicationWorld,
                          [self = QPointer(this), token, how](const QVariant& result) {
                              if (!self || self->m_closing || token != self->m_shown.token) {
                                  return; // a later load has replaced that page
                              }
                              if (result.toBool()) {
                                  Q_EMIT self->updated(how);
                              } else {
                                  self->failed();
                              }
                          });
}

// A patch did not fit the shown page: from now on only a load can bring it up to date.
void PreviewPane::failed() {
    m_shown.patchable = false;
    if (m_busy) {
        m_pending = m_latest;
    } else {
        load(m_latest);
    }
}

void PreviewPane::load(const Request& request) {
    const bool sameDocument = m_shown.loaded && request.key == m_shown.key;
    PreviewScripts::ScrollTarget scroll;
    if (sameDocument && m_view) {
        const QPointF position = m_page->scrollPosition();
        const double zoom = m_page->zoomFactor() > 0 ? m_page->zoomFactor() : 1.0;
        const double viewport = m_view->height() / zoom;
        scroll.x = position.x();
        scroll.y = position.y();
        scroll.bottom = position.y() > 0 && position.y() + viewport >= m_page->contentsSize().height() - 2;
    }
    Shown next;
    next.page = request.page;
    next.body = PreviewBlocks::locateBody(request.page);
    if (next.body) {
        next.split = PreviewBlocks::split(bodyOf(request.page, *next.body));
    }
    next.folder = request.folder;
    next.key = request.key;
    next.token = newToken();
    ++m_serial;
    next.query = QStringLiteral("?v=%1").arg(m_serial);

    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(kBridgeScriptName)) {
        scripts.remove(old);
    }
    QWebEngineScript bridge;
    bridge.setName(kBridgeScriptName);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::ApplicationWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(PreviewScripts::bridge(next.token, scroll));
    scripts.insert(bridge);

    const QUrl url =
        m_scheme->publish(PreviewContentPolicy::apply(request.page).toUtf8(), request.folder, m_serial);
    m_page->setOwnUrl(url);
    m_shown = std::move(next);
    m_boxesClicked = false;
    m_busy = true;
    m_pending.reset();
    m_page->load(url);
}

void PreviewPane::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (!m_busy || info.url() != m_page->ownUrl() ||
        info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        return;
    }
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    m_shown.loaded = ok;
    Q_EMIT loaded(ok);
    if (!ok) {
        m_busy = false;
        processPending();
        return;
    }
    if (!m_shown.body || !m_shown.split.exact) {
        loadDone();
        return;
    }
    // The page may be patched only where the parser built what the blocks predict.
    const QString token = m_shown.token;
    m_page->runJavaScript(
        PreviewScripts::verify(m_shown.query, PreviewPatchPlanner::expectedNodes(m_shown.split.blocks)),
        QWebEngineScript::ApplicationWorld, [self = QPointer(this), token](const QVariant& result) {
            if (!self || self->m_closing || token != self->m_shown.token) {
                return;
            }
            self->m_shown.patchable = result.toBool();
            self->loadDone();
        });
}

void PreviewPane::loadDone() {
    m_busy = false;
    Q_EMIT updated(Update::fullLoad);
    processPending();
}

void PreviewPane::processPending() {
    if (m_busy || !m_pending) {
        return;
    }
    const Request request = *m_pending;
    m_pending.reset();
    apply(request);
}

} // namespace tarnel
