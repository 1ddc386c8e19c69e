#pragma once

#include <QString>

// Where the editor shows several text lines as one paragraph of its document. Qt pays a few
// microseconds for every paragraph it holds, so a document of half a million lines would take seconds
// to load; a large document is therefore held in groups of lines, the line feeds inside a group stored
// as forced line breaks that look and move like real ones. The text itself never changes.
namespace tarnel::LineGroups {

// Documents with more lines than this are grouped; everyday documents keep one line per paragraph.
inline constexpr qsizetype kGroupedFrom = 20000;
// A group holds at most this many lines and, unless it is one line, at most this many UTF-16 units.
inline constexpr qsizetype kLinesPerGroup = 16;
inline constexpr qsizetype kGroupLength = 2048;
// Edits may make a group grow; past these it is taken apart again.
inline constexpr qsizetype kMostLinesInGroup = 2 * kLinesPerGroup;
inline constexpr qsizetype kLongestGroup = 2 * kGroupLength;

// Turns the line feeds of `text` that fall inside a group into `joint`, greedily from the start: a
// group takes lines while it stays within kLinesPerGroup lines and kGroupLength units; a line longer
// than kGroupLength is a group of its own. Returns how many line feeds it turned.
qsizetype join(QString& text, char16_t joint);

// Whether a paragraph of `lines` lines and `length` units is too large to stay one group.
constexpr bool isOversized(qsizetype lines, qsizetype length) {
    return lines > 1 && (lines > kMostLinesInGroup || length > kLongestGroup);
}

} // namespace tarnel::LineGroups
