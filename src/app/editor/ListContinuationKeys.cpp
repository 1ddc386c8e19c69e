/*
 * Turns a plain Return or Enter into a list edit worked out from the text line around the caret.
 * The line is found in document positions, its text goes to ListContinuation, and the edit that
 * comes back, counted from the line's start, is moved to text positions and applied through the
 * view. Each refusal comes before the text has changed, so the caller can still let the key act as
 * usual.
 */
#include "app/editor/ListContinuationKeys.h"

#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorLines.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "core/editing/ListContinuation.h"

#include <QKeyEvent>
#include <QTextBlock>
#include <QTextLayout>

namespace tarnel::ListContinuationKeys {

bool handle(MarkdownTextView& view, const QKeyEvent& event) {
    // The keypad's Enter carries KeypadModifier, so that one is masked out; Shift, Ctrl or Alt
    // still refuse the key.
    if ((event.key() != Qt::Key_Return && event.key() != Qt::Key_Enter) ||
        (event.modifiers() & ~Qt::KeypadModifier) || view.isReadOnly()) {
        return false;
    }
    const QTextCursor cursor = view.textCursor();
    const QTextBlock block = cursor.block();
    const EditorLines::Span line = EditorLines::lineAround(block, cursor.position());
    // A block can hold several text lines, so a cut at its edge concerns only its first or last
    // line.
    const bool firstOfBlock = line.index == 0;
    const bool lastOfBlock = line.end == block.position() + block.length() - 1;
    // A piece of a very long line is not the start of a line.
    if (cursor.hasSelection() || (block.layout() && !block.layout()->preeditAreaText().isEmpty()) ||
        (firstOfBlock && EditorPieces::startsAfterCut(block)) ||
        (lastOfBlock && EditorPieces::startsAfterCut(block.next()))) {
        return false;
    }
    // Only a list line needs the text before it, to know whether a code fence is open.
    const QString lineText = EditorDocumentText::fromDocument(
        block.text().sliced(line.start - block.position(), line.end - line.start));
    const std::optional<TextEdit> edit = ListContinuation::forLine(lineText, cursor.position() - line.start);
    if (!edit || ListContinuation::insideFence(EditorPieces::text(*view.document(), 0, line.start))) {
        return false;
    }
    // From here on positions are text positions: with two cuts before the line, document position
    // 1002 becomes 1000.
    const qsizetype start = view.textPosition(line.start);
    if (!view.replaceRange(start + edit->range.location, edit->range.length, edit->replacement)) {
        return false;
    }
    view.setSelectedRange(start + edit->selection.location, 0);
    view.ensureCursorVisible();
    return true;
}

} // namespace tarnel::ListContinuationKeys
