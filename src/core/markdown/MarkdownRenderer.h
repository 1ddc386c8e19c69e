#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

// The preview's Markdown dialect: strictly line by line, no nesting of blocks.
// Every function is pure (dataURL reads the file it names) and safe to call from any thread.
namespace tarnel::MarkdownRenderer {

// The four-step HTML escape shared by every piece of output: & < > " (single quotes stay).
QString escapeHtml(QStringView text);

// Whole document -> HTML body fragment (the pieces joined by "\n").
QString convert(QStringView markdown);

// One line of text -> escaped HTML with images, links, code spans, bold and italics.
QString inlineHtml(QStringView text);

// Table lines as collected by convert (header, separator, body rows) -> one <table>.
QString tableHTML(const QStringList& rows);

// The complete preview page; basePath is the document's folder (absent or empty: no <base>).
QString html(QStringView markdown, const std::optional<QString>& basePath);

// A data: URL carrying the bytes of the local image that src names, or nothing to keep src.
std::optional<QString> dataURL(QStringView src, const std::optional<QString>& basePath);

} // namespace tarnel::MarkdownRenderer
