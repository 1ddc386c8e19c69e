// The patch from one page's blocks to the next: applied to the shown body as the page applies it (the
// whitespace and elements between two kept elements replaced), it gives the new body exactly.
#include "core/preview/PreviewBlockDiff.h"

#include "core/preview/ImageDataCache.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>
#include <random>

namespace tarnel {
namespace {

using MarkdownRenderer::Block;

// The html of the blocks joined with nothing between them is the whole body, because every block
// after the first starts with its own separator.
QString body(const QList<Block>& blocks) {
    QString text;
    for (const Block& block : blocks) {
        text += block.html;
    }
    return text;
}

// What the page does, on the text: everything after element first - 1 and before element first +
// removed gives way to the patch (every block is its separator and one element).
QString applied(const QList<Block>& shown, const PreviewBlockDiff::Patch& patch) {
    // Offsets are summed from the lengths of the shown blocks. For four one-letter paragraphs with
    // first 1 and removed 1, start is 8 (the length of "<p>a</p>") and end is 17, after
    // "\n<p>b</p>".
    qsizetype start = 0;
    for (int i = 0; i < patch.first; ++i) {
        start += shown[i].html.size();
    }
    qsizetype end = start;
    for (int i = patch.first; i < patch.first + patch.removed; ++i) {
        end += shown[i].html.size();
    }
    const QString text = body(shown);
    const int kept = patch.first + patch.removed;
    // At 0 the next block is the first one, which has no separator to take away, and at
    // shown.size() nothing follows. In between, patch.html has to bring the separator itself where
    // one is still needed. When the first block is removed it brings none, so the new body does
    // not start with a line feed.
    if (kept > 0 && kept < shown.size()) {
        end += 1; // the kept element's separator goes too
    }
    return text.first(start) + patch.html + text.sliced(end);
}

// Edit `kind` (0 to 2) of the document's lines at `at`: a line replaced by a picked one, a picked one
// inserted, or the line removed.
template <typename Pick>
void editLine(QStringList& text, int at, unsigned kind, Pick pick) {
    // pick is called only for a replaced or inserted line, so a removal takes no further number
    // from the random sequence.
    switch (kind) {
    case 0:
        text[at] = pick();
        break;
    case 1:
        text.insert(at, pick());
        break;
    default:
        text.removeAt(at);
    }
}

// The documents are Markdown, while the three numbers count blocks: those kept at the start, those
// of the shown page that go, and those of the new page that come in.
struct Case {
    const char* name;
    const char* before;
    const char* after;
    int first;
    int removed;
    int inserted;
};

TEST(PreviewBlockDiffTest, PatchTurnsTheShownBodyIntoTheNewOne) {
    // A whole list is one block, so a new item in it replaces that block (1, 1, 1) and does not
    // insert one. Where nothing differs, first is the number of shown blocks. Extra blank lines
    // move the later blocks to other lines but leave their html alone, so that patch is empty too.
    const Case cases[] = {
        {"one paragraph edited", "a\n\nb\n\nc\n\nd", "a\n\nB\n\nc\n\nd", 1, 1, 1},
        {"first block edited", "a\n\nb\n\nc", "A\n\nb\n\nc", 0, 1, 1},
        {"last block edited", "a\n\nb\n\nc", "a\n\nb\n\nC", 2, 1, 1},
        {"block appended", "a\n\nb\n\nc", "a\n\nb\n\nc\n\nd", 3, 0, 1},
        {"block inserted at the start", "a\n\nb\n\nc", "z\n\na\n\nb\n\nc", 0, 0, 1},
        {"first block removed", "a\n\nb\n\nc\n\nd", "b\n\nc\n\nd", 0, 1, 0},
        {"middle block removed", "a\n\nb\n\nc\n\nd", "a\n\nc\n\nd", 1, 1, 0},
        {"last block removed", "a\n\nb\n\nc\n\nd", "a\n\nb\n\nc", 3, 1, 0},
        {"list item added", "# h\n\n- [ ] a\n- [ ] b\n\nt\n\nu", "# h\n\n- [ ] a\n- [ ] b\n- [ ] c\n\nt\n\nu",
         1, 1, 1},
        {"paragraph split in two", "a\n\nb c\n\nd\n\ne", "a\n\nb\n\nc\n\nd\n\ne", 1, 1, 2},
        {"nothing changed", "a\n\nb", "a\n\nb", 2, 0, 0},
        {"blank lines added between blocks", "a\n\nb\n\nc", "a\n\n\n\nb\n\nc", 3, 0, 0},
    };
    for (const Case& c : cases) {
        const QList<Block> shown = MarkdownRenderer::convertBlocks(QString::fromUtf8(c.before));
        const QList<Block> fresh = MarkdownRenderer::convertBlocks(QString::fromUtf8(c.after));
        const std::optional<PreviewBlockDiff::Patch> patch = PreviewBlockDiff::plan(shown, fresh);
        ASSERT_TRUE(patch) << c.name;
        EXPECT_EQ(patch->first, c.first) << c.name;
        EXPECT_EQ(patch->removed, c.removed) << c.name;
        EXPECT_EQ(patch->inserted, c.inserted) << c.name;
        // count refers to the page the patch starts from, not the one it leads to: for the split
        // paragraph it is 4, though the new page has 5 blocks.
        EXPECT_EQ(patch->count, shown.size()) << c.name;
        EXPECT_EQ(applied(shown, *patch).toStdString(), body(fresh).toStdString()) << c.name;
    }
}

TEST(PreviewBlockDiffTest, RandomEditsPatchExactly) {
    // The blank line stands twice, so 2 picks in 15 on average separate what is around them. What
    // the other lines turn into depends on their neighbours, so one edit can change more than its
    // own line.
    const QStringList lines = {"# Heading", "text",      "- item", "- [ ] task", "1. one",
                               "> quote",   "---",       "",       "",           "| a | b |",
                               "|---|---|", "| 1 | 2 |", "```",    "code",       "**b**"};
    // The seed is fixed and the standard defines the sequence of mt19937, so a failing round
    // number names the same edit on the next run.
    std::mt19937 random(11);
    auto pick = [&] { return lines[int(random() % lines.size())]; };
    QStringList text;
    for (int i = 0; i < 80; ++i) {
        text.append(pick());
    }
    int patched = 0;
    for (int round = 0; round < 300; ++round) {
        // Edits pile up in text over the rounds, but both pages are rendered within the round, so
        // each patch spans exactly one edit.
        const QList<Block> shown = MarkdownRenderer::convertBlocks(text.join(u'\n'));
        // Drawn in a statement of its own: C++ leaves the order in which arguments are evaluated
        // open, and two draws inside the call could swap.
        const int at = int(random() % text.size());
        editLine(text, at, random() % 3, pick);
        const QList<Block> fresh = MarkdownRenderer::convertBlocks(text.join(u'\n'));
        // Getting no patch is a valid answer here, so such a round is not a failure; the count
        // after the loop keeps the test from passing without having applied enough patches.
        if (const std::optional<PreviewBlockDiff::Patch> patch = PreviewBlockDiff::plan(shown, fresh)) {
            ASSERT_EQ(applied(shown, *patch).toStdString(), body(fresh).toStdString()) << round;
            ++patched;
        }
    }
    EXPECT_GT(patched, 150); // the rounds exercised patches, not only loads (a fence changes all after it)
}

// Blocks as text alone, without what they say about their embedded images.
QList<Block> textOnly(QList<Block> blocks) {
    for (Block& block : blocks) {
        // The list is taken by value, so the caller's blocks keep their image entries and can
        // still be compared with them.
        block.embedded.clear();
    }
    return blocks;
}

// Pages whose images come from a cache: the patch is the one their text alone gives, whether the
// cache hands out the same image objects again, new ones for the same bytes, or a changed file.
TEST(PreviewBlockDiffTest, PagesWithCachedImagesPatchAsTheirTextDoes) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Opening for writing only empties an existing file, so a second call replaces the image as a
    // whole. The file is closed when the lambda ends, before the next page is rendered.
    auto writeImage = [&](const char* name, const QByteArray& bytes) {
        QFile file(dir.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(bytes), bytes.size());
    };
    writeImage("a.png", QByteArray(3000, 'a'));
    writeImage("b.png", QByteArray(2000, 'b'));
    // The images stand in paragraphs, list items, table cells and headings, and one line holds two
    // of them. No missing.png is written, so that image has no bytes to embed.
    const QStringList lines = {"![a](a.png)",
                               "![b](b.png) and ![a](a.png)",
                               "- ![b](b.png)",
                               "- item",
                               "| ![a](a.png) |",
                               "|---|",
                               "text",
                               "",
                               "",
                               "# ![m](missing.png)",
                               "t ![b](b.png) u"};
    std::mt19937 random(23);
    auto pick = [&] { return lines[int(random() % lines.size())]; };
    QStringList text;
    for (int i = 0; i < 60; ++i) {
        text.append(pick());
    }
    auto cache = std::make_unique<ImageDataCache>();
    int embeddedSeen = 0;
    int patched = 0;
    for (int round = 0; round < 200; ++round) {
        const QList<Block> shown =
            MarkdownRenderer::htmlBlocks(text.join(u'\n'), dir.path(), cache.get()).blocks;
        const int at = int(random() % text.size());
        // 0 to 2 edit a line, 3 replaces the cache and 4 rewrites an image; with the last two the
        // Markdown stays as it is.
        const unsigned kind = random() % 5;
        if (kind < 3) {
            editLine(text, at, kind, pick);
        } else if (kind == 3) {
            // The new cache is empty, so the images are read and encoded again, although neither
            // the text nor the files have changed.
            cache = std::make_unique<ImageDataCache>(); // the same bytes in new objects
        } else {
            // Both length and content move on: round 5 writes 2005 bytes of 'h'. The letters run
            // from 'c' to 'v', so the first content, all 'b', does not come back.
            writeImage("b.png", QByteArray(2000 + round, char('c' + round % 20)));
        }
        const QList<Block> fresh =
            MarkdownRenderer::htmlBlocks(text.join(u'\n'), dir.path(), cache.get()).blocks;
        for (const Block& block : fresh) {
            for (const Block::Embedded& image : block.embedded) {
                // The offset counts from the start of the block's html, separator included. Each
                // Latin-1 byte becomes one character, so the size of the URL in bytes is also its
                // length in the html.
                ASSERT_EQ(block.html.sliced(image.at, image.url.size()), QString::fromLatin1(image.url));
                ++embeddedSeen;
            }
        }
        const std::optional<PreviewBlockDiff::Patch> patch = PreviewBlockDiff::plan(shown, fresh);
        // The plan without image entries is the reference: the entries may change how blocks are
        // compared, but not the outcome, nor whether there is a patch at all.
        const std::optional<PreviewBlockDiff::Patch> byText =
            PreviewBlockDiff::plan(textOnly(shown), textOnly(fresh));
        ASSERT_EQ(patch.has_value(), byText.has_value()) << round;
        if (patch) {
            EXPECT_EQ(patch->first, byText->first) << round;
            EXPECT_EQ(patch->removed, byText->removed) << round;
            EXPECT_EQ(patch->inserted, byText->inserted) << round;
            EXPECT_EQ(patch->html, byText->html) << round;
            ASSERT_EQ(applied(shown, *patch), body(fresh)) << round;
            ++patched;
        }
    }
    // Over 200 rounds this means more than five embedded images a page on average, so the offsets
    // were really tested.
    EXPECT_GT(embeddedSeen, 1000);
    EXPECT_GT(patched, 100);
}

// Two blocks holding the same image object differ when the text around it does, and a block is told
// apart from one whose image stands elsewhere.
TEST(PreviewBlockDiffTest, SameImageObjectsDoNotHideOtherDifferences) {
    const QByteArray url("data:image/png;base64,QUJD");
    const QString image = QString::fromLatin1(url);
    auto block = [&](const QString& before, const QString& after, bool separator) {
        const QString html = (separator ? QStringLiteral("\n") : QString()) + before + image + after;
        // The offset is worked out from the end, so it holds with or without the separator. For
        // the shown block it is 48 - 8 - 26 = 14, the line feed and the 13 characters before the
        // URL.
        return Block{html, 0, 1, {Block::Embedded{html.size() - after.size() - image.size(), url}}};
    };
    const Block shown = block(QStringLiteral("<p><img src=\""), QStringLiteral("\"> x</p>"), true);
    // The separator alone does not make a block different. "sRc" keeps both length and offset, so
    // only the text before the image tells that block apart. In the last case a character moves
    // from behind the image to before it: the length stays 48, but the offset goes from 14 to 15.
    const struct {
        const char* name;
        Block fresh;
        bool same;
    } cases[] = {
        {"same text", block(QStringLiteral("<p><img src=\""), QStringLiteral("\"> x</p>"), true), true},
        {"same text, first block",
         block(QStringLiteral("<p><img src=\""), QStringLiteral("\"> x</p>"), false), true},
        {"text after differs", block(QStringLiteral("<p><img src=\""), QStringLiteral("\"> y</p>"), true),
         false},
        {"text before differs", block(QStringLiteral("<p><img sRc=\""), QStringLiteral("\"> x</p>"), true),
         false},
        {"image elsewhere", block(QStringLiteral("<p>a<img src=\""), QStringLiteral("\">x</p>"), true),
         false},
    };
    // Three equal blocks follow, so at most one of four differs and plan still gives a patch,
    // which the assertion below relies on.
    const QList<Block> tail = MarkdownRenderer::convertBlocks(u"a\n\nb\n\nc");
    for (const auto& c : cases) {
        const std::optional<PreviewBlockDiff::Patch> patch =
            PreviewBlockDiff::plan(QList<Block>{shown} + tail, QList<Block>{c.fresh} + tail);
        ASSERT_TRUE(patch) << c.name;
        EXPECT_EQ(patch->isEmpty(), c.same) << c.name;
    }
}

TEST(PreviewBlockDiffTest, MostBlocksDifferingMeansALoad) {
    const QList<Block> shown = MarkdownRenderer::convertBlocks(u"a\n\nb\n\nc\n\nd");
    // Three of the four shown blocks would go, and no patch is given; two of four, as in the last
    // check, still get one.
    EXPECT_FALSE(PreviewBlockDiff::plan(shown, MarkdownRenderer::convertBlocks(u"A\n\nB\n\nC\n\nd")));
    // With nothing shown there is no block to keep, so even a single new block gets no patch.
    EXPECT_FALSE(PreviewBlockDiff::plan({}, MarkdownRenderer::convertBlocks(u"a")));
    EXPECT_TRUE(PreviewBlockDiff::plan(shown, MarkdownRenderer::convertBlocks(u"A\n\nB\n\nc\n\nd")));
}

TEST(PreviewBlockDiffTest, FindsTheBlockOfALine) {
    // Lines: 0 "# h", 1 "", 2 "p", 3 "q", 4 "", 5 "", 6 "- a", 7 "- b".
    const QList<Block> blocks = MarkdownRenderer::convertBlocks(u"# h\n\np\nq\n\n\n- a\n- b");
    // The lines "p" and "q" are two blocks although no blank line parts them, while the two list
    // items share one.
    ASSERT_EQ(blocks.size(), 4);
    const struct {
        int line;
        int block;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 3}, {5, 3}, {6, 3}, {7, 3}, {99, 3}, {-1, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PreviewBlockDiff::blockAtLine(blocks, c.line), c.block) << c.line;
    }
    // With no blocks there is no index to fall back to, so the answer is -1 and a caller has to
    // check for it before indexing.
    EXPECT_EQ(PreviewBlockDiff::blockAtLine({}, 0), -1);
}

} // namespace
} // namespace tarnel
