/*
 * Turns a text view and a selection into a TextEdit that says what to replace, with what, and
 * where the selection goes; no function changes the text or keeps state. wrapSelection,
 * insertLinePrefix and insertSnippet build their edit through insertText, and the first two then
 * adjust the selection. insertLinePrefix takes its block from LineRange and uses the marker tests
 * to choose what to strip and whether to toggle.
 */
#include "core/editing/FormattingCommands.h"

#include "core/editing/LineRange.h"

#include <QChar>
#include <algorithm>
#include <unicode/uchar.h>

namespace tarnel::FormattingCommands {

namespace {

// The classes of the ICU expression syntax: \d is general category Nd, \s the White_Space property.
bool isDecimalDigit(char32_t c) {
    return u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
}

bool isWhiteSpace(char32_t c) {
    return u_isUWhiteSpace(UChar32(c));
}

// Tab and the space separators (Zs): white space that does not break a line.
bool isHorizontalSpace(char32_t c) {
    return c == u'\t' || u_charType(UChar32(c)) == U_SPACE_SEPARATOR;
}

QStringView trimmedHorizontally(QStringView s) {
    qsizetype from = 0;
    qsizetype to = s.size();
    // Testing single code units is enough: all space separators lie in the BMP, and a surrogate is
    // never one.
    while (from < to && isHorizontalSpace(s[from].unicode())) {
        ++from;
    }
    while (to > from && isHorizontalSpace(s[to - 1].unicode())) {
        --to;
    }
    return s.sliced(from, to - from);
}

// Code points that join the character before them into one user-perceived character when that
// character is printable ASCII: grapheme cluster break classes Extend, ZWJ and SpacingMark.
bool attachesToPrevious(char32_t c) {
    switch (u_getIntPropertyValue(UChar32(c), UCHAR_GRAPHEME_CLUSTER_BREAK)) {
    case U_GCB_EXTEND:
    case U_GCB_ZWJ:
    case U_GCB_SPACING_MARK:
        return true;
    default:
        return false;
    }
}

char32_t codePointAt(QStringView s, qsizetype i) {
    const QChar c = s[i];
    // An unpaired surrogate comes back as its own value, which counts as neither digit nor white
    // space.
    if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
        return QChar::surrogateToUcs4(c, s[i + 1]);
    }
    return c.unicode();
}

QString concat(QStringView a, QStringView b, QStringView c = {}) {
    QString result;
    result.reserve(a.size() + b.size() + c.size());
    result.append(a).append(b).append(c);
    return result;
}

// Removes the first of `markers` that `s` begins with.
template <typename Markers>
QStringView withoutFirstMarker(QStringView s, const Markers& markers) {
    for (QStringView marker : markers) {
        if (beginsWithMarker(s, marker)) {
            return s.sliced(marker.size());
        }
    }
    return s;
}

} // namespace

bool beginsWithMarker(QStringView text, QStringView marker) {
    if (!text.startsWith(marker)) {
        return false;
    }
    if (marker.isEmpty() || text.size() == marker.size()) {
        return true;
    }
    const qsizetype after = marker.size();
    // CR LF is a single character, so a marker that ends between the two does not match.
    if (marker.back() == u'\r' && text[after] == u'\n') {
        return false;
    }
    return !attachesToPrevious(codePointAt(text, after));
}

qsizetype orderedListMarkerLength(QStringView text) {
    qsizetype i = 0;
    while (i < text.size()) {
        const char32_t c = codePointAt(text, i);
        if (!isDecimalDigit(c)) {
            break;
        }
        // Digits outside the BMP, such as U+1D7CF, take two units.
        i += QChar::requiresSurrogates(c) ? 2 : 1;
    }
    if (i == 0 || i >= text.size() || text[i] != u'.') {
        return 0;
    }
    // Steps over the dot and remembers where white space has to start: "12. x" gives 3 here and
    // returns 4, "12.x" stays at 3 and returns 0.
    const qsizetype spaces = ++i;
    while (i < text.size() && isWhiteSpace(text[i].unicode())) { // every White_Space character is in the BMP
        ++i;
    }
    return i > spaces ? i : 0;
}

TextEdit insertText(const QString& insertion, qsizetype location, std::optional<TextRange> replace) {
    // location counts only without replace; the caret is reckoned from the range really replaced.
    const TextRange target = replace.value_or(TextRange{location, 0});
    return TextEdit{target, insertion, TextRange{target.location + insertion.size(), 0}, std::nullopt};
}

TextEdit wrapSelection(QStringView text, TextRange selection, QStringView prefix, QStringView suffix,
                       QStringView placeholder) {
    const TextRange sel = selection.clampedTo(text.size());
    const bool empty = sel.isEmpty();
    const QStringView inner = empty ? placeholder : text.sliced(sel.location, sel.length);
    TextEdit edit = insertText(concat(prefix, inner, suffix), sel.location, sel);
    if (empty) {
        // Positions in the edited text: a caret at 5 with prefix "**" and placeholder "bold"
        // selects 7 to 11. A refused edit leaves the old text, which may be shorter, hence the
        // clamp.
        edit.selection = TextRange{sel.location + prefix.size(), placeholder.size()};
        edit.selectionIfRefused = edit.selection.clampedTo(text.size());
    }
    return edit;
}

TextEdit insertLinePrefix(QStringView text, TextRange selection, QStringView prefix) {
    const LineRange lines = LineRange::forRange(text, selection);
    // The last line's terminator stays outside the block and so survives the replacement.
    const QStringView block = text.sliced(lines.start, lines.contentsEnd - lines.start);

    // Each pass takes at most one marker, so "> 1. x" comes down to "x".
    QStringView stripped = withoutFirstMarker(block, headingMarkers);
    stripped = withoutFirstMarker(stripped, listMarkers);
    stripped = withoutFirstMarker(stripped, taskMarkers);
    stripped = stripped.sliced(orderedListMarkerLength(stripped));

    const bool setsHeading =
        std::find(headingMarkers.begin(), headingMarkers.end(), prefix) != headingMarkers.end();
    // A heading already there is written anew, never toggled: "## " on "## x" gives "## x" again.
    // With prefix "1. ", "1. x" becomes "x" but "2. x" becomes "1. x".
    const bool toggleOff = !setsHeading && beginsWithMarker(trimmedHorizontally(block), prefix);
    const QString newBlock = toggleOff ? stripped.toString() : concat(prefix, stripped);

    const TextRange caret{lines.start + newBlock.size(), 0};
    TextEdit edit = insertText(newBlock, lines.start, TextRange{lines.start, block.size()});
    edit.selection = caret;
    edit.selectionIfRefused = caret.clampedTo(text.size());
    return edit;
}

TextEdit insertSnippet(QStringView text, TextRange selection, QStringView snippet) {
    const TextRange sel = selection.clampedTo(text.size());
    return insertText(snippet.toString(), sel.location, sel);
}

} // namespace tarnel::FormattingCommands
