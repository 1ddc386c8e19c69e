#pragma once

#include "core/documents/FileResult.h"
#include "core/images/ImagesDirectory.h"

#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <optional>

// Image files that documents refer to: which folder, which name, and storing the bytes.
namespace tarnel::ImageStore {

// The "images" folder beside a saved document (documentPath present), otherwise
// clipboardImagesDirectory (GenericDataLocation + "/Tarnel/clipboard-images"). Creates nothing.
ImagesDirectory imagesDirectory(const std::optional<QString>& documentPath,
                                const QString& clipboardImagesDirectory);

// "yyyyMMdd-HHmmss" of time in the local time zone, ASCII digits whatever the locale.
QString timeStamp(const QDateTime& time);

// The file name with every character that an image reference of the preview's Markdown cannot
// carry replaced by "_": line breaks and other control characters, ( ) [ ] (they end the
// reference), & < > " (the preview looks files up by their HTML-escaped name) and * `
// (the preview formats them even inside the reference).
QString storableName(const QString& fileName);

// Name number n for a pasted image: "paste-S.png", then "paste-S-n.png".
QString pastedImageName(const QString& stamp, int n);
// Name number n for a copy of a chosen file: the name, then the name without its last
// extension + "-n." + that extension ("archive.tar-1.gz"; "README-1." without one).
QString copiedImageName(const QString& fileName, int n);

// Creates dir and its missing parents.
std::optional<FileError> createDirectory(const QString& dir);

// Creates dir when needed and writes png under the first free pasted-image name for the time
// stamp (a file, folder or link of that name counts as taken). Answers the stored name.
// Never replaces an existing file; a partly written file is removed.
FileResult<QString> storePastedImage(const QString& dir, QByteArrayView png, const QString& stamp);

// Creates dir when needed and copies the file at sourcePath under the first free name made
// from its storable name. The source stays where it is. Answers the stored name.
FileResult<QString> storeChosenFile(const QString& dir, const QString& sourcePath);

} // namespace tarnel::ImageStore
