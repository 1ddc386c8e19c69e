#include "core/markdown/MarkdownPage.h"

#include "core/markdown/MarkdownBlocks.h"
#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownEmbed.h"

#include <QDir>
#include <QFileInfo>

namespace tarnel::MarkdownPage {

namespace {

constexpr char kHead[] = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";

constexpr char kStyle[] = "\n<style>\n"
                          R"CSS(  :root { color-scheme: light; }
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
)CSS"
                          "</style>\n</head>\n<body><div class=\"wrap\">";

constexpr char kTail[] =
    "</div>\n<script>\n"
    R"JS(  document.querySelectorAll('input[type="checkbox"][data-line]').forEach(function (cb) {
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
)JS"
    "</script>\n</body>\n</html>";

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

QLatin1StringView head() {
    return QLatin1StringView(kHead, sizeof(kHead) - 1);
}
QLatin1StringView styleBlock() {
    return QLatin1StringView(kStyle, sizeof(kStyle) - 1);
}
QLatin1StringView tail() {
    return QLatin1StringView(kTail, sizeof(kTail) - 1);
}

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

QString build(QStringView markdown, const std::optional<QString>& basePath) {
    const bool withBase = basePath && !basePath->isEmpty();
    const QString base = withBase ? fileUrl(*basePath) : QString();
    MarkdownBuffer page;
    // The frame; the converter sizes the body, and embedding the images the whole page.
    page.reserve(head().size() + base.size() * 6 + 16 + styleBlock().size() + tail().size());
    page.appendAscii(kHead);
    if (withBase) {
        page.appendAscii("<base href=\"");
        page.appendEscaped(base);
        page.appendAscii("/\">");
    }
    page.appendAscii(kStyle);
    const qsizetype bodyStart = page.size();
    MarkdownBlocks blocks;
    blocks.convert(markdown, page);
    MarkdownEmbed images;
    images.find(page.view(bodyStart), basePath);
    if (images.empty()) {
        page.appendAscii(kTail);
    } else {
        images.rewrite(page, bodyStart, tail());
    }
    return page.take();
}

} // namespace tarnel::MarkdownPage
