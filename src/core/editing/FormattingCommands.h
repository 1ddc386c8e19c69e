#pragma once

#include "core/editing/TextEdit.h"
#include "core/editing/TextRange.h"

#include <QString>
#include <QStringView>
#include <array>
#include <optional>

// The Markdown formatting commands of the toolbar, as pure functions: the editor text and its selection
// in, the one edit to make out. Positions are UTF-16 code units; a selection outside the text is first
// cut down to it.
namespace tarnel::FormattingCommands {

inline constexpr std::array<QStringView, 4> headingMarkers{u"# ", u"## ", u"### ", u"#### "};
inline constexpr std::array<QStringView, 3> listMarkers{u"- ", u"* ", u"> "};
inline constexpr std::array<QStringView, 3> taskMarkers{u"- [ ] ", u"- [x] ", u"- [X] "};

// The editing primitive: insert `insertion` at `location`, or in place of `replace` when given.
// Afterwards the caret sits directly after the inserted text; a refused edit leaves the selection.
// The target is used as given: a caller holding a position from earlier cuts it to the current text.
TextEdit insertText(const QString& insertion, qsizetype location,
                    std::optional<TextRange> replace = std::nullopt);

// Put prefix and suffix around the selected text, or around the placeholder when nothing is selected
// (the placeholder is then selected, also when the editor refuses the edit).
TextEdit wrapSelection(QStringView text, TextRange selection, QStringView prefix, QStringView suffix,
                       QStringView placeholder);

// Set (heading markers) or toggle (any other marker) `prefix` at the start of the block of whole lines
// the selection touches, after removing the block markers already there. The caret goes to the end of
// the rewritten block, also when the editor refuses the edit.
TextEdit insertLinePrefix(QStringView text, TextRange selection, QStringView prefix);

// Replace the selection by `snippet`; the caret ends after it.
TextEdit insertSnippet(QStringView text, TextRange selection, QStringView snippet);

// Whether `text` begins with `marker` as whole user-perceived characters: the code units match and
// the character after the marker does not attach to it (a combining mark after "- " is no marker).
bool beginsWithMarker(QStringView text, QStringView marker);

// Length in code units of the match of the ICU expression "^\d+\.\s+" at the start of `text`, 0 when
// there is none (\d: general category Nd; \s: the White_Space property, line terminators included).
qsizetype orderedListMarkerLength(QStringView text);

} // namespace tarnel::FormattingCommands
