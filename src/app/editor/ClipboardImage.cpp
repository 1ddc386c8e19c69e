/*
 * Finds a usable image in clipboard or drag data and supplies PNG bytes for storing it. extract
 * tries the sources in a fixed order: encoded bytes go through decodeBytes, files through
 * readImageFile. Both use readChecked to apply the size limit and decode, then finish to test the
 * image and keep original PNG bytes. `problem` carries the first reason for a refusal from source
 * to source until a success discards it. mayHoldImage decodes nothing, so it may say yes where
 * extract then finds no image.
 */
#include "app/editor/ClipboardImage.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>

namespace tarnel::ClipboardImage {

namespace {

const QByteArray& pngSignature() {
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    return signature;
}

const QString kQtImageFormat = QStringLiteral("application/x-qt-image");
const QString kGnomeCopiedFiles = QStringLiteral("x-special/gnome-copied-files");
const QString kNautilusClipboardText = QStringLiteral("x-special/nautilus-clipboard\n");

bool namesImage(const QString& format) {
    return format.contains(QLatin1String("image")) || format.contains(QLatin1String("tiff")) ||
           format.contains(QLatin1String("png"));
}

std::optional<PastedImage> finish(QImage image, const QByteArray& format, const QByteArray& bytes) {
    if (!isUsable(image)) {
        return std::nullopt;
    }
    PastedImage pasted{std::move(image), {}};
    // Both the detected format and the leading bytes must say PNG. Otherwise pngBytes stays empty
    // and pngData encodes the image itself.
    if (format == "png" && bytes.startsWith(pngSignature())) {
        pasted.pngBytes = bytes;
    }
    return pasted;
}

const QString kClipboardName = QStringLiteral("剪贴板图片");

// Decided from the header, before any pixel memory is taken.
bool exceedsDecodeLimit(const QImageReader& reader) {
    const QSize size = reader.size();
    constexpr qint64 limit = qint64(kDecodeLimitMiB) * 1024 * 1024;
    // Reckons four bytes a pixel against 1,073,741,824: 10000 × 10000 needs 400,000,000 and
    // passes, 20000 × 20000 needs 1,600,000,000 and is refused. The arithmetic is in qint64
    // because larger sides would overflow an int. When the header gives no valid size the image
    // passes here, and the reader's allocation limit still applies during decoding.
    return size.isValid() && qint64(size.width()) * size.height() * 4 > limit;
}

// Reads the image, noting in `problem` (when still empty) why it could not be used.
QImage readChecked(QImageReader& reader, const QString& name, std::optional<ImageProblem>& problem) {
    // Must come before read(), which is where Qt enforces the allocation limit.
    allowLargeImages();
    reader.setDecideFormatFromContent(true);
    // Applies the stored orientation, so a photo taken with the camera turned comes out upright.
    reader.setAutoTransform(true);
    if (exceedsDecodeLimit(reader)) {
        if (!problem) {
            problem = ImageProblem{ImageProblem::Kind::TooLarge, name};
        }
        return {};
    }
    QImage image = reader.read();
    if (!isUsable(image) && !problem) {
        problem = ImageProblem{ImageProblem::Kind::Unreadable, name};
    }
    return image;
}

std::optional<PastedImage> decodeBytes(const QByteArray& bytes, std::optional<ImageProblem>& problem) {
    // A format offered without data is not noted as a problem; the search simply goes on.
    if (bytes.isEmpty()) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format(); // empty once the image has been read
    QImage image = readChecked(reader, kClipboardName, problem);
    return finish(std::move(image), format, bytes);
}

std::optional<PastedImage> readImageFile(const QString& path, std::optional<ImageProblem>& problem) {
    if (!QFileInfo(path).isFile()) {
        return std::nullopt;
    }
    QImageReader reader(path);
    const QByteArray format = reader.format();
    QImage image = readChecked(reader, QFileInfo(path).fileName(), problem);
    if (!isUsable(image)) {
        return std::nullopt;
    }
    QByteArray bytes;
    // Only a PNG file is read a second time, for its original bytes. If that fails, `bytes` stays
    // empty and the image is encoded anew when stored.
    if (format == "png") {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly)) {
            bytes = file.readAll();
        }
    }
    return finish(std::move(image), format, bytes);
}

bool isImageType(const QMimeType& type) {
    if (type.name().startsWith(QLatin1String("image/"))) {
        return true;
    }
    // Covers indirect parents too, so a type named outside "image/" still counts when it derives
    // from an image type.
    const QStringList ancestors = type.allAncestors();
    return std::any_of(ancestors.begin(), ancestors.end(),
                       [](const QString& name) { return name.startsWith(QLatin1String("image/")); });
}

// File URLs whose content is an image; `byNameOnly` skips reading the file (drag feedback).
bool isImageFile(const QString& path, bool byNameOnly) {
    static const QMimeDatabase database;
    if (byNameOnly) {
        return isImageType(database.mimeTypeForFile(path, QMimeDatabase::MatchExtension));
    }
    const QFileInfo info(path);
    // Unlike the match by extension, this one may also look at the content, so a picture without
    // an extension can be recognised. isFile() keeps folders out.
    return info.isFile() && isImageType(database.mimeTypeForFile(info));
}

