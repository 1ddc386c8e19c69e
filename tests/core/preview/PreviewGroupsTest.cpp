// The served page of a long document holds its blocks in groups; without the group elements it is the
// renderer's page, byte for byte.
#include "core/preview/PreviewGroups.h"

#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/PreviewContentPolicy.h"

#include <gtest/gtest.h>

namespace tarnel {
namespace {

QString paragraphs(int count) {
    QStringList parts;
    for (int i = 0; i < count; ++i) {
        parts.append(QStringLiteral("Paragraph %1").arg(i));
    }
    return parts.join(QStringLiteral("\n\n"));
}

TEST(PreviewGroupsTest, GroupsLongPagesOnlyAboutTheSquareRootOfTheirBlocks) {
    struct Case {
        qsizetype blocks;
        int size;
    };
    const qsizetype from = PreviewGroups::kGroupedFrom;
    for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{from - 1, 0}, Case{from, 45}, Case{10000, 100},
                          Case{11300, 106}, Case{1000000, 256}}) {
        EXPECT_EQ(PreviewGroups::groupSize(c.blocks), c.size) << c.blocks;
    }
    // Every grouped page skips its far groups; forced groups only when asked.
    EXPECT_FALSE(PreviewGroups::skipsFarGroups(from - 1));
    EXPECT_TRUE(PreviewGroups::skipsFarGroups(from));
    PreviewGroups::forceSize(3);
    EXPECT_EQ(PreviewGroups::groupSize(40), 3);
    EXPECT_EQ(PreviewGroups::groupSize(1), 0);
    EXPECT_FALSE(PreviewGroups::skipsFarGroups(40));
    PreviewGroups::forceSize(3, true);
    EXPECT_TRUE(PreviewGroups::skipsFarGroups(40));
    EXPECT_FALSE(PreviewGroups::skipsFarGroups(1));
    PreviewGroups::forceSize(0, true);
    EXPECT_EQ(PreviewGroups::groupSize(10000), 0);
    EXPECT_FALSE(PreviewGroups::skipsFarGroups(10000));
    PreviewGroups::forceSize(std::nullopt);
    EXPECT_EQ(PreviewGroups::groupSize(40), 0);
    EXPECT_EQ(PreviewGroups::groupSize(10000), 100);
    EXPECT_TRUE(PreviewGroups::skipsFarGroups(10000));
}

// A skipped group stands at its estimated height: one per group, growing with the text and source
// lines of its blocks; an embedded image counts as an image, not as the text of its data URL.
TEST(PreviewGroupsTest, EstimatesEachGroupsHeightFromItsBlocks) {
    const auto block = [](const QString& html, int lines) {
        MarkdownRenderer::Block b;
        b.html = html;
        b.lineCount = lines;
        return b;
    };
    const MarkdownRenderer::Block shortParagraph = block(QStringLiteral("<p>short</p>\n"), 1);
    const MarkdownRenderer::Block longParagraph =
        block(QStringLiteral("<p>%1</p>\n").arg(QString(1600, u'x')), 1);
    const MarkdownRenderer::Block code = block(QStringLiteral("<pre><code>a\n</code></pre>\n"), 40);
    MarkdownRenderer::Block image =
        block(QStringLiteral("<p><img src=\"%1\" alt=\"\"></p>\n")
                  .arg(QStringLiteral("data:image/png;base64,") + QString(100000, u'A')),
              1);
    image.embedded.append({12, QByteArray("data:image/png;base64,") + QByteArray(100000, 'A')});

    EXPECT_TRUE(PreviewGroups::estimatedHeights({shortParagraph}, 0).isEmpty());
    const QList<int> one = PreviewGroups::estimatedHeights({shortParagraph}, 4);
    ASSERT_EQ(one.size(), 1);
    // A line of body text and a margin.
    EXPECT_GT(one[0], 30);
    EXPECT_LT(one[0], 60);
    // 1,600 characters fill about 16 lines of the column; 40 source lines of code take 40.
    const int paragraphHeight = PreviewGroups::estimatedHeights({longParagraph}, 1)[0];
    EXPECT_GT(paragraphHeight, 10 * one[0]);
    EXPECT_LT(paragraphHeight, 20 * one[0]);
    EXPECT_GT(PreviewGroups::estimatedHeights({code}, 1)[0], 25 * one[0]);
    const int imageHeight = PreviewGroups::estimatedHeights({image}, 1)[0];
    EXPECT_GT(imageHeight, 3 * one[0]);
    EXPECT_LT(imageHeight, 10 * one[0]);

    // Groups of two over five blocks: three heights, each the sum of its blocks'.
    const QList<MarkdownRenderer::Block> five = {shortParagraph, longParagraph, code, image, shortParagraph};
    const QList<int> groups = PreviewGroups::estimatedHeights(five, 2);
    ASSERT_EQ(groups.size(), 3);
    const auto alone = [&](qsizetype i) { return PreviewGroups::estimatedHeights({five[i]}, 1)[0]; };
    EXPECT_NEAR(groups[0], alone(0) + alone(1), 1);
    EXPECT_NEAR(groups[1], alone(2) + alone(3), 1);
    EXPECT_EQ(groups[2], alone(4));
}

