/*
 * Renders each request on a pool thread and brings the result back to the queue's own thread
 * through a queued call. A request either starts a render or is parked in m_pending; when a render
 * ends, finished delivers it, or drops it and starts the parked one. m_running, m_pending, m_last
 * and m_serial are touched only on the queue's thread, while the render works from copies and a
 * pointer to the image cache.
 */
#include "core/preview/PreviewRenderQueue.h"

#include "core/preview/PreviewContentPolicy.h"
#include "core/preview/PreviewGroups.h"
#include "core/preview/PreviewInertImages.h"

namespace tarnel {

PreviewRenderQueue::PreviewRenderQueue(QObject* parent) : QObject(parent) {
    // An answer can arrive before its worker has returned, so the single thread also keeps two
    // renders from using the image cache at once.
    m_pool.setMaxThreadCount(1);
    m_pool.setObjectName(QStringLiteral("PreviewRender"));
}

PreviewRenderQueue::~PreviewRenderQueue() {
    // The page in flight uses the image cache; its answer is dropped with the object's events.
    m_pool.waitForDone();
}

void PreviewRenderQueue::request(Request request) {
    if (m_running) {
        // With A rendering, B and then C arriving, C overwrites B here and B is never rendered.
        m_pending = std::move(request);
        return;
    }
    start(std::move(request));
}

void PreviewRenderQueue::start(Request request) {
    m_running = true;
    // The count starts at 1, so serial 0 in m_last means nothing was delivered yet. Dropped pages
    // use up numbers too: with 1 delivered and 2 dropped, page 3 is compared with 1.
    const quint64 serial = ++m_serial;
    // The last delivered page is what the next one is compared with (shared, not copied).
    const Result last = m_last;
    MarkdownImageEmbedder* images = &m_images;
    m_pool.start([this, request = std::move(request), last, images, serial] {
        Result result = render(request, last, images);
        result.serial = serial;
        QMetaObject::invokeMethod(
            this, [this, result = std::move(result)]() mutable { finished(std::move(result)); },
            Qt::QueuedConnection);
    });
}

PreviewRenderQueue::Result PreviewRenderQueue::render(const Request& request, const Result& last,
                                                      MarkdownImageEmbedder* images) {
    Result result;
    result.key = request.key;
    result.basePath = request.basePath;
    result.page = MarkdownRenderer::htmlBlocks(request.text, request.basePath, images);
    for (MarkdownRenderer::Block& block : result.page.blocks) {
        // This must come before the diff and the serving below, which both read the blocks as they
        // now stand; the last page's blocks went through the same step.
        PreviewInertImages::rewrite(block);
    }
    const qsizetype blocks = result.page.blocks.size();
    result.groupSize = PreviewGroups::groupSize(blocks);
    if (PreviewGroups::skipsFarGroups(blocks)) {
        result.estimates = PreviewGroups::estimatedHeights(result.page.blocks, result.groupSize);
    }
    if (last.serial != 0 && last.key == request.key && last.page.head == result.page.head &&
        last.page.tail == result.page.tail) {
        result.patch = PreviewBlockDiff::plan(last.page.blocks, result.page.blocks);
        result.baseSerial = last.serial;
    }
    if (!result.patch) {
        result.document = PreviewContentPolicy::served(result.page, result.groupSize);
    }
    return result;
}

void PreviewRenderQueue::finished(Result result) {
    m_running = false;
    if (m_pending) {
        // A newer text is waiting: this page is already out of date.
        Request next = std::move(*m_pending);
        m_pending.reset();
        start(std::move(next));
        return;
    }
    m_last = result;
    // The copy passed to ready keeps its bytes; the next comparison needs only the key, serial and
    // page.
    m_last.document.clear();
    Q_EMIT ready(result);
}

} // namespace tarnel
