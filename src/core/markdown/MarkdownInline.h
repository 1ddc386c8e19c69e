#pragma once

#include "core/markdown/MarkdownBuffer.h"
#include "core/markdown/MarkdownSplice.h"

#include <QStringView>
#include <span>
#include <vector>

namespace tarnel {

// Inline formatting of one line: the HTML escape, then the image, link, code-span, bold and italic
// substitutions, each over the result of the one before (so later ones see the markup that earlier
// ones wrote), with no pass copying or rescanning the text:
//
// - one vectorised scan (MarkdownScan) records where the marker and escape characters are;
// - the passes (MarkdownPasses) read only those positions. Images, code spans, bold and italics
//   keep their groups in place, so they only mark what replaces each delimiter; links put the
//   target before the text, so the line becomes pieces (MarkdownSplice), and the backticks and
//   asterisks are taken again in the new order;
// - one pass writes the pieces with the replacements and the entities.
//
// Escaping can wait until the end because it neither makes nor removes a marker character, and no
// template holds one. Holds scratch lists, so one instance serves every line of a document.
class MarkdownInline {
public:
    // Every text given from now on lies in memory readable up to `end` (the end of the document
    // being converted; nullptr: only the text itself), which scanning may read ahead into.
    void setReadableEnd(const char16_t* end) { m_readableEnd = end; }
    // Records where the marker characters of text are; returns the union of MarkdownScan classes
    // of its characters.
    unsigned scan(QStringView text);
    // Appends the HTML of text, which must be what scan() was last given.
    void formatScanned(QStringView text, unsigned seen, MarkdownBuffer& out);
    // Appends the HTML of text to out.
    void format(QStringView text, MarkdownBuffer& out) { formatScanned(text, scan(text), out); }

private:
    using Event = MarkdownSplice::Event;
    using Piece = MarkdownSplice::Piece;

    // The brackets and closing parentheses of the scanned line, as events.
    std::span<Event> bracketEvents(const char16_t* line);
    // Appends from[first, last) to to[0, count); returns the new count.
    static qsizetype append(qsizetype* to, qsizetype count, const qsizetype* from, qsizetype first,
                            qsizetype last);
    // Marks the code-span, bold and italic replacements (the characters by marker index, in text
    // order; scratch has room for the asterisks).
    void emphasis(const qsizetype* ticks, qsizetype tickCount, qsizetype* scratch, const qsizetype* stars,
                  qsizetype starCount);
    void write(const char16_t* line, qsizetype length, MarkdownBuffer& out) const;

    const char16_t* m_readableEnd = nullptr;
    // Positions of the characters with a MarkdownScan class in the scanned line, ascending: the
    // first m_markerCount entries.
    std::vector<qsizetype> m_markers;
    qsizetype m_markerCount = 0;
    qsizetype m_tickCount = 0;
    qsizetype m_starCount = 0;
    // What replaces each marker when the line is written (a MarkdownSplice::Literal).
    std::vector<unsigned char> m_actions;
    std::vector<Piece> m_pieces;
    std::vector<Piece> m_next;
    // The markers by kind, in line order (backticks and asterisks by marker index), and in the
    // order of the text once links have rearranged it. Sized for every marker.
    std::vector<Event> m_brackets;
    std::vector<qsizetype> m_ticks;
    std::vector<qsizetype> m_stars;
    std::vector<qsizetype> m_textTicks;
    std::vector<qsizetype> m_textStars;
};

} // namespace tarnel
