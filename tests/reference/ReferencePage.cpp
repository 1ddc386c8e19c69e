#include "IcuText.h"
#include "ReferenceRenderer.h"
#include "core/markdown/MarkdownRenderer.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

namespace tarnel::reference {

namespace {

const QString kPageHead = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");

const QString kStyleSheet = QStringLiteral(R"css(
  :root { color-scheme: light; }
  html, body {
    margin: 0;
    padding: 0;
    background: #fff;
    color: #111;
    font: 16px/1.7 -apple-system, BlinkMacSystemFont, "PingFang SC", "Helvetica Neue", sans-serif;
  }
  .wrap { max-width: 760px; margin: 0 auto; padding: 18px 24px 48px; }
  .wrap > :first-child { margin-top: 0; }
  h1, h2, h3, h4 { font-weight: 650; line-height: 1.25; margin: 1.4em 0 0.5em; color: #000; }
  h1 { font-size: 2rem; border-bottom: 1px solid #ddd; padding-bottom: 0.3em; }
  h2 { font-size: 1.45rem; }
  h3 { font-size: 1.2rem; }
  p, ul, ol, blockquote, pre, table { margin: 0.9em 0; }
  a { color: #000; text-decoration: underline; text-underline-offset: 2px; }
  code {
    font-family: ui-monospace, SFMono-Regular, Menlo, monospace;
    font-size: 0.92em;
    background: #f4f4f4;
    border: 1px solid #ddd;
    border-radius: 4px;
    padding: 0.1em 0.35em;
  }
  pre {
    background: #f7f7f7;
    border: 1px solid #ddd;
    border-radius: 8px;
    padding: 14px 16px;
    overflow: auto;
  }
  pre code { background: transparent; border: none; padding: 0; }
  blockquote {
    border-left: 3px solid #000;
    margin-left: 0;
    padding-left: 1em;
    color: #555;
  }
  img { max-width: 100%; border: 1px solid #ddd; border-radius: 6px; }
  table { border-collapse: collapse; width: 100%; }
  th, td { border: 1px solid #ddd; padding: 8px 10px; text-align: left; }
  th { background: #f5f5f5; }
  hr { border: none; border-top: 1px solid #ddd; margin: 2em 0; }
  ul.task-list {
    list-style: none;
    padding-left: 0.2em;
    margin: 0.9em 0;
  }
  ul.task-list li.task-list-item {
    display: flex;
    align-items: flex-start;
    gap: 8px;
    margin: 0.35em 0;
  }
  ul.task-list li.task-list-item input[type="checkbox"] {
    margin-top: 0.38em;
    width: 15px;
    height: 15px;
    accent-color: #111;
    cursor: pointer;
    flex: 0 0 auto;
  }
  ul.task-list li.task-list-item.checked > span {
    color: #666;
    text-decoration: line-through;
  }
)css")
                                .sliced(1);

const QString kScript = QStringLiteral(R"js(
  document.querySelectorAll('input[type="checkbox"][data-line]').forEach(function (cb) {
    cb.addEventListener('change', function () {
      if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnel) {
        window.webkit.messageHandlers.tarnel.postMessage({
          type: 'toggleTask',
          line: Number(cb.getAttribute('data-line')),
          checked: !!cb.checked
        });
      }
    });
  });
)js")
                            .sliced(1);

QString styleBlock() {
    return QStringLiteral("\n<style>\n") + kStyleSheet +
           QStringLiteral("</style>\n</head>\n<body><div class=\"wrap\">");
}

QString pageTail() {
    return QStringLiteral("</div>\n<script>\n") + kScript + QStringLiteral("</script>\n</body>\n</html>");
}

bool isUrlSafe(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return true;
    return QByteArrayView("-._~!$&'()*+,;=:@/").contains(c);
}

QString fileUrl(const QString& path) {
    const QString absolute = QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path;
    QString url = QStringLiteral("file://");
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
