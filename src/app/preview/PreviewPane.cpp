#include "app/preview/PreviewPane.h"

#include "app/preview/PreviewBridge.h"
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
#include <algorithm>

namespace tarnel {

namespace {

const QString kBridgeScriptName = QStringLiteral("tarnel-bridge");

QString newToken() {
    QString token;
    for (int i = 0; i < 4; ++i) {
        token += QString::number(QRandomGenerator::system()->generate(), 16).rightJustified(8, u'0');
    }
    return token;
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
        m_loading = false;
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
    // A page is ready for patches once parsed: its images and their load event may take far longer.
    connect(m_bridge, &PreviewBridge::parsed, this, [this](const QString& token) {
        if (m_busy && !token.isEmpty() && token == m_shown.token) {
            ready(true);
        }
    });
    connect(m_bridge, &PreviewBridge::drawn, this, [this](const QString& token, int) {
        if (!token.isEmpty() && token == m_shown.token) {
            Q_EMIT drawn();
        }
    });
    connect(m_bridge, &PreviewBridge::clicked, this,
            [this](const QString& token, int index, double fraction) {
                const QList<MarkdownRenderer::Block>& blocks = m_shown.page.blocks;
                if (!token.isEmpty() && token == m_shown.token && index >= 0 && index < blocks.size()) {
                    Q_EMIT blockClicked(blocks[index].firstLine, fraction);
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

void PreviewPane::show(const PreviewRenderQueue::Result& page) {
    m_latest = page;
    if (!m_page) {
        return;
    }
    if (m_busy) {
        m_pending = true;
        return;
    }
    apply(page);
}

void PreviewPane::apply(const PreviewRenderQueue::Result& result) {
    // A patch fits only the page it was worked out against, as that page stands in the view.
    if (!result.patch || !m_shown.loaded || result.baseSerial != m_shown.serial ||
        result.key != m_shown.key) {
        load(result);
        return;
    }
    Shown next = m_shown;
    next.serial = result.serial;
    next.page = result.page;
    if (result.patch->isEmpty() && !m_boxesClicked) {
        m_shown = std::move(next);
        Q_EMIT updated(Update::unchanged);
        return;
    }
    next.sequence = m_shown.sequence + 1;
    runPatch(*result.patch, std::move(next), result.patch->isEmpty() ? Update::unchanged : Update::patch);
}

void PreviewPane::runPatch(const PreviewBlockDiff::Patch& patch, Shown next, Update how) {
    PreviewScripts::Patch script;
    script.pageQuery = m_shown.query;
    script.sequence = next.sequence;
    script.blocks = patch;
    script.resetChecks = m_boxesClicked;
    m_boxesClicked = false;
    m_shown = std::move(next);
    if (m_reveal && m_reveal->key == m_shown.key) {
        script.reveal = revealFor(*m_reveal);
    }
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

// A patch did not fit the shown page: only a load can bring it up to date.
void PreviewPane::failed() {
    m_shown.loaded = false;
    if (m_busy) {
        m_pending = true;
    } else if (m_latest) {
        load(*m_latest);
    }
}

PreviewScripts::Reveal PreviewPane::revealFor(const Reveal& wanted) const {
    PreviewScripts::Reveal r;
    const QList<MarkdownRenderer::Block>& blocks = m_shown.page.blocks;
    r.index = PreviewBlockDiff::blockAtLine(blocks, wanted.line);
    if (r.index >= 0) {
        const MarkdownRenderer::Block& block = blocks[r.index];
        // The line's place in its block, as a share of the block's height.
        r.within = std::clamp((wanted.line - block.firstLine + std::clamp(wanted.along, 0.0, 1.0)) /
                                  std::max(1, block.lineCount),
                              0.0, 1.0);
        // A caret out of the editor's view still keeps its line inside the preview's.
        r.fraction =
            wanted.always ? std::clamp(wanted.fraction, 0.0, 1.0) : std::clamp(wanted.fraction, 0.05, 0.95);
        r.always = wanted.always;
    }
    return r;
}

void PreviewPane::reveal(const QString& documentKey, int line, double along, double fraction, bool always) {
    m_reveal = Reveal{documentKey, line, along, fraction, always};
    if (!m_page || m_busy || !m_shown.loaded || documentKey != m_shown.key) {
        return; // done once the page is there
    }
    const PreviewScripts::Reveal r = revealFor(*m_reveal);
    if (r.index >= 0) {
        m_page->runJavaScript(PreviewScripts::reveal(r), QWebEngineScript::ApplicationWorld);
    }
}

void PreviewPane::load(const PreviewRenderQueue::Result& result) {
    const bool sameDocument = !m_shown.token.isEmpty() && result.key == m_shown.key;
    PreviewScripts::ScrollTarget scroll;
    if (sameDocument && m_view) {
        const QPointF position = m_page->scrollPosition();
        const double zoom = m_page->zoomFactor() > 0 ? m_page->zoomFactor() : 1.0;
        const double viewport = m_view->height() / zoom;
        scroll.x = position.x();
        scroll.y = position.y();
        scroll.bottom = position.y() > 0 && position.y() + viewport >= m_page->contentsSize().height() - 2;
    }
    // A long page is served in groups of blocks (the render thread has worked out how), so that a change
    // lays out one group and the list of groups rather than every block. Each group (or each block of a
    // shorter page) is painted as a layer of its own, which spares repainting its neighbours after a change
    // (1,000 blocks: the frame after a typed character from about 9 to 5 ms). Groups far from the view are
    // not laid out at all until they come near it; they stand at an estimated height (a 1 MB page: its
    // renderer's memory about halved, the first load of 5 MB eight times as fast). Skipping single blocks
    // instead was slower for a change on screen: every block is still laid out, at several times the cost.
    Shown next;
    next.serial = result.serial;
    next.key = result.key;
    next.page = result.page;
    next.token = newToken();
    ++m_loads;
    next.query = QStringLiteral("?v=%1").arg(m_loads);

    QWebEngineScriptCollection& scripts = m_page->scripts();
    for (const QWebEngineScript& old : scripts.find(kBridgeScriptName)) {
        scripts.remove(old);
    }
    QWebEngineScript bridge;
    bridge.setName(kBridgeScriptName);
    bridge.setInjectionPoint(QWebEngineScript::DocumentCreation);
    bridge.setWorldId(QWebEngineScript::ApplicationWorld);
    bridge.setRunsOnSubFrames(false);
    bridge.setSourceCode(PreviewScripts::bridge(next.token, scroll, result.groupSize, result.estimates));
    scripts.insert(bridge);

    const QUrl url = m_scheme->publish(result.document.isEmpty()
                                           ? PreviewContentPolicy::served(result.page, result.groupSize)
                                           : result.document,
                                       m_loads);
    m_page->setOwnUrl(url);
    m_shown = std::move(next);
    m_boxesClicked = false;
    m_busy = true;
    m_loading = true;
    m_pending = false;
    m_page->load(url);
}

void PreviewPane::loadingChanged(const QWebEngineLoadingInfo& info) {
    if (!m_loading || info.url() != m_page->ownUrl() ||
        info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        return;
    }
    m_loading = false;
    const bool ok = info.status() == QWebEngineLoadingInfo::LoadSucceededStatus;
    Q_EMIT loaded(ok);
    if (m_busy) {
        ready(ok); // the page never said it was parsed
    } else if (!ok) {
        m_shown.loaded = false; // a page cut short is no base for patches
    }
}

void PreviewPane::ready(bool ok) {
    m_shown.loaded = ok;
    m_busy = false;
    if (ok) {
        Q_EMIT updated(Update::fullLoad);
    }
    if (m_pending) {
        processPending();
    } else if (ok && m_reveal) {
        reveal(m_reveal->key, m_reveal->line, m_reveal->along, m_reveal->fraction, m_reveal->always);
    }
}

void PreviewPane::processPending() {
    if (m_busy || !m_pending || !m_latest) {
        return;
    }
    m_pending = false;
    apply(*m_latest);
}

} // namespace tarnel
