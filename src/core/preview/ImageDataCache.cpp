#include "core/preview/ImageDataCache.h"

#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownImageSource.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QFileInfo>

namespace tarnel {

std::optional<QString> ImageDataCache::dataURL(QStringView src, const std::optional<QString>& basePath) {
    using MarkdownChars::startsWith;
    if (startsWith(src, QLatin1StringView("data:")) || startsWith(src, QLatin1StringView("http://")) ||
        startsWith(src, QLatin1StringView("https://"))) {
        return std::nullopt;
    }
    const std::optional<QString> path = MarkdownImageSource::resolve(src, basePath);
    if (!path) {
        return std::nullopt;
    }
    const QFileInfo info(*path);
    if (!info.isFile()) {
        return MarkdownRenderer::dataURL(src, basePath); // nothing to keep: folders, devices, missing files
    }
    const qint64 size = info.size();
    const QDateTime modified = info.lastModified();
    const QDateTime changed = info.metadataChangeTime();
    Entry& entry = m_entries[*path];
    if (entry.size != size || entry.modified != modified || entry.changed != changed) {
        entry.url = MarkdownRenderer::dataURL(src, basePath);
        entry.size = size;
        entry.modified = modified;
        entry.changed = changed;
    }
    entry.used = true;
    return entry.url;
}

void ImageDataCache::endPage() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->used) {
            it->used = false;
            ++it;
        } else {
            it = m_entries.erase(it);
        }
    }
}

} // namespace tarnel
