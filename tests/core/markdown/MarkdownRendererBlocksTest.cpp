// convertBlocks and htmlBlocks: the same bytes as convert and html, and blocks that stand on their own
// lines (each block's lines, converted alone at the same line numbers, give exactly that block).
#include "LineGenerator.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using MarkdownRenderer::Block;

// The dialect's lines: split at "\n", a "\r" before a "\n" dropped.
QStringList linesOf(const QString& text) {
    // Empty parts are kept, so a text ending in "\n" has a last, empty line, and an empty text has
    // one line.
    QStringList lines = text.split(u'\n');
    // The last element is left out because its "\r" has no "\n" after it: "a\r\nb\r" gives "a" and
    // "b\r".
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i].endsWith(u'\r')) {
            lines[i].chop(1);
        }
    }
    return lines;
}

// No separator goes between the blocks, since each block after the first carries its own leading
// "\n" in html.
QString joined(const QList<Block>& blocks) {
    QString text;
    for (const Block& block : blocks) {
        text += block.html;
    }
    return text;
}

// What is wrong with the blocks of a document, or nothing.
QString blockProblem(const QString& markdown, const QList<Block>& blocks) {
    // Comparing the joined text first settles the bytes of the output; the checks below are then
    // about which lines each block claims.
    if (joined(blocks) != MarkdownRenderer::convert(markdown)) {
        return QStringLiteral("blocks do not join to convert's output");
    }
    const QStringList lines = linesOf(markdown);
    // The first line not yet accounted for. Whatever lies before it is either in a block already
    // checked or has been seen to render to nothing.
    qsizetype next = 0;
    for (qsizetype b = 0; b < blocks.size(); ++b) {
        const Block& block = blocks[b];
        // Blocks must be non-empty, ascending, free of overlap and inside the document, while gaps
        // between them are allowed. Passing this test also keeps lines[next] and lines.mid below
        // within range.
        if (block.lineCount < 1 || block.firstLine < next ||
            block.firstLine + block.lineCount > lines.size()) {
            return QStringLiteral("block %1: lines %2+%3 out of order")
                .arg(b)
                .arg(block.firstLine)
                .arg(block.lineCount);
        }
        for (; next < block.firstLine; ++next) {
            if (!MarkdownRenderer::convert(lines[next]).isEmpty()) {
                return QStringLiteral("line %1 is in no block but renders").arg(next);
            }
        }
        // Blank lines in front keep the line numbers of task items; "\r\n" keeps a line's own final "\r".
        const QString lead = block.html.contains(u"data-line") ? QString(block.firstLine, u'\n') : QString();
        const QString alone = lead + lines.mid(block.firstLine, block.lineCount).join(QStringLiteral("\r\n"));
        // The "\n" between two blocks belongs to the later one, but converting that block's lines
        // alone does not produce it, so it is added here except for block 0.
        const QString expected =
            (b == 0 ? QString() : QStringLiteral("\n")) + MarkdownRenderer::convert(alone);
        if (block.html != expected) {
            return QStringLiteral("block %1 (lines %2+%3) differs from its lines converted alone")
                .arg(b)
                .arg(block.firstLine)
                .arg(block.lineCount);
        }
        next = block.firstLine + block.lineCount;
    }
    // Lines after the last block get the same test as gaps. With an empty block list this loop
    // covers the whole document, so "no blocks" passes only when no line renders.
    for (; next < lines.size(); ++next) {
        if (!MarkdownRenderer::convert(lines[next]).isEmpty()) {
            return QStringLiteral("line %1 is in no block but renders").arg(next);
        }
    }
    return QString();
}

TEST(MarkdownRendererBlocksTest, BlocksAndTheirLines) {
    const QList<Block> blocks = MarkdownRenderer::convertBlocks(
        u"# T\n\n- a\n- b\n1. c\n```js\nx\n\n```\n\r\na|b\n---|---\n1|2\n> q\n- [x] t\n```\nopen");
    const struct {
        const char16_t* html;
        int firstLine;
        int lineCount;
    } expected[] = {
        {u"<h1>T</h1>", 0, 1},
        {u"\n<ul>\n<li>a</li>\n<li>b</li>\n</ul>", 2, 2},
        {u"\n<ol>\n<li>c</li>\n</ol>", 4, 1},
        {u"\n<pre><code class=\"language-js\">x\n</code></pre>", 5, 4},
        {u"\n<table><thead><tr><th>a</th><th>b</th></tr></thead><tbody><tr><td>1</td><td>2</td></tr></tbody>"
         u"</table>",
         10, 3},
        {u"\n<blockquote><p>q</p></blockquote>", 13, 1},
        {u"\n<ul class=\"task-list\">\n<li class=\"task-list-item checked\"><input type=\"checkbox\" "
         u"data-line=\"14\" checked><span>t</span></li>\n</ul>",
         14, 1},
        {u"\n<pre><code>open</code></pre>", 15, 2},
    };
    // Fatal on purpose of the loop: blocks.size() is its bound, and expected has no entry beyond
    // its own length.
    ASSERT_EQ(blocks.size(), qsizetype(std::size(expected)));
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(blocks[i].html, QString::fromUtf16(expected[i].html)) << i;
        EXPECT_EQ(blocks[i].firstLine, expected[i].firstLine) << i;
        EXPECT_EQ(blocks[i].lineCount, expected[i].lineCount) << i;
    }
    // Neither an empty text nor lines of spaces and tabs produce a block, not even an empty one.
    EXPECT_TRUE(MarkdownRenderer::convertBlocks(u"").isEmpty());
    EXPECT_TRUE(MarkdownRenderer::convertBlocks(u" \n\t\n").isEmpty());
    // A fence on the last line is a block of that one line.
    const QList<Block> fence = MarkdownRenderer::convertBlocks(u"a\n```");
    ASSERT_EQ(fence.size(), 2);
    EXPECT_EQ(fence[1].firstLine, 1);
    EXPECT_EQ(fence[1].lineCount, 1);
}

