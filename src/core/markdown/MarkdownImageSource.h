#pragma once

#include <QString>
#include <QStringView>
#include <optional>

namespace tarnel::MarkdownImageSource {

// A data: URL with the bytes of the local file that an image source names, or nothing when the
// source is remote, already inline, unresolvable or does not name a readable regular file.
std::optional<QString> dataUrl(QStringView src, const std::optional<QString>& basePath);

// What dataUrl encodes: the bytes and the media type of the file.
struct Image {
    QByteArray bytes;
    QLatin1StringView type;
};
std::optional<Image> load(QStringView src, const std::optional<QString>& basePath);
// Units of the data URL of an image, and writing it (that many units at out; returns the end).
qsizetype urlLength(const Image& image);
char16_t* writeUrl(const Image& image, char16_t* out);

// The file-system path a non-remote source resolves to, or nothing (invalid file: URL, relative
// source without a base path).
std::optional<QString> resolve(QStringView src, const std::optional<QString>& basePath);

// "image/..." chosen by the extension of the path's last component alone.
QLatin1StringView mediaType(QStringView path);

// Files larger than this are not embedded: every refresh would read and encode them again.
inline constexpr qint64 kMaxEmbeddedBytes = qint64(64) << 20;

// What identifies one version of a file: when all of it is unchanged, so is the content.
struct FileStamp {
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

// The stamp of the regular file at path (symbolic links followed), or nothing when it is missing,
// not a regular file, or above kMaxEmbeddedBytes.
std::optional<FileStamp> stampOf(const QString& path);

// The whole content of a regular file of at most kMaxEmbeddedBytes; nothing for folders, devices,
// FIFOs, sockets, larger, missing or unreadable paths. With stamp, the stamp of the file read,
// taken before reading it.
std::optional<QByteArray> readRegularFile(const QString& path, FileStamp* stamp = nullptr);

// The data URL as ASCII bytes, the same text dataUrl gives.
std::optional<QByteArray> encodedUrl(QStringView src, const std::optional<QString>& basePath);
// The same for an image already read.
QByteArray encode(const Image& image);

} // namespace tarnel::MarkdownImageSource
