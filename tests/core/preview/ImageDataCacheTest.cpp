// The image cache gives what the renderer's own embedding gives, and reads a file again once it changed.
#include "core/preview/ImageDataCache.h"

#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

TEST(ImageDataCacheTest, GivesWhatTheRendererGives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("images"));
    ASSERT_TRUE(write(dir.filePath("images/a.png"), "png bytes"));
    ASSERT_TRUE(write(dir.filePath("b.JPG"), "jpeg bytes"));
    ASSERT_TRUE(write(dir.filePath("a&b.png"), "amp"));
    ASSERT_TRUE(write(dir.filePath("empty.png"), ""));
    const std::optional<QString> base = dir.path();
    const QString sources[] = {
        "images/a.png",
        "b.JPG",
        "/" + dir.filePath("b.JPG").mid(1),
        "file://" + dir.filePath("images/a.png"),
        "a&amp;b.png",
        "empty.png",
        "missing.png",
        "images",
        "http://example.com/x.png",
        "https://example.com/x.png",
        "data:image/png;base64,AA",
        "HTTP://example.com/a.png",
        "https\u0301://example.com/x.png",
        "file:not a url %%",
        "images/../b.JPG",
    };
    ImageDataCache cache;
    for (int round = 0; round < 2; ++round) { // the second round is answered from the cache
        for (const QString& src : sources) {
            SCOPED_TRACE(src.toStdString());
            EXPECT_EQ(cache.dataURL(src, base), MarkdownRenderer::dataURL(src, base));
            EXPECT_EQ(cache.dataURL(src, std::nullopt), MarkdownRenderer::dataURL(src, std::nullopt));
        }
    }
    EXPECT_TRUE(cache.dataURL(u"images/a.png", base).has_value());
}

TEST(ImageDataCacheTest, ReadsAChangedFileAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    ASSERT_TRUE(write(path, "first"));
    ImageDataCache cache;
    const std::optional<QString> base = dir.path();
    const std::optional<QString> first = cache.dataURL(u"a.png", base);
    ASSERT_TRUE(first);
    // Same size, later modification time.
    QThread::msleep(20);
    ASSERT_TRUE(write(path, "other"));
    EXPECT_EQ(cache.dataURL(u"a.png", base), MarkdownRenderer::dataURL(u"a.png", base));
    EXPECT_NE(cache.dataURL(u"a.png", base), first);
    // Gone: nothing, as without a cache.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(cache.dataURL(u"a.png", base));
}

TEST(ImageDataCacheTest, KeepsOnlyTheImagesOfTheLastPage) {
    QTemporaryDir dir;
    ASSERT_TRUE(write(dir.filePath("a.png"), "a"));
    ASSERT_TRUE(write(dir.filePath("b.png"), "b"));
    ImageDataCache cache;
    const std::optional<QString> base = dir.path();
    cache.dataURL(u"a.png", base);
    cache.dataURL(u"b.png", base);
    cache.endPage();
    EXPECT_EQ(cache.size(), 2);
    cache.dataURL(u"b.png", base);
    cache.endPage();
    EXPECT_EQ(cache.size(), 1);
    cache.endPage();
    EXPECT_EQ(cache.size(), 0);
}

} // namespace
} // namespace tarnel
