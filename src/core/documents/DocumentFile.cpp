#include "core/documents/DocumentFile.h"

#include "core/diagnostics/LogCategories.h"
#include "core/documents/DocumentCodec.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>
#include <fcntl.h>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace tarnel::DocumentFile {

// Qt reports file errors as English text only. The errno of the failing system call is still
// set when the Qt call returns, so that is what the descriptions are made from.

namespace {

// Small enough to stay in the cache between reading, decoding and hashing it.
constexpr qint64 kReadPiece = qint64(512) * 1024;

FileResult<LoadedDocument> readFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) != 0) {
        const int err = errno;
        struct stat link {};
        if (err == ENOENT && ::lstat(native.constData(), &link) == 0 && S_ISLNK(link.st_mode))
            return FileError(FileError::Code::BrokenLink, FileOperation::Read);
        return FileError::fromErrno(err, FileOperation::Read);
    }
    if (S_ISDIR(status.st_mode))
        return FileError(FileError::Code::IsDirectory, FileOperation::Read);
    if (!S_ISREG(status.st_mode))
        return FileError(FileError::Code::NotRegularFile, FileOperation::Read);
    // Its text would take many times its size in the editor; refused before a byte is read.
    if (status.st_size > kLargestEditableFile)
        return FileError(FileError::Code::TooLargeToEdit, FileOperation::Read);

    QFile file(path);
    errno = 0;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return FileError::fromErrno(errno, FileOperation::Read);
    std::optional<FileFingerprint> fingerprint = FileFingerprint::ofOpenFile(file.handle());
    const bool hashing = fingerprint && fingerprint->needsContentHash();
    QCryptographicHash hash(FileFingerprint::kContentHash);

    // Read and decoded a piece at a time: the bytes are never all in memory, and each piece is
    // decoded while it is still in the cache. A piece that must be hashed is hashed alongside.
    const std::unique_ptr<char[]> buffer(new char[kReadPiece]);
    Utf8Decoder decoder(qsizetype(status.st_size));
    for (;;) {
        errno = 0;
        const qint64 got = file.read(buffer.get(), kReadPiece);
        if (got < 0)
            return FileError::fromErrno(errno, FileOperation::Read);
        if (got == 0)
            break;
        const QByteArrayView piece(buffer.get(), got);
        bool valid = true;
        if (hashing) {
            std::future<void> hashed = std::async(std::launch::async | std::launch::deferred,
                                                  [&hash, piece] { hash.addData(piece); });
            valid = decoder.feed(piece);
            hashed.get();
        } else {
            valid = decoder.feed(piece);
        }
        if (!valid)
            break;
    }
    file.close();

    std::optional<LoadedDocument> document = DocumentCodec::decode(decoder);
    if (!document)
        return FileError(FileError::Code::InvalidUtf8, FileOperation::Read);
    if (fingerprint)
        document->fingerprint = hashing ? fingerprint->withContentHash(hash.result()) : *fingerprint;
    return std::move(*document);
}

FileResult<DocumentFormat> writeFile(const QString& path, QStringView editorText,
                                     const DocumentFormat& format, QStringView formatText) {
    const DocumentFormat written{format.byteOrderMark, format.lineEndings.adaptedTo(formatText, editorText)};

    const QByteArray native = QFile::encodeName(path);
    struct stat status {};
    if (::stat(native.constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return FileError(FileError::Code::IsDirectory, FileOperation::Write);
        // Replacing a device or a pipe by a regular file is never what saving means.
        if (!S_ISREG(status.st_mode))
            return FileError(FileError::Code::NotRegularFile, FileOperation::Write);
        // Checked with the effective ids: a file the user may not write stays as it is, even
        // though its folder would let the replacement be moved over it.
        if (::faccessat(AT_FDCWD, native.constData(), W_OK, AT_EACCESS) != 0) {
            const int err = errno;
            if (err == EACCES || err == EPERM)
                return FileError(FileError::Code::ReadOnlyFile, FileOperation::Write, err);
            return FileError::fromErrno(err, FileOperation::Write);
        }
    } else if (errno != ENOENT) {
        return FileError::fromErrno(errno, FileOperation::Write);
    }

    QSaveFile file(path);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return FileError::fromErrno(errno, FileOperation::Write);

    int writeErrno = 0;
    const bool encoded = DocumentCodec::encode(editorText, written, [&](QByteArrayView piece) {
        errno = 0;
        if (file.write(piece.data(), piece.size()) == piece.size())
            return true;
        writeErrno = errno;
        return false;
    });
    if (!encoded) {
        file.cancelWriting();
        return FileError::fromErrno(writeErrno, FileOperation::Write);
    }
    qCDebug(logFiles) << "written to a temporary file beside" << path << ", replacing it";
    errno = 0;
    if (!file.commit())
        return FileError::fromErrno(errno, FileOperation::Write);
    return written;
}

} // namespace

// The outcome is logged here, after the work: a message in between could change errno.
FileResult<LoadedDocument> read(const QString& path) {
    FileResult<LoadedDocument> result = readFile(path);
    if (result) {
        qCDebug(logFiles) << "read" << path << ":" << result->editorText.size() << "characters";
    } else {
        qCDebug(logFiles) << "reading" << path << "failed:" << result.error().description();
    }
    return result;
}

FileResult<DocumentFormat> write(const QString& path, QStringView editorText, const DocumentFormat& format,
                                 QStringView formatText) {
    qCDebug(logFiles) << "saving" << editorText.size() << "characters to" << path;
    FileResult<DocumentFormat> result = writeFile(path, editorText, format, formatText);
    if (result) {
        qCDebug(logFiles) << "saved" << path;
    } else {
        qCDebug(logFiles) << "saving" << path << "failed:" << result.error().description();
    }
    return result;
}

QString canonicalPath(const QString& path) {
    const QFileInfo info(path);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

bool isSameFile(const QString& a, const QString& b) {
    struct stat first {};
    struct stat second {};
    const bool firstExists = ::stat(QFile::encodeName(a).constData(), &first) == 0;
    const bool secondExists = ::stat(QFile::encodeName(b).constData(), &second) == 0;
    if (firstExists && secondExists)
        return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
    if (firstExists || secondExists)
        return false;
    return canonicalPath(a) == canonicalPath(b);
}

} // namespace tarnel::DocumentFile
