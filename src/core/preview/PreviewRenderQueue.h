#pragma once

#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/ImageDataCache.h"
#include "core/preview/PreviewBlockDiff.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <optional>

namespace tarnel {

// Renders preview pages on a thread of its own, one at a time: while a page is being rendered, a new
// request waits, and a newer one replaces it; a page whose request has been superseded is dropped, never
// delivered. Each delivered page comes with its difference to the page delivered before it (worked out
// on the render thread as well), or with the bytes to load when there is no such difference to apply.
// Local images are embedded through a cache kept for the queue's lifetime; images the page could not
// load stand as their alternative text (PreviewInertImages).
class PreviewRenderQueue : public QObject {
    Q_OBJECT
public:
    struct Request {
        QString text;
        std::optional<QString> basePath;
        QString key; // the document: only a page of the same document is a patch of the last one
    };

    struct Result {
        quint64 serial = 0;
        quint64 baseSerial = 0; // the delivered page `patch` applies to (0: none)
        QString key;
        std::optional<QString> basePath;
        MarkdownRenderer::Page page;
        std::optional<PreviewBlockDiff::Patch> patch;
        QByteArray document; // the page as served, when there is no patch
        // How the page is served: blocks per group (0: no groups), and each group's estimated height
        // when the page skips far groups (empty otherwise).
        int groupSize = 0;
        QList<int> estimates;
    };

    explicit PreviewRenderQueue(QObject* parent = nullptr);
    ~PreviewRenderQueue() override;

    void request(Request request);
    bool isBusy() const { return m_running; }

    // What the queue's thread does for one request: the page, and its patch from `last` when that is
    // a page of the same document in the same frame (otherwise the bytes to load).
    static Result render(const Request& request, const Result& last, MarkdownImageEmbedder* images);

Q_SIGNALS:
    void ready(const tarnel::PreviewRenderQueue::Result& result);

private:
    void start(Request request);
    void finished(Result result);

    // Unchanged image files are not read and encoded again from one page to the next.
    ImageDataCache m_images;
    QThreadPool m_pool;
    bool m_running = false;
    std::optional<Request> m_pending;
    Result m_last;
    quint64 m_serial = 0;
};

} // namespace tarnel
