/*
 * Chooses names for images and writes their bytes into the images folder. Both store functions
 * create the folder, let createFirstFree open a new file under the first unused name, fill it and
 * answer that name. Once the new file exists, a failed write removes it before the error is
 * returned. The errno value is cleared before a Qt call and read right after it, since a later
 * call may overwrite it.
 */
#include "core/images/ImageStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <cerrno>
#include <sys/stat.h>

namespace tarnel::ImageStore {

namespace {

// One MiB per read, so copying takes the same memory whatever the size of the file.
constexpr qint64 copyChunk = 1 << 20;

// The position of the dot that starts the last extension; a leading dot starts none.
qsizetype extensionDot(const QString& fileName) {
    // Both "README" and ".profile" give -1; "a.tar.gz" gives 5, the last dot.
    const qsizetype dot = fileName.lastIndexOf(u'.');
    return dot > 0 ? dot : -1;
}

// lstat looks at a link itself, so a link whose target is gone still counts as taken. Any lstat
// failure reads as free; the open that follows then reports the real error.
bool isTaken(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0;
}

bool isUnstorable(char16_t c) {
    switch (c) {
    case u'(':
    case u')':
    case u'[':
    case u']':
    case u'&':
    case u'<':
    case u'>':
    case u'"':
    case u'*':
    case u'`':
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return c < 0x20 || (c >= 0x7F && c <= 0x9F);
    }
}

// Opens the first free name of nameFor(0), nameFor(1), … in dir for writing, never replacing
// anything: the existence test skips known names and O_EXCL settles a race with another writer.
template <typename NameFor>
FileResult<QString> createFirstFree(const QString& dir, NameFor nameFor, QFile& file) {
    // Ends with a name or with an error other than EEXIST. nameFor has to give a new name for each
    // n, or a taken name would be tried forever.
    for (int n = 0;; ++n) {
        const QString name = nameFor(n);
        const QString path = dir + u'/' + name;
        if (isTaken(path))
            continue;
        file.setFileName(path);
        errno = 0;
        if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return name;
        const int err = errno;
        if (err != EEXIST)
            return FileError::fromErrno(err, FileOperation::Write);
    }
}

} // namespace

ImagesDirectory imagesDirectory(const std::optional<QString>& documentPath,
                                const QString& clipboardImagesDirectory) {
    // An empty path counts as no document, so it never yields an "images" folder relative to the
    // working directory.
    if (documentPath && !documentPath->isEmpty())
        return {QFileInfo(*documentPath).absolutePath() + QStringLiteral("/images"),
                QStringLiteral("images")};
    return {clipboardImagesDirectory, std::nullopt};
}

QString timeStamp(const QDateTime& time) {
    return QLocale::c().toString(time.toLocalTime(), QStringLiteral("yyyyMMdd-HHmmss"));
}

QString storableName(const QString& fileName) {
    QString name = fileName;
    for (QChar& c : name) {
        if (isUnstorable(c.unicode()))
            c = u'_';
    }
    return name;
}

QString pastedImageName(const QString& stamp, int n) {
    if (n == 0)
        return QStringLiteral("paste-") + stamp + QStringLiteral(".png");
    return QStringLiteral("paste-%1-%2.png").arg(stamp).arg(n);
}

QString copiedImageName(const QString& fileName, int n) {
    if (n == 0)
        return fileName;
    const qsizetype dot = extensionDot(fileName);
    const QString base = dot < 0 ? fileName : fileName.first(dot);
    const QString extension = dot < 0 ? QString() : fileName.sliced(dot + 1);
    return base + u'-' + QString::number(n) + u'.' + extension;
}

// Nothing means success, also when the folder was there already.
std::optional<FileError> createDirectory(const QString& dir) {
    const QFileInfo info(dir);
    if (info.isDir())
        return std::nullopt;
    errno = 0;
    if (QDir().mkpath(dir))
        return std::nullopt;
    // Kept before isTaken runs, whose lstat may change errno.
    const int err = errno;
    // mkpath stops at an existing file of the same name without a telling errno.
    if (isTaken(dir) && !QFileInfo(dir).isDir())
        return FileError(FileError::Code::NotADirectory, FileOperation::CreateFolder, err);
    return FileError::fromErrno(err, FileOperation::CreateFolder);
}

FileResult<QString> storePastedImage(const QString& dir, QByteArrayView png, const QString& stamp) {
    if (std::optional<FileError> error = createDirectory(dir))
        return *error;
    QFile file;
    FileResult<QString> name = createFirstFree(
        dir, [&](int n) { return pastedImageName(stamp, n); }, file);
    if (!name)
        return name;
    errno = 0;
    // write may only fill QFile's buffer, so a full disk can first show in flush. Checking both
    // here lets the error reach the caller while the partial file can still be removed.
    if (file.write(png.data(), png.size()) != png.size() || !file.flush()) {
        const int err = errno;
        file.remove();
        return FileError::fromErrno(err, FileOperation::Write);
    }
    file.close();
    return name;
}

FileResult<QString> storeChosenFile(const QString& dir, const QString& sourcePath) {
    const QByteArray nativeSource = QFile::encodeName(sourcePath);
    struct stat status {};
    // stat follows links, so a link to a regular file is accepted. Folders, pipes and devices are
    // turned away before the open, which could otherwise block on a pipe.
    if (::stat(nativeSource.constData(), &status) != 0)
        return FileError::fromErrno(errno, FileOperation::Copy);
    if (S_ISDIR(status.st_mode))
        return FileError(FileError::Code::IsDirectory, FileOperation::Copy);
    if (!S_ISREG(status.st_mode))
        return FileError(FileError::Code::NotRegularFile, FileOperation::Copy);
    // Opened before the folder is created, so an unreadable source leaves no new folder behind.
    QFile source(sourcePath);
    errno = 0;
    if (!source.open(QIODevice::ReadOnly))
        return FileError::fromErrno(errno, FileOperation::Copy);

    if (std::optional<FileError> error = createDirectory(dir))
        return *error;
    const QString baseName = storableName(QFileInfo(sourcePath).fileName());
    QFile copy;
    FileResult<QString> name = createFirstFree(
        dir, [&](int n) { return copiedImageName(baseName, n); }, copy);
    if (!name)
        return name;

    // The caller's errno is passed by value, so it is read before remove can change it.
    const auto fail = [&](int err, FileOperation operation) {
        copy.remove();
        return FileError::fromErrno(err, operation);
    };
    QByteArray buffer(copyChunk, Qt::Uninitialized);
    for (;;) {
        errno = 0;
        // A read may give fewer bytes than asked for; only the first `got` bytes of the
        // uninitialized buffer hold data. Zero is the end of the file and a negative result an
        // error.
        const qint64 got = source.read(buffer.data(), copyChunk);
        if (got < 0)
            return fail(errno, FileOperation::Copy);
        if (got == 0)
            break;
        errno = 0;
        if (copy.write(buffer.constData(), got) != got)
            return fail(errno, FileOperation::Write);
    }
    errno = 0;
    if (!copy.flush())
        return fail(errno, FileOperation::Write);
    // Set last, once all the bytes are written, so a read-only source does not get in the way of
    // filling its copy.
    copy.setPermissions(source.permissions());
    copy.close();
    return name;
}

} // namespace tarnel::ImageStore
