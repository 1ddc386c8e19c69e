#include "app/editor/MarkdownTextView.h"

#include "app/editor/ClipboardImage.h"
#include "app/editor/EditorCharacterCounter.h"
#include "app/editor/EditorDocumentText.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/ListContinuationKeys.h"

#include <QApplication>
#include <QDragLeaveEvent>
#include <QDropEvent>
#include <QFontDatabase>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QPlainTextDocumentLayout>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTextBlock>
#include <algorithm>
#include <cmath>

namespace tarnel {

namespace {

constexpr double kLargestFontSize = 400;
constexpr int kCaretWidth = 1;

// One monospaced face for Latin and CJK alike, so a line mixing both is as tall as any other. Left to
// itself, the platform falls back per character to a CJK face with other metrics and taller lines.
QFont editorBaseFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
#ifndef Q_OS_MACOS
    // The system's fixed font stays second in the list and takes over where the first family is
    // not installed.
    font.setFamilies({QStringLiteral("Noto Sans Mono CJK SC"), font.family()});
#endif
    return font;
}

// characterCount() includes the closing block separator, so an empty document counts 1 and its
// last position is 0.
int lastPosition(const QTextDocument& document) {
    return std::max(0, document.characterCount() - 1);
}

// length() includes the block's separator, so this is the position just before it: a block at 10
// holding "abc" has length 4 and ends at 13.
int blockEnd(const QTextBlock& block) {
    return block.position() + block.length() - 1;
}

} // namespace

MarkdownTextView::MarkdownTextView(QWidget* parent) : QPlainTextEdit(parent) {
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setUndoRedoEnabled(true);
    setAcceptDrops(true);
    // Qt draws its caret inverted over whatever lies beneath; this one is drawn black by the view.
    setCursorWidth(0);
    connect(this, &QPlainTextEdit::cursorPositionChanged, this, &MarkdownTextView::restartCaretBlink);
    setEditorFontSize(kDefaultFontSize);
    EditorCharacterCounter::of(document());
    // Qt's textChanged comes for loads as well as edits; m_loading is what tells them apart.
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_loading) {
            emit textEdited();
        }
    });
}

QString MarkdownTextView::text() const {
    return EditorPieces::text(*document());
}

void MarkdownTextView::setText(const QString& text) {
    const QScopedValueRollback loading(m_loading, true);
    // Loaded without an undo step, which also clears the history.
    EditorPieces::load(*document(), EditorDocumentText::toDocument(text));
    // A new cursor stands at position 0 with nothing selected, whatever the old one had.
    setTextCursor(QTextCursor(document()));
}

qsizetype MarkdownTextView::textPosition(int documentPosition) const {
    return EditorPieces::toText(*document(), documentPosition);
}

int MarkdownTextView::documentPosition(qsizetype textPosition) const {
    return EditorPieces::toDocument(*document(), textPosition);
}

// Both ends are converted before the subtraction, so cuts inside the selection do not count:
// document positions 0 to 5001 with one cut between them give a length of 5000.
TextRange MarkdownTextView::selectedRange() const {
    const QTextCursor cursor = textCursor();
    const qsizetype start = textPosition(cursor.selectionStart());
    return {start, textPosition(cursor.selectionEnd()) - start};
}

