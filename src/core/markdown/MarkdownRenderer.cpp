#include "core/markdown/MarkdownRenderer.h"

#include "core/markdown/MarkdownBlocks.h"
#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownImageSource.h"
#include "core/markdown/MarkdownInline.h"
#include "core/markdown/MarkdownPage.h"
#include "core/markdown/MarkdownTable.h"

#include <vector>

namespace tarnel::MarkdownRenderer {

QString escapeHtml(QStringView text) {
    MarkdownBuffer out;
    out.appendEscaped(text);
    return out.take();
}

QString convert(QStringView markdown) {
    MarkdownBuffer out;
    MarkdownBlocks blocks;
    blocks.convert(markdown, out);
    return out.take();
}

namespace {

// text[from, to) as a string of its own that shares text's storage: copying every block of a page
// (with its embedded images) cost more than the rest of the block split. QString allows a string to
// start anywhere in its block, and one that is shared is copied before it is written to.
QString share(const QString& text, qsizetype from, qsizetype to) {
    QString::DataPointer piece = text.data_ptr(); // one more reference to the storage
    piece.setBegin(piece.data() + from);
    piece.size = to - from;
    return QString(std::move(piece));
}

// The blocks of a body written at text[bodyStart, bodyEnd), with the data URLs placed in them (at
// body offsets).
QList<Block> sliceBlocks(const QString& text, qsizetype bodyStart, qsizetype bodyEnd,
                         const std::vector<MarkdownBlocks::Mark>& marks,
                         const std::vector<MarkdownEmbed::Placed>& urls = {}) {
    QList<Block> blocks;
    blocks.reserve(qsizetype(marks.size()));
    auto url = urls.begin();
    for (size_t i = 0; i < marks.size(); ++i) {
        const qsizetype from = marks[i].offset;
        const qsizetype to = i + 1 < marks.size() ? marks[i + 1].offset : bodyEnd - bodyStart;
        Block block{share(text, bodyStart + from, bodyStart + to),
                    int(marks[i].firstLine),
                    int(marks[i].lastLine - marks[i].firstLine + 1),
                    {}};
        for (; url != urls.end() && url->at < to; ++url) {
            block.embedded.append(Block::Embedded{url->at - from, url->url});
        }
        blocks.append(std::move(block));
    }
    return blocks;
}

} // namespace

QList<Block> convertBlocks(QStringView markdown) {
    MarkdownBuffer out;
    MarkdownBlocks converter;
    std::vector<MarkdownBlocks::Mark> marks;
    converter.convert(markdown, out, &marks);
    const QString body = out.take();
    return sliceBlocks(body, 0, body.size(), marks);
}

QString inlineHtml(QStringView text) {
    MarkdownBuffer out;
    MarkdownInline formatter;
    formatter.format(text, out);
    return out.take();
}

QString tableHTML(const QStringList& rows) {
    std::vector<QStringView> views(rows.begin(), rows.end());
    MarkdownBuffer out;
    MarkdownInline formatter;
    MarkdownTable table(formatter);
    table.render(views, out);
    return out.take();
}

QString html(QStringView markdown, const std::optional<QString>& basePath, MarkdownImageEmbedder* images) {
    MarkdownBuffer page;
    MarkdownPage::write(page, markdown, basePath, images, nullptr);
    return page.take();
}

Page htmlBlocks(QStringView markdown, const std::optional<QString>& basePath, MarkdownImageEmbedder* images) {
    MarkdownBuffer page;
    std::vector<MarkdownBlocks::Mark> marks;
    std::vector<MarkdownEmbed::Placed> urls;
    const auto [bodyStart, bodyEnd] = MarkdownPage::write(page, markdown, basePath, images, &marks, &urls);
    const QString whole = page.take();
    return Page{whole.first(bodyStart), sliceBlocks(whole, bodyStart, bodyEnd, marks, urls),
                whole.sliced(bodyEnd)};
}

std::optional<QString> dataURL(QStringView src, const std::optional<QString>& basePath) {
    return MarkdownImageSource::dataUrl(src, basePath);
}

} // namespace tarnel::MarkdownRenderer
