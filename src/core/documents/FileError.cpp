/*
 * Turns the errno of a failed system call into an error code, and that code into a short Chinese
 * description. The operation matters in two places: it decides what ENOENT means, and it words the
 * fallback text when no specific code fits. The errno travels along in the object, so the fallback
 * can still show its number. Codes such as InvalidUtf8 or TooLargeToEdit have no errno and are set
 * through the constructor.
 */
#include "core/documents/FileError.h"

#include <cerrno>

namespace tarnel {

// The system error is part of the value: two errors with the same code but different numbers
// compare unequal.
FileError::FileError(Code code, FileOperation operation, int systemError)
    : m_code(code), m_operation(operation), m_systemError(systemError) {}

FileError FileError::fromErrno(int errnum, FileOperation operation) {
    // Keeps errnum with every mapped code, although description shows it for Other alone.
    const auto make = [&](Code code) { return FileError(code, operation, errnum); };
    switch (errnum) {
    case ENOENT:
        // Reading and copying need an existing source, so that is what is missing; writing and
        // creating a folder make the last name themselves, so a folder above it must be missing.
        return make(operation == FileOperation::Read || operation == FileOperation::Copy
                        ? Code::NotFound
                        : Code::FolderNotFound);
    case EACCES:
    case EPERM:
        return make(Code::PermissionDenied);
    case EROFS:
        return make(Code::ReadOnlyFileSystem);
    case EISDIR:
        return make(Code::IsDirectory);
    case ENOTDIR:
        return make(Code::NotADirectory);
    case ENOSPC:
        return make(Code::DiskFull);
#ifdef EDQUOT
    // Guarded because not every platform defines this errno.
    case EDQUOT:
        return make(Code::QuotaExceeded);
#endif
    case EFBIG:
    // EOVERFLOW is what stat and open report when a size does not fit their type, so it reads as a
    // file that is too large.
    case EOVERFLOW:
        return make(Code::FileTooLarge);
    case ENAMETOOLONG:
        return make(Code::NameTooLong);
    case EILSEQ:
        return make(Code::InvalidName);
    case ELOOP:
        return make(Code::TooManyLinks);
    case EMFILE:
    case ENFILE:
        return make(Code::TooManyOpenFiles);
    case ENOMEM:
        return make(Code::OutOfMemory);
    case EBUSY:
    case ETXTBSY:
        return make(Code::Busy);
    case EEXIST:
        return make(Code::AlreadyExists);
    case EIO:
        return make(Code::IoError);
    // Also takes 0, when the failing call left no errno behind.
    default:
        return make(Code::Other);
    }
}

// A code with its own text returns from the first switch and ignores the operation and the number.
// Only Other leaves that switch and goes on to the text built below.
QString FileError::description() const {
    switch (m_code) {
    case Code::NotFound:
        return QStringLiteral("文件不存在");
    case Code::BrokenLink:
        return QStringLiteral("链接指向的文件不存在");
    case Code::FolderNotFound:
        return QStringLiteral("文件夹不存在");
    case Code::PermissionDenied:
        return QStringLiteral("没有权限");
    case Code::ReadOnlyFile:
        return QStringLiteral("文件是只读的");
    case Code::ReadOnlyFileSystem:
        return QStringLiteral("磁盘是只读的");
    case Code::IsDirectory:
        return QStringLiteral("是文件夹，不是文件");
    case Code::NotRegularFile:
        return QStringLiteral("不是普通文件");
    case Code::NotADirectory:
        return QStringLiteral("路径中有一项不是文件夹");
    case Code::InvalidUtf8:
        return QStringLiteral("不是有效的 UTF-8 文本");
    case Code::DiskFull:
        return QStringLiteral("磁盘已满");
    case Code::QuotaExceeded:
        return QStringLiteral("超出磁盘配额");
    case Code::FileTooLarge:
        return QStringLiteral("文件过大");
    case Code::TooLargeToEdit:
        return QStringLiteral("文件过大（超过 512 MB）");
    case Code::NameTooLong:
        return QStringLiteral("文件名过长");
    case Code::InvalidName:
        return QStringLiteral("文件名无效");
    case Code::TooManyLinks:
        return QStringLiteral("符号链接层数过多");
    case Code::TooManyOpenFiles:
        return QStringLiteral("打开的文件过多");
    case Code::OutOfMemory:
        return QStringLiteral("内存不足");
    case Code::Busy:
        return QStringLiteral("文件正在使用");
    case Code::AlreadyExists:
        return QStringLiteral("文件已存在");
    case Code::IoError:
        return QStringLiteral("读写磁盘出错");
    case Code::Other:
        break;
    }
    QString text;
    switch (m_operation) {
    case FileOperation::Read:
        text = QStringLiteral("无法读取文件");
        break;
    case FileOperation::Write:
        text = QStringLiteral("无法写入文件");
        break;
    case FileOperation::CreateFolder:
        text = QStringLiteral("无法创建文件夹");
        break;
    case FileOperation::Copy:
        text = QStringLiteral("无法复制文件");
        break;
    }
    // An unlisted errno 22 while reading gives "无法读取文件（错误 22）"; with 0 the bracket is left out, as
    // there is no number to show.
    if (m_systemError != 0)
        text += QStringLiteral("（错误 %1）").arg(m_systemError);
    return text;
}

} // namespace tarnel