void MarkdownTextView::setSelectedRange(qsizetype location, qsizetype length) {
    // The range is limited in text positions, before the conversion, so the bound is the
    // document's last position converted to text.
    const TextRange range = TextRange{location, length}.clampedTo(textPosition(lastPosition(*document())));
    QTextCursor cursor = textCursor();
    cursor.setPosition(documentPosition(range.location));
    cursor.setPosition(documentPosition(range.end()), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
}

// Works through a cursor of its own on the document, not the view's. Both ends are converted
// before the edit begins, because the positions shift as soon as text or cuts change.
bool MarkdownTextView::replaceRange(qsizetype location, qsizetype length, const QString& replacement) {
    if (isReadOnly()) {
        return false;
    }
    const TextRange range = TextRange{location, length}.clampedTo(textPosition(lastPosition(*document())));
    QTextCursor cursor(document());
    cursor.setPosition(documentPosition(range.location));
    cursor.setPosition(documentPosition(range.end()), QTextCursor::KeepAnchor);
    cursor.beginEditBlock();
    const int start = cursor.selectionStart();
    if (replacement.isEmpty()) {
        cursor.removeSelectedText();
    } else {
        // The explicit plain format keeps the new text from taking the cut mark when the cursor
        // sits in an empty piece.
        cursor.insertText(EditorDocumentText::toDocument(replacement), QTextCharFormat());
    }
    // After an insertion the cursor stands behind the new text, so the range covers what went in.
    // After a removal both ends are equal, which still reaches the block where the remaining text
    // was joined and may have grown too long.
    EditorPieces::cutLongBlocks(cursor, start, cursor.position());
    cursor.endEditBlock();
    return true;
}

qsizetype MarkdownTextView::characterCount() const {
    return EditorCharacterCounter::of(document())->count();
}

void MarkdownTextView::setEditorFontSize(double size) {
    // Sizes that are zero, negative or not finite become the default, and large ones stop at the
    // limit. The font then takes whole pixels, at least one: 14.5 becomes 15, and 0.3 rounds to 0
    // and is raised to 1.
    m_fontSize = std::isfinite(size) && size > 0 ? std::min(size, kLargestFontSize) : kDefaultFontSize;
    QFont font = editorBaseFont();
    font.setPixelSize(std::max(1, int(std::lround(m_fontSize))));
    font.setWeight(QFont::Normal);
    setFont(font);
    prepareDocument(document());
    // Comes after the document has the new font, since the font decides how many rows a line wraps
    // into.
    EditorLines::restoreRowCounts(*document());
}

void MarkdownTextView::setColors(const QColor& text, const QColor& background, const QColor& selection) {
    QPalette colors = palette();
    colors.setColor(QPalette::Text, text);
    colors.setColor(QPalette::Base, background);
    colors.setColor(QPalette::Window, background);
    colors.setColor(QPalette::Highlight, selection);
    colors.setColor(QPalette::HighlightedText, text);
    setPalette(colors);
}

// Brings a document to the view's margin and font. Setting the default font makes Qt lay out the
// whole document again, so one that already matches is left untouched when it is shown.
void MarkdownTextView::prepareDocument(QTextDocument* document) const {
    if (document->documentMargin() != kTextInset) {
        document->setDocumentMargin(kTextInset);
    }
    if (document->defaultFont() != font()) {
        document->setDefaultFont(font());
    }
}

QTextDocument* MarkdownTextView::createDocument(const QString& text, QObject* owner) {
    auto* document = new QTextDocument(owner);
    // QPlainTextEdit refuses a document without this kind of layout. It is installed before the
    // load, so the text never passes through the default rich-text layout.
    document->setDocumentLayout(new QPlainTextDocumentLayout(document));
    prepareDocument(document);
    EditorPieces::load(*document, EditorDocumentText::toDocument(text));
    document->setUndoRedoEnabled(true);
    document->setModified(false);
    new EditorCharacterCounter(document, text);
    return document;
}

// Anchor and position are kept apart, not as start and end, so a selection made backwards comes
// back with its caret at the same side. Both are document positions and belong to this document
// alone.
EditorDocumentState MarkdownTextView::documentState() const {
    const QTextCursor cursor = textCursor();
    return {document(), cursor.anchor(), cursor.position(), verticalScrollBar()->value()};
}

void MarkdownTextView::showDocument(const EditorDocumentState& state) {
    QTextDocument* shown = state.document;
    if (shown == nullptr) {
        return;
    }
    const QScopedValueRollback loading(m_loading, true);
    if (qobject_cast<QPlainTextDocumentLayout*>(shown->documentLayout()) == nullptr) {
        shown->setDocumentLayout(new QPlainTextDocumentLayout(shown));
    }
    prepareDocument(shown);
    EditorCharacterCounter::of(shown);
    if (shown != document()) {
        // The watch on the previous document has to end here, or deleting that document later
        // would replace the one now shown with an empty one.
        disconnect(m_shownDocumentGone);
        setDocument(shown);
        // A document deleted while shown would leave Qt's view pointing at freed memory.
        m_shownDocumentGone = connect(shown, &QObject::destroyed, this, [this] {
            const QScopedValueRollback reloading(m_loading, true);
            // Given null, QPlainTextEdit makes a document of its own, which needs the font, margin
            // and counter like any other.
            setDocument(nullptr);
            prepareDocument(document());
            EditorCharacterCounter::of(document());
        });
    }
    EditorLines::restoreRowCounts(*shown);
    const int last = lastPosition(*shown);
    QTextCursor cursor(shown);
    // The document may have become shorter since the state was taken, and QTextCursor rejects a
    // position past the end: with a last position of 40, a saved 55 becomes 40.
    cursor.setPosition(std::clamp(state.anchor, 0, last));
    cursor.setPosition(std::clamp(state.position, 0, last), QTextCursor::KeepAnchor);
    setTextCursor(cursor);
    // Scrolling comes last because setTextCursor scrolls to show the caret and would override the
    // restored value.
    verticalScrollBar()->setValue(state.verticalScroll);
}

bool MarkdownTextView::offerImage(const QMimeData* data) {
    if (!m_imagePasteHandler || isReadOnly() || data == nullptr) {
        return false;
    }
    const ClipboardImage::ImageExtraction found = ClipboardImage::extract(data);
    // Without an image there may still be a problem to report, for data that held one but could
    // not be used. False is also the answer when the handler declines, so it does not by itself
    // mean there was no image.
    if (!found.image) {
        reportImageProblem(found.problem);
        return false;
    }
    return m_imagePasteHandler(*found.image);
}

void MarkdownTextView::reportImageProblem(const std::optional<ImageProblem>& problem) const {
    if (problem && m_imageProblemHandler) {
        m_imageProblemHandler(problem->message());
    }
}

std::optional<PastedImage> MarkdownTextView::extractImage(const QMimeData* data) {
    return ClipboardImage::extractImage(data);
}

std::optional<QByteArray> MarkdownTextView::pngData(const PastedImage& image) {
    return ClipboardImage::pngData(image);
}

void MarkdownTextView::pasteSmart() {
    paste();
}

// Qt asks this for drags and for canPaste(). Data with an image but no text would fail Qt's own
// check, so the image is looked for first.
bool MarkdownTextView::canInsertFromMimeData(const QMimeData* source) const {
    if (m_imagePasteHandler && !isReadOnly() && ClipboardImage::mayHoldImage(source)) {
        return true;
    }
    return QPlainTextEdit::canInsertFromMimeData(source);
}

// Every paste (keys, menus, middle click) and the text part of every drop arrives here.
void MarkdownTextView::insertFromMimeData(const QMimeData* source) {
    if (source == nullptr || isReadOnly()) {
        return;
    }
    if (!m_imageAlreadyOffered && offerImage(source)) {
        return;
    }
    const QString text = source->text();
    if (!text.isEmpty()) {
        insertAtCursor(text);
    }
}

void MarkdownTextView::insertAtCursor(const QString& text) {
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    // Read before the insertion, which removes the selection and leaves the cursor behind the new
    // text; the two positions then enclose what has to be checked for long blocks.
    const int start = cursor.selectionStart();
    cursor.insertText(EditorDocumentText::toDocument(text), QTextCharFormat());
    EditorPieces::cutLongBlocks(cursor, start, cursor.position());
    cursor.endEditBlock();
    setTextCursor(cursor);
    ensureCursorVisible();
}

// Goes through EditorPieces::text so that a selection running over a cut is copied without a line
// break the text does not have. The caller takes ownership of the data.
QMimeData* MarkdownTextView::createMimeDataFromSelection() const {
    auto* data = new QMimeData;
    const QTextCursor cursor = textCursor();
    data->setText(EditorPieces::text(*document(), cursor.selectionStart(), cursor.selectionEnd()));
    return data;
}

// An image goes in where it is dropped; when the handler does not take it, the drop is an ordinary
// text drop (the image is not offered a second time).
void MarkdownTextView::dropEvent(QDropEvent* event) {
    const QMimeData* data = event->mimeData();
    // Qt shows a drop caret while dragging and clears it in its own drop handling. The paths that
    // do not get that far send this leave event to remove it.
    QDragLeaveEvent leave;
    if (m_imagePasteHandler && !isReadOnly()) {
        const ClipboardImage::ImageExtraction found = ClipboardImage::extract(data);
        if (found.image) {
            QPlainTextEdit::dragLeaveEvent(&leave);
            // The caret moves before the handler runs, so a handler that inserts at the caret does
            // so at the drop point. It stays there if the handler declines.
            setTextCursor(cursorForPosition(event->position().toPoint()));
            if (m_imagePasteHandler(*found.image)) {
                event->acceptProposedAction();
                return;
            }
        }
        reportImageProblem(found.problem);
    }
    // Asks the base class by name, because this class's override also accepts images, and at this
    // point only text is still of use.
    if (!QPlainTextEdit::canInsertFromMimeData(data)) {
        QPlainTextEdit::dragLeaveEvent(&leave);
        event->ignore();
        return;
    }
    const QScopedValueRollback offered(m_imageAlreadyOffered, true);
    QPlainTextEdit::dropEvent(event);
}

// The view's own key handling comes first: list continuation, then deletions at a cut or a line
// break pair. Whichever takes the key has done the whole edit, and Qt never sees it. Any other key
// goes to Qt, with the format made plain beforehand and the caret and block length put right
// afterwards.
void MarkdownTextView::keyPressEvent(QKeyEvent* event) {
    if (ListContinuationKeys::handle(*this, *event)) {
        event->accept();
        return;
    }
    if (!isReadOnly() && (deleteAcrossCut(event) || deleteLineBreakPair(event))) {
        event->accept();
        return;
    }
    const bool forward =
        event->matches(QKeySequence::MoveToNextChar) || event->matches(QKeySequence::SelectNextChar);
    const bool backward =
        event->matches(QKeySequence::MoveToPreviousChar) || event->matches(QKeySequence::SelectPreviousChar);
    // Taken before Qt moves the caret, so stepOverCut can recognise a move of exactly one
    // position.
    const int before = textCursor().position();
    typePlain();
    QPlainTextEdit::keyPressEvent(event);
    keepCaretOutOfLineBreak(forward);
    if (forward || backward) {
        stepOverCut(before);
    }
    // Undo and redo go back to states that were already cut; cutting then would drop the redo steps.
    if (!event->matches(QKeySequence::Undo) && !event->matches(QKeySequence::Redo)) {
        cutBlockAtCaret();
    }
}

void MarkdownTextView::inputMethodEvent(QInputMethodEvent* event) {
    typePlain();
    QPlainTextEdit::inputMethodEvent(event);
    cutBlockAtCaret();
}

// Typing in an empty piece would give the new characters, and a line break typed after them, the cut
// mark; typed text is always plain.
void MarkdownTextView::typePlain() {
    if (EditorPieces::mayHaveCuts(*document()) && EditorPieces::typesCutMark(textCursor())) {
        setCurrentCharFormat(QTextCharFormat());
    }
}

// A cut is one place in the text: a step from one side of it to the other goes on by a character.
void MarkdownTextView::stepOverCut(int before) {
    QTextCursor cursor = textCursor();
    const int position = cursor.position();
    const QTextBlock block = cursor.block();
    // Say one piece ends at 10 and the next starts at 11, both the same place in the text. A step
    // right from 10 lands on 11 and goes on to 12; a step left from 11 lands on 10 and goes on to
    // 9. Longer moves, and steps that end elsewhere in a block, are left as they are.
    const bool crossedForward = position == before + 1 && cursor.atBlockStart();
    const bool crossedBackward =
        position == before - 1 && block.next().isValid() && position == blockEnd(block);
    const QTextBlock cutBlock = crossedForward ? block : block.next();
    if (!(crossedForward || crossedBackward) || !EditorPieces::startsAfterCut(cutBlock)) {
        return;
    }
    const auto mode = cursor.hasSelection() ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    cursor.movePosition(crossedForward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter, mode);
    setTextCursor(cursor);
}

// Backspace at the start of a piece and Delete at the end of one remove the character beyond the cut,
// as they would with no cut there.
bool MarkdownTextView::deleteAcrossCut(QKeyEvent* event) {
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection() || !EditorPieces::mayHaveCuts(*document())) {
        return false;
    }
    const QTextBlock block = cursor.block();
    // Shift+Backspace counts as Backspace; with any other modifier, such as the one for deleting a
    // word, the key is not handled here.
    const bool backspace = event->key() == Qt::Key_Backspace && !(event->modifiers() & ~Qt::ShiftModifier);
    if (backspace && cursor.atBlockStart() && EditorPieces::startsAfterCut(block)) {
        // Hops over the separator and deletes on the far side, so the cut itself stays: Backspace
        // in a piece starting at 11 moves to 10 and removes the character before it. Delete below
        // mirrors this, moving from 10 to 11 and removing the character after it.
        cursor.setPosition(cursor.position() - 1);
        cursor.deletePreviousChar();
    } else if (event->matches(QKeySequence::Delete) && cursor.position() == blockEnd(block) &&
               EditorPieces::startsAfterCut(block.next())) {
        cursor.setPosition(cursor.position() + 1);
        cursor.deleteChar();
    } else {
        return false;
    }
    setTextCursor(cursor);
    ensureCursorVisible();
    return true;
}

