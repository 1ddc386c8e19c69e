// The preview page frame, the base element, image embedding and dataURL against real files.
#include "core/markdown/MarkdownImageEmbedder.h"
#include "core/markdown/MarkdownImageSource.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>
#include <gtest/gtest.h>
#include <map>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#endif

namespace tarnel {
namespace {

using MarkdownRenderer::dataURL;
using MarkdownRenderer::html;

// The 53 characters in front of the base element. baseOf counts on the element following them
// directly.
const QString kHead = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");
const QString kBodyOpen = QStringLiteral("<body><div class=\"wrap\">");
const QString kBodyClose = QStringLiteral("</div>\n<script>\n");

// A file that cannot be opened gives an empty array, which the size check in
// EmptyDocumentGivesExactFrame turns into a failure.
QByteArray emptyPage() {
    QFile file(QStringLiteral(TARNEL_TEST_DATA_DIR "/render/page-empty.html"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Body of a page: what lies between the frame's wrapper and its tail.
QString bodyOf(const QString& page) {
    // Takes a complete page: both markers must be in it. The closing one is searched from the end
    // because the frame's tail comes after the document.
    const qsizetype start = page.indexOf(kBodyOpen) + kBodyOpen.size();
    return page.mid(start, page.lastIndexOf(kBodyClose) - start);
}

// The base element of a page, or the empty string.
QString baseOf(const QString& page) {
    // The element sits between the fixed head and the "\n" before the style block. Without one the
    // two meet and the length is 0.
    return page.mid(kHead.size(), page.indexOf(u"\n<style>") - kHead.size());
}

TEST(MarkdownRendererPageTest, EmptyDocumentGivesExactFrame) {
    const QByteArray expected = emptyPage();
    // 2602 is the sum of the three parts measured below: 53 + 2062 + 487.
    ASSERT_EQ(expected.size(), 2602);
    const QByteArray page = html(u"", std::nullopt).toUtf8();
    EXPECT_EQ(page.toStdString(), expected.toStdString());
    // head 53, style block 2,062, tail 487 bytes, with nothing in between.
    EXPECT_TRUE(page.startsWith(kHead.toUtf8()));
    EXPECT_EQ(kHead.size(), 53);
    const qsizetype bodyAt = page.indexOf(kBodyOpen.toUtf8()) + kBodyOpen.size();
    EXPECT_EQ(bodyAt - 53, 2062);
    EXPECT_TRUE(page.mid(53).startsWith("\n<style>\n  :root { color-scheme: light; }\n"));
    EXPECT_EQ(page.size() - bodyAt, 487);
    EXPECT_TRUE(page.mid(bodyAt).startsWith(kBodyClose.toUtf8()));
    EXPECT_TRUE(page.endsWith("  });\n</script>\n</body>\n</html>"));
    // An empty base path counts as none and adds no base element.
    EXPECT_EQ(html(u"", QString()), html(u"", std::nullopt));
}

TEST(MarkdownRendererPageTest, BodyIsTheConvertedDocument) {
    const QString markdown = QStringLiteral("# T\n- [x] done\n`<b>`");
    const QString page = html(markdown, std::nullopt);
    EXPECT_EQ(bodyOf(page), MarkdownRenderer::convert(markdown));
    // The frame's 2602 was counted in bytes and page.size() counts UTF-16 units; they can be added
    // because the frame is plain ASCII.
    EXPECT_EQ(page.size(), 2602 + MarkdownRenderer::convert(markdown).size());
}

TEST(MarkdownRendererPageTest, BaseElementEncodesAndEscapesThePath) {
    // The path is first percent-encoded, then escaped for HTML. The quote and the space are gone
    // after step one, "图" becomes its three UTF-8 bytes, and "&" passes through to become "&amp;"
    // in step two. A folder that does not exist gets a single "/" at the end.
    EXPECT_EQ(baseOf(html(u"", QStringLiteral("/nonexistent dir/a&b\"c/图'~(x)"))),
              u"<base href=\"file:///nonexistent%20dir/a&amp;b%22c/%E5%9B%BE'~(x)/\">");
    // "%" is itself encoded, so "100%#" becomes "100%25%23" and decodes back to the same name.
    EXPECT_EQ(baseOf(html(u"", QStringLiteral("/no/100%#?<>"))),
              u"<base href=\"file:///no/100%25%23%3F%3C%3E/\">");

    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString folder = root.path() + QStringLiteral("/x y");
    ASSERT_TRUE(QDir().mkpath(folder));
    // "/" is exempt from encoding so that the path keeps its separators. The temporary folder's
    // name varies by run, hence the computed expectation.
    const QString encodedRoot = QString::fromUtf8(QUrl::toPercentEncoding(root.path(), "/"));
    // An existing folder's URL already ends with "/", so the href ends with two.
    EXPECT_EQ(baseOf(html(u"", folder)),
              QStringLiteral("<base href=\"file://") + encodedRoot + QStringLiteral("/x%20y//\">"));
    // A "/" already given by the caller does not add a third one.
    EXPECT_EQ(baseOf(html(u"", folder + u'/')),
              QStringLiteral("<base href=\"file://") + encodedRoot + QStringLiteral("/x%20y//\">"));
    EXPECT_EQ(baseOf(html(u"", std::nullopt)), QString());
}

// Gives each test a new temporary folder with two small files and helpers that work relative to
// it, so tests can create files without seeing one another's.
class MarkdownRendererImageTest : public ::testing::Test {
protected:
    // A fatal failure here makes GoogleTest skip the test body, so no test runs on a folder that
    // could not be created.
    void SetUp() override {
        ASSERT_TRUE(m_dir.isValid());
        m_base = m_dir.path();
        write(QStringLiteral("a.png"), "PNG!");
        write(QStringLiteral("bytes.bin"), QByteArray("\xFF\x00\x10", 3));
    }

    // The name may contain folders, which are created first. The file is closed on return, so its
    // bytes are on disk before a later call reads them. A failed assertion leaves only this
    // helper, not the calling test.
    void write(const QString& name, const QByteArray& bytes) {
        const QString path = m_base + u'/' + name;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    }

    std::optional<QString> embed(const QString& src) { return dataURL(src, m_base); }

    // Deletes the folder and its contents when the fixture is destroyed after each test.
    QTemporaryDir m_dir;
    QString m_base;
};

// What the four bytes "PNG!" give: the first three encode to "UE5H", the "!" left over to "IQ==".
const QString kPng = QStringLiteral("data:image/png;base64,UE5HIQ==");

TEST_F(MarkdownRendererImageTest, RelativeAndAbsoluteSources) {
    write(QStringLiteral("images/shot.png"), "PNG!");
    EXPECT_EQ(embed(QStringLiteral("images/shot.png")), kPng);
    // The images folder exists thanks to the write above, so the detour through ".." can be
    // followed on disk.
    EXPECT_EQ(embed(QStringLiteral("./images/../a.png")), kPng);
    EXPECT_EQ(dataURL(m_base + QStringLiteral("/a.png"), std::nullopt), kPng);
    EXPECT_EQ(dataURL(QStringLiteral("a.png"), m_base + u'/'), kPng);
    // FF 00 10 is 24 bits, read as 63, 48, 0 and 16, hence "/wAQ" with no padding. The unknown
    // extension .bin falls back to image/png.
    EXPECT_EQ(dataURL(QStringLiteral("bytes.bin"), m_base), u"data:image/png;base64,/wAQ");
    EXPECT_EQ(dataURL(QStringLiteral("a.png"), std::nullopt), std::nullopt);
    // An empty base path is no folder to resolve against.
    EXPECT_EQ(dataURL(QStringLiteral("a.png"), QString()), std::nullopt);
}

TEST_F(MarkdownRendererImageTest, MediaTypeFromTheExtensionAlone) {
    // The files have the same content, so the type can only come from the name. Case is ignored,
    // only the last suffix counts ("p.tar.JPEG"), a dot in a folder name is no suffix ("a.b/c"),
    // and a missing or unknown one means image/png.
    const struct {
        const char* name;
        const char* type;
    } cases[] = {{"p.jpg", "image/jpeg"},  {"p.JPG", "image/jpeg"},  {"p.jpeg", "image/jpeg"},
                 {"p.Gif", "image/gif"},   {"p.webp", "image/webp"}, {"p.svg", "image/svg+xml"},
                 {"p.bmp", "image/bmp"},   {"p.png", "image/png"},   {"noext", "image/png"},
                 {"doc.pdf", "image/png"}, {"a.b/c", "image/png"},   {"p.tar.JPEG", "image/jpeg"}};
    for (const auto& c : cases) {
        write(QString::fromLatin1(c.name), "PNG!");
        EXPECT_EQ(embed(QString::fromLatin1(c.name)),
                  QStringLiteral("data:") + QLatin1StringView(c.type) + QStringLiteral(";base64,UE5HIQ=="))
            << c.name;
    }
    // An empty file is still embedded, as a data URL with nothing after the comma; only a file
    // that cannot be used gives nullopt.
    write(QStringLiteral("empty.png"), QByteArray());
    EXPECT_EQ(embed(QStringLiteral("empty.png")), u"data:image/png;base64,");
}

TEST_F(MarkdownRendererImageTest, RemoteAndInlineSourcesAreKept) {
    // Files that the sources would name as relative paths exist, so only the prefix test says no.
    write(QStringLiteral("http:/x.png"), "PNG!");
    write(QStringLiteral("data:x.png"), "PNG!");
    write(QStringLiteral("HTTP:/x.png"), "PNG!");
    write(QStringLiteral("DATA:x.png"), "PNG!");
    // As a path, the double slash would collapse and reach the file "http:/x.png" written above,
    // so nullopt shows that the source was not tried as a path.
    EXPECT_EQ(embed(QStringLiteral("http://x.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("https://e.com/a.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("data:x.png")), std::nullopt);
    // The prefixes are case-sensitive: upper case is a relative path.
    EXPECT_EQ(embed(QStringLiteral("HTTP://x.png")), kPng);
    EXPECT_EQ(embed(QStringLiteral("DATA:x.png")), kPng);
}

TEST_F(MarkdownRendererImageTest, FileUrlsAreDecodedPlainPathsAreNot) {
    write(QStringLiteral("b c.png"), "PNG!");
    write(QStringLiteral("d%20e.png"), "PNG!");
    // Fully encoded, the space is written as %20, which makes this a valid URL for a file whose
    // name has a plain space.
    const QString url = QUrl::fromLocalFile(m_base + QStringLiteral("/b c.png")).toString(QUrl::FullyEncoded);
    ASSERT_TRUE(url.contains(u"b%20c.png"));
    EXPECT_EQ(dataURL(url, std::nullopt), kPng);
    // Without the file scheme, %20 is three literal characters. No file has that name, while
    // "d%20e.png" on the next line does exist and is found.
    EXPECT_EQ(embed(QStringLiteral("b%20c.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("d%20e.png")), kPng);
    EXPECT_EQ(embed(m_base + QStringLiteral("/b%20c.png")), std::nullopt);
    // Strict parsing: a raw space or a bad escape is no URL.
    EXPECT_EQ(embed(QStringLiteral("file://") + m_base + QStringLiteral("/b c.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("file:///%zz.png")), std::nullopt);
    // Well-formed, unlike the two before it, but it names no file.
    EXPECT_EQ(embed(QStringLiteral("file:///nonexistent/x.png")), std::nullopt);
}

TEST_F(MarkdownRendererImageTest, OnlyExistingRegularFilesAreRead) {
    // A folder with an image's name: existing is not enough, the path must be a regular file.
    ASSERT_TRUE(QDir().mkpath(m_base + QStringLiteral("/folder.png")));
    EXPECT_EQ(embed(QStringLiteral("folder.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("missing.png")), std::nullopt);
    EXPECT_EQ(embed(QString()), std::nullopt);
    // Cut at the NUL, the path would name the existing a.png, so a result here would mean that a
    // shortened path was opened.
    EXPECT_EQ(embed(QStringLiteral("a.png") + QChar(u'\0') + QStringLiteral("x")), std::nullopt);
#ifdef Q_OS_UNIX
    // A device or a FIFO would never end or block the reader: they are not embedded.
    EXPECT_EQ(dataURL(QStringLiteral("/dev/zero"), std::nullopt), std::nullopt);
    const QString fifo = m_base + QStringLiteral("/pipe.png");
    // encodeName turns the path into the bytes the file system uses, which is what the C call
    // expects.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(embed(QStringLiteral("pipe.png")), std::nullopt);
    // Links are judged by their target: one to a device is refused, while the one to a.png below
    // is embedded like the file itself.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), m_base + QStringLiteral("/zero.png")));
    EXPECT_EQ(embed(QStringLiteral("zero.png")), std::nullopt);
    ASSERT_TRUE(QFile::link(m_base + QStringLiteral("/a.png"), m_base + QStringLiteral("/link.png")));
    EXPECT_EQ(embed(QStringLiteral("link.png")), kPng);
#endif
}

TEST_F(MarkdownRendererImageTest, FilesAbove64MiBAreNotEmbedded) {
    // Sparse files: the size is what counts, nothing is written.
    const auto sparse = [this](const QString& name, qint64 size) {
        QFile file(m_base + u'/' + name);
        // resize sets the length without writing data. The file closes on return, so its size is
        // settled before it is read.
        return file.open(QIODevice::WriteOnly) && file.resize(size);
    };
    ASSERT_TRUE(sparse(QStringLiteral("huge.png"), qint64(65) << 20));
    // One byte over 64 MiB (67,108,864 bytes) is already too much, so the limit is inclusive:
    // limit.png, at exactly that size, is accepted.
    ASSERT_TRUE(sparse(QStringLiteral("over.png"), (qint64(64) << 20) + 1));
    ASSERT_TRUE(sparse(QStringLiteral("limit.png"), qint64(64) << 20));
    EXPECT_EQ(embed(QStringLiteral("huge.png")), std::nullopt);
    EXPECT_EQ(embed(QStringLiteral("over.png")), std::nullopt);
    // A refused image keeps its original src and does not stop the next one from being embedded.
    const QString page = html(QStringLiteral("![h](huge.png) ![a](a.png)"), m_base);
    EXPECT_TRUE(
        page.contains(QStringLiteral("<img alt=\"h\" src=\"huge.png\"> <img alt=\"a\" src=\"") + kPng));
    // At the limit the file is still read.
    const std::optional<QByteArray> limit =
        MarkdownImageSource::readRegularFile(m_base + QStringLiteral("/limit.png"));
    // Reading the bytes directly avoids building the base64 text, which for this size would be
    // 89,478,488 characters.
    ASSERT_TRUE(limit);
    EXPECT_EQ(limit->size(), qint64(64) << 20);
}

TEST_F(MarkdownRendererImageTest, PageEmbedsLocalImagesOnly) {
    // This file exists, yet the source is written into the page as "e&amp;f.png", and the expected
    // body keeps it that way.
    write(QStringLiteral("e&f.png"), "PNG!");
    // Covers what is replaced and what is not: x, y and the linked l are embedded; the remote,
    // inline, missing and ampersand sources stay; so does an alt with markup in it. The image
    // inside the fence is code, not an element.
    const QString markdown = QStringLiteral(
        "![x](a.png) and ![y](a.png)\n"
        "![w](http://e.com/a.png) ![d](data:image/png;base64,AA==) ![m](missing.png) ![amp](e&f.png)\n"
        "[![l](a.png)](u) ![*e*](a.png)\n"
        "```\n![c](a.png)\n```");
    const QString body = bodyOf(html(markdown, m_base));
    EXPECT_EQ(body, QStringLiteral("<p><img alt=\"x\" src=\"%1\"> and <img alt=\"y\" src=\"%1\"></p>\n"
                                   "<p><img alt=\"w\" src=\"http://e.com/a.png\"> <img alt=\"d\" "
                                   "src=\"data:image/png;base64,AA==\"> <img alt=\"m\" src=\"missing.png\"> "
                                   "<img alt=\"amp\" src=\"e&amp;f.png\"></p>\n"
                                   // An element whose alt holds markup has a ">" before src: no match.
                                   "<p><a href=\"u\"><img alt=\"l\" src=\"%1\"></a> <img alt=\"<em>e</em>\" "
                                   "src=\"a.png\"></p>\n"
                                   "<pre><code class=\"language-\">![c](a.png)</code></pre>")
                        .arg(kPng));
    // Without a base path the relative sources stay, and so does the rest of the page.
    EXPECT_EQ(
        html(markdown, std::nullopt),
        QString::fromUtf8(emptyPage()).replace(kBodyOpen, kBodyOpen + MarkdownRenderer::convert(markdown)));
}

// Reads each file through the renderer's own loader and remembers what it was asked for.
class CountingEmbedder : public MarkdownImageEmbedder {
public:
    // Delegates to the same loader the renderer uses, so a page made through it can be compared
    // with one made without it.
    std::optional<QByteArray> dataUrl(QStringView src, const std::optional<QString>& basePath) override {
        // src is only a view of the text, so the key is copied into a string of its own. A first
        // request creates the entry at 0 before counting it.
        ++asked[src.toString()];
        return MarkdownImageSource::encodedUrl(src, basePath);
    }
    std::map<QString, int> asked;
};

TEST_F(MarkdownRendererImageTest, EachSourceIsLookedUpOncePerPage) {
    write(QStringLiteral("b.png"), QByteArray(5000, 'b'));
    const QString markdown =
        QStringLiteral("![1](a.png) ![2](missing.png) ![3](a.png)\n\n"
                       "- ![4](b.png)\n- ![5](missing.png)\n\n"
                       "| ![6](b.png) | ![7](a.png) |\n|---|---|\n| ![8](missing.png) | ![9](b.png) |\n\n"
                       "![10](https://e.com/a.png) ![11](https://e.com/a.png) ![12](a.png)");
    CountingEmbedder embedder;
    const QString page = html(markdown, m_base, &embedder);
    EXPECT_EQ(page, html(markdown, m_base));
    // a.png is used by images 1, 3, 7 and 12 and appears four times in the page, although it is
    // asked for once.
    EXPECT_EQ(page.count(kPng), 4);
    EXPECT_EQ(page.count(u"src=\"missing.png\""), 3);
    // Refusals are remembered as well: missing.png is used three times and the remote address
    // twice, with one request each. The remote source still reaches the embedder, which is what
    // turns it down.
    EXPECT_EQ(embedder.asked, (std::map<QString, int>{{QStringLiteral("a.png"), 1},
                                                      {QStringLiteral("b.png"), 1},
                                                      {QStringLiteral("https://e.com/a.png"), 1},
                                                      {QStringLiteral("missing.png"), 1}}));
    // Another page asks again: a file may have changed in between.
    const MarkdownRenderer::Page blocks = MarkdownRenderer::htmlBlocks(markdown, m_base, &embedder);
    QString joined = blocks.head;
    for (const MarkdownRenderer::Block& block : blocks.blocks) {
        joined += block.html;
    }
    EXPECT_EQ(joined + blocks.tail, page);
    // The count is now 2: answers are kept for one page only, and htmlBlocks asks once per source
    // just as html does.
    EXPECT_EQ(embedder.asked[QStringLiteral("a.png")], 2);
    EXPECT_EQ(embedder.asked[QStringLiteral("missing.png")], 2);
}

} // namespace
} // namespace tarnel
