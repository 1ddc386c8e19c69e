/*
 * Joins the frame's constant pieces into the style block, the script and the tail. Each text is
 * built on first use and kept in a function-local static, so the views returned stay valid until
 * the program's statics are destroyed.
 */
#include "core/markdown/MarkdownPageFrame.h"

#include <initializer_list>
#include <string>

namespace tarnel::MarkdownPageFrame {

namespace {

std::string joined(std::initializer_list<QLatin1StringView> parts) {
    std::string text;
    for (const QLatin1StringView part : parts) {
        text.append(part.data(), size_t(part.size()));
    }
    return text;
}

// The view owns nothing, so text must outlive it.
QLatin1StringView view(const std::string& text) {
    return QLatin1StringView(text.data(), qsizetype(text.size()));
}

} // namespace

QLatin1StringView styleBlock() {
    static const std::string text = joined({kStyleOpen, kStyleSheet, kStyleClose});
    return view(text);
}

QLatin1StringView script() {
    static const std::string text =
        joined({kScriptStart, kCheckboxSelector, kScriptSelect, kCheckboxListener, kScriptEnd});
    return view(text);
}

QLatin1StringView tail() {
    static const std::string text = joined({kTailOpen, script(), kTailClose});
    return view(text);
}

} // namespace tarnel::MarkdownPageFrame
