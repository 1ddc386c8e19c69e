#pragma once

#include <QByteArray>
#include <QStringList>
#include <cstdint>

namespace tarnel::bench {

// Deterministic Markdown documents for the benchmarks: every block the renderer knows (headings,
// paragraphs, bullet, numbered and task lists, quotes, rules, fenced code, tables) and every inline
// construct (images, links, code spans, bold, italics), in mixed Chinese and Latin text.
struct DocumentRecipe {
    qsizetype targetBytes = 1 << 20; // UTF-8 size; the document ends at the first block boundary past it
    std::uint64_t seed = 1;
    // When given, each of these sources is referenced by exactly one image line, spread evenly over the
    // document; every other image points at a web address, which the page assembly leaves alone.
    QStringList localImages;
};

// The document as UTF-8 bytes, the same for the same recipe on every run and platform.
QByteArray generateDocument(const DocumentRecipe& recipe);

} // namespace tarnel::bench
