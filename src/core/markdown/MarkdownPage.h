#pragma once

#include "core/markdown/MarkdownBuffer.h"

#include <QString>
#include <QStringView>
#include <optional>

namespace tarnel::MarkdownPage {

// The fixed frame around the converted body.
QLatin1StringView head();
QLatin1StringView styleBlock();
QLatin1StringView tail();

// The complete preview page for a document.
QString build(QStringView markdown, const std::optional<QString>& basePath);

// "file://" + the absolute path with URL-unsafe bytes percent-encoded, "/"-terminated for a folder.
QString fileUrl(const QString& path);

} // namespace tarnel::MarkdownPage
