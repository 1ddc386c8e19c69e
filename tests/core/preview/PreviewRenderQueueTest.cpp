// The render queue: one page in flight, the newest request waiting, superseded pages never delivered,
// and each page delivered with its patch against the one delivered before it.
#include "core/preview/PreviewRenderQueue.h"

#include "core/preview/PreviewContentPolicy.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

namespace tarnel {
namespace {

using Result = PreviewRenderQueue::Result;

// The queue hands its pages over through the event loop.
void application() {
    static int argc = 1;
    static char name[] = "PreviewRenderQueueTest";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance()) {
        new QCoreApplication(argc, argv);
    }
}

// Runs the event loop until `count` results have come or a while has passed.
void wait(PreviewRenderQueue& queue, const std::vector<Result>& results, size_t count) {
    QEventLoop loop;
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (results.size() >= count && !queue.isBusy()) {
            loop.quit();
        }
    });
    poll.start(5);
    loop.exec();
}

TEST(PreviewRenderQueueTest, DeliversOnlyTheNewestOfRequestsThatCameWhileBusy) {
    application();
    PreviewRenderQueue queue;
    std::vector<Result> results;
    QObject::connect(&queue, &PreviewRenderQueue::ready, [&](const Result& r) { results.push_back(r); });
    queue.request({QStringLiteral("first"), std::nullopt, QStringLiteral("doc")});
    queue.request({QStringLiteral("second"), std::nullopt, QStringLiteral("doc")});
    queue.request({QStringLiteral("third"), std::nullopt, QStringLiteral("doc")});
    wait(queue, results, 1);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].page.blocks.value(0).html, QStringLiteral("<p>third</p>"));
    // The first page of a document is loaded: it comes with its bytes and no patch.
    EXPECT_FALSE(results[0].patch);
    EXPECT_EQ(results[0].document, PreviewContentPolicy::served(results[0].page));
    EXPECT_EQ(results[0].baseSerial, 0u);
}

TEST(PreviewRenderQueueTest, PatchesAgainstTheLastDeliveredPageOfTheSameDocument) {
    application();
    PreviewRenderQueue queue;
    std::vector<Result> results;
    QObject::connect(&queue, &PreviewRenderQueue::ready, [&](const Result& r) { results.push_back(r); });
    const QString text = QStringLiteral("a\n\nb\n\nc\n\nd");
    queue.request({text, QStringLiteral("/tmp"), QStringLiteral("doc")});
    wait(queue, results, 1);
    queue.request({QString(text).replace(u'b', u'B'), QStringLiteral("/tmp"), QStringLiteral("doc")});
    wait(queue, results, 2);
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1].baseSerial, results[0].serial);
    ASSERT_TRUE(results[1].patch);
    EXPECT_EQ(results[1].patch->first, 1);
    EXPECT_EQ(results[1].patch->html, QStringLiteral("\n<p>B</p>\n"));
    EXPECT_TRUE(results[1].document.isEmpty());

    // Another document, or another folder (another frame), is loaded.
    queue.request({text, QStringLiteral("/tmp"), QStringLiteral("other")});
    wait(queue, results, 3);
    queue.request({text, QStringLiteral("/var"), QStringLiteral("other")});
    wait(queue, results, 4);
    ASSERT_EQ(results.size(), 4u);
    EXPECT_FALSE(results[2].patch);
    EXPECT_FALSE(results[3].patch);
    EXPECT_FALSE(results[3].document.isEmpty());
}

} // namespace
} // namespace tarnel
