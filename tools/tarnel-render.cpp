// tarnel-render: renders one Markdown document the way the preview does.
//
//   tarnel-render [--page] [--base DIR] [FILE]
//
// Reads FILE (standard input without it) as strict UTF-8 and writes the HTML body, or with --page the
// whole preview page, to standard output as UTF-8, byte for byte what the renderer returns. Every failure
// is one line on standard error and exit status 1, with nothing on standard output.

#include "core/markdown/MarkdownRenderer.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringDecoder>
#include <cstdio>
#include <optional>
#include <variant>

namespace {

constexpr const char* usage = "usage: tarnel-render [--page] [--base DIR] [FILE]";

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

std::variant<QByteArray, QString> readInput(const std::optional<QString>& file) {
    QFile input;
    const QString name = inputName(file);
    bool opened = false;
    if (readsStdin(file)) {
        opened = input.open(stdin, QIODevice::ReadOnly);
    } else {
        input.setFileName(*file);
        opened = input.open(QIODevice::ReadOnly);
    }
    if (!opened) {
        return name + QStringLiteral(": ") + input.errorString();
    }
    QByteArray bytes = input.readAll();
    if (input.error() != QFileDevice::NoError) {
        return name + QStringLiteral(": ") + input.errorString();
    }
    return bytes;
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

    const auto read = readInput(options.file);
    if (const auto* message = std::get_if<QString>(&read)) {
        return fail(*message);
    }
    const QByteArray& bytes = std::get<QByteArray>(read);

    // The editor keeps a leading byte order mark as text, so the renderer sees it too.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString markdown = decoder.decode(bytes);
    if (decoder.hasError()) {
        const qsizetype at = firstInvalidUtf8(bytes);
        return fail(inputName(options.file) + QStringLiteral(": invalid UTF-8") +
                    (at >= 0 ? QStringLiteral(" at byte ") + QString::number(at) : QString()));
    }

    const QString rendered = options.page ? tarnel::MarkdownRenderer::html(markdown, options.base)
                                          : tarnel::MarkdownRenderer::convert(markdown);
    const QByteArray out = rendered.toUtf8();
    if (std::fwrite(out.constData(), 1, size_t(out.size()), stdout) != size_t(out.size()) ||
        std::fflush(stdout) != 0) {
        return fail(QStringLiteral("cannot write to standard output"));
    }
    return 0;
}
