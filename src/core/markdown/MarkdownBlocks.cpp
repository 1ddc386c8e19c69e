/*
 * Converts Markdown to HTML in one pass over the lines. convert resets the state and hands each
 * line to handled, which deals with fences, code, blank lines, headings, quotes, rules and list
 * items; what it declines becomes a table or a paragraph. Only an open list or an open fence
 * carries over from line to line, so a block of another kind must call closeList before it writes.
 * The order within a block is closeList, beginBlock, piece, then the content, so that the marks
 * and the separating line feeds fall in the right place.
 */
#include "core/markdown/MarkdownBlocks.h"

#include "core/markdown/MarkdownChars.h"
#include "core/markdown/MarkdownScan.h"

#include <algorithm>
#include <string>

namespace tarnel {

using namespace MarkdownChars;

namespace {

// Lines of a text as views into it: "\r\n" counts as "\n", a lone "\r" stays in its line, and a
// text with n line feeds has n + 1 lines.
class LineCursor {
public:
    explicit LineCursor(QStringView text) : m_text(text) {}

    // The rest after the last feed is a line even when it is empty, so m_done and not the position
    // ends the walk. That last line keeps a trailing "\r", as no feed follows it. Lines are views,
    // and copying the cursor gives a cheap way to look ahead.
    bool next(QStringView* line) {
        if (m_done) {
            return false;
        }
        const qsizetype feed = findUnit(m_text.utf16(), m_position, m_text.size(), u'\n');
        if (feed >= m_text.size()) {
            *line = m_text.sliced(m_position);
            m_done = true;
            return true;
        }
        qsizetype end = feed;
        // The comparison keeps an empty first line from reading the unit before the text.
        if (end > m_position && m_text[end - 1] == u'\r') {
            --end;
        }
        *line = m_text.sliced(m_position, end - m_position);
        m_position = feed + 1;
        return true;
    }

private:
    QStringView m_text;
    qsizetype m_position = 0;
    bool m_done = false;
};

} // namespace

MarkdownBlocks::MarkdownBlocks() : m_table(m_formatter) {}

// Matches indentation, a bullet, space, a box, space and the text. In "  - [x] milk" the bullet is
// at 2, the box at 4 and the text starts at 8. Indented tasks are accepted here, while handled
// takes other list items only from the start of the line.
std::optional<MarkdownBlocks::Task> MarkdownBlocks::parseTask(QStringView line) {
    const char16_t* s = line.utf16();
    const qsizetype n = line.size();
    qsizetype i = 0;
    qsizetype next;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i >= n || (s[i] != u'-' && s[i] != u'*')) {
        return std::nullopt;
    }
    const qsizetype afterBullet = ++i;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    // Space after the bullet is required, and i + 3 > n is tested before the units of the box are
    // read.
    if (i == afterBullet || i + 3 > n || s[i] != u'[' || s[i + 2] != u']') {
        return std::nullopt;
    }
    const char16_t mark = s[i + 1];
    if (mark != u' ' && mark != u'x' && mark != u'X') {
        return std::nullopt;
    }
    const qsizetype afterBox = i += 3;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    // "- [ ]" with nothing behind the box is no task and ends up as a plain bullet item; with a
    // trailing space it is a task with empty text.
    if (i == afterBox) {
        return std::nullopt;
    }
    // The greedy space run ends before a non-space, so backtracking cannot help: (.*) runs to the
    // first line terminator, and "$" holds only at the end or before one final terminator.
    qsizetype end = i;
    while (end < n && !isLineTerminator(s[end])) {
        ++end;
    }
    const bool atEnd = end == n || end == n - 1 || (end == n - 2 && s[end] == u'\r' && s[end + 1] == u'\n');
    if (!atEnd) {
        return std::nullopt;
    }
    return Task{mark != u' ', line.sliced(i, end - i)};
}

