#pragma once

#include "core/MarkdownBuffer.h"

#include <QStringView>

namespace tarnel {

// Inline formatting of one line: the HTML escape, then the image, link, code-span, bold and italic
// substitutions, each over the result of the one before (so later ones see the markup that earlier
// ones wrote). Each substitution is a hand-written scanner that finds exactly the leftmost,
// non-overlapping matches of its pattern, in linear time. Holds scratch buffers, so one instance
// serves every line of a document.
class MarkdownInline {
public:
    // Appends the HTML of text to out.
    void format(QStringView text, MarkdownBuffer& out);

private:
    // Each pass writes its result to out (replacing its content, or after it when keep is set) and
    // returns true, or returns false, out untouched, when the pattern matches nowhere.
    static bool images(QStringView in, MarkdownBuffer& out, bool keep);
    static bool links(QStringView in, MarkdownBuffer& out, bool keep);
    static bool codeSpans(QStringView in, MarkdownBuffer& out, bool keep);
    static bool bold(QStringView in, MarkdownBuffer& out, bool keep);
    static bool italics(QStringView in, MarkdownBuffer& out, bool keep);

    MarkdownBuffer first_;
    MarkdownBuffer second_;
};

} // namespace tarnel
