#include "core/preview/ImageDataCache.h"

#include "core/markdown/MarkdownChars.h"

#include <QMutexLocker>

namespace tarnel {

ImageDataCache::ImageDataCache(qsizetype budget) : m_budget(budget) {}

std::optional<QByteArray> ImageDataCache::dataUrl(QStringView src, const std::optional<QString>& basePath) {
    using MarkdownChars::startsWith;
    if (startsWith(src, QLatin1StringView("data:")) || startsWith(src, QLatin1StringView("http://")) ||
        startsWith(src, QLatin1StringView("https://"))) {
        return std::nullopt;
    }
    const std::optional<QString> path = MarkdownImageSource::resolve(src, basePath);
    if (!path) {
        return std::nullopt;
    }
    const std::optional<MarkdownImageSource::FileStamp> now = MarkdownImageSource::stampOf(*path);
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_entries.find(*path);
        if (it != m_entries.end()) {
            if (now && it->stamp == *now) {
                it->used = ++m_clock;
                return it->url;
            }
            m_bytes -= it->url.size();
            m_entries.erase(it);
        }
    }
    if (!now) {
        return std::nullopt; // missing, not a regular file, or too large
    }
    // Read and encoded without the lock, so other renders are not held up; the stamp kept is the
    // one of the file as it was opened, so a file changed while it was read is read again next time.
    MarkdownImageSource::FileStamp stamp;
    std::optional<QByteArray> bytes = MarkdownImageSource::readRegularFile(*path, &stamp);
    if (!bytes) {
        return std::nullopt;
    }
    QByteArray url = MarkdownImageSource::encode({std::move(*bytes), MarkdownImageSource::mediaType(*path)});
    if (url.size() <= m_budget) {
        const QMutexLocker lock(&m_mutex);
        Entry& entry = m_entries[*path];
        m_bytes += url.size() - entry.url.size();
        entry = Entry{stamp, url, ++m_clock};
        trim();
    }
    return url;
}

void ImageDataCache::trim() {
    while (m_bytes > m_budget && !m_entries.isEmpty()) {
        auto oldest = m_entries.begin();
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->used < oldest->used) {
                oldest = it;
            }
        }
        m_bytes -= oldest->url.size();
        m_entries.erase(oldest);
    }
}

qsizetype ImageDataCache::entries() const {
    const QMutexLocker lock(&m_mutex);
    return m_entries.size();
}

qsizetype ImageDataCache::bytes() const {
    const QMutexLocker lock(&m_mutex);
    return m_bytes;
}

} // namespace tarnel
