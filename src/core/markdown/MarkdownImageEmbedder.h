#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>
#include <optional>

namespace tarnel {

// Where the page assembly gets the data URL of a local image from, so that a caller can keep
// encoded images between renders. Implementations must give what MarkdownRenderer::dataURL gives
// (as ASCII) and, when shared between threads, be safe to call from several at once.
class MarkdownImageEmbedder {
public:
    virtual ~MarkdownImageEmbedder() = default;
    // The data URL for an image source as it stands in the page, or nothing to keep the source.
    virtual std::optional<QByteArray> dataUrl(QStringView src, const std::optional<QString>& basePath) = 0;
};

} // namespace tarnel
