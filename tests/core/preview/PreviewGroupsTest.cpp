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
    PreviewGroups::forceSize(3);
    EXPECT_EQ(PreviewGroups::groupSize(40), 3);
    EXPECT_EQ(PreviewGroups::groupSize(1), 0);
    PreviewGroups::forceSize(0);
    EXPECT_EQ(PreviewGroups::groupSize(10000), 0);
    PreviewGroups::forceSize(std::nullopt);
    EXPECT_EQ(PreviewGroups::groupSize(40), 0);
    EXPECT_EQ(PreviewGroups::groupSize(10000), 100);
}

TEST(PreviewGroupsTest, ServedPageIsTheRenderersPageWithGroupsAroundRunsOfBlocks) {
    const int count = int(PreviewGroups::kGroupedFrom) + 3;
    const QString markdown =
        QStringLiteral("a | b\n---\n") + paragraphs(count - 1) + QStringLiteral("\n- [ ] t");
    const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(markdown, QStringLiteral("/tmp"));
    ASSERT_GE(page.blocks.size(), PreviewGroups::kGroupedFrom);
    const int size = PreviewGroups::groupSize(page.blocks.size());
    ASSERT_GT(size, 0);

    const QString served = QString::fromUtf8(PreviewContentPolicy::served(page));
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
    EXPECT_EQ(PreviewContentPolicy::served(page),
              PreviewContentPolicy::apply(MarkdownRenderer::html(markdown, std::nullopt)).toUtf8());
    QByteArray bytes;
    PreviewGroups::appendBody(bytes, {}, 16);
    EXPECT_TRUE(bytes.isEmpty());
}

} // namespace
} // namespace tarnel
