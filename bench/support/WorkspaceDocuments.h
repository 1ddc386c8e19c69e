#pragma once

#include <QByteArray>
#include <cstdint>

namespace tarnel::bench {

// A generated mixed Chinese and Latin Markdown document (see DocumentGenerator) of about `bytes` UTF-8
// bytes with at least `lines` lines: running text is wrapped at word gaps, as writers who break their
// paragraphs by hand do, until there are enough lines. Tables, code and headings keep their lines.
// Its images are local (withoutWebImages).
QByteArray linedDocument(qsizetype bytes, int lines, std::uint64_t seed);

// The generator's web image addresses turned into relative paths in the document's folder: the machines
// that run these benchmarks have no network, where a web image would hold the page's load until the
// request fails.
QByteArray withoutWebImages(QByteArray text);

// Number of lines (line feeds plus one for a last unterminated line).
int lineCount(const QByteArray& text);

} // namespace tarnel::bench
