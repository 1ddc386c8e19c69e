/*
 * Turns the source of an image element into a data URL holding the bytes of the local file it
 * names. A source is resolved to a path, the file is checked and read under one size limit, and
 * its media type is chosen from the path; the result is then written either as UTF-16 units into a
 * caller's buffer or as ASCII bytes. A failed step gives an empty optional, which is passed up to
 * the caller. File stamps come from the same check that guards reading, so a path refused by one
 * is refused by the other for the same reasons. No state is kept between calls.
 */
#include "core/markdown/MarkdownImageSource.h"

#include "core/markdown/MarkdownBase64.h"
#include "core/markdown/MarkdownChars.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tarnel::MarkdownImageSource {

using MarkdownChars::startsWith;

std::optional<QString> resolve(QStringView src, const std::optional<QString>& basePath) {
    if (startsWith(src, QLatin1StringView("file:"))) {
        const QUrl url(src.toString(), QUrl::StrictMode);
        if (!url.isValid()) {
            return std::nullopt;
        }
        return url.path(QUrl::FullyDecoded);
    }
    if (startsWith(src, QLatin1StringView("/"))) {
        return src.toString();
    }
    // An empty base path is treated as absent: resolving against the process's working folder
    // would embed files the document never pointed at.
    if (!basePath || basePath->isEmpty()) {
        return std::nullopt;
    }
    QStringView base = *basePath;
    // "/docs//" becomes "/docs", while a lone "/" is kept so that the root does not turn into an
    // empty string; the check before the next append then avoids a doubled slash.
    while (base.size() > 1 && base.endsWith(u'/')) {
        base.chop(1);
    }
    QString path;
    path.reserve(base.size() + 1 + src.size());
    path.append(base);
    if (!path.endsWith(u'/')) {
        path.append(u'/');
    }
    path.append(src);
    // As a URL path turned back into a file path: a trailing slash is dropped.
    if (path.size() > 1 && path.endsWith(u'/')) {
        path.chop(1);
    }
    return path;
}

