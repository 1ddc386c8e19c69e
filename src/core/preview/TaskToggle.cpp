/*
 * Turns a checkbox message from the preview into a one-character edit of the Markdown source.
 * parseMessage checks the JSON and yields a line number and a state; markEdit finds that line in
 * the text and lets markOffset locate the mark; toggledText applies the edit to a copy. No state
 * is kept between calls, and a check that fails gives an empty result instead of a partial edit.
 */
#include "core/preview/TaskToggle.h"

#include "core/markdown/MarkdownChars.h"

#include <QJsonObject>
#include <cmath>

namespace tarnel::TaskToggle {

namespace {

using MarkdownChars::codePointAt;
using MarkdownChars::isLineTerminator;
using MarkdownChars::isSpace;

// Index after the run of \s code points starting at i.
qsizetype skipSpaces(QStringView s, qsizetype i) {
    while (i < s.size()) {
        qsizetype next;
        if (!isSpace(codePointAt(s, i, &next))) {
            break;
        }
        i = next;
    }
    return i;
}

// Whether rest matches "\s+.*" up to an ICU "$": the end, or just before a final line terminator.
bool matchesSpaceThenRest(QStringView rest) {
    // Fits when the text opens with at least one space and no line terminator follows the leading
    // run of spaces.
    auto fits = [](QStringView r) {
        if (r.isEmpty()) {
            return false;
        }
        qsizetype next;
        if (!isSpace(codePointAt(r, 0, &next))) {
            return false;
        }
        // "." stops at line terminators, so every one of them must lie inside the leading \s+ run.
        const qsizetype spacesEnd = skipSpaces(r, 0);
        for (qsizetype i = spacesEnd; i < r.size();) {
            if (isLineTerminator(codePointAt(r, i, &next))) {
                return false;
            }
            i = next;
        }
        return true;
    };
    // The whole rest is tried first, then the rest without its final terminator. In a CRLF text
    // the line still ends in "\r": " milk\r" fails here but passes below as " milk", while " a\rb"
    // fails both ways.
    if (fits(rest)) {
        return true;
    }
    if (rest.isEmpty()) {
        return false;
    }
    qsizetype start;
    if (!isLineTerminator(MarkdownChars::codePointBefore(rest, rest.size(), &start))) {
        return false;
    }
    return fits(rest.first(start));
}

// Offset of the mark inside a task line, or -1.
qsizetype markOffset(QStringView line) {
    // For "  - [x] milk" the bullet is at 2, the bracket at 4 and the mark at 5, which is
    // returned; " milk" from 7 on is what must still match.
    qsizetype i = skipSpaces(line, 0);
    if (i >= line.size() || (line[i] != u'-' && line[i] != u'*')) {
        return -1;
    }
    const qsizetype afterBullet = i + 1;
    i = skipSpaces(line, afterBullet);
    // At least one space must follow the bullet. The length test comes before the bracket tests
    // because they read up to i + 2.
    if (i == afterBullet || i + 3 > line.size() || line[i] != u'[' || line[i + 2] != u']') {
        return -1;
    }
    const QChar mark = line[i + 1];
    if (mark != u' ' && mark != u'x' && mark != u'X') {
        return -1;
    }
    return matchesSpaceThenRest(line.sliced(i + 3)) ? i + 1 : -1;
}

} // namespace

std::optional<Request> parseMessage(QStringView name, const QJsonValue& body, QStringView expectedName) {
    if (name != expectedName || !body.isObject()) {
        return std::nullopt;
    }
    const QJsonObject object = body.toObject();
    const QJsonValue type = object.value(QLatin1StringView("type"));
    if (!type.isString() || type.toString() != QLatin1StringView("toggleTask")) {
        return std::nullopt;
    }
    const QJsonValue line = object.value(QLatin1StringView("line"));
    if (!line.isDouble()) {
        return std::nullopt;
    }
    const double truncated = std::trunc(line.toDouble());
    // [-2^63, 2^63): both bounds are exact doubles.
    constexpr double kLimit = 9223372036854775808.0;
    // Converting a double outside the range to qint64 is undefined behaviour, so this must precede
    // the cast. The upper bound is excluded because 2^63 itself does not fit.
    if (!std::isfinite(truncated) || truncated < -kLimit || truncated >= kLimit) {
        return std::nullopt;
    }
    const QJsonValue checked = object.value(QLatin1StringView("checked"));
    return Request{static_cast<qint64>(truncated), checked.isBool() && checked.toBool()};
}

std::optional<MarkEdit> markEdit(QStringView text, qint64 line, bool checked) {
    // Without this a negative number would skip no lines and edit the first one.
    if (line < 0) {
        return std::nullopt;
    }
    qsizetype start = 0;
    for (qint64 skipped = 0; skipped < line; ++skipped) {
        const qsizetype feed = text.indexOf(u'\n', start);
        if (feed < 0) {
            return std::nullopt;
        }
        start = feed + 1;
    }
    qsizetype end = text.indexOf(u'\n', start);
    if (end < 0) {
        end = text.size();
    }
    const qsizetype offset = markOffset(text.sliced(start, end - start));
    if (offset < 0) {
        return std::nullopt;
    }
    return MarkEdit{start + offset, checked ? QChar(u'x') : QChar(u' ')};
}

std::optional<QString> toggledText(QStringView text, qint64 line, bool checked) {
    const std::optional<MarkEdit> edit = markEdit(text, line, checked);
    if (!edit) {
        return std::nullopt;
    }
    QString result = text.toString();
    // One code unit replaces another, so the length and all other offsets stay as they were.
    result[edit->position] = edit->mark;
    return result;
}

} // namespace tarnel::TaskToggle