void MarkdownTextView::mousePressEvent(QMouseEvent* event) {
    // Qt's handling of the press can scroll the view, so the earlier value is kept for the
    // triple-click test.
    const int scroll = verticalScrollBar()->value();
    QPlainTextEdit::mousePressEvent(event);
    selectLineOnTripleClick(event, scroll);
    keepCaretOutOfLineBreak(false);
}

void MarkdownTextView::mouseMoveEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseMoveEvent(event);
    keepTripleClickLine(event);
    keepCaretOutOfLineBreak(false);
}

void MarkdownTextView::mouseReleaseEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseReleaseEvent(event);
    m_tripleClickLine.reset();
    keepCaretOutOfLineBreak(false);
}

void MarkdownTextView::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    noteDoubleClick(event->position().toPoint());
    keepCaretOutOfLineBreak(false);
}

// Place and height come from Qt in viewport coordinates; the width is set here because the view's
// own cursor width is 0.
QRect MarkdownTextView::caretRect() const {
    const QRect rect = cursorRect();
    return {rect.x(), rect.y(), kCaretWidth, rect.height()};
}

// The caret shows at once wherever it goes, then blinks at the desktop's rate.
void MarkdownTextView::restartCaretBlink() {
    // The cursor has already moved, so the rectangle painted last is the only record of where the
    // old caret must be wiped.
    viewport()->update(m_drawnCaret);
    m_caretOn = hasFocus();
    // The flash time covers a whole on-and-off cycle, so each tick takes half of it: 1000 ms gives
    // a tick every 500 ms. At zero or below the desktop wants no blinking, and the caret stays on
    // without a timer.
    const int flashTime = QApplication::cursorFlashTime();
    if (m_caretOn && flashTime > 0) {
        m_caretBlink.start(flashTime / 2, this);
    } else {
        m_caretBlink.stop();
    }
    viewport()->update(caretRect());
}

