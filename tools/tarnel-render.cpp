// tarnel-render: renders one Markdown document the way the preview does.
//
//   tarnel-render [--page] [--base DIR] [FILE]
//
// Reads FILE (standard input without it) as strict UTF-8 and writes the HTML body, or with --page the
// whole preview page, to standard output as UTF-8, byte for byte what the renderer returns. Every failure
// is one line on standard error and exit status 1, with nothing on standard output. Input above 512 MiB
// is refused (a regular file before it is read).

#include "core/markdown/MarkdownUtf8.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <new>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

namespace {

constexpr const char* usage = "usage: tarnel-render [--page] [--base DIR] [FILE]";

// The largest document the editor opens.
constexpr qsizetype kMaxInputBytes = qsizetype(512) << 20;

struct Options {
    bool help = false;
    bool page = false;
    std::optional<QString> base;
    std::optional<QString> file;
};

// File names come from the user; a control character in one must not split the message into two lines.
QString printable(const QString& text) {
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f) {
            c = QLatin1Char('?');
        }
    }
    return out;
}

int fail(const QString& message) {
    std::fprintf(stderr, "tarnel-render: %s\n", printable(message).toLocal8Bit().constData());
    return 1;
}

// Offset of the first byte that does not start a well-formed UTF-8 sequence (no overlong forms, no
// surrogates, nothing above U+10FFFF, nothing cut short), for the error message only.
qsizetype firstInvalidUtf8(const QByteArray& bytes) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    qsizetype i = 0;
    while (i < n) {
        const unsigned char b = p[i];
        qsizetype len = 0;
        unsigned char lo = 0x80, hi = 0xBF; // allowed range of the second byte
        if (b < 0x80) {
            ++i;
            continue;
        } else if (b >= 0xC2 && b <= 0xDF) {
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            len = 3;
            lo = b == 0xE0 ? 0xA0 : 0x80;
            hi = b == 0xED ? 0x9F : 0xBF;
        } else if (b >= 0xF0 && b <= 0xF4) {
            len = 4;
            lo = b == 0xF0 ? 0x90 : 0x80;
            hi = b == 0xF4 ? 0x8F : 0xBF;
        } else {
            return i;
        }
        if (i + len > n || p[i + 1] < lo || p[i + 1] > hi) {
            return i;
        }
        for (qsizetype k = 2; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) {
                return i;
            }
        }
        i += len;
    }
    return -1;
}

// Returns the options, or the message of the first bad argument.
std::variant<Options, QString> parseArguments(int argc, char** argv) {
    Options options;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        if (!optionsEnded && arg == QLatin1String("--")) {
            optionsEnded = true;
        } else if (!optionsEnded && (arg == QLatin1String("--help") || arg == QLatin1String("-h"))) {
            options.help = true;
        } else if (!optionsEnded && arg == QLatin1String("--page")) {
            options.page = true;
        } else if (!optionsEnded &&
                   (arg == QLatin1String("--base") || arg.startsWith(QLatin1String("--base=")))) {
            QString dir;
            if (arg == QLatin1String("--base")) {
                if (++i >= argc) {
                    return QStringLiteral("--base needs a folder");
                }
                dir = QFile::decodeName(argv[i]);
            } else {
                dir = arg.mid(7);
            }
            const QFileInfo info(dir);
            if (dir.isEmpty() || !info.isDir()) {
                return QStringLiteral("--base: not a folder: ") + dir;
            }
            options.base = info.absoluteFilePath();
        } else if (!optionsEnded && arg.startsWith(QLatin1Char('-')) && arg != QLatin1String("-")) {
            return QStringLiteral("unknown option ") + arg + QStringLiteral("; ") + QLatin1String(usage);
        } else if (options.file) {
            return QStringLiteral("more than one file given; ") + QLatin1String(usage);
        } else {
            options.file = arg;
        }
    }
    if (options.base && !options.page) {
        return QStringLiteral("--base applies only with --page");
    }
    return options;
}

bool readsStdin(const std::optional<QString>& file) {
    return !file || *file == QLatin1String("-");
}

QString inputName(const std::optional<QString>& file) {
    return readsStdin(file) ? QStringLiteral("standard input") : *file;
}

QString tooLarge(const std::optional<QString>& file) {
    return inputName(file) + QStringLiteral(": too large (over 512 MiB)");
}

// Reads everything from fd, sized from fstat for a regular file (refused before reading when too
// large) and growing for pipes and devices (refused once more than the limit has arrived).
std::variant<QByteArray, QString> readAll(int fd, const std::optional<QString>& file) {
    const QString name = inputName(file);
    struct stat status;
    if (::fstat(fd, &status) != 0) {
        return name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        return name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(EISDIR));
    }
    const bool regular = S_ISREG(status.st_mode);
    if (regular && status.st_size > kMaxInputBytes) {
        return tooLarge(file);
    }
    QByteArray bytes;
    bytes.resize(regular ? qsizetype(status.st_size) + 1 : qsizetype(1) << 16);
    qsizetype size = 0;
    for (;;) {
        if (size == bytes.size()) {
            if (size > kMaxInputBytes) {
                return tooLarge(file);
            }
            bytes.resize(std::min(size * 2, kMaxInputBytes + 1));
        }
        const ssize_t got = ::read(fd, bytes.data() + size, size_t(bytes.size() - size));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return name + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        if (got == 0) {
            break;
        }
        size += got;
    }
    if (size > kMaxInputBytes) {
        return tooLarge(file);
    }
    bytes.truncate(size);
    return bytes;
}

std::variant<QByteArray, QString> readInput(const std::optional<QString>& file) {
    if (readsStdin(file)) {
        return readAll(STDIN_FILENO, file);
    }
    const QByteArray path = QFile::encodeName(*file);
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return *file + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
    }
    auto result = readAll(fd, file);
    ::close(fd);
    return result;
}

bool writeAll(const QList<QByteArray>& parts) {
    for (const QByteArray& part : parts) {
        const char* p = part.constData();
        qsizetype left = part.size();
        while (left > 0) {
            const ssize_t put = ::write(STDOUT_FILENO, p, size_t(left));
            if (put < 0 && errno == EINTR) {
                continue;
            }
            if (put <= 0) {
                return false;
            }
            p += put;
            left -= put;
        }
    }
    return true;
}

int run(const Options& options) {
    const auto read = readInput(options.file);
    if (const auto* message = std::get_if<QString>(&read)) {
        return fail(*message);
    }
    const QByteArray& bytes = std::get<QByteArray>(read);
    const std::optional<QList<QByteArray>> rendered =
        options.page ? tarnel::MarkdownUtf8::html(bytes, options.base) : tarnel::MarkdownUtf8::convert(bytes);
    if (!rendered) {
        const qsizetype at = firstInvalidUtf8(bytes);
        return fail(inputName(options.file) + QStringLiteral(": invalid UTF-8") +
                    (at >= 0 ? QStringLiteral(" at byte ") + QString::number(at) : QString()));
    }
    if (!writeAll(*rendered)) {
        return fail(QStringLiteral("cannot write to standard output"));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const auto parsed = parseArguments(argc, argv);
    if (const auto* message = std::get_if<QString>(&parsed)) {
        return fail(*message);
    }
    const Options& options = std::get<Options>(parsed);
    if (options.help) {
        std::puts(usage);
        return 0;
    }

    try {
        return run(options);
    } catch (const std::bad_alloc&) {
        return fail(QStringLiteral("out of memory"));
    } catch (const std::exception& error) {
        return fail(QStringLiteral("cannot render: ") + QString::fromLocal8Bit(error.what()));
    }
}
