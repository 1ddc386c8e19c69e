#pragma once

#include "app/editor/PastedImage.h"
#include "core/images/ImageProblem.h"

#include <QByteArray>
#include <QStringList>
#include <optional>

class QImage;
class QMimeData;

namespace tarnel::ClipboardImage {

// The most memory one decoded image may take. Qt's own default (128 MiB) refuses a 10000 × 10000
// screenshot; a header claiming more than this (a decompression bomb) is refused before decoding.
inline constexpr int kDecodeLimitMiB = 1024;
// Applies the limit to every image reader of the process; every decode here does it first.
void allowLargeImages();

// Encoded image formats read from the data, most faithful first: PNG and TIFF from screenshot tools,
// JPEG from browsers (some write "image/jpg"), HEIC/HEIF from photo applications (decoded only where
// an image plug-in for it is installed).
const QStringList& rawImageFormats();

// The first usable image the data holds, trying in order:
//   1. the bytes of each raw image format, decoded by content;
//   2. an image object ("application/x-qt-image", e.g. copied by another Qt application);
//   3. any other offered format whose name contains "image", "tiff" or "png", decoded by content;
//   4. the files of the "text/uri-list" entries that are local image files, in the order given;
//   5. the files listed by a GNOME file manager copy ("x-special/gnome-copied-files", or the text form
//      "x-special/nautilus-clipboard" that newer versions put on the clipboard).
// Usable: decoded, not null, wider and taller than 0 pixels. JPEG and TIFF orientation is applied.
std::optional<PastedImage> extractImage(const QMimeData* data);

// The same search; when it finds no usable image but image data was offered, the first reason one
// could not be used.
struct ImageExtraction {
    std::optional<PastedImage> image;
    std::optional<ImageProblem> problem;
};
ImageExtraction extract(const QMimeData* data);

// Whether the file at `path` decodes as a usable image; the reason when it does not.
std::optional<ImageProblem> checkImageFile(const QString& path);

// Whether the data may hold an image, judged from its formats and URLs alone (nothing is decoded);
// cheap enough to ask on every drag move.
bool mayHoldImage(const QMimeData* data);

// PNG bytes for storing the image: the source's own PNG bytes when it has them, otherwise the image
// encoded as PNG. None when the image is not usable or cannot be encoded.
std::optional<QByteArray> pngData(const PastedImage& image);
std::optional<QByteArray> pngData(const QImage& image);

bool isUsable(const QImage& image);

} // namespace tarnel::ClipboardImage
