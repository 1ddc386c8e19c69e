// The editor's text lines where the document holds them otherwise: "\r\n" as a stand-in and a break,
// very long lines in pieces, and the lines of a group sharing one block (EditorLines).
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorLines.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "core/editing/LineGroups.h"
#include "core/editing/LongLines.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QTextBlock>

namespace tarnel {

namespace {

int blockEnd(const QTextBlock& block) {
    return block.position() + block.length() - 1;
}

// Whether a line break of the text follows document position `position`: a block break or a joint.
bool atLineBreak(const QTextDocument& document, const QTextBlock& block, int position) {
    return (block.next().isValid() && position == blockEnd(block)) ||
           document.characterAt(position) == QChar(EditorLines::kJoint);
}

bool isPlainBackspace(const QKeyEvent* event) {
    return event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
}

} // namespace

// The block the caret is in has grown past the longest piece or the largest group of lines (typing,
// or two blocks joined): it is cut or taken apart, in the same undo step as the edit that made it grow.
void MarkdownTextView::cutBlockAtCaret() {
    const QTextBlock block = textCursor().block();
    const qsizetype length = block.length() - 1;
    const bool oversized = EditorLines::mayHaveJoints(*document()) &&
                           LineGroups::isOversized(EditorLines::jointsIn(block) + 1, length);
    if (length <= LongLines::kLongestPiece && !oversized) {
        return;
    }
    QTextCursor cursor(document());
    cursor.joinPreviousEditBlock();
    EditorPieces::cutLongBlocks(cursor, block.position(), blockEnd(block));
    cursor.endEditBlock();
}

// A "\r\n" is one line break to the user although the document holds it as a stand-in followed by a
// block break or a joint: Backspace after it and Delete before it remove both halves.
bool MarkdownTextView::deleteLineBreakPair(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        return false;
    }
    const int position = cursor.position();
    const QChar standIn(EditorDocumentText::kCarriageReturnStandIn);
    const QTextDocument& shown = *document();
    int from = -1;
    if (isPlainBackspace(event)) {
        const bool afterBreak =
            cursor.atBlockStart() || shown.characterAt(position - 1) == QChar(EditorLines::kJoint);
        if (position >= 2 && afterBreak && shown.characterAt(position - 2) == standIn) {
            from = position - 2;
        }
    } else if (event->matches(QKeySequence::Delete)) {
        if (shown.characterAt(position) == standIn && atLineBreak(shown, cursor.block(), position + 1)) {
            from = position;
        }
    }
    if (from < 0) {
        return false;
    }
    cursor.setPosition(from);
    cursor.setPosition(from + 2, QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

// The caret never rests between the two halves of a "\r\n": a step to the right goes on to the next
// line, anything else (clicks past the line end, up, down, End, a step to the left) stops before it.
void MarkdownTextView::keepCaretOutOfLineBreak(bool movingForward) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    if (position == 0 || !atLineBreak(*document(), cursor.block(), position) ||
        document()->characterAt(position - 1) != QChar(EditorDocumentText::kCarriageReturnStandIn)) {
        return;
    }
    const auto mode = cursor.anchor() == position ? QTextCursor::MoveAnchor : QTextCursor::KeepAnchor;
    cursor.setPosition(movingForward ? position + 1 : position - 1, mode);
    setTextCursor(cursor);
}

// Qt's triple click selects a block; in a group of lines that is the text line under the click, with
// its line break, as anywhere else.
void MarkdownTextView::noteDoubleClick(const QPoint& at) {
    m_doubleClickAt = at;
    m_doubleClickTime.start();
}

void MarkdownTextView::selectLineOnTripleClick(const QMouseEvent* event, int scrollBefore) {
    m_tripleClickLine.reset();
    const bool triple =
        event->button() == Qt::LeftButton && m_doubleClickTime.isValid() &&
        m_doubleClickTime.elapsed() < QApplication::doubleClickInterval() &&
        (event->position().toPoint() - m_doubleClickAt).manhattanLength() < QApplication::startDragDistance();
    if (!triple || !EditorLines::mayHaveJoints(*document())) {
        return;
    }
    m_doubleClickTime.invalidate();
    // Qt scrolled to the end of the whole block it selected; the line clicked on is where the user looks.
    verticalScrollBar()->setValue(scrollBefore);
    const QTextCursor under = cursorForPosition(event->position().toPoint());
    const QTextBlock block = under.block();
    if (EditorLines::jointsIn(block) == 0) {
        return;
    }
    const EditorLines::Span line = EditorLines::lineAround(block, under.position());
    const int end = line.end < document()->characterCount() - 1 ? line.end + 1 : line.end;
    m_tripleClickLine = EditorLines::Span{line.start, end, line.index};
    keepTripleClickLine(event);
}

// While the button is still down, Qt widens a triple click to whole blocks; the line stays selected
// as long as the pointer stays on it.
void MarkdownTextView::keepTripleClickLine(const QMouseEvent* event) {
    if (!m_tripleClickLine) {
        return;
    }
    const int at = cursorForPosition(event->position().toPoint()).position();
    if (at < m_tripleClickLine->start || at > m_tripleClickLine->end) {
        return;
    }
    QTextCursor cursor = textCursor();
    cursor.setPosition(m_tripleClickLine->start);
    cursor.setPosition(m_tripleClickLine->end, QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

} // namespace tarnel