// The offset of the item text, or 0 when there is no marker, which callers can use as false: "12.
// text" gives 4, "1.5" gives 0. The number itself is not passed on, so the browser numbers the
// items from 1.
qsizetype MarkdownBlocks::orderedMarker(QStringView line) {
    const qsizetype n = line.size();
    qsizetype i = 0;
    qsizetype next;
    while (i < n && isDigit(codePointAt(line, i, &next))) {
        i = next;
    }
    if (i == 0 || i >= n || line.utf16()[i] != u'.') {
        return 0;
    }
    const qsizetype afterDot = ++i;
    while (i < n && isSpace(codePointAt(line, i, &next))) {
        i = next;
    }
    return i == afterDot ? 0 : i;
}

// Goes before each piece of output. Putting the line feed in front of all but the first leaves
// none at the end.
void MarkdownBlocks::piece() {
    if (!m_firstPiece) {
        m_out->append(u'\n');
    }
    m_firstPiece = false;
}

// The offset counts from where this conversion began in the buffer, which may already hold other
// output. It is taken before piece runs, so the separating line feed belongs to the new block.
void MarkdownBlocks::beginBlock(qsizetype firstLine, qsizetype lastLine) {
    if (m_marks) {
        m_marks->push_back(Mark{m_out->size() - m_outStart, firstLine, lastLine});
    }
}

void MarkdownBlocks::closeList() {
    switch (m_list) {
    case ListKind::None:
        return;
    case ListKind::Ordered:
        piece();
        m_out->appendAscii("</ol>");
        break;
    case ListKind::Unordered:
    case ListKind::Task:
        piece();
        m_out->appendAscii("</ul>");
        break;
    }
    m_list = ListKind::None;
}

// A line of the same kind only extends the block of the open list. back() is that list's own mark,
// because other blocks close the list before adding theirs. A different kind starts a new list, so
// "- a" followed by "1. b" gives two blocks.
void MarkdownBlocks::openList(ListKind kind, qsizetype index) {
    if (m_list == kind) {
        if (m_marks) {
            m_marks->back().lastLine = index;
        }
        return;
    }
    closeList();
    beginBlock(index, index);
    piece();
    switch (kind) {
    case ListKind::Ordered:
        m_out->appendAscii("<ol>");
        break;
    case ListKind::Task:
        m_out->appendAscii("<ul class=\"task-list\">");
        break;
    default:
        m_out->appendAscii("<ul>");
        break;
    }
    m_list = kind;
}

// Writes open and close as they stand, so they must be finished ASCII HTML; only text passes
// through the formatter.
void MarkdownBlocks::inlinePiece(const char* open, QStringView text, const char* close) {
    piece();
    m_out->appendAscii(open, qsizetype(std::char_traits<char>::length(open)));
    m_formatter.format(text, *m_out);
    m_out->appendAscii(close, qsizetype(std::char_traits<char>::length(close)));
}

void MarkdownBlocks::appendCode() {
    for (size_t i = 0; i < m_code.size(); ++i) {
        if (i > 0) {
            m_out->append(u'\n');
        }
        m_out->appendEscaped(m_code[i]);
    }
    m_code.clear();
}

// The mark is made only now, when both ends are known: m_fenceLine holds the opening line until
// the closing one arrives.
void MarkdownBlocks::closeFence(qsizetype index) {
    beginBlock(m_fenceLine, index);
    piece();
    m_out->appendAscii("<pre><code class=\"language-");
    m_out->appendEscaped(m_language);
    m_out->appendAscii("\">");
    appendCode();
    m_out->appendAscii("</code></pre>");
    m_language = QStringView();
    m_inCode = false;
}

// For a fence still open at the end of the text. The code gets no language class here, unlike a
// closed block.
void MarkdownBlocks::flushOpenCode(qsizetype lastLine) {
    beginBlock(m_fenceLine, lastLine);
    piece();
    m_out->appendAscii("<pre><code>");
    appendCode();
    m_out->appendAscii("</code></pre>");
    m_inCode = false;
}

