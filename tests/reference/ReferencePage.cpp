/*
 * Builds the complete preview page around the converted Markdown. html converts the text first,
 * then embedImages swaps image sources for data URLs where the renderer returns one, and the head,
 * optional base element, styles and script are joined around the result. The optional base path
 * feeds both the base element and the image lookup.
 */
#include "IcuText.h"
#include "ReferenceRenderer.h"
#include "core/markdown/MarkdownPageFrame.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace tarnel::reference {

namespace {

// The frame's text is the renderer's own: the reference checks what lies around it and the body.
const QString kPageHead = MarkdownPageFrame::kHead;

// Closes the head, so the base element has to be added before it; the body and div opened here are
// closed by pageTail.
QString styleBlock() {
    return QStringLiteral("\n<style>\n") + MarkdownPageFrame::kStyleSheet +
           QStringLiteral("</style>\n</head>\n<body><div class=\"wrap\">");
}

QString pageTail() {
    return QStringLiteral("</div>\n<script>\n") + MarkdownPageFrame::kScriptStart +
           MarkdownPageFrame::kCheckboxSelector + MarkdownPageFrame::kScriptSelect +
           MarkdownPageFrame::kCheckboxListener + MarkdownPageFrame::kScriptEnd +
           QStringLiteral("</script>\n</body>\n</html>");
}

bool isUrlSafe(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    // The percent sign, '?' and '#' are absent, so in a file name they are encoded instead of
    // being read as an escape, a query or a fragment.
    return QByteArrayView("-._~!$&'()*+,;=:@/").contains(c);
}

QString fileUrl(const QString& path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString url = QStringLiteral("file://");
    // Works on UTF-8 bytes, not characters: é is C3 A9 and becomes %C3%A9. Padding keeps two
    // digits for small bytes, so a tab gives %09.
    for (char c : absolute.toUtf8()) {
        if (isUrlSafe(c))
            url += QLatin1Char(c);
        else
            url +=
                u'%' + QString::number(static_cast<unsigned char>(c), 16).toUpper().rightJustified(2, u'0');
    }
    if (QFileInfo(absolute).isDir() && !url.endsWith(u'/'))
        url += u'/';
    return url;
}

QString baseElement(const std::optional<QString>& basePath) {
    if (!basePath || basePath->isEmpty())
        return QString();
    return QStringLiteral("<base href=\"") + escapeHtml(fileUrl(*basePath)) + QStringLiteral("/\">");
}

// One img tag found in the body; start and end are a half-open range of UTF-16 units, which
// QString indexes the same way.
struct ImageMatch {
    int32_t start = 0;
    int32_t end = 0;
    QString attributesBefore;
    QString source;
    QString attributesAfter;
};

QString embedImages(const QString& body, const std::optional<QString>& basePath) {
    thread_local IcuRegex image(uR"re(<img\s+([^>]*?)src="([^"]+)"([^>]*)>)re");
    const icu::UnicodeString input = aliasOf(body);
    const IcuRegex::Use matcher = image.on(input);
    if (!matcher)
        return body;
    std::vector<ImageMatch> matches;
    while (matcher->find()) {
        // ICU calls do nothing once status holds a failure, so the single check after all five is
        // enough.
        UErrorCode status = U_ZERO_ERROR;
        if (matcher->groupCount() < 3)
            continue;
        ImageMatch match;
        match.start = matcher->start(status);
        match.end = matcher->end(status);
        match.attributesBefore = toQString(matcher->group(1, status));
        match.source = toQString(matcher->group(2, status));
        match.attributesAfter = toQString(matcher->group(3, status));
        if (U_SUCCESS(status))
            matches.push_back(match);
    }
    QString result = body;
    // Back to front, so that each replacement leaves the earlier positions valid.
    for (auto it = matches.rbegin(); it != matches.rend(); ++it) {
        const std::optional<QString> data = tarnel::MarkdownRenderer::dataURL(it->source, basePath);
        // Without data the tag stays exactly as it was.
        if (!data)
            continue;
        result.replace(it->start, it->end - it->start,
                       QStringLiteral("<img ") + it->attributesBefore + QStringLiteral("src=\"") + *data +
                           u'"' + it->attributesAfter + u'>');
    }
    return result;
}

} // namespace

QString html(QStringView markdown, const std::optional<QString>& basePath) {
    const QString body = embedImages(convert(markdown), basePath);
    return kPageHead + baseElement(basePath) + styleBlock() + body + pageTail();
}

} // namespace tarnel::reference
