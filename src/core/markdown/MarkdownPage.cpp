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
    url.reserve(url.size() + bytes.size() * 3 + 1);
    for (const char byte : bytes) {
        const auto c = static_cast<unsigned char>(byte);
        if (keepsInUrl(c)) {
            url.append(QLatin1Char(char(c)));
        } else {
            url.append(u'%');
            url.append(QLatin1Char(kHex[c >> 4]));
            url.append(QLatin1Char(kHex[c & 15]));
        }
    }
    if (!absolute.endsWith(u'/') && QFileInfo(absolute).isDir()) {
        url.append(u'/');
    }
    return url;
}

std::pair<qsizetype, qsizetype> write(MarkdownBuffer& page, QStringView markdown,
                                      const std::optional<QString>& basePath, MarkdownImageEmbedder* images,
                                      std::vector<MarkdownBlocks::Mark>* marks) {
    using namespace MarkdownPageFrame;
    const bool withBase = basePath && !basePath->isEmpty();
    const QString base = withBase ? fileUrl(*basePath) : QString();
    const QLatin1StringView style = styleBlock();
    const QLatin1StringView end = tail();
    // The frame; the converter sizes the body, and embedding the images the whole page.
    page.reserve(kHead.size() + base.size() * 6 + 16 + style.size() + end.size());
    page.appendAscii(kHead.data(), kHead.size());
    if (withBase) {
        page.appendAscii("<base href=\"");
        page.appendEscaped(base);
        page.appendAscii("/\">");
    }
    page.appendAscii(style.data(), style.size());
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
        for (size_t i = 0; i < offsets.size(); ++i) {
            (*marks)[i].offset = offsets[i];
        }
    }
    embed.rewrite(page, bodyStart, end);
    return {bodyStart, page.size() - end.size()};
}

} // namespace tarnel::MarkdownPage
