#pragma once

#include "core/markdown/MarkdownImageEmbedder.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

// The renderer over UTF-8. A document is cut into parts at empty lines that look to be outside code
// blocks, where the converter is in its starting state (no list, no code block, no table can run
// on), and the parts are decoded, converted and encoded on several threads at once. A part whose
// conversion ends inside a code block (a table took a fence line as a row), or whose page has an
// image element that may run on past its end, proves the cut after it wrong: the two are joined
// and converted again. The parts' output, in order, is byte for byte the
// UTF-8 encoding of convert or html on the whole document.
namespace tarnel::MarkdownUtf8 {

struct Options {
    qsizetype partBytes = 0; // the least size of a part; 0: chosen from the input and the threads
    int threads = 0;         // 0: the machine's cores, at most 8
};

// The UTF-8 bytes of convert(document), as consecutive pieces, or nothing when utf8 is not
// well-formed UTF-8. A leading byte order mark is text, as the editor keeps it.
std::optional<QList<QByteArray>> convert(QByteArrayView utf8, const Options& options = {});

// The same for html(document, basePath, images).
std::optional<QList<QByteArray>> html(QByteArrayView utf8, const std::optional<QString>& basePath,
                                      MarkdownImageEmbedder* images = nullptr, const Options& options = {});

} // namespace tarnel::MarkdownUtf8
