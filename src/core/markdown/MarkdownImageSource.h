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

// The whole content of a regular file; nothing for folders, devices, FIFOs, sockets, missing or
// unreadable paths.
std::optional<QByteArray> readRegularFile(const QString& path);

} // namespace tarnel::MarkdownImageSource
