#pragma once

#include "core/markdown/MarkdownImageEmbedder.h"
#include "core/markdown/MarkdownImageSource.h"

#include <QByteArray>
#include <QHash>
#include <QMutex>
#include <QString>

namespace tarnel {

// The data URLs of local images, kept from one render to the next: an image whose file has the same
// device, inode, size and modification and change times is not read and encoded again. Gives
// exactly what the renderer's own embedding gives. One instance may serve renders on several threads
// at once; it holds at most `budget` bytes of encoded images, dropping the least recently used.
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
    void trim();

    const qsizetype m_budget;
    mutable QMutex m_mutex;
    QHash<QString, Entry> m_entries;
    qsizetype m_bytes = 0;
    quint64 m_clock = 0;
};

} // namespace tarnel
