// Cutting the preview body into blocks that parse alone as they do in the whole page.
#include "core/preview/PreviewBlocks.h"

#include "core/markdown/MarkdownRenderer.h"

#include <QStringList>
#include <gtest/gtest.h>

namespace tarnel {
namespace {

using PreviewBlocks::Block;
using PreviewBlocks::Change;
using PreviewBlocks::Split;

// Without a length, fromUtf16 reads up to the terminating null, so the text must not contain one
// itself.
QString s(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Blocks hold offsets and no text, so the fragment passed here has to be the very one the split
// was made from.
QStringList texts(QStringView fragment, const Split& split) {
    QStringList out;
    for (const Block& block : split.blocks) {
        out.append(PreviewBlocks::textOf(fragment, block).toString());
    }
    return out;
}

// One entry for each block, naming its top-level nodes in order: "P #text" is a paragraph and the
// text after it. A block that could not be followed gives an empty entry.
QStringList nodes(const Split& split) {
    QStringList out;
    for (const Block& block : split.blocks) {
        out.append(block.nodes());
    }
    return out;
}

// The blocks always tile the fragment, in order, with nothing left out.
void expectTiles(QStringView fragment, const Split& split) {
    // Each block has to start where the one before it ended. "<p>a</p>\n<p>b</p>" is cut into 0 to
    // 9 and 9 to 17, the line feed going to the first.
    qsizetype at = 0;
    for (const Block& block : split.blocks) {
        EXPECT_EQ(block.start, at);
        at = block.end();
    }
    // Without this a split that loses the end of the fragment would pass, as would one with no
    // blocks at all.
    EXPECT_EQ(at, fragment.size());
}

TEST(PreviewBlocksTest, LocatesTheBodyOfARenderedPage) {
    // The code block holds a closing div and a script tag as text, which must not be taken for the
    // end of the body. The range has to match what convert gives for the same Markdown.
    const QString markdown = s(u"# T\n\n- [ ] a\n- [x] b\n\n```\n</div>\n<script>\n```\ntext");
    for (const std::optional<QString>& base : {std::optional<QString>(), std::optional<QString>("/tmp")}) {
        const QString page = MarkdownRenderer::html(markdown, base);
        const std::optional<PreviewBlocks::BodyRange> body = PreviewBlocks::locateBody(page);
        ASSERT_TRUE(body);
        EXPECT_EQ(QStringView(page).sliced(body->start, body->end - body->start),
                  MarkdownRenderer::convert(markdown));
    }
    const QString empty = MarkdownRenderer::html(u"", std::nullopt);
    // An empty document still has a place for its body, so the result is an empty range and not a
    // missing one.
    const std::optional<PreviewBlocks::BodyRange> none = PreviewBlocks::locateBody(empty);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->start, none->end);
    // A page without the frame the renderer puts around its body has no range, even though it has
    // a body element.
    EXPECT_FALSE(PreviewBlocks::locateBody(u"<html><body><p>x</p></body></html>"));
}

TEST(PreviewBlocksTest, CutsARenderedBodyBeforeEveryTopLevelElement) {
    const QString body = MarkdownRenderer::convert(u"# Title\n\n- [ ] a\n- [x] b\n\n| a | b |\n|---|---|\n| "
                                                   u"c | d |\n\n```js\n<b>\n```\n> q\n---\n1. one");
    const Split split = PreviewBlocks::split(body);
    ASSERT_TRUE(split.exact);
    expectTiles(body, split);
    // The line feed between two elements is a text node and goes with the element before it.
    // Nothing follows the last element, so the ordered list stands alone.
    EXPECT_EQ(nodes(split), (QStringList{"H1 #text", "UL #text", "TABLE #text", "PRE #text",
                                         "BLOCKQUOTE #text", "HR #text", "OL"}));
    EXPECT_EQ(texts(body, split).first(), QStringLiteral("<h1>Title</h1>\n"));
    EXPECT_EQ(split.blocks.last().nodeCount(), 1);
    // A list's items are reachable for a finer comparison.
    const Block& list = split.blocks[1];
    // innerStart counts from the start of the fragment, not of the block, so it can be used on
    // body directly.
    const QString items = body.mid(list.innerStart, list.innerLength);
    EXPECT_TRUE(items.startsWith(QStringLiteral("\n<li class=\"task-list-item\">")));
    EXPECT_TRUE(items.endsWith(QStringLiteral("</li>\n")));
    // The line feed before the first item has no element in front of it to go with, so it opens
    // the first block, which then has three nodes.
    const Split inner = PreviewBlocks::split(items);
    EXPECT_TRUE(inner.exact);
    EXPECT_EQ(nodes(inner), (QStringList{"#text LI #text", "LI #text"}));
    EXPECT_EQ(split.blocks[5].innerStart, -1); // <hr> has no content
}

TEST(PreviewBlocksTest, FollowsTheTokenizerThroughAttributes) {
    // What a link target holding an image makes of the anchor: its attributes run on past quotes.
    const QString body = MarkdownRenderer::convert(u"[t](x![ onmouseover=alert(1) ](b)y)\n\npara");
    const Split split = PreviewBlocks::split(body);
    ASSERT_TRUE(split.exact) << body.toStdString();
    EXPECT_EQ(nodes(split), (QStringList{"P #text", "P"}));
    // Quotes count only where they open a value. In b=c"d e"=f g the value of b ends at the space,
    // quote included, and the tag ends at the next >. The slash in <p/> closes nothing, so "x" is
    // still inside the paragraph, whereas <hr/> is complete without an end tag.
    const struct {
        const char* name;
        const char16_t* fragment;
        QStringList nodes;
    } cases[] = {
        {"> inside quotes", u"<p><a href=\"a>b\" title='c>d'>x</a></p><hr>", {"P", "HR"}},
        {"unquoted values and stray quotes", u"<p><a b=c\"d e\"=f g>x</a></p>", {"P"}},
        {"self-closing syntax on void and normal elements", u"<hr/><p/>x</p>", {"HR", "P"}},
        {"upper-case names", u"<P>x</P>\n<HR>", {"P #text", "HR"}},
        {"attribute without value before >", u"<p a=>x</p>", {"P"}},
        {"text before the first element", u"\n\n<p>x</p>", {"#text P"}},
        {"only text", u"a < b", {"#text"}},
        {"a lone < is text", u"<p>1 < 2</p>", {"P"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split cut = PreviewBlocks::split(c.fragment);
        EXPECT_TRUE(cut.exact);
        EXPECT_EQ(nodes(cut), c.nodes);
        expectTiles(c.fragment, cut);
    }
    // Nothing to cut counts as followed to the end, and gives no blocks rather than one empty
    // block.
    EXPECT_TRUE(PreviewBlocks::split(u"").exact);
    EXPECT_TRUE(PreviewBlocks::split(u"").blocks.isEmpty());
}

TEST(PreviewBlocksTest, MakesNoCutAfterWhatItCannotFollow) {
    // In the first case the second paragraph is well formed, but it comes after the comment and so
    // gets no block of its own: one clean block and one for the rest.
    const struct {
        const char* name;
        const char16_t* fragment;
        int cleanBlocks; // blocks before the part that cannot be cut
    } cases[] = {
        {"comment", u"<p>a</p>\n<!-- x --><p>b</p>", 1},
        {"unknown element", u"<p>a</p>\n<div>x</div><p>b</p>", 1},
        {"raw text element", u"<p>a</p><textarea><p>b</p></textarea>", 1},
        {"stray end tag", u"<p>a</p></p><p>b</p>", 1},
        {"misnested end tag", u"<p>a</p><p><em>b</p></em>", 1},
        {"element left open", u"<p>a</p><ul><li>b</li>", 1},
        {"ends inside a tag", u"<p>a</p><p title=\"b", 1},
        {"ends inside a tag name", u"<p>a</p><p", 1},
        {"end tag without name", u"<p>a</p></ >x", 1},
        {"processing instruction", u"<p>a</p><?x?>", 1},
        {"nothing clean at all", u"<div>a</div>", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Split cut = PreviewBlocks::split(c.fragment);
        EXPECT_FALSE(cut.exact);
        // Everything that cannot be cut is a single block at the end, so a fragment with nothing
        // clean is one block as a whole.
        ASSERT_EQ(cut.blocks.size(), c.cleanBlocks + 1);
        EXPECT_TRUE(cut.blocks.last().nodes().isEmpty());
        // The rest is marked as not known and lists no nodes, but it still covers its text, so the
        // blocks tile the fragment here too.
        EXPECT_FALSE(cut.blocks.last().known);
        expectTiles(c.fragment, cut);
    }
}

TEST(PreviewBlocksTest, DiffFindsTheOneChangedRun) {
    // Both sides are split afresh, and diff takes the texts along with the blocks because the
    // blocks hold only offsets into them.
    auto change = [](const QString& before, const QString& after) {
        const Split a = PreviewBlocks::split(before);
        const Split b = PreviewBlocks::split(after);
        return PreviewBlocks::diff(before, a.blocks, after, b.blocks);
    };
    const QString base = QStringLiteral("<p>a</p>\n<p>b</p>\n<p>c</p>\n<p>d</p>");
    // Four equal blocks give first 4, one past the last, with nothing removed or inserted.
    EXPECT_EQ(change(base, base), (Change{4, 0, 0}));
    EXPECT_TRUE(change(base, base).isEmpty());
    EXPECT_EQ(change(base, QStringLiteral("<p>a</p>\n<p>B</p>\n<p>c</p>\n<p>d</p>")), (Change{1, 1, 1}));
    // First counts the equal blocks at the start: a and b stay, x and y come in before c, and
    // nothing goes.
    EXPECT_EQ(change(base, QStringLiteral("<p>a</p>\n<p>b</p>\n<p>x</p>\n<p>y</p>\n<p>c</p>\n<p>d</p>")),
              (Change{2, 0, 2}));
    EXPECT_EQ(change(base, QStringLiteral("<p>a</p>\n<p>d</p>")), (Change{1, 2, 0}));
    // The last block has no line feed after it: appending one changes it too.
    EXPECT_EQ(change(base, base + QStringLiteral("\n<p>e</p>")), (Change{3, 1, 2}));
    // diff sets no limit on how much may differ: with no block in common it reports all four as
    // removed.
    EXPECT_EQ(change(base, QStringLiteral("<h1>x</h1>")), (Change{0, 4, 1}));
    EXPECT_EQ(change(QString(), base), (Change{0, 0, 4}));
    // Repeated blocks: the equal start and end never overlap.
    EXPECT_EQ(
        change(QStringLiteral("<p>a</p>\n<p>a</p>\n"), QStringLiteral("<p>a</p>\n<p>a</p>\n<p>a</p>\n")),
        (Change{2, 0, 1}));
}

} // namespace
} // namespace tarnel
