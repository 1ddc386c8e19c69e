#include "core/editing/ListContinuation.h"

#include <QString>

namespace tarnel::ListContinuation {

namespace {

bool isBlank(QChar c) {
    return c == u' ' || c == u'\t';
}

bool isAsciiDigit(QChar c) {
    return c >= u'0' && c <= u'9';
}

} // namespace

// An odd number of fence lines (lines that start with three backticks, as the renderer reads them)
// before the line means a code block is open.
bool insideFence(QStringView text) {
    const qsizetype lineStart = text.size();
    bool open = false;
    qsizetype from = 0;
    while (from < lineStart) {
        const qsizetype fence = text.indexOf(u"```", from);
        if (fence < 0 || fence >= lineStart) {
            break;
        }
        if (fence == 0 || text[fence - 1] == u'\n') {
            open = !open;
            const qsizetype next = text.indexOf(u'\n', fence);
            from = next < 0 ? text.size() : next + 1;
        } else {
            from = fence + 1;
        }
    }
    return open;
}

namespace {

// The decimal number one greater, as many digits as needed.
QString incremented(QStringView digits) {
    QString next = digits.toString();
    qsizetype i = next.size() - 1;
    while (i >= 0 && next[i] == u'9') {
        next[i] = u'0';
        --i;
    }
    if (i < 0) {
        next.prepend(u'1');
    } else {
        next[i] = QChar(next[i].unicode() + 1);
    }
    // "09" becomes "10", never "010".
    while (next.size() > 1 && next.front() == u'0') {
        next.remove(0, 1);
    }
    return next;
}

struct ListLine {
    qsizetype quotesEnd = 0; // end of indentation and quote markers, from the line start
    qsizetype markerEnd = 0; // end of the list marker (== quotesEnd when there is none)
    QString continuation;    // the prefix of the next line
    bool hasListMarker = false;
};

// Parses the marker of one list item ("- ", "* ", "+ ", "- [ ] ", "1. "); `at` is where it starts.
std::optional<std::pair<qsizetype, QString>> listMarker(QStringView line, qsizetype at) {
    if (at >= line.size()) {
        return std::nullopt;
    }
    const QChar first = line[at];
    if ((first == u'-' || first == u'*' || first == u'+') && at + 1 < line.size() && line[at + 1] == u' ') {
        const QString bullet = QString(first) + u' ';
        const QStringView after = line.sliced(at + 2);
        if (after.size() >= 4 && after[0] == u'[' &&
            (after[1] == u' ' || after[1] == u'x' || after[1] == u'X') && after[2] == u']' &&
            after[3] == u' ') {
            return std::pair{at + 6, bullet + QStringLiteral("[ ] ")};
        }
        return std::pair{at + 2, bullet};
    }
    qsizetype end = at;
    while (end < line.size() && isAsciiDigit(line[end])) {
        ++end;
    }
    if (end == at || end + 1 >= line.size() || line[end] != u'.' || !isBlank(line[end + 1])) {
        return std::nullopt;
    }
    qsizetype gap = end + 1;
    while (gap < line.size() && isBlank(line[gap])) {
        ++gap;
    }
    QString marker = incremented(line.sliced(at, end - at)) + u'.';
    marker += line.sliced(end + 1, gap - end - 1);
    return std::pair{gap, marker};
}

std::optional<ListLine> parse(QStringView line) {
    ListLine parsed;
    qsizetype at = 0;
    while (at < line.size() && isBlank(line[at])) {
        ++at;
    }
    bool quoted = false;
    while (at + 1 < line.size() && line[at] == u'>' && line[at + 1] == u' ') {
        at += 2;
        quoted = true;
    }
    parsed.quotesEnd = at;
    parsed.markerEnd = at;
    parsed.continuation = line.first(at).toString();
    if (const auto marker = listMarker(line, at)) {
        parsed.markerEnd = marker->first;
        parsed.continuation += marker->second;
        parsed.hasListMarker = true;
    } else if (!quoted) {
        return std::nullopt;
    }
    return parsed;
}

} // namespace

std::optional<TextEdit> forLine(QStringView line, qsizetype column) {
    if (column != line.size()) {
        return std::nullopt;
    }
    const std::optional<ListLine> parsed = parse(line);
    if (!parsed) {
        return std::nullopt;
    }
    const bool onlyMarker = line.sliced(parsed->markerEnd).trimmed().isEmpty();
    if (!onlyMarker) {
        const QString inserted = u'\n' + parsed->continuation;
        return TextEdit{{column, 0}, inserted, {column + inserted.size(), 0}, std::nullopt};
    }
    // Ending the list: the innermost marker goes; the quote around it (if any) stays.
    qsizetype keep = 0;
    if (parsed->hasListMarker && line.first(parsed->quotesEnd).contains(u'>')) {
        keep = parsed->quotesEnd;
    } else if (!parsed->hasListMarker) {
        // A bare quote "> > " drops its last level.
        keep = parsed->quotesEnd - 2;
        if (!line.first(keep).contains(u'>')) {
            keep = 0;
        }
    }
    const QString kept = line.first(keep).toString();
    return TextEdit{{0, line.size()}, kept, {kept.size(), 0}, std::nullopt};
}

std::optional<TextEdit> onReturn(QStringView text, qsizetype caret) {
    if (caret < 0 || caret > text.size()) {
        return std::nullopt;
    }
    const qsizetype lineStart = caret == 0 ? 0 : text.lastIndexOf(u'\n', caret - 1) + 1;
    qsizetype lineEnd = text.indexOf(u'\n', caret);
    if (lineEnd < 0) {
        lineEnd = text.size();
    }
    std::optional<TextEdit> edit = forLine(text.sliced(lineStart, lineEnd - lineStart), caret - lineStart);
    if (!edit || insideFence(text.first(lineStart))) {
        return std::nullopt;
    }
    edit->range.location += lineStart;
    edit->selection.location += lineStart;
    return edit;
}

} // namespace tarnel::ListContinuation
