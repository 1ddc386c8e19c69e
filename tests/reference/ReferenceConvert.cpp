/*
 * Turns Markdown into HTML one line at a time, collecting output pieces that are joined with line
 * feeds at the end. Each line is tried against the block rules in a fixed order, and the first
 * match decides; a table is the one block that takes several lines in a single step. An open list
 * and an open code fence are the state carried between lines. Marker tests respect grapheme
 * boundaries, while task and ordered items are recognised by ICU patterns.
 */
#include "IcuText.h"
#include "ReferenceRenderer.h"

#include <optional>

namespace tarnel::reference {

namespace {

enum class ListKind { none, unordered, ordered, task };

struct Task {
    bool checked = false;
    QString text;
};

QString group(icu::RegexMatcher& matcher, int32_t number) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::UnicodeString text = matcher.group(number, status);
    return U_FAILURE(status) ? QString() : toQString(text);
}

std::optional<Task> parseTask(QStringView line) {
    // Group 2 is the check mark and group 3 the text: "  - [X] buy" gives checked and "buy". The
    // dot does not match line terminators, so "- [x] a\rb" fails here and is later taken as a
    // plain item with the text "[x] a\rb".
    thread_local IcuRegex taskItem(uR"(^(\s*)[-*]\s+\[([ xX])\]\s+(.*)$)");
    // Must be declared before the matcher: locals are destroyed in reverse, so the handle lets go
    // of the input while it still exists.
    const icu::UnicodeString input = aliasOf(line);
    const IcuRegex::Use matcher = taskItem.on(input);
    if (!matcher || !matcher->find() || matcher->groupCount() < 3)
        return std::nullopt;
    Task task;
    task.checked = group(*matcher.get(), 2).toLower() == u"x";
    task.text = group(*matcher.get(), 3);
    return task;
}

// The text after a match of the ordered-item pattern, or nothing when it does not match.
std::optional<QString> orderedItemText(QStringView line) {
    thread_local IcuRegex orderedItem(uR"(^\d+\.\s+)");
    const icu::UnicodeString input = aliasOf(line);
    const IcuRegex::Use matcher = orderedItem.on(input);
    if (!matcher || !matcher->find())
        return std::nullopt;
    UErrorCode status = U_ZERO_ERROR;
    const int32_t end = matcher->end(status);
    if (U_FAILURE(status))
        return std::nullopt;
    // The match starts at index 0, so its end is the length of the prefix: "12. buy" ends at 4 and
    // leaves "buy".
    return line.sliced(end).toString();
}

class Converter {
public:
    explicit Converter(QStringView markdown) {
        QString text = markdown.toString();
        // A lone "\r" is not a line break here and stays inside its line.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        m_lines = text.split(u'\n');
    }

    QString run() {
        qsizetype i = 0;
        // Ends because handleLine() always returns an index greater than the one it was given.
        while (i < m_lines.size())
            i = handleLine(i);
        // A fence still open at the end keeps its lines but loses its language class. Its list was
        // closed when the fence opened, so closeList() adds nothing after it.
        if (m_codeOpen)
            emitPiece(QStringLiteral("<pre><code>") + escapeHtml(m_codeLines.join(u'\n')) +
                      QStringLiteral("</code></pre>"));
        closeList();
        return m_pieces.join(u'\n');
    }

private:
    void emitPiece(const QString& piece) { m_pieces.append(piece); }

    void closeList() {
        if (m_list == ListKind::ordered)
            emitPiece(QStringLiteral("</ol>"));
        else if (m_list == ListKind::unordered || m_list == ListKind::task)
            emitPiece(QStringLiteral("</ul>"));
        // With no list open nothing is emitted, so callers need not check first.
        m_list = ListKind::none;
    }

    void openList(ListKind kind, const QString& openTag) {
        // Items of the same kind share one list. Task and plain items both use <ul>, but count as
        // different kinds because their opening tags differ.
        if (m_list == kind)
            return;
        closeList();
        emitPiece(openTag);
        m_list = kind;
    }