TEST(MarkdownRendererBlocksTest, GeneratedDocumentsSplitIntoSelfContainedBlocks) {
    // One seeded generator feeds the whole loop, so a document depends on the draws made before
    // it. To get a failing document again, run the loop from the start up to the reported number.
    reference::LineGenerator generator(0x5EED0B10u);
    for (int i = 0; i < 1500; ++i) {
        const QString markdown = generator.document(generator.between(1, 40));
        const QString problem = blockProblem(markdown, MarkdownRenderer::convertBlocks(markdown));
        // blockProblem returns an empty string for success, otherwise its first finding; the
        // assertion ends the test at the first document that has one.
        ASSERT_TRUE(problem.isEmpty()) << "document " << i << ": " << problem.toStdString();
    }
}

TEST(MarkdownRendererBlocksTest, PathologicalInputs) {
    // Large repeated inputs, each aimed at one construct. The 10001 fences are an odd number: 5000
    // pairs close, and the last one opens a block that swallows the 1000 lines after it. The 30000
    // bare newlines split into 30001 empty lines with no block, so there blockProblem's closing
    // loop does the work.
    const QString inputs[] = {
        QString(100000, u'[') + QString(100000, u']'),
        QStringLiteral("- [ ] x\n").repeated(20000) + QStringLiteral("1. y\n").repeated(20000),
        QStringLiteral("|\n").repeated(50000),
        QStringLiteral("```\n").repeated(10001) + QStringLiteral("<&\">\r\n").repeated(1000),
        QStringLiteral("a|b\n---\n") + QStringLiteral("| x | ![z](i.png) |\n").repeated(4000),
        QStringLiteral("\n").repeated(30000),
        QStringLiteral("p\r\n").repeated(30000),
    };
    for (const QString& markdown : inputs) {
        const QString problem = blockProblem(markdown, MarkdownRenderer::convertBlocks(markdown));
        // Not fatal, so one failing input does not hide the result of the others.
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
    }
}

TEST(MarkdownRendererBlocksTest, PageBlocksJoinToThePage) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const char* name : {"a.png", "b c.png"}) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(3000, 'i'));
    }
    // An empty file with a 124-character name. Its data URL is just the 22 characters
    // "data:image/png;base64,", so embedding it makes the page shorter, whereas a.png with its
    // 3000 bytes makes it longer. Block boundaries have to move correctly both ways.
    QFile tiny(dir.filePath(QString(120, u'n') + QStringLiteral(".png")));
    ASSERT_TRUE(tiny.open(QIODevice::WriteOnly));
    tiny.close();
    reference::LineGenerator generator(0x5EED0B11u);
    // A mix of sources that resolve against the folder, one that names no file, and an absolute
    // path, which can be read even when no base is given.
    const QStringList sources{QStringLiteral("a.png"), QStringLiteral("b c.png"),
                              QString(120, u'n') + QStringLiteral(".png"), QStringLiteral("missing.png"),
                              dir.filePath(QStringLiteral("a.png"))};
    // The first pass has no base path, the second has the folder. The generator runs on between
    // them, so the two passes see different documents.
    for (const std::optional<QString>& base :
         {std::optional<QString>(), std::optional<QString>(dir.path())}) {
        for (int i = 0; i < 150; ++i) {
            const QString markdown =
                generator.chance(0.7) ? generator.imageDocument(sources) : generator.document(12);
            const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(markdown, base);
            ASSERT_EQ(page.head + joined(page.blocks) + page.tail, MarkdownRenderer::html(markdown, base))
                << "document " << i;
            // Embedding replaces text inside blocks and here leaves their number as convertBlocks
            // gives it; AnImageElementSpanningBlocksJoinsThem has the case where it does not.
            ASSERT_EQ(page.blocks.size(), MarkdownRenderer::convertBlocks(markdown).size());
            // These two pin the cuts: head stops right after the wrapper's opening tag and tail
            // starts at its closing one, so the body lies in the blocks alone.
            ASSERT_TRUE(page.head.endsWith(u"<body><div class=\"wrap\">"));
            ASSERT_TRUE(page.tail.startsWith(u"</div>\n<script>\n"));
        }
    }
    // One file embedded hundreds of times: 3000 bytes become 4000 base64 characters plus the 22 of
    // the prefix, so 400 copies of a.png add about 1.6 million characters to the page.
    for (const QString& markdown :
         {QStringLiteral("![a](a.png)").repeated(400),
          QStringLiteral("a|b\n---\n") + QStringLiteral("| x | ![z](a.png) |\n").repeated(400),
          QStringLiteral("- ![a](b c.png)\n\n").repeated(400)}) {
        const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(markdown, dir.path());
        EXPECT_EQ(page.head + joined(page.blocks) + page.tail, MarkdownRenderer::html(markdown, dir.path()));
    }
}

