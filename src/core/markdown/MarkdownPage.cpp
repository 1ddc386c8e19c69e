/*
 * Builds a complete preview page in one buffer: head, converted body, then the closing tail. The
 * head goes first, so its length fixes where the body starts, and block marks and data URLs are
 * counted from that point. If the embedder finds images to place, the marks are remapped before
 * the body is rewritten; otherwise the tail is simply appended.
 */
#include "core/markdown/MarkdownPage.h"

#include "core/markdown/MarkdownBlocks.h"
#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownEmbed.h"
#include "core/markdown/MarkdownPageFrame.h"

#include <QDir>
#include <QFileInfo>

namespace tarnel::MarkdownPage {

namespace {

// Bytes a file URL keeps as they are: unreserved characters, sub-delimiters, ":", "@" and "/".
bool keepsInUrl(unsigned char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
        return true;
    }
    switch (c) {
    case '-':
    case '.':
    case '_':
    case '~':
    case '!':
    case '$':
    case '&':
    case '\'':
    case '(':
    case ')':
    case '*':
    case '+':
    case ',':
    case ';':
    case '=':
    case ':':
    case '@':
    case '/':
        return true;
    // "%", "?" and "#" end up here, so a file name holding them cannot pass for an escape, a query
    // or a fragment.
    default:
        return false;
    }
}

} // namespace

QString fileUrl(const QString& path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    const QByteArray bytes = absolute.toUtf8();
    static constexpr char kHex[] = "0123456789ABCDEF";
    QString url = QStringLiteral("file://");
    // Worst case: every byte becomes three characters, plus one for the closing slash.
    url.reserve(url.size() + bytes.size() * 3 + 1);
    for (const char byte : bytes) {
        // char may be signed; without the cast a byte from 0x80 up could give a negative index
        // into kHex. For 0xC3 the digits are kHex[12] and kHex[3], giving "%C3".
        const auto c = static_cast<unsigned char>(byte);
        if (keepsInUrl(c)) {
            url.append(QLatin1Char(char(c)));
        } else {
            url.append(u'%');
            url.append(QLatin1Char(kHex[c >> 4]));
            url.append(QLatin1Char(kHex[c & 15]));
        }
    }
    // This asks the file system, so a folder that does not exist gets no slash.
    if (!absolute.endsWith(u'/') && QFileInfo(absolute).isDir()) {
        url.append(u'/');
    }
    return url;
}

void writeHead(MarkdownBuffer& page, const std::optional<QString>& basePath) {
    using namespace MarkdownPageFrame;
    const bool withBase = basePath && !basePath->isEmpty();
    const QString base = withBase ? fileUrl(*basePath) : QString();
    const QLatin1StringView style = styleBlock();
    // The frame; the converter sizes the body, and embedding the images the whole page.
    page.reserve(page.size() + kHead.size() + base.size() * 6 + 16 + style.size() + tail().size());
    page.appendAscii(kHead.data(), kHead.size());
    if (withBase) {
        page.appendAscii("<base href=\"");
        page.appendEscaped(base);
        page.appendAscii("/\">");
    }
    page.appendAscii(style.data(), style.size());
}

std::pair<qsizetype, qsizetype> write(MarkdownBuffer& page, QStringView markdown,
                                      const std::optional<QString>& basePath, MarkdownImageEmbedder* images,
                                      std::vector<MarkdownBlocks::Mark>* marks,
                                      std::vector<MarkdownEmbed::Placed>* urls) {
    const QLatin1StringView end = MarkdownPageFrame::tail();
    writeHead(page, basePath);
    // The style block also closes the head and opens the body's wrapper, so the body starts
    // exactly here.
    const qsizetype bodyStart = page.size();
    MarkdownBlocks blocks;
    blocks.convert(markdown, page, marks);
    MarkdownEmbed embed;
    embed.find(page.view(bodyStart), basePath, images);
    if (embed.empty()) {
        const qsizetype bodyEnd = page.size();
        page.appendAscii(end.data(), end.size());
        return {bodyStart, bodyEnd};
    }
    if (marks) {
        std::vector<qsizetype> offsets;
        offsets.reserve(marks->size());
        for (const MarkdownBlocks::Mark& mark : *marks) {
            offsets.push_back(mark.offset);
        }
        embed.mapOffsets(offsets);
        // An element whose source runs on into the next block (its text can hold a line feed)
        // joins the two blocks.
        size_t kept = 0;
        for (size_t i = 0; i < offsets.size(); ++i) {
            if (offsets[i] < 0) {
                (*marks)[kept - 1].lastLine = (*marks)[i].lastLine;
                continue;
            }
            (*marks)[kept] = (*marks)[i];
            (*marks)[kept++].offset = offsets[i];
        }
        marks->resize(kept);
    }
    if (urls) {
        *urls = embed.placedUrls();
    }
    // The span returned below counts on the page ending with the tail after this call.
    embed.rewrite(page, bodyStart, end);
    return {bodyStart, page.size() - end.size()};
}

} // namespace tarnel::MarkdownPage
