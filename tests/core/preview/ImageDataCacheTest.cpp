// The image cache gives what the renderer's own embedding gives and, where that keeps the source, the
// file the source names as an address; it hands an unchanged image out without reading it again,
// reads a changed one again, and serves several threads at once.
#include "core/preview/ImageDataCache.h"

#include "core/markdown/MarkdownImageSource.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QUrl>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tarnel {
namespace {

bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

std::optional<QByteArray> expected(QStringView src, const std::optional<QString>& base) {
    const std::optional<QString> url = MarkdownRenderer::dataURL(src, base);
    return url ? std::optional<QByteArray>(url->toLatin1()) : std::nullopt;
}

TEST(ImageDataCacheTest, GivesWhatTheRendererGives) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkdir("images"));
    ASSERT_TRUE(write(dir.filePath("images/a.png"), "png bytes"));
    ASSERT_TRUE(write(dir.filePath("b.JPG"), "jpeg bytes"));
    ASSERT_TRUE(write(dir.filePath("empty.png"), ""));
#ifdef Q_OS_UNIX
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath("pipe.png")).constData(), 0600), 0);
#endif
    const std::optional<QString> base = dir.path();
    const QString sources[] = {
        "images/a.png",
        "b.JPG",
        "/" + dir.filePath("b.JPG").mid(1),
        "file://" + dir.filePath("images/a.png"),
        "empty.png",
        "missing.png",
        "images",
        "pipe.png",
        "/dev/zero",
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
            EXPECT_EQ(cache.dataUrl(src, base), expected(src, base));
            EXPECT_EQ(cache.dataUrl(src, std::nullopt), expected(src, std::nullopt));
        }
    }
    EXPECT_TRUE(cache.dataUrl(u"images/a.png", base).has_value());
    const QString markdown =
        QStringLiteral("![a](images/a.png) ![b](b.JPG)\n- ![m](missing.png)\n![p](pipe.png)");
    EXPECT_EQ(MarkdownRenderer::html(markdown, base, &cache), MarkdownRenderer::html(markdown, base));
}

std::optional<QByteArray> urlOf(QLatin1StringView type, const QByteArray& bytes) {
    return "data:" + QByteArray(type.data(), type.size()) + ";base64," + bytes.toBase64();
}

// What the page's address names, where the literal path finds nothing: a web view would resolve the
// source against the document's folder, with the page's escapes and the percent escapes decoded.
TEST(ImageDataCacheTest, EmbedsWhatTheAddressNamesWhereTheLiteralPathMisses) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.filePath("doc");
    ASSERT_TRUE(QDir().mkpath(folder + "/images"));
    ASSERT_TRUE(write(folder + "/a b.png", "spaced"));
    ASSERT_TRUE(write(folder + "/a&b.JPG", "amp"));
    ASSERT_TRUE(write(folder + "/images/图 1.png", "cjk"));
    ASSERT_TRUE(write(folder + "/images/c.png", "query"));
    ASSERT_TRUE(write(dir.filePath("out side.png"), "outside"));
    // Both spellings exist: the literal one is the renderer's and wins.
    ASSERT_TRUE(write(folder + "/x y.png", "decoded"));
    ASSERT_TRUE(write(folder + "/x%20y.png", "literal"));
    // Above the embedding limit, and a folder: nothing, whichever way they are named.
    QFile big(folder + "/big one.png");
    ASSERT_TRUE(big.open(QIODevice::WriteOnly) && big.resize(MarkdownImageSource::kMaxEmbeddedBytes + 1));
    big.close();
    ASSERT_TRUE(QDir().mkpath(folder + "/a folder.png"));

    const std::optional<QString> base = folder;
    const QLatin1StringView png("image/png");
    const struct {
        QString src;
        std::optional<QByteArray> url;
    } cases[] = {
        {"a%20b.png", urlOf(png, "spaced")},
        {"a&amp;b.JPG", urlOf(QLatin1StringView("image/jpeg"), "amp")},
        {"images/%E5%9B%BE%201.png", urlOf(png, "cjk")},
        {"images/c.png?v=2#top", urlOf(png, "query")},
        {"./images/../a%20b.png", urlOf(png, "spaced")},
        {"../out%20side.png", urlOf(png, "outside")},
        {QString::fromUtf8(QUrl::toPercentEncoding(folder + "/a b.png", "/")), urlOf(png, "spaced")},
        {"x%20y.png", urlOf(png, "literal")},
        {"big%20one.png", std::nullopt},
        {"a%20folder.png", std::nullopt},
        {"missing%20file.png", std::nullopt},
        {"//localhost.invalid/a%20b.png", std::nullopt},
        {"ftp:a%20b.png", std::nullopt},
        // A file: URL is decoded once, by the renderer's own rule, and not a second time.
        {"file://" + QString::fromUtf8(QUrl::toPercentEncoding(folder, "/")) + "/x%2520y.png",
         urlOf(png, "literal")},
    };
    ImageDataCache cache;
    for (int round = 0; round < 2; ++round) { // the second round is answered from the cache
        for (const auto& c : cases) {
            SCOPED_TRACE(c.src.toStdString());
            EXPECT_EQ(cache.dataUrl(c.src, base), c.url);
        }
    }
    // Without a folder a relative address names nothing.
    EXPECT_EQ(cache.dataUrl(u"a%20b.png", std::nullopt), std::nullopt);
    // Renamed to its literal spelling: the literal file is now the one embedded.
    ASSERT_TRUE(QFile::rename(folder + "/a b.png", folder + "/a%20b.png"));
    EXPECT_EQ(cache.dataUrl(u"a%20b.png", base), urlOf(png, "spaced"));
    ASSERT_TRUE(QFile::remove(folder + "/a%20b.png"));
    EXPECT_EQ(cache.dataUrl(u"a%20b.png", base), std::nullopt);
}