TEST(PreviewGroupsTest, ServedPageIsTheRenderersPageWithGroupsAroundRunsOfBlocks) {
    const int count = int(PreviewGroups::kGroupedFrom) + 3;
    const QString markdown =
        QStringLiteral("a | b\n---\n") + paragraphs(count - 1) + QStringLiteral("\n- [ ] t");
    const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(markdown, QStringLiteral("/tmp"));
    ASSERT_GE(page.blocks.size(), PreviewGroups::kGroupedFrom);
    const int size = PreviewGroups::groupSize(page.blocks.size());
    ASSERT_GT(size, 0);

    const QString served = QString::fromUtf8(PreviewContentPolicy::served(page, size));
    const QString open = PreviewGroups::kOpen;
    const QString close = PreviewGroups::kClose;
    const QString body = QStringLiteral("<div class=\"wrap\">");
    const qsizetype start = served.indexOf(body) + body.size();
    const qsizetype end = served.lastIndexOf(QStringLiteral("</div>\n<script>"));
    ASSERT_GT(start, body.size());
    QStringView inside = QStringView(served).sliced(start, end - start);
    // Group after group, each holding `size` blocks (the last the rest), nothing between them.
    qsizetype next = 0;
    QString joined;
    while (!inside.isEmpty()) {
        ASSERT_TRUE(inside.startsWith(open))
            << inside.first(std::min<qsizetype>(40, inside.size())).toString().toStdString();
        inside = inside.sliced(open.size());
        const qsizetype last = std::min<qsizetype>(next + size, page.blocks.size());
        for (; next < last; ++next) {
            ASSERT_TRUE(inside.startsWith(page.blocks[next].html)) << next;
            joined += page.blocks[next].html;
            inside = inside.sliced(page.blocks[next].html.size());
        }
        ASSERT_TRUE(inside.startsWith(close));
        inside = inside.sliced(close.size());
    }
    EXPECT_EQ(next, page.blocks.size());
    EXPECT_EQ(served.left(start) + joined + served.sliced(end),
              PreviewContentPolicy::apply(MarkdownRenderer::html(markdown, QStringLiteral("/tmp"))));
}

TEST(PreviewGroupsTest, ShortPagesAreServedAsRendered) {
    const QString markdown = paragraphs(20);
    const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(markdown, std::nullopt);
    EXPECT_EQ(PreviewContentPolicy::served(page, PreviewGroups::groupSize(page.blocks.size())),
              PreviewContentPolicy::apply(MarkdownRenderer::html(markdown, std::nullopt)).toUtf8());
    QByteArray bytes;
    PreviewGroups::appendBody(bytes, {}, 16);
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
} // namespace tarnel
