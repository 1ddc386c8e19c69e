#pragma once

#include "core/editing/TextEdit.h"

#include <QStringView>
#include <optional>

// What Return does at the end of a list item or quote line.
namespace tarnel::ListContinuation {

// The edit for Return with a caret (no selection) at `caret`, or nothing when Return should insert a
// plain line break: the caret is not at the end of its line, the line is no list item or quote, or it
// lies inside a fenced code block.
//  - "- text", "* text", "+ text" continue with the same bullet; "1. text" with "2. "; a task
//    "- [x] text" with an open "- [ ] "; a quote "> text" with "> " (also before a list marker);
//    the leading indentation is kept.
//  - An item that holds only its marker loses it: the innermost marker goes (with the indentation
//    when nothing is left), which ends the list.
std::optional<TextEdit> onReturn(QStringView text, qsizetype caret);

// The two halves of onReturn, for callers that hold the text line by line. forLine gives the edit
// in positions from the start of `line` (without its line break), ignoring fences; the caller then
// asks insideFence with all the text before the line.
std::optional<TextEdit> forLine(QStringView line, qsizetype column);
bool insideFence(QStringView textBeforeLine);

} // namespace tarnel::ListContinuation
