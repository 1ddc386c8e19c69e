#pragma once

#include "core/documents/DocumentFormat.h"
#include "core/documents/FileResult.h"
#include "core/documents/LoadedDocument.h"

#include <QString>
#include <QStringView>

// Markdown files on disk, read and written whole.
namespace tarnel::DocumentFile {

// The largest file read for editing; a larger one is refused from its size alone.
inline constexpr qint64 kLargestEditableFile = qint64(512) * 1024 * 1024;

// Reads a regular file as strict UTF-8. Errors: NotFound, BrokenLink, IsDirectory,
// NotRegularFile, TooLargeToEdit, PermissionDenied, InvalidUtf8, … (every system error mapped).
// The file is read in pieces, each decoded as it comes, so its bytes are never all in memory; the
// document comes with the file's fingerprint as read.
FileResult<LoadedDocument> read(const QString& path);

// Writes editorText atomically (a temporary file beside the destination, moved over it on
// success), so a failure leaves the old file as it was. A symbolic link is followed: its
// target is replaced and the link stays. An existing file keeps its permissions.
//
// format is how formatText maps to bytes (the tab's saved text and format; for a document
// without a file: an empty text and DocumentFormat{}). Answers the format that now describes
// editorText, to be kept with the tab. Writing the unedited text gives the file's bytes back.
FileResult<DocumentFormat> write(const QString& path, QStringView editorText, const DocumentFormat& format,
                                 QStringView formatText);

// The path with links, "." and ".." resolved when it exists; otherwise the cleaned absolute path.
QString canonicalPath(const QString& path);

// Whether two paths name the same file: the same file on disk (through links, hard links and
// different spellings), or the same canonical path for files that do not exist.
bool isSameFile(const QString& a, const QString& b);

} // namespace tarnel::DocumentFile
