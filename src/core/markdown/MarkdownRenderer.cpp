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

QString html(QStringView markdown, const std::optional<QString>& basePath) {
    return MarkdownPage::build(markdown, basePath);
}

std::optional<QString> dataURL(QStringView src, const std::optional<QString>& basePath) {
    return MarkdownImageSource::dataUrl(src, basePath);
}

} // namespace tarnel::MarkdownRenderer
