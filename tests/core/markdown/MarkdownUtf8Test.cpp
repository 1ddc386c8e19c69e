// The UTF-8 path gives the UTF-8 bytes of convert and html, however the document is cut into parts
// and however many threads convert them, and refuses what is not UTF-8.
#include "core/markdown/MarkdownUtf8.h"

#include "LineGenerator.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

QByteArray joined(const std::optional<QList<QByteArray>>& parts) {
    QByteArray bytes;
    for (const QByteArray& part : parts.value()) {
        bytes += part;
    }
    return bytes;
}

// Cut at every empty line outside code, on three threads; and in one part on one thread.
const MarkdownUtf8::Options kOptions[] = {{1, 3}, {0, 1}};

TEST(MarkdownUtf8Test, GivesConvertsBytesOnGeneratedDocuments) {
    reference::LineGenerator generator(0x5EED0F01u);
    for (int i = 0; i < 300; ++i) {
        QString markdown;
        for (int chunk = generator.between(1, 6); chunk > 0; --chunk) {
            markdown += generator.document(generator.between(1, 30)) +
                        QString::fromUtf16(generator.chance(0.5) ? u"\n\n" : u"\r\n\r\n");
        }
        const QByteArray utf8 = markdown.toUtf8();
        const QByteArray expected = MarkdownRenderer::convert(QString::fromUtf8(utf8)).toUtf8();
        for (const MarkdownUtf8::Options& options : kOptions) {
            ASSERT_EQ(joined(MarkdownUtf8::convert(utf8, options)), expected) << "document " << i;
        }
    }
}

TEST(MarkdownUtf8Test, StateThatRunsAcrossEmptyLinesIsKept) {
    const char* documents[] = {
        "```\n\n- [ ] in code\n\n```\n\n- [x] task at line 6\n\n1. a",
        // Not a fence: a combining mark joins the third backtick, so no code block opens.
        "```\xCC\x81\n\n# heading\n\n```\n\ncode\n\n```",
        // A line starting with a byte order mark is text, in every part.
        "a\n\n\xEF\xBB\xBF# b\n\n\xEF\xBB\xBF",
        "\n\n\n",
        "",
        "\r\n\r\na|b\r\n---\r\n1|2\r\n\r\n* x",
        "- a\n\n- b\n```js\n\n\n",
    };
    for (const char* document : documents) {
        const QByteArray utf8(document);
        const QByteArray expected = MarkdownRenderer::convert(QString::fromUtf8(utf8)).toUtf8();
        EXPECT_EQ(joined(MarkdownUtf8::convert(utf8, {1, 2})), expected) << document;
        EXPECT_EQ(joined(MarkdownUtf8::html(utf8, std::nullopt, nullptr, {1, 2})),
                  MarkdownRenderer::html(QString::fromUtf8(utf8), std::nullopt).toUtf8())
            << document;
    }
    // The document really is cut: one part per empty line, with line feeds between the parts' output.
    EXPECT_EQ(MarkdownUtf8::convert("a\n\nb\n\nc", {1, 2})->size(), 5);
}

TEST(MarkdownUtf8Test, GivesHtmlsBytesWithImages) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.png", "b c.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(2000, 'i'));
    }
    reference::LineGenerator generator(0x5EED0F02u);
    const QStringList sources{QStringLiteral("a.png"), QStringLiteral("b c.png"),
                              QStringLiteral("missing.png")};
    for (int i = 0; i < 100; ++i) {
        const QString markdown =
            generator.imageDocument(sources) + QStringLiteral("\n\n") + generator.imageDocument(sources);
        const QByteArray utf8 = markdown.toUtf8();
        for (const std::optional<QString>& base :
             {std::optional<QString>(), std::optional<QString>(dir.path())}) {
            const QByteArray expected = MarkdownRenderer::html(QString::fromUtf8(utf8), base).toUtf8();
            ASSERT_EQ(joined(MarkdownUtf8::html(utf8, base, nullptr, {1, 3})), expected) << "document " << i;
        }
    }
}

TEST(MarkdownUtf8Test, AnImageElementRunningIntoTheNextPartIsFound) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString base = dir.path();
    // The first line leaves its image source open: it runs to a quote two lines on.
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("[![</a>)]()<")));
    QFile file(base + QStringLiteral("/[![</a>)]()</p>\n<p><img alt="));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    for (const char* document :
         {"[![]([![]()](b))]()\n\n![b](b.png)\n\nz", "[![]([![]()](b))]()\n\n\n\n![b](b.png)"}) {
        const QByteArray expected = MarkdownRenderer::html(QString::fromUtf8(document), base).toUtf8();
        ASSERT_TRUE(expected.contains("base64,eA==")) << document;
        EXPECT_EQ(joined(MarkdownUtf8::html(document, base, nullptr, {1, 2})), expected) << document;
    }
}

TEST(MarkdownUtf8Test, RefusesMalformedUtf8InAnyPart) {
    const QByteArray bad[] = {"\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE4\xB8", "\xFF"};
    for (const QByteArray& bytes : bad) {
        for (const QByteArray& document : {bytes + "\n\nok", "ok\n\n" + bytes, "ok\n\n" + bytes + "\n\nok"}) {
            EXPECT_FALSE(MarkdownUtf8::convert(document, {1, 2})) << document.toHex().toStdString();
            EXPECT_FALSE(MarkdownUtf8::html(document, std::nullopt)) << document.toHex().toStdString();
        }
    }
}

} // namespace
} // namespace tarnel
