/*
 * Times a preview change from the page's frame to the window's flush. The calls go in order: arm,
 * make the change, changeFrameBegan, then waitForPresented with the time it gave. The page reports
 * on its own clock, and arm finds the offset that brings those times onto the steady clock.
 * Meanwhile the render signal and the event filter record pairs of render and flush times, which
 * waitForPresented searches.
 */
#include "support/WorkspacePreviewFrames.h"

#include "support/EventLoopWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QQuickWidget>
#include <QQuickWindow>
#include <QTimer>
#include <QVariant>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>

namespace tarnel::bench {

namespace {

// Counts the page's changes and stamps the start of the frame that follows each; answers the page clock.
const char kArm[] = R"JS(
(function () {
  var p = window.benchFrames;
  if (!p) {
    p = window.benchFrames = { changes: 0, pending: 0, began: -1 };
    new MutationObserver(function () {
      ++p.changes;
      ++p.pending;
      requestAnimationFrame(function () {
        p.began = performance.timeOrigin + performance.now();
        --p.pending;
      });
    }).observe(document, { subtree: true, childList: true, characterData: true, attributes: true });
  }
  p.changes = 0;
  p.began = -1;
  return performance.timeOrigin + performance.now();
})()
)JS";

// Answers -1 until something has changed since arming and no animation callback is outstanding, so
// the time belongs to the latest change. A page loaded after arming has no benchFrames and also
// gives -1.
const char kBegan[] =
    "(function (p) { return p && p.changes > 0 && p.pending === 0 ? p.began : -1; })(window.benchFrames)";

const char kClock[] = "performance.timeOrigin + performance.now()";

double steadyMs(WorkspacePreviewFrames::Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(t.time_since_epoch()).count();
}

// An empty result means the page did not answer in time; a script without a value still counts as
// an answer. The shared holder keeps a late callback from writing to a dead stack frame.
std::optional<QVariant> evaluate(QWebEnginePage* page, const QString& script, int timeoutMs) {
    auto answer = std::make_shared<std::optional<QVariant>>();
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                        [answer](const QVariant& value) { *answer = value; });
    runEventsUntil([&] { return answer->has_value(); }, timeoutMs);
    return *answer;
}

} // namespace

WorkspacePreviewFrames::WorkspacePreviewFrames(QWebEngineView* view) : m_view(view) {
    // The filter goes on the window the view is in now, so the view must be placed before this
    // object is made.
    m_window = view->window();
    m_window->installEventFilter(this);
}

WorkspacePreviewFrames::~WorkspacePreviewFrames() {
    if (m_window) {
        m_window->removeEventFilter(this);
    }
}

void WorkspacePreviewFrames::watchRenders() {
    // The web view draws through a Qt Quick widget of its own, made with its first page.
    auto* quick = m_view ? m_view->findChild<QQuickWidget*>() : nullptr;
    // arm calls this each time; the same widget must not be connected twice.
    if (!quick || quick == m_quick) {
        return;
    }
    m_quick = quick;
    connect(
        quick->quickWindow(), &QQuickWindow::afterRendering, this,
        [this] { m_renderedSinceFlush = Clock::now(); }, Qt::DirectConnection);
}

bool WorkspacePreviewFrames::arm(int timeoutMs) {
    watchRenders();
    if (!m_quick || !evaluate(m_view->page(), QString::fromLatin1(kArm), timeoutMs)) {
        return false;
    }
    double bestRoundTrip = -1;
    for (int i = 0; i < 5; ++i) {
        const Clock::time_point sent = Clock::now();
        const std::optional<QVariant> page = evaluate(m_view->page(), QString::fromLatin1(kClock), timeoutMs);
        const Clock::time_point back = Clock::now();
        if (!page) {
            return false;
        }
        const double roundTrip = steadyMs(back) - steadyMs(sent);
        if (bestRoundTrip < 0 || roundTrip < bestRoundTrip) {
            bestRoundTrip = roundTrip;
            // Takes the page to have read its clock halfway through the trip, so the error is at
            // most half of it, hence the shortest trip wins. Sent at 100, back at 104 and a page
            // time of 5000 give 5000 - 102 = 4898.
            m_offsetMs = page->toDouble() - (steadyMs(sent) + steadyMs(back)) / 2;
        }
    }
    // Flushes from before arming must not count for the coming change.
    m_flushes.clear();
    return true;
}

std::optional<WorkspacePreviewFrames::Clock::time_point>
WorkspacePreviewFrames::changeFrameBegan(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const std::optional<QVariant> began =
            evaluate(m_view->page(), QString::fromLatin1(kBegan), timeoutMs);
        if (!began) {
            break;
        }
        if (began->toDouble() > 0) {
            // Back to the steady clock: with an offset of 4898, a page time of 5100 becomes 202.
            const double ms = began->toDouble() - m_offsetMs;
            return Clock::time_point(
                std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double, std::milli>(ms)));
        }
    }
    return std::nullopt;
}

std::optional<WorkspacePreviewFrames::Clock::time_point>
WorkspacePreviewFrames::waitForPresented(Clock::time_point began, int timeoutMs) {
    std::optional<Clock::time_point> presented;
    runEventsUntil(
        [&] {
            // Flushes are only appended, so the first match is the earliest, and one made before
            // this call counts too. With `began` at 50, a render at 40 is passed over and one at
            // 52, flushed at 58, gives 58.
            for (const Flush& flush : m_flushes) {
                if (flush.rendered >= began) {
                    presented = flush.flushed;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return presented;
}

bool WorkspacePreviewFrames::eventFilter(QObject* watched, QEvent* event) {
    // An update request nested in the one being handled goes its normal way and gets no stamp of
    // its own.
    if (watched != m_window || event->type() != QEvent::UpdateRequest || m_inUpdate) {
        return false;
    }
    // Handled here so that the flush can be stamped after it is done.
    m_inUpdate = true;
    // Called through QObject, where event() is public; QWidget's is protected.
    static_cast<QObject*>(watched)->event(event);
    m_inUpdate = false;
    // A flush without a new web view render is not recorded.
    if (m_renderedSinceFlush) {
        m_flushes.push_back({*m_renderedSinceFlush, Clock::now()});
        m_renderedSinceFlush.reset();
    }
    // The event has been handled above; passing it on would update the window twice.
    return true;
}

} // namespace tarnel::bench
