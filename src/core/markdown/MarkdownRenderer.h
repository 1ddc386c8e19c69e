#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <optional>

namespace tarnel {
class MarkdownImageEmbedder;
}

// The preview's Markdown dialect: strictly line by line, no nesting of blocks.
// Every function is pure (dataURL and html read the image files they name) and safe to call from any
// thread; an image embedder passed to html must be safe for the threads it is shared between.
namespace tarnel::MarkdownRenderer {

// The four-step HTML escape shared by every piece of output: & < > " (single quotes stay).
QString escapeHtml(QStringView text);

// Whole document -> HTML body fragment (the pieces joined by "\n").
QString convert(QStringView markdown);

// One line of text -> escaped HTML with images, links, code spans, bold and italics.
QString inlineHtml(QStringView text);

// Table lines as collected by convert (header, separator, body rows) -> one <table>.
QString tableHTML(const QStringList& rows);

// One top-level block of the body (a list, a code block, a table, or any other single piece): the
// exact text it contributes to convert's output, its separator included (every block but the first
// starts with the "\n" that joins it to the one before), and the source lines it came from (0-based
// first line, lineCount >= 1). Blank lines between blocks belong to none. The blocks of one result
// share its storage, so html is not followed by a NUL: read it by its size.
struct Block {
    QString html;
    int firstLine = 0;
    int lineCount = 0;
    // The data URLs an image embedder gave for this block (htmlBlocks only), each with the unit of
    // html where its text starts. While held here they stay unchanged, so two blocks holding the same
    // URL objects at the same places hold the same text there.
    struct Embedded {
        qsizetype at = 0;
        QByteArray url;
    };
    QList<Embedded> embedded;
};

// convert, in one pass, as blocks: concatenating every block's html in order gives convert(markdown).
QList<Block> convertBlocks(QStringView markdown);

// The complete preview page; basePath is the document's folder (absent or empty: no <base>).
// Local images are embedded through `images` when one is given (a cache), read directly otherwise.
QString html(QStringView markdown, const std::optional<QString>& basePath,
             MarkdownImageEmbedder* images = nullptr);

// The page as frame and blocks: head + every block's html + tail == html(markdown, basePath), local
// images embedded in their blocks. head ends with the body's opening wrapper, tail starts with its
// closing one.
struct Page {
    QString head;
    QList<Block> blocks;
    QString tail;
};
Page htmlBlocks(QStringView markdown, const std::optional<QString>& basePath,
                MarkdownImageEmbedder* images = nullptr);

// A data: URL carrying the bytes of the local image that src names, or nothing to keep src.
std::optional<QString> dataURL(QStringView src, const std::optional<QString>& basePath);

} // namespace tarnel::MarkdownRenderer
