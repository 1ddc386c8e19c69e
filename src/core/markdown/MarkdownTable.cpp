/*
 * Writes a pipe table as HTML: render puts out the frame, and appendRow splits each row into the
 * reused m_cells and wraps every formatted cell in the tags it is given. Cell counts are not
 * compared between rows, so a short row simply yields fewer cells.
 */
#include "core/markdown/MarkdownTable.h"

#include "core/markdown/MarkdownChars.h"

#include <cstring>

namespace tarnel {

void MarkdownTable::cells(QStringView row, std::vector<QStringView>& out) {
    out.clear();
    qsizetype start = 0;
    for (;;) {
        const qsizetype bar = MarkdownChars::indexOfWhole(row, u'|', start);
        out.push_back(row.sliced(start, bar - start));
        if (bar >= row.size()) {
            break;
        }
        start = bar + 1;
    }
    if (!out.empty() && MarkdownChars::isBlank(out.front())) {
        out.erase(out.begin());
    }
    // Emptiness is tested again because a blank row is a single field, already erased above. Blank
    // fields further in stay: "| a || b |" splits into five fields and leaves "a", "" and "b".
    if (!out.empty() && MarkdownChars::isBlank(out.back())) {
        out.pop_back();
    }
    for (QStringView& cell : out) {
        cell = MarkdownChars::trimmed(cell);
    }
}

void MarkdownTable::appendRow(QStringView row, const char* open, const char* close, MarkdownBuffer& out) {
    cells(row, m_cells);
    const qsizetype openLength = qsizetype(std::strlen(open));
    const qsizetype closeLength = qsizetype(std::strlen(close));
    for (QStringView cell : m_cells) {
        out.appendAscii(open, openLength);
        m_formatter.format(cell, out);
        out.appendAscii(close, closeLength);
    }
}

void MarkdownTable::render(std::span<const QStringView> rows, MarkdownBuffer& out) {
    if (rows.size() < 2) {
        return;
    }
    out.appendAscii("<table><thead><tr>");
    appendRow(rows[0], "<th>", "</th>", out);
    out.appendAscii("</tr></thead><tbody>");
    // The separator row's content is not checked, and exactly two rows give an empty tbody.
    for (size_t i = 2; i < rows.size(); ++i) {
        out.appendAscii("<tr>");
        appendRow(rows[i], "<td>", "</td>", out);
        out.appendAscii("</tr>");
    }
    out.appendAscii("</tbody></table>");
}

} // namespace tarnel