void MarkdownTextView::paintEvent(QPaintEvent* event) {
    QPlainTextEdit::paintEvent(event);
    // Emptied on every paint and filled again only while the caret is on, so it does not keep the
    // place of a caret that is no longer shown.
    m_drawnCaret = QRect();
    if (m_caretOn && hasFocus() && !isReadOnly()) {
        m_drawnCaret = caretRect();
        if (event->rect().intersects(m_drawnCaret)) {
            QPainter painter(viewport());
            painter.fillRect(m_drawnCaret, Qt::black);
        }
    }
}

void MarkdownTextView::resizeEvent(QResizeEvent* event) {
    QPlainTextEdit::resizeEvent(event);
    // The width decides how lines wrap, so the row counts are restored once Qt has taken the new
    // size.
    EditorLines::restoreRowCounts(*document());
}

void MarkdownTextView::focusInEvent(QFocusEvent* event) {
    QPlainTextEdit::focusInEvent(event);
    restartCaretBlink();
}

void MarkdownTextView::focusOutEvent(QFocusEvent* event) {
    QPlainTextEdit::focusOutEvent(event);
    // Switched off before the update, so the repaint it asks for draws no caret.
    m_caretOn = false;
    m_caretBlink.stop();
    viewport()->update(m_drawnCaret);
}

void MarkdownTextView::timerEvent(QTimerEvent* event) {
    // Qt's editor runs timers of its own through this same event, so ticks that are not the
    // caret's must be passed on.
    if (event->timerId() != m_caretBlink.timerId()) {
        QPlainTextEdit::timerEvent(event);
        return;
    }
    m_caretOn = !m_caretOn;
    // Scrolling or a new layout can shift the caret on screen without moving the cursor, so both
    // the last painted place and the present one are repainted.
    viewport()->update(m_drawnCaret.united(caretRect()));
}

} // namespace tarnel