QLatin1StringView mediaType(QStringView path) {
    // Without a slash lastIndexOf gives -1, so the slice starts at 0 and takes the whole path.
    // Cutting the folders off first keeps their dots out of the search: "/a.svg/photo" has no
    // extension and falls through to PNG, as unknown extensions do.
    const QStringView name = path.sliced(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    const QString extension = dot < 0 ? QString() : name.sliced(dot + 1).toString().toLower();
    if (extension == u"jpg" || extension == u"jpeg") {
        return QLatin1StringView("image/jpeg");
    }
    if (extension == u"gif") {
        return QLatin1StringView("image/gif");
    }
    if (extension == u"webp") {
        return QLatin1StringView("image/webp");
    }
    if (extension == u"svg") {
        return QLatin1StringView("image/svg+xml");
    }
    if (extension == u"bmp") {
        return QLatin1StringView("image/bmp");
    }
    return QLatin1StringView("image/png");
}

namespace {

#ifdef Q_OS_UNIX
std::optional<FileStamp> stampOfStatus(const struct stat& status) {
    if (!S_ISREG(status.st_mode) || status.st_size > kMaxEmbeddedBytes) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.device = quint64(status.st_dev);
    stamp.inode = quint64(status.st_ino);
    stamp.size = qint64(status.st_size);
    stamp.modifiedNs = qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec;
    stamp.changedNs = qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec;
    return stamp;
}
#else
std::optional<FileStamp> stampOfInfo(const QFileInfo& info) {
    if (!info.exists() || !info.isFile() || info.size() > kMaxEmbeddedBytes) {
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.size = info.size();
    // Milliseconds are scaled to the nanoseconds the stamp holds. Device and inode keep their
    // default 0 here, so only size and times tell stamps apart.
    stamp.modifiedNs = info.lastModified().toMSecsSinceEpoch() * 1000000;
    stamp.changedNs = info.metadataChangeTime().toMSecsSinceEpoch() * 1000000;
    return stamp;
}
#endif

bool usableName(const QString& path) {
    // A NUL would silently cut the name short at the system call.
    return !path.isEmpty() && !path.contains(QChar(u'\0'));
}

} // namespace

std::optional<FileStamp> stampOf(const QString& path) {
    if (!usableName(path)) {
        return std::nullopt;
    }
#ifdef Q_OS_UNIX
    struct stat status;
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return stampOfStatus(status);
#else
    return stampOfInfo(QFileInfo(path));
#endif
}

std::optional<QByteArray> readRegularFile(const QString& path, FileStamp* stamp) {
    if (!usableName(path)) {
        return std::nullopt;
    }
    QFile file;
    std::optional<FileStamp> read;
#ifdef Q_OS_UNIX
    // Open without blocking (a FIFO would wait for a writer) and check the type of what was opened,
    // so a name swapped for a device or FIFO after a check cannot be read.
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat status;
    // The stamp is taken from the open descriptor, so it describes the very file that is read
    // below, whatever the name points to by then.
    if (::fstat(fd, &status) != 0 || !(read = stampOfStatus(status))) {
        ::close(fd);
        return std::nullopt;
    }
    // With AutoCloseHandle the QFile owns the descriptor once open succeeds, and every later
    // return closes it. Until then each failing path must close it by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return std::nullopt;
    }
#else
    read = stampOfInfo(QFileInfo(path));
    if (!read) {
        return std::nullopt;
    }
    file.setFileName(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return std::nullopt;
    }
#endif
    // Read as much as the file held when it was looked at, and one byte more to notice growth; a
    // file that grew past the limit since is refused too.
    QByteArray bytes = file.read(read->size + 1);
    // For a stamped size of 100 the first read asks for 101 bytes; getting all 101 means the file
    // grew. The second read then stops at one byte past the limit, enough to refuse the file
    // without reading the rest. Growth within the limit is accepted, so the content can be longer
    // than the stamp's size, and a file that shrank gives fewer bytes.
    if (bytes.size() > read->size && file.error() == QFileDevice::NoError) {
        bytes += file.read(kMaxEmbeddedBytes + 1 - bytes.size());
    }
    if (file.error() != QFileDevice::NoError || bytes.size() > kMaxEmbeddedBytes) {
        return std::nullopt;
    }
    // Written only on success; a caller's stamp is left untouched by a failed read.
    if (stamp) {
        *stamp = *read;
    }
    return bytes;
}

std::optional<Image> load(QStringView src, const std::optional<QString>& basePath) {
    if (startsWith(src, QLatin1StringView("data:")) || startsWith(src, QLatin1StringView("http://")) ||
        startsWith(src, QLatin1StringView("https://"))) {
        return std::nullopt;
    }
    const std::optional<QString> path = resolve(src, basePath);
    if (!path) {
        return std::nullopt;
    }
    std::optional<QByteArray> bytes = readRegularFile(*path);
    if (!bytes) {
        return std::nullopt;
    }
    // The type follows the resolved path rather than the source, so a query after a file: URL does
    // not hide the extension.
    return Image{std::move(*bytes), mediaType(*path)};
}

namespace {
constexpr QLatin1StringView kDataPrefix("data:");
constexpr QLatin1StringView kBase64Marker(";base64,");

char16_t* writeLatin1(QLatin1StringView text, char16_t* out) {
    for (const char c : text) {
        *out++ = char16_t(static_cast<unsigned char>(c));
    }
    return out;
}
} // namespace

qsizetype urlLength(const Image& image) {
    // Must match what writeUrl writes unit for unit, since callers size their buffers by it. Three
    // bytes of PNG give 5 + 9 + 8 + 4 = 26.
    return kDataPrefix.size() + image.type.size() + kBase64Marker.size() +
           MarkdownBase64::encodedLength(image.bytes.size());
}

// Needs room for urlLength(image) units at out and adds no terminator.
char16_t* writeUrl(const Image& image, char16_t* out) {
    out = writeLatin1(kDataPrefix, out);
    out = writeLatin1(image.type, out);
    out = writeLatin1(kBase64Marker, out);
    MarkdownBase64::encode(reinterpret_cast<const unsigned char*>(image.bytes.constData()),
                           image.bytes.size(), out);
    return out + MarkdownBase64::encodedLength(image.bytes.size());
}

QByteArray encode(const Image& image) {
    QByteArray url;
    url.reserve(urlLength(image));
    url.append(kDataPrefix.data(), kDataPrefix.size());
    url.append(image.type.data(), image.type.size());
    url.append(kBase64Marker.data(), kBase64Marker.size());
    url.append(image.bytes.toBase64());
    return url;
}

std::optional<QByteArray> encodedUrl(QStringView src, const std::optional<QString>& basePath) {
    const std::optional<Image> image = load(src, basePath);
    if (!image) {
        return std::nullopt;
    }
    return encode(*image);
}

std::optional<QString> dataUrl(QStringView src, const std::optional<QString>& basePath) {
    const std::optional<Image> image = load(src, basePath);
    if (!image) {
        return std::nullopt;
    }
    // The string is left uninitialised because writeUrl fills exactly this many units.
    QString url(urlLength(*image), Qt::Uninitialized);
    writeUrl(*image, reinterpret_cast<char16_t*>(url.data()));
    return url;
}

} // namespace tarnel::MarkdownImageSource
