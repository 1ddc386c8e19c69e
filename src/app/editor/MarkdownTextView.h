#pragma once

#include "app/editor/EditorDocumentState.h"
#include "app/editor/EditorLines.h"
#include "app/editor/PastedImage.h"
#include "core/editing/TextRange.h"
#include "core/images/ImageProblem.h"

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <functional>
#include <optional>

class QMimeData;

namespace tarnel {

// The plain-text Markdown editor. Its text and positions are those of the document model: UTF-16
// code units, "\n" as the line break, every other character (carriage returns, no-break and line
// separators, control characters) kept as it is. Images that arrive by paste or drop are first offered
// to `imagePasteHandler`; text pastes are always plain.
class MarkdownTextView : public QPlainTextEdit {
    Q_OBJECT
public:
    // Answers true when it has taken the image: the pasted or dropped data is then consumed.
    using ImagePasteHandler = std::function<bool(const PastedImage&)>;
    // Told the status-line message when offered image data could not be used.
    using ImageProblemHandler = std::function<void(const QString& message)>;

    static constexpr double kDefaultFontSize = 15;
    static constexpr int kTextInset = 18;

    explicit MarkdownTextView(QWidget* parent = nullptr);

    // The whole text, exactly as the model holds it.
    QString text() const;
    // Replaces the whole text without an undo step (the undo history is cleared) and without
    // `textEdited`; the caret goes to the start. Other listeners of the document still hear it.
    void setText(const QString& text);

    // Positions in the text and in the document differ where a very long line is shown in pieces.
    qsizetype textPosition(int documentPosition) const;
    int documentPosition(qsizetype textPosition) const;

    TextRange selectedRange() const;
    // Selects (location, length), cut down to the text; the caret goes to the end of the range.
    void setSelectedRange(qsizetype location, qsizetype length);
    void setSelectedRange(TextRange range) { setSelectedRange(range.location, range.length); }

    // Replaces the range (cut down to the text) by `replacement` as one undoable change that is
    // reported like a typed one (`textEdited`, `textChanged`, the document's `contentsChange`).
    // Refused, changing nothing, while the view is read-only. The selection is left to the caller.
    bool replaceRange(qsizetype location, qsizetype length, const QString& replacement);

    // User-perceived characters of the whole text, kept up to date edit by edit.
    qsizetype characterCount() const;

    void setImagePasteHandler(ImagePasteHandler handler) { m_imagePasteHandler = std::move(handler); }
    const ImagePasteHandler& imagePasteHandler() const { return m_imagePasteHandler; }
    void setImageProblemHandler(ImageProblemHandler handler) { m_imageProblemHandler = std::move(handler); }

    // The monospaced system font at `size` (in pixels, the size the settings name); default 15.
    void setEditorFontSize(double size);
    // Text, background and selection colours; the selected text keeps the text colour. The caret is
    // always black.
    void setColors(const QColor& text, const QColor& background, const QColor& selection);

    // A document for one tab: plain-text layout, the editor's font and insets, `text` loaded without an
    // undo step, and its character counter. Owned by `owner` (the view never deletes it).
    QTextDocument* createDocument(const QString& text, QObject* owner);
    // The shown document with the current selection and scroll position.
    EditorDocumentState documentState() const;
    // Shows the state's document with its selection and scroll position restored. Not an edit:
    // `textEdited` is not emitted (Qt's own `textChanged` is, once). The document shown before is
    // left alone, except the view's built-in first document, which Qt deletes once it is replaced.
    // Delete a document only after another one is shown; if the shown one goes anyway, the view
    // falls back to an empty document of its own.
    void showDocument(const EditorDocumentState& state);

    // Offers the image in `data` to the handler; true when the handler took it. Nothing is read from
    // the data when there is no handler or the view is read-only.
    bool offerImage(const QMimeData* data);

    // The static operations on pasted data, under the names the rest of the editor code knows.
    static std::optional<PastedImage> extractImage(const QMimeData* data);
    static std::optional<QByteArray> pngData(const PastedImage& image);

public slots:
    // Paste from the clipboard, the same as Ctrl+V: the clipboard's image to the handler, otherwise
    // its text, without formatting.
    void pasteSmart();

signals:
    // Every change of the shown document's text except `setText` and `showDocument`: typing, input
    // methods, paste, drop, cut, undo, redo and `replaceRange`.
    void textEdited();

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
    QMimeData* createMimeDataFromSelection() const override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    // They would turn carriage returns into line breaks and no-break spaces into spaces; text(),
    // setText() and replaceRange() keep every character.
    using QPlainTextEdit::appendPlainText;
    using QPlainTextEdit::insertPlainText;
    using QPlainTextEdit::setPlainText;
    using QPlainTextEdit::toPlainText;

    void prepareDocument(QTextDocument* document) const;
    void insertAtCursor(const QString& text);
    bool deleteLineBreakPair(QKeyEvent* event);
    bool deleteAcrossCut(QKeyEvent* event);
    void typePlain();
    void cutBlockAtCaret();
    void stepOverCut(int before);
    void keepCaretOutOfLineBreak(bool movingForward);
    void noteDoubleClick(const QPoint& at);
    void selectLineOnTripleClick(const QMouseEvent* event, int scrollBefore);
    void keepTripleClickLine(const QMouseEvent* event);
    QRect caretRect() const;
    void restartCaretBlink();

    void reportImageProblem(const std::optional<ImageProblem>& problem) const;

    ImagePasteHandler m_imagePasteHandler;
    ImageProblemHandler m_imageProblemHandler;
    double m_fontSize = kDefaultFontSize;
    bool m_loading = false;
    bool m_imageAlreadyOffered = false;
    QMetaObject::Connection m_shownDocumentGone;
    QBasicTimer m_caretBlink;
    bool m_caretOn = false;
    QRect m_drawnCaret;
    QElapsedTimer m_doubleClickTime;
    QPoint m_doubleClickAt;
    std::optional<EditorLines::Span> m_tripleClickLine;
};

} // namespace tarnel
