#include "core/markdown/MarkdownUtf8.h"

#include "core/markdown/MarkdownBlocks.h"
#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownEmbed.h"
#include "core/markdown/MarkdownPage.h"
#include "core/markdown/MarkdownPageFrame.h"

#include <QStringDecoder>
#include <algorithm>
#include <atomic>
#include <cstring>
#include <exception>
#include <thread>
#include <vector>

namespace tarnel::MarkdownUtf8 {

namespace {

struct Part {
    qsizetype begin = 0;
    qsizetype end = 0;
    qsizetype firstLine = 0;
    QByteArray output;
    bool wrote = false;
    bool invalid = false;
    bool runsOn = false; // into the next part: a code block or a possible image element is open
};

// Whether the line starting at p (n bytes left) opens or closes a code block. Only the character
// after the backticks can join their cluster, so that one code point is all that is decoded.
bool isFenceAt(const char* p, qsizetype n) {
    if (n < 3 || p[0] != '`' || p[1] != '`' || p[2] != '`') {
        return false;
    }
    if (n == 3 || static_cast<unsigned char>(p[3]) < 0x80) {
        return true;
    }
    const QString next = QString::fromUtf8(p + 3, std::min<qsizetype>(4, n - 3));
    qsizetype after;
    return !MarkdownChars::extendsCluster(MarkdownChars::codePointAt(next, 0, &after));
}

// Cuts the text after empty lines outside code blocks, as far as the fence lines tell, each part at
// least `least` bytes.
std::vector<Part> cut(QByteArrayView utf8, qsizetype least) {
    const char* s = utf8.data();
    const qsizetype n = utf8.size();
    std::vector<Part> parts;
    Part part;
    qsizetype line = 0;
    bool inCode = false;
    for (qsizetype at = 0; at < n;) {
        const void* found = std::memchr(s + at, '\n', size_t(n - at));
        const qsizetype feed = found ? static_cast<const char*>(found) - s : n;
        if (s[at] == '`' && isFenceAt(s + at, feed - at)) {
            inCode = !inCode;
        }
        if (!found) {
            break;
        }
        const bool empty = feed == at || (feed == at + 1 && s[at] == '\r');
        ++line;
        at = feed + 1;
        if (empty && !inCode && at - part.begin >= least && at < n) {
            part.end = at;
            parts.push_back(part);
            part = Part{at, 0, line, {}, false, false, false};
        }
    }
    part.end = n;
    parts.push_back(part);
    return parts;
}

// UTF-8 of text in a byte array of exactly its size (the general encoder reserves three bytes a
// unit). Text with a lone surrogate, which no UTF-8 input decodes to, goes to the general one.
QByteArray toUtf8(QStringView text) {
    const char16_t* s = text.utf16();
    const qsizetype n = text.size();
    qsizetype length = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i];
        if (c < 0x80) {
            length += 1;
        } else if (c < 0x800) {
            length += 2;
        } else if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] < 0xE000) {
            length += 4;
            ++i;
        } else if (c >= 0xD800 && c < 0xE000) {
            QByteArray bytes = text.toUtf8();
            bytes.squeeze();
            return bytes;
        } else {
            length += 3;
        }
    }
    QByteArray bytes(length, Qt::Uninitialized);
    auto* out = reinterpret_cast<unsigned char*>(bytes.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char32_t c = s[i];
        if (c < 0x80) {
            *out++ = static_cast<unsigned char>(c);
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else if (c >= 0xD800 && c < 0xDC00) {
            const char32_t point = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[++i]) - 0xDC00);
            *out++ = static_cast<unsigned char>(0xF0 | (point >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((point >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((point >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (point & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    return bytes;
}

void render(Part& part, QByteArrayView utf8, bool page, const std::optional<QString>& basePath,
            MarkdownImageEmbedder* images) {
    // The editor keeps a byte order mark as text, and one can start any line.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    const QString text = decoder.decode(utf8.sliced(part.begin, part.end - part.begin));
    if (decoder.hasError()) {
        part.invalid = true;
        return;
    }
    MarkdownBuffer out;
    MarkdownBlocks blocks;
    part.wrote = blocks.convert(text, out, nullptr, part.firstLine);
    part.runsOn = blocks.endedInCode();
    if (page) {
        MarkdownEmbed embed;
        embed.find(out.view(), basePath, images);
        // An element's source may run on past a line feed, and so past the part.
        part.runsOn = part.runsOn || embed.truncated();
        if (!embed.empty()) {
            embed.rewrite(out, 0, QLatin1StringView());
        }
    }
    part.output = toUtf8(out.view());
}

std::optional<QList<QByteArray>> run(QByteArrayView utf8, bool page, const std::optional<QString>& basePath,
                                     MarkdownImageEmbedder* images, const Options& options) {
    const int cores = int(std::max(1u, std::thread::hardware_concurrency()));
    const int threads = options.threads > 0 ? options.threads : std::min(cores, 8);
    // Small parts give the threads even shares and keep what each holds at a time small; the
    // cost of a part (a decoder, a converter) stays small against a quarter megabyte of text.
    const qsizetype least = options.partBytes > 0
                                ? options.partBytes
                                : std::max<qsizetype>(qsizetype(256) << 10, utf8.size() / (16 * threads));
    std::vector<Part> parts = cut(utf8, least);

    std::atomic<size_t> next{0};
    std::exception_ptr failure;
    std::atomic<bool> failed{false};
    const auto work = [&] {
        try {
            for (size_t i = next++; i < parts.size() && !failed; i = next++) {
                render(parts[i], utf8, page, basePath, images);
            }
        } catch (...) {
            // The first failure (an allocation) is rethrown on the calling thread.
            if (!failed.exchange(true)) {
                failure = std::current_exception();
            }
        }
    };
    const int helpers = int(std::min<size_t>(size_t(threads), parts.size())) - 1;
    std::vector<std::thread> pool;
    pool.reserve(size_t(std::max(helpers, 0)));
    for (int i = 0; i < helpers; ++i) {
        pool.emplace_back(work);
    }
    work();
    for (std::thread& thread : pool) {
        thread.join();
    }
    if (failure) {
        std::rethrow_exception(failure);
    }
    for (const Part& part : parts) {
        if (part.invalid) {
            return std::nullopt;
        }
    }
    // Each part now starts in the state it was converted in, from the first on.
    for (size_t i = 0; i + 1 < parts.size(); ++i) {
        while (parts[i].runsOn && i + 1 < parts.size()) {
            parts[i].end = parts[i + 1].end;
            parts.erase(parts.begin() + qsizetype(i) + 1);
            render(parts[i], utf8, page, basePath, images);
        }
    }

    QList<QByteArray> out;
    out.reserve(qsizetype(parts.size()) * 2 + 2);
    if (page) {
        MarkdownBuffer head;
        MarkdownPage::writeHead(head, basePath);
        out.append(head.view().toUtf8());
    }
    bool wrote = false;
    for (Part& part : parts) {
        if (!part.wrote) {
            continue;
        }
        // The pieces of the whole document are joined by line feeds, across parts too.
        if (wrote) {
            out.append(QByteArrayLiteral("\n"));
        }
        wrote = true;
        out.append(std::move(part.output));
    }
    if (page) {
        const QLatin1StringView tail = MarkdownPageFrame::tail();
        out.append(QByteArray(tail.data(), tail.size()));
    }
    return out;
}

} // namespace

std::optional<QList<QByteArray>> convert(QByteArrayView utf8, const Options& options) {
    return run(utf8, false, std::nullopt, nullptr, options);
}

std::optional<QList<QByteArray>> html(QByteArrayView utf8, const std::optional<QString>& basePath,
                                      MarkdownImageEmbedder* images, const Options& options) {
    return run(utf8, true, basePath, images, options);
}

} // namespace tarnel::MarkdownUtf8
