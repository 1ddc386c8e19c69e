#pragma once

#include "core/markdown/MarkdownImageEmbedder.h"
#include "core/markdown/MarkdownImageSource.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

namespace tarnel {

// The data URLs of local images, kept from one render to the next: an image whose file has the same
// device, inode, size and modification and change times is not read and encoded again. Gives what
// the renderer's own embedding gives; where that keeps the source, it embeds the file the source
// names as an address relative to the document's folder (so "a%20b.png" finds "a b.png"), since
// the preview loads no files by address. One instance may serve renders on several threads at
// once; it holds at most `budget` bytes of encoded images, dropping the least recently used.
class ImageDataCache final : public MarkdownImageEmbedder {
public:
    explicit ImageDataCache(qsizetype budget = qsizetype(128) << 20);

    std::optional<QByteArray> dataUrl(QStringView src, const std::optional<QString>& basePath) override;

    qsizetype entries() const;
    qsizetype bytes() const;

private:
    struct Entry {
        MarkdownImageSource::FileStamp stamp;
        QByteArray url;
        quint64 used = 0;
    };
    // Drops the entry of `path` unless it was made from the file as `now` describes it.
    void forgetUnless(const QString& path, const std::optional<MarkdownImageSource::FileStamp>& now);
    void trim();

    const qsizetype m_budget;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    qsizetype m_bytes = 0;
    quint64 m_clock = 0;
};

} // namespace tarnel
