#pragma once

#include <QString>

namespace tarnel {

// What a failed file operation was doing; it decides how an ambiguous system error reads
// (ENOENT is "the file is missing" when reading, "the folder is missing" when writing).
enum class FileOperation { Read, Write, CreateFolder, Copy };

// A failed file operation, with a short Chinese description the status line shows after
// "打开失败：", "保存失败：" and the image failure prefixes.
class FileError {
public:
    enum class Code {
        NotFound,           // 文件不存在
        BrokenLink,         // 链接指向的文件不存在
        FolderNotFound,     // 文件夹不存在
        PermissionDenied,   // 没有权限
        ReadOnlyFile,       // 文件是只读的
        ReadOnlyFileSystem, // 磁盘是只读的
        IsDirectory,        // 是文件夹，不是文件
        NotRegularFile,     // 不是普通文件
        NotADirectory,      // 路径中有一项不是文件夹
        InvalidUtf8,        // 不是有效的 UTF-8 文本
        DiskFull,           // 磁盘已满
        QuotaExceeded,      // 超出磁盘配额
        FileTooLarge,       // 文件过大
        TooLargeToEdit,     // 文件过大（超过 512 MB）
        NameTooLong,        // 文件名过长
        InvalidName,        // 文件名无效
        TooManyLinks,       // 符号链接层数过多
        TooManyOpenFiles,   // 打开的文件过多
        OutOfMemory,        // 内存不足
        Busy,               // 文件正在使用
        AlreadyExists,      // 文件已存在
        IoError,            // 读写磁盘出错
        Other,              // 无法读取文件 / 无法写入文件 / …, with the system error number
    };

    FileError(Code code, FileOperation operation, int systemError = 0);

    // Maps errno to a code; an errno of 0 (nothing recorded) gives Other.
    static FileError fromErrno(int errnum, FileOperation operation);

    Code code() const { return m_code; }
    FileOperation operation() const { return m_operation; }
    int systemError() const { return m_systemError; }
    QString description() const;

    friend bool operator==(const FileError&, const FileError&) = default;

private:
    Code m_code;
    FileOperation m_operation;
    int m_systemError;
};

} // namespace tarnel
