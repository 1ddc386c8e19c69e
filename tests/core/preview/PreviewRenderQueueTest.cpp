// The render queue: one page in flight, the newest request waiting, superseded pages never delivered,
// each page delivered with its patch against the one delivered before it, and local images embedded or
// written as their alternative text.
#include "core/preview/PreviewRenderQueue.h"

#include "core/markdown/MarkdownImageSource.h"
#include "core/preview/PreviewContentPolicy.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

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
    EXPECT_EQ(results[0].document, PreviewContentPolicy::served(results[0].page, results[0].groupSize));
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

// Local images the page gets embedded, or as their text when they cannot be: the page loads no files.
TEST(PreviewRenderQueueTest, LocalImagesAreEmbeddedOrStandAsTheirText) {
    application();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QFile present(dir.filePath("present.png"));
    ASSERT_TRUE(present.open(QIODevice::WriteOnly) && present.write("png bytes") == 9);
    present.close();
    QFile large(dir.filePath("large.png"));
    ASSERT_TRUE(large.open(QIODevice::WriteOnly) && large.resize(MarkdownImageSource::kMaxEmbeddedBytes + 1));
    large.close();
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.png"));
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
#endif
    const QString inert = QStringLiteral("<span class=\"tarnel-missing-image\">%1</span>");
    const struct {
        const char* name;
        QString markdown;
        QString html;
    } cases[] = {
        {"present", "![p](present.png)", "<p><img alt=\"p\" src=\"data:image/png;base64,cG5nIGJ5dGVz\"></p>"},
        {"missing", "![m](missing.png)", "<p>" + inert.arg("m") + "</p>"},
        {"too large", "![l](large.png)", "<p>" + inert.arg("l") + "</p>"},
        {"a folder", "![f](folder.png)", "<p>" + inert.arg("f") + "</p>"},
#ifdef Q_OS_UNIX
        {"a pipe", "![q](pipe.png)", "<p>" + inert.arg("q") + "</p>"},
#endif
        {"a file address", "![u](file://" + dir.filePath("missing.png") + ")",
         "<p>" + inert.arg("u") + "</p>"},
        {"the web", "![w](https://example.com/w.png)",
         "<p><img alt=\"w\" src=\"https://example.com/w.png\"></p>"},
    };
    PreviewRenderQueue queue;
    std::vector<Result> results;
    QObject::connect(&queue, &PreviewRenderQueue::ready, [&](const Result& r) { results.push_back(r); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        results.clear();
        queue.request({c.markdown, dir.path(), QString::fromLatin1(c.name)});
        wait(queue, results, 1);
        ASSERT_EQ(results.size(), 1u);
        EXPECT_EQ(results[0].page.blocks.value(0).html, c.html);
        EXPECT_TRUE(results[0].document.contains(c.html.toUtf8()));
        // The renderer's own page keeps every element as it was.
        EXPECT_FALSE(MarkdownRenderer::html(c.markdown, dir.path()).contains(u"tarnel-missing-image"));
    }
}

} // namespace
} // namespace tarnel
