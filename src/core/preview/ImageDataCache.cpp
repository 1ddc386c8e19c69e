#include "core/preview/ImageDataCache.h"

#include "core/markdown/MarkdownChars.h"

#include <QMutexLocker>
#include <QUrl>
#include <utility>

namespace tarnel {

ImageDataCache::ImageDataCache(qsizetype budget) : m_budget(budget) {}

namespace {

// The renderer's four escapes undone, in one pass: what the web view reads from the attribute.
QString unescapedAttribute(QStringView text) {
    static const std::pair<QLatin1StringView, char16_t> kEscapes[] = {
        {QLatin1StringView("&amp;"), u'&'},
        {QLatin1StringView("&lt;"), u'<'},
        {QLatin1StringView("&gt;"), u'>'},
        {QLatin1StringView("&quot;"), u'"'},
    };
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        bool replaced = false;
        if (text[i] == u'&') {
            for (const auto& [escape, character] : kEscapes) {
                if (text.sliced(i).startsWith(escape)) {
                    out.append(QChar(character));
                    i += escape.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) {
            out.append(text[i++]);
        }
    }
    return out;
}

// The file a web view would load for the source as an address relative to the document's folder
// (entities and percent escapes decoded, query and fragment dropped), or nothing when that address
// is no local file. The page cannot load files itself, so an image the literal path misses is
// embedded from there, as the document's author sees it in any browser.
std::optional<QString> addressedPath(QStringView src, const std::optional<QString>& basePath) {
    const bool absolute = src.startsWith(u'/');
    if (!absolute && (!basePath || basePath->isEmpty())) {
        return std::nullopt;
    }
    QString folder = absolute ? QStringLiteral("/") : *basePath;
    if (!folder.endsWith(u'/')) {
        folder.append(u'/');
    }
    const QUrl reference(unescapedAttribute(src), QUrl::TolerantMode);
    if (!reference.isValid()) {
        return std::nullopt;
    }
    const QUrl resolved = QUrl::fromLocalFile(folder).resolved(reference);
    if (!resolved.isLocalFile() || !resolved.host().isEmpty()) {
        return std::nullopt;
    }
    return resolved.toLocalFile();
}

} // namespace

std::optional<QByteArray> ImageDataCache::dataUrl(QStringView src, const std::optional<QString>& basePath) {
    using MarkdownChars::startsWith;
    if (startsWith(src, QLatin1StringView("data:")) || startsWith(src, QLatin1StringView("http://")) ||
        startsWith(src, QLatin1StringView("https://"))) {
        return std::nullopt;
    }
    std::optional<QString> path = MarkdownImageSource::resolve(src, basePath);
    std::optional<MarkdownImageSource::FileStamp> now;
    if (path) {
        now = MarkdownImageSource::stampOf(*path);
        forgetUnless(*path, now);
    }
    if (!now && !startsWith(src, QLatin1StringView("file:"))) {
        const std::optional<QString> addressed = addressedPath(src, basePath);
        if (addressed && addressed != path) {
            path = addressed;
            now = MarkdownImageSource::stampOf(*path);
            forgetUnless(*path, now);
        }
    }
    if (!now) {
        return std::nullopt; // missing, not a regular file, or too large
    }
    {
        const QMutexLocker lock(&m_mutex);
        const auto it = m_entries.find(*path);
        if (it != m_entries.end() && it->stamp == *now) {
            it->used = ++m_clock;
            return it->url;
        }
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

void ImageDataCache::forgetUnless(const QString& path,
                                  const std::optional<MarkdownImageSource::FileStamp>& now) {
    const QMutexLocker lock(&m_mutex);
    const auto it = m_entries.find(path);
    if (it != m_entries.end() && (!now || it->stamp != *now)) {
        m_bytes -= it->url.size();
        m_entries.erase(it);
    }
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