    // Handles line i and returns the index of the next line to visit.
    qsizetype handleLine(qsizetype i) {
        const QString& L = m_lines[i];
        const GraphemeText line(L);

        // Fences come first so that a closing one is seen inside code. While code is open any line
        // starting with the marker closes it, and text after the marker is dropped.
        if (line.startsWith(u"```")) {
            if (!m_codeOpen) {
                closeList();
                m_language = trimmedOfWhitespace(QStringView(L).sliced(3)).toString();
                m_codeLines.clear();
                m_codeOpen = true;
            } else {
                emitPiece(QStringLiteral("<pre><code class=\"language-") + escapeHtml(m_language) +
                          QStringLiteral("\">") + escapeHtml(m_codeLines.join(u'\n')) +
                          QStringLiteral("</code></pre>"));
                m_codeLines.clear();
                m_language.clear();
                m_codeOpen = false;
            }
            return i + 1;
        }
        // Must precede the blank-line test, or empty lines inside code would be lost.
        if (m_codeOpen) {
            m_codeLines.append(L);
            return i + 1;
        }
        if (trimmedOfWhitespace(L).isEmpty()) {
            closeList();
            return i + 1;
        }
        static const struct {
            const char16_t* marker;
            const char16_t* open;
            const char16_t* close;
        } headings[] = {{u"# ", u"<h1>", u"</h1>"},
                        {u"## ", u"<h2>", u"</h2>"},
                        {u"### ", u"<h3>", u"</h3>"},
                        {u"#### ", u"<h4>", u"</h4>"}};
        for (const auto& heading : headings) {
            // The space is part of each marker, so "## x" does not match "# " and the table's
            // order is free. "##### x" matches none of them and ends up as a paragraph.
            const QStringView marker(heading.marker);
            if (line.startsWith(marker)) {
                closeList();
                emitPiece(QString::fromUtf16(heading.open) +
                          inlineHtml(QStringView(L).sliced(marker.size())) +
                          QString::fromUtf16(heading.close));
                return i + 1;
            }
        }
        if (line.startsWith(u"> ")) {
            closeList();
            emitPiece(QStringLiteral("<blockquote><p>") + inlineHtml(QStringView(L).sliced(2)) +
                      QStringLiteral("</p></blockquote>"));
            return i + 1;
        }
        // Compares the whole line, so "--- " with a trailing space is no rule.
        if (line.equals(u"---") || line.equals(u"***")) {
            closeList();
            emitPiece(QStringLiteral("<hr>"));
            return i + 1;
        }
        // Has to come before the plain item test, since "- [ ] x" also starts with "- ".
        if (const std::optional<Task> task = parseTask(L)) {
            openList(ListKind::task, QStringLiteral("<ul class=\"task-list\">"));
            const QString checked = task->checked ? QStringLiteral(" checked") : QString();
            // data-line is the zero-based source line: a task on the third line gets 2.
            emitPiece(QStringLiteral("<li class=\"task-list-item") + checked +
                      QStringLiteral("\"><input type=\"checkbox\" data-line=\"") + QString::number(i) +
                      QStringLiteral("\"") + checked + QStringLiteral("><span>") + inlineHtml(task->text) +
                      QStringLiteral("</span></li>"));
            return i + 1;
        }
        if (const std::optional<QString> rest = orderedItemText(L)) {
            openList(ListKind::ordered, QStringLiteral("<ol>"));
            emitPiece(QStringLiteral("<li>") + inlineHtml(*rest) + QStringLiteral("</li>"));
            return i + 1;
        }
        // No indentation is accepted, unlike for tasks: "  - a" becomes a paragraph.
        if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            openList(ListKind::unordered, QStringLiteral("<ul>"));
            emitPiece(QStringLiteral("<li>") + inlineHtml(QStringView(L).sliced(2)) +
                      QStringLiteral("</li>"));
            return i + 1;
        }
        // Reached after the list tests, so "- a | b" stays a list item even above a separator. The
        // next line needs just "---", not a pipe: "a | b" above "---" collects one row, becomes a
        // paragraph, and the "---" is then visited as a rule.
        if (line.contains(u"|") && i + 1 < m_lines.size() && GraphemeText(m_lines[i + 1]).contains(u"---")) {
            closeList();
            QStringList rows{L};
            qsizetype next = i + 1;
            // Takes lines by their pipe alone, so "# a | b" directly below a table becomes a row,
            // not a heading.
            while (next < m_lines.size() && GraphemeText(m_lines[next]).contains(u"|"))
                rows.append(m_lines[next++]);
            if (rows.size() >= 2) {
                emitPiece(tableHTML(rows));
                return next;
            }
            // A lone first row would render as nothing; show it as the paragraph it would have been.
        }
        // Plain text ends an open list; it is not joined to the item before it.
        closeList();
        emitPiece(QStringLiteral("<p>") + inlineHtml(L) + QStringLiteral("</p>"));
        return i + 1;
    }

    QStringList m_lines;
    QStringList m_pieces;
    ListKind m_list = ListKind::none;
    bool m_codeOpen = false;
    QStringList m_codeLines;
    QString m_language;
};

} // namespace

QString convert(QStringView markdown) {
    return Converter(markdown).run();
}

} // namespace tarnel::reference