// The blocks share the storage of their page, yet each behaves as a string of its own: writing to one
// changes no other, and one outlives the rest.
TEST(MarkdownRendererBlocksTest, BlocksBehaveAsStringsOfTheirOwn) {
    QList<MarkdownRenderer::Block> blocks = MarkdownRenderer::convertBlocks(u"a\n\nb\n\nc");
    ASSERT_EQ(blocks.size(), 3);
    // Taken before any block is changed, to be compared after the list has been cleared.
    const QString kept = blocks[1].html;
    // In the joined text, block 1 starts right where block 0 ends. An append that grew block 0 in
    // place would overwrite the "\n<p>" of block 1.
    blocks[0].html.append(QStringLiteral("<p>x</p>"));
    blocks[0].html[1] = u'q';
    EXPECT_EQ(blocks[0].html, QStringLiteral("<q>a</p><p>x</p>"));
    EXPECT_EQ(blocks[1].html, QStringLiteral("\n<p>b</p>"));
    EXPECT_EQ(blocks[2].html, QStringLiteral("\n<p>c</p>"));
    blocks.clear();
    EXPECT_EQ(kept, QStringLiteral("\n<p>b</p>"));

    // The list is a temporary that is gone after this statement, so last has to keep its
    // characters alive by itself. It is a middle block, with text on both sides of it in the page.
    QString last = MarkdownRenderer::convertBlocks(u"a\n\nb\n\nc").value(1).html;
    last.append(QStringLiteral("!!"));
    EXPECT_EQ(last, QStringLiteral("\n<p>b</p>!!"));
    const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(u"a\n\nb", std::nullopt);
    // The mirror image of the append above: a prepend in place would write over the end of block
    // 1. The comparison below reads page again to show that it is unchanged.
    QString tail = page.tail;
    tail.prepend(QStringLiteral("x"));
    EXPECT_EQ(page.head + page.blocks[0].html + page.blocks[1].html + page.tail,
              MarkdownRenderer::html(u"a\n\nb", std::nullopt));
}

// Substitutions can leave an image source unclosed in its line, and it runs on to the next quote, in
// the next block. If that text names a file, the one element embedded spans both: they are one block.
TEST(MarkdownRendererBlocksTest, AnImageElementSpanningBlocksJoinsThem) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString markdown = QStringLiteral("[![]([![]()](b))]()\n\n![b](b.png)\n# h");
    const QString base = dir.path();
    // Checks the premise: src opens in the first paragraph and meets no quote until the one that
    // opens alt in the second, so the source reads across the paragraph break.
    ASSERT_TRUE(MarkdownRenderer::convert(markdown).contains(u"src=\"[![</a>)]()</p>\n<p><img alt=\"b\""));
    // The slashes in "</a>" and "</p>" act as path separators. The source therefore names a file
    // two folders deep, and those folders must exist before it can be created.
    ASSERT_TRUE(QDir(base).mkpath(QStringLiteral("[![</a>)]()<")));
    QFile file(base + QStringLiteral("/[![</a>)]()</p>\n<p><img alt="));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("x");
    file.close();
    const QString page = MarkdownRenderer::html(markdown, base);
    // "x" encodes to "eA==". The quote that ended the source was the opening quote of alt, so the
    // rest of the second image follows the data URL as it stood.
    ASSERT_TRUE(page.contains(u"src=\"data:image/png;base64,eA==\"b\" src=\"b.png\">"));
    const MarkdownRenderer::Page blocks = MarkdownRenderer::htmlBlocks(markdown, base);
    EXPECT_EQ(blocks.head + joined(blocks.blocks) + blocks.tail, page);
    ASSERT_EQ(blocks.blocks.size(), 2);
    EXPECT_EQ(blocks.blocks[0].firstLine, 0);
    EXPECT_EQ(blocks.blocks[0].lineCount, 3);
    EXPECT_EQ(blocks.blocks[1].firstLine, 3);
    EXPECT_EQ(MarkdownRenderer::convertBlocks(markdown).size(), 3);
}

} // namespace
} // namespace tarnel