// Answers false for a line that needs the table or paragraph handling in convert. The order of the
// tests matters: fences and code come first so that code is never read as Markdown, and tasks come
// before plain bullets because "- [ ] a" fits both.
bool MarkdownBlocks::handled(QStringView line, qsizetype index) {
    const char16_t* s = line.utf16();
    const qsizetype n = line.size();
    const char16_t first = n == 0 ? 0 : s[0];
    // Inside code, a fence line with a language behind it, such as "```js", closes the block too.
    if (first == u'`' && isFence(line)) {
        if (m_inCode) {
            closeFence(index);
        } else {
            closeList();
            m_fenceLine = index;
            m_language = trimmed(line.sliced(3));
            m_code.clear();
            m_inCode = true;
        }
        return true;
    }
    // Tested before isBlank, so empty lines inside code are kept.
    if (m_inCode) {
        m_code.push_back(line);
        return true;
    }
    if (isBlank(line)) {
        closeList();
        return true;
    }
    if (first == u'#') {
        static constexpr const char* kOpen[] = {"<h1>", "<h2>", "<h3>", "<h4>"};
        static constexpr const char* kClose[] = {"</h1>", "</h2>", "</h3>", "</h4>"};
        static constexpr QLatin1StringView kMarker[] = {QLatin1StringView("# "), QLatin1StringView("## "),
                                                        QLatin1StringView("### "),
                                                        QLatin1StringView("#### ")};
        // Each marker includes its space, so at most one level fits: "### x" matches at level 2
        // and its text starts at 4. Five or more signs match none, and the line is declined.
        for (int level = 0; level < 4; ++level) {
            if (startsWith(line, kMarker[level])) {
                closeList();
                beginBlock(index, index);
                inlinePiece(kOpen[level], line.sliced(level + 2), kClose[level]);
                return true;
            }
        }
        return false;
    }
    if (first == u'>' && startsWith(line, QLatin1StringView("> "))) {
        closeList();
        beginBlock(index, index);
        inlinePiece("<blockquote><p>", line.sliced(2), "</p></blockquote>");
        return true;
    }
    // Exactly three units: "----" is no rule, and "- - -" goes on to the list tests.
    if (n == 3 && (first == u'-' || first == u'*') && s[1] == first && s[2] == first) {
        closeList();
        beginBlock(index, index);
        piece();
        m_out->appendAscii("<hr>");
        return true;
    }
    if (const std::optional<Task> task = parseTask(line)) {
        openList(ListKind::Task, index);
        piece();
        if (task->checked) {
            m_out->appendAscii("<li class=\"task-list-item checked\"><input type=\"checkbox\" data-line=\"");
            // The source line, counted from convert's firstLine, ties the checkbox to the line it
            // came from.
            m_out->appendNumber(index);
            m_out->appendAscii("\" checked><span>");
        } else {
            m_out->appendAscii("<li class=\"task-list-item\"><input type=\"checkbox\" data-line=\"");
            m_out->appendNumber(index);
            m_out->appendAscii("\"><span>");
        }
        m_formatter.format(task->text, *m_out);
        m_out->appendAscii("</span></li>");
        return true;
    }
    if (const qsizetype marker = orderedMarker(line)) {
        openList(ListKind::Ordered, index);
        inlinePiece("<li>", line.sliced(marker), "</li>");
        return true;
    }
    if ((first == u'-' || first == u'*') && n >= 2 && s[1] == u' ' && isWholeClusters(line, 0, 2)) {
        openList(ListKind::Unordered, index);
        inlinePiece("<li>", line.sliced(2), "</li>");
        return true;
    }
    return false;
}

// consumed must be above zero, as it is a divisor. With 10000 of 160000 units read and 15000
// written, the remaining 150000 project to 247500 more, tenth included.
void MarkdownBlocks::makeRoom(qsizetype consumed, qsizetype lineLength) {
    // The output so far predicts the rest: documents are rarely much denser at the end than at the
    // start, so the estimate made at a sixteenth of the input (with a tenth to spare) mostly holds
    // to the end. Room for twice each line keeps growth out of the appends for all but unusually
    // dense lines, and a shortfall grows by a quarter at least, so reallocations stay few.
    const qsizetype written = m_out->size() - m_outStart;
    const qsizetype rest = m_inputSize - consumed;
    const qsizetype needed = m_out->size() + 2 * lineLength + 256;
    const auto projected = qsizetype(double(rest) * double(written) / double(consumed) * 1.1) +
                           m_out->size() + 2 * lineLength + 256;
    if (consumed >= m_checkAt) {
        // Past any position a line can start at, so the early estimate is made once.
        m_checkAt = m_inputSize + 1;
        m_out->reserve(projected);
    }
    if (m_out->capacity() < needed) {
        m_out->reserve(std::max({needed, projected, m_out->capacity() + m_out->capacity() / 4}));
    }
}