// "copy" or "cut", then one URL a line; the text form starts with its own marker line first.
QList<QUrl> gnomeCopiedFiles(const QMimeData& data) {
    QString listing;
    if (data.hasFormat(kGnomeCopiedFiles)) {
        listing = QString::fromUtf8(data.data(kGnomeCopiedFiles));
    } else if (data.hasText() && data.text().startsWith(kNautilusClipboardText)) {
        listing = data.text().mid(kNautilusClipboardText.size());
    }
    QList<QUrl> urls;
    const QStringList lines = listing.split(u'\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i].trimmed();
        // trimmed() removes white space but not NUL characters, which would otherwise become part
        // of the URL.
        while (line.endsWith(QChar(u'\0'))) {
            line.chop(1);
        }
        if (!line.isEmpty()) {
            urls.append(QUrl(line));
        }
    }
    return urls;
}

} // namespace

const QStringList& rawImageFormats() {
    static const QStringList formats = {QStringLiteral("image/png"),  QStringLiteral("image/tiff"),
                                        QStringLiteral("image/jpeg"), QStringLiteral("image/jpg"),
                                        QStringLiteral("image/heic"), QStringLiteral("image/heif")};
    return formats;
}

bool isUsable(const QImage& image) {
    return !image.isNull() && image.width() > 0 && image.height() > 0;
}

void allowLargeImages() {
    if (QImageReader::allocationLimit() != kDecodeLimitMiB) {
        QImageReader::setAllocationLimit(kDecodeLimitMiB);
    }
}

std::optional<PastedImage> extractImage(const QMimeData* data) {
    return extract(data).image;
}

ImageExtraction extract(const QMimeData* data) {
    ImageExtraction out;
    if (data == nullptr) {
        return out;
    }
    std::optional<ImageProblem>& problem = out.problem;
    auto found = [&out](PastedImage image) {
        out.image = std::move(image);
        // Drops the reason left by an earlier source: broken "image/png" data followed by a good
        // "image/jpeg" yields the JPEG and no problem.
        out.problem.reset();
        return out;
    };
    for (const QString& format : rawImageFormats()) {
        if (data->hasFormat(format)) {
            if (auto image = decodeBytes(data->data(format), problem)) {
                return found(std::move(*image));
            }
        }
    }
    if (data->hasImage()) {
        // An image object has no encoded source, so format and bytes are empty and pngBytes stays
        // empty as well.
        if (auto image = finish(qvariant_cast<QImage>(data->imageData()), {}, {})) {
            return found(std::move(*image));
        }
    }
    const QStringList offered = data->formats();
    for (const QString& format : offered) {
        // Leaves out what the two steps above have already tried; a format such as "image/webp"
        // gets its turn here.
        if (namesImage(format) && format != kQtImageFormat && !rawImageFormats().contains(format)) {
            if (auto image = decodeBytes(data->data(format), problem)) {
                return found(std::move(*image));
            }
        }
    }
    if (data->hasUrls()) {
        for (const QUrl& url : data->urls()) {
            // Files of other types are passed over without being noted as a problem.
            if (url.isLocalFile() && isImageFile(url.toLocalFile(), false)) {
                if (auto image = readImageFile(url.toLocalFile(), problem)) {
                    return found(std::move(*image));
                }
            }
        }
    }
    for (const QUrl& url : gnomeCopiedFiles(*data)) {
        if (url.isLocalFile()) {
            if (auto image = readImageFile(url.toLocalFile(), problem)) {
                return found(std::move(*image));
            }
        }
    }
    return out;
}

std::optional<ImageProblem> checkImageFile(const QString& path) {
    std::optional<ImageProblem> problem;
    // A missing file is for the copy to report.
    if (!QFileInfo(path).isFile()) {
        return problem;
    }
    // readImageFile gives neither an image nor a problem when the path is no longer a file. The
    // second test covers a file that disappears after the check above, so the result is not
    // mistaken for success.
    if (!readImageFile(path, problem) && !problem) {
        problem = ImageProblem{ImageProblem::Kind::Unreadable, QFileInfo(path).fileName()};
    }
    return problem;
}

bool mayHoldImage(const QMimeData* data) {
    if (data == nullptr) {
        return false;
    }
    const QStringList offered = data->formats();
    if (std::any_of(offered.begin(), offered.end(), [](const QString& format) {
            return namesImage(format) || format == kGnomeCopiedFiles;
        })) {
        return true;
    }
    if (data->hasUrls()) {
        const QList<QUrl> urls = data->urls();
        if (std::any_of(urls.begin(), urls.end(), [](const QUrl& url) {
                // Goes by the extension alone, so a text file named "a.png" passes here and is
                // turned down only when extract tries to decode it.
                return url.isLocalFile() && isImageFile(url.toLocalFile(), true);
            })) {
            return true;
        }
    }
    return data->hasText() && data->text().startsWith(kNautilusClipboardText);
}

std::optional<QByteArray> pngData(const PastedImage& image) {
    // Returning the original bytes avoids another encoding and keeps whatever the PNG holds
    // besides its pixels.
    if (!image.pngBytes.isEmpty() && isUsable(image.image)) {
        return image.pngBytes;
    }
    return pngData(image.image);
}

std::optional<QByteArray> pngData(const QImage& image) {
    if (!isUsable(image)) {
        return std::nullopt;
    }
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // An empty buffer counts as a failure too, so a returned value holds at least one byte.
    if (!writer.write(image) || buffer.data().isEmpty()) {
        return std::nullopt;
    }
    return buffer.data();
}

} // namespace tarnel::ClipboardImage