TEST(ImageDataCacheTest, UnchangedImagesAreNotEncodedAgain) {
    QTemporaryDir dir;
    ASSERT_TRUE(write(dir.filePath("a.png"), QByteArray(30000, 'a')));
    ImageDataCache cache;
    const std::optional<QString> base = dir.path();
    const std::optional<QByteArray> first = cache.dataUrl(u"a.png", base);
    const std::optional<QByteArray> second = cache.dataUrl(u"./a.png", base);
    const std::optional<QByteArray> third = cache.dataUrl(u"a.png", base);
    ASSERT_TRUE(first && second && third);
    // The same encoded text is handed out, not a new one; another spelling of the path is another key.
    EXPECT_EQ(third->constData(), first->constData());
    EXPECT_EQ(*second, *first);
    EXPECT_EQ(cache.entries(), 2);
}

TEST(ImageDataCacheTest, ReadsAChangedFileAgain) {
    QTemporaryDir dir;
    const QString path = dir.filePath("a.png");
    ASSERT_TRUE(write(path, "first"));
    ImageDataCache cache;
    const std::optional<QString> base = dir.path();
    const std::optional<QByteArray> first = cache.dataUrl(u"a.png", base);
    ASSERT_TRUE(first);
    // Same size, later modification time (set, so that the file system's time resolution plays no part).
    const QDateTime written = QFileInfo(path).lastModified();
    ASSERT_TRUE(write(path, "other"));
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.setFileTime(written.addSecs(2), QFileDevice::FileModificationTime));
    }
    EXPECT_EQ(cache.dataUrl(u"a.png", base), expected(u"a.png", base));
    EXPECT_NE(cache.dataUrl(u"a.png", base), first);
    // Replaced by another file of the same size: another inode.
    const QString other = dir.filePath("b.png");
    ASSERT_TRUE(write(other, "third"));
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(other, path));
    EXPECT_EQ(cache.dataUrl(u"a.png", base), expected(u"a.png", base));
    // Gone: nothing, as without a cache, and nothing kept.
    ASSERT_TRUE(QFile::remove(path));
    EXPECT_FALSE(cache.dataUrl(u"a.png", base));
    EXPECT_EQ(cache.entries(), 0);
    EXPECT_EQ(cache.bytes(), 0);
}

TEST(ImageDataCacheTest, KeepsWithinItsBudgetDroppingTheOldest) {
    QTemporaryDir dir;
    for (const char* name : {"a.png", "b.png", "c.png"}) {
        ASSERT_TRUE(write(dir.filePath(name), QByteArray(3000, 'x'))); // 4,022 bytes as a data URL
    }
    ImageDataCache cache(10000);
    const std::optional<QString> base = dir.path();
    const std::optional<QByteArray> a = cache.dataUrl(u"a.png", base);
    cache.dataUrl(u"b.png", base);
    cache.dataUrl(u"a.png", base); // a is now the most recent
    cache.dataUrl(u"c.png", base); // b goes
    EXPECT_EQ(cache.entries(), 2);
    EXPECT_LE(cache.bytes(), 10000);
    EXPECT_EQ(cache.dataUrl(u"a.png", base)->constData(), a->constData());
    // An image larger than the whole budget is given but not kept.
    ASSERT_TRUE(write(dir.filePath("big.png"), QByteArray(9000, 'x')));
    EXPECT_EQ(cache.dataUrl(u"big.png", base), expected(u"big.png", base));
    EXPECT_EQ(cache.entries(), 2);
}

TEST(ImageDataCacheTest, ServesSeveralThreadsAtOnce) {
    QTemporaryDir dir;
    QStringList sources;
    for (int i = 0; i < 8; ++i) {
        sources << QStringLiteral("i%1.png").arg(i);
        ASSERT_TRUE(write(dir.filePath(sources.back()), QByteArray(2000 + i, char('a' + i))));
    }
    const std::optional<QString> base = dir.path();
    std::vector<std::optional<QByteArray>> wanted;
    for (const QString& src : sources) {
        wanted.push_back(expected(src, base));
    }
    ImageDataCache cache(20000); // small enough that threads also evict each other's entries
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 300; ++round) {
                const int i = (round * 3 + t) % 8;
                if (cache.dataUrl(sources[i], base) != wanted[size_t(i)]) {
                    ++wrong;
                }
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_LE(cache.bytes(), 20000);
}

} // namespace
} // namespace tarnel
