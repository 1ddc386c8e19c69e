#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <QStringView>
#include <optional>

namespace tarnel {

// The data URLs of a page's local images, kept from one refresh to the next: an image file whose
// path, size and modification times are unchanged is not read and encoded again. Gives exactly what
// MarkdownRenderer::dataURL gives.
class ImageDataCache {
public:
    std::optional<QString> dataURL(QStringView src, const std::optional<QString>& basePath);

    // Drops the entries that no image asked for since the last call, so that the cache holds at most
    // the images of the last page (call it once per page).
    void endPage();

    qsizetype size() const { return m_entries.size(); }

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        QDateTime changed;
        std::optional<QString> url;
        bool used = false;
    };
    QHash<QString, Entry> m_entries;
};

} // namespace tarnel