bool MarkdownBlocks::isFence(QStringView line) {
    const char16_t* s = line.utf16();
    return line.size() >= 3 && s[0] == u'`' && s[1] == u'`' && s[2] == u'`' && isWholeClusters(line, 0, 3);
}

// Appends to out and to marks, which may be null, without clearing either. The result is false
// when nothing was written, as for a text of blank lines. markdown must stay alive during the
// call, since lines, code and table rows are kept as views into it.
bool MarkdownBlocks::convert(QStringView markdown, MarkdownBuffer& out, std::vector<Mark>* marks,
                             qsizetype firstLine) {
    m_out = &out;
    m_marks = marks;
    m_firstPiece = true;
    m_list = ListKind::None;
    m_inCode = false;
    m_code.clear();
    m_outStart = out.size();
    m_inputSize = markdown.size();
    // A large document is sized from its first sixteenth: that much is converted into a small
    // block, which then grows (once, while it is small) to what the rest will need, so the one large
    // block is allocated at about its final size. Typical documents grow by a half (tags,
    // entities), which is what small ones get at once.
    if (m_inputSize >= 65536) {
        m_checkAt = m_inputSize / 16;
        out.reserve(out.size() + m_checkAt + m_checkAt / 2 + 4096);
    } else {
        m_checkAt = m_inputSize + 1;
        out.reserve(out.size() + m_inputSize + m_inputSize / 2 + 64);
    }

    m_formatter.setReadableEnd(markdown.utf16() + markdown.size());

    LineCursor cursor(markdown);
    QStringView line;
    qsizetype index = firstLine;
    for (bool more = cursor.next(&line); more; more = cursor.next(&line), ++index) {
        const qsizetype consumed = line.utf16() - markdown.utf16();
        if (consumed > 0 && (consumed >= m_checkAt || out.available() < 2 * line.size() + 256)) {
            makeRoom(consumed, line.size());
        }
        if (handled(line, index)) {
            continue;
        }
        // The result is handed to formatScanned below, so a paragraph line is not scanned a second
        // time.
        const unsigned seen = m_formatter.scan(line);
        // Looks ahead on a copy; cursor itself moves only when a table takes lines.
        LineCursor scan = cursor;
        QStringView next;
        if ((seen & MarkdownScan::kPipe) && contains(line, u'|') && scan.next(&next) &&
            contains(next, QLatin1StringView("---"))) {
            closeList();
            m_rows.assign(1, line);
            // cursor catches up only after a row was accepted, so the first line without a pipe is
            // left for the main loop. For "a | b" followed by "---" no row is added, and the
            // second line is later read as a rule.
            for (scan = cursor; scan.next(&next) && contains(next, u'|'); cursor = scan) {
                m_rows.push_back(next);
            }
            if (m_rows.size() >= 2) {
                beginBlock(index, index + qsizetype(m_rows.size()) - 1);
                piece();
                m_table.render(m_rows, out);
                // The loop adds the last step itself: a table of three lines at index 4 is marked
                // 4 to 6, leaves index at 6, and the next line is 7.
                index += qsizetype(m_rows.size()) - 1;
                continue;
            }
            // A lone row would make an empty table: show the line as the paragraph it would be.
        }
        // Every such line becomes a paragraph of its own; neighbouring lines are not joined.
        closeList();
        beginBlock(index, index);
        piece();
        out.appendAscii("<p>");
        m_formatter.formatScanned(line, seen, out);
        out.appendAscii("</p>");
    }
    // Saved before flushOpenCode clears m_inCode. After the loop index is one past the last line,
    // hence index - 1 below.
    m_endedInCode = m_inCode;
    if (m_inCode) {
        flushOpenCode(index - 1);
    }
    closeList();
    // The end and the pointers below belong to this call's arguments, so none is kept beyond it.
    m_formatter.setReadableEnd(nullptr);
    m_out = nullptr;
    m_marks = nullptr;
    return !m_firstPiece;
}

} // namespace tarnel
