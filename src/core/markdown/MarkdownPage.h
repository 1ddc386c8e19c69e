#pragma once

#include "core/markdown/MarkdownBlocks.h"
#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownEmbed.h"
#include "core/markdown/MarkdownImageEmbedder.h"

#include <QString>
#include <QStringView>
#include <optional>
#include <vector>

namespace tarnel::MarkdownPage {

// Writes the complete preview page for a document into page (which must be empty). With marks,
// the body's top-level blocks are recorded, their offsets moved to where they stand in the page,
// and with urls the data URLs that images gave, at their offsets in the body.
// Returns the body's span in the page, [first, second).
std::pair<qsizetype, qsizetype> write(MarkdownBuffer& page, QStringView markdown,
                                      const std::optional<QString>& basePath, MarkdownImageEmbedder* images,
                                      std::vector<MarkdownBlocks::Mark>* marks,
                                      std::vector<MarkdownEmbed::Placed>* urls = nullptr);

// Appends the page up to the body: head, base element, style block.
void writeHead(MarkdownBuffer& page, const std::optional<QString>& basePath);

// "file://" + the absolute path with URL-unsafe bytes percent-encoded, "/"-terminated for a folder.
QString fileUrl(const QString& path);

} // namespace tarnel::MarkdownPage
