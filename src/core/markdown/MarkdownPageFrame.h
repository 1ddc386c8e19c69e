#pragma once

#include <QLatin1StringView>

// The fixed frame of the preview page, kept here once: the renderer writes it, the reference
// renderer used by the tests compares against it, and the preview's own scripts reuse the task
// checkbox listener from it.
namespace tarnel::MarkdownPageFrame {

inline constexpr QLatin1StringView kHead("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n");

// The style sheet text: every line ends with a line feed.
inline constexpr QLatin1StringView kStyleSheet(R"CSS(  :root { color-scheme: light; }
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
)CSS");
inline constexpr QLatin1StringView kStyleOpen("\n<style>\n");
inline constexpr QLatin1StringView kStyleClose("</style>\n</head>\n<body><div class=\"wrap\">");

// The page script is kScriptStart + kCheckboxSelector + kScriptSelect + kCheckboxListener + kScriptEnd:
// it gives every task checkbox the listener that posts its toggle to the application.
inline constexpr QLatin1StringView kScriptStart("  document.querySelectorAll('");
inline constexpr QLatin1StringView kCheckboxSelector("input[type=\"checkbox\"][data-line]");
inline constexpr QLatin1StringView kScriptSelect("').forEach(");
// A JavaScript function expression taking one checkbox element.
inline constexpr QLatin1StringView kCheckboxListener(R"JS(function (cb) {
    cb.addEventListener('change', function () {
      if (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.tarnel) {
        window.webkit.messageHandlers.tarnel.postMessage({
          type: 'toggleTask',
          line: Number(cb.getAttribute('data-line')),
          checked: !!cb.checked
        });
      }
    });
  })JS");
inline constexpr QLatin1StringView kScriptEnd(");\n");
inline constexpr QLatin1StringView kTailOpen("</div>\n<script>\n");
inline constexpr QLatin1StringView kTailClose("</script>\n</body>\n</html>");

// The pieces joined: kStyleOpen + kStyleSheet + kStyleClose, the script, and kTailOpen + script +
// kTailClose.
QLatin1StringView styleBlock();
QLatin1StringView script();
QLatin1StringView tail();

} // namespace tarnel::MarkdownPageFrame
