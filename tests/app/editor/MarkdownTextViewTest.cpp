// The editor view as the document model sees it: exact text, UTF-16 positions, one-step undoable
// replacements, read-only refusal, input methods, per-tab documents, "\r\n" line breaks and looks.
#include "app/editor/MarkdownTextView.h"

#include "EditorTestSupport.h"
#include "TestSupport.h"
#include "app/editor/DocumentTextCopy.h"
#include "core/editing/GraphemeCount.h"
#include "core/editing/LongLines.h"

#include <QApplication>
#include <QClipboard>
#include <QFontInfo>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>
#include <algorithm>
#include <memory>
#include <optional>

using namespace tarnel;

namespace {

// Takes UTF-16 so the tests can spell invisible characters as escapes. The text ends at the first
// null, which is why the "nul" rows are built from QChar instead.
QString u16(const char16_t* text) {
    return QString::fromUtf16(text);
}

// A shown, active top-level window holding the editor, as in the application.
// Every Latin character one cell wide and every Chinese one two: CJK monospaced faces count as
// "dual" spacing, so the font's fixed-pitch flag alone would not say it.
bool isMonospaced(const QFont& font) {
    const QFontMetricsF metrics(font);
    // The advance of "M" is the cell the others are measured against, so the check holds at
    // whatever size the font has.
    const qreal cell = metrics.horizontalAdvance(QLatin1Char('M'));
    for (const QString& latin :
         {QStringLiteral("i"), QStringLiteral("."), QStringLiteral("W"), QStringLiteral(" ")}) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(latin), cell)) {
            return false;
        }
    }
    // The full-width comma is checked beside the ideograph because a fallback font could supply
    // one of them with another width.
    return qFuzzyCompare(metrics.horizontalAdvance(QStringLiteral("中")), 2 * cell) &&
           qFuzzyCompare(metrics.horizontalAdvance(QStringLiteral("，")), 2 * cell);
}

using Window = test::EditorWindow;

} // namespace

// Each test makes its own view, so no text or history passes from one to the next. The tests that
// depend on activation, real geometry or painting put the view in a Window; the others send their
// keys straight to a view that is not shown.
class MarkdownTextViewTest : public QObject {
    Q_OBJECT

private slots:
    // Runs once before the tests. A flash time of 0 stops the caret from blinking, so looks()
    // finds it painted whenever it grabs the viewport.
    void initTestCase() { QApplication::setCursorFlashTime(0); }

    // The rows gather characters QTextDocument treats specially, which an ordinary toPlainText()
    // would change, and lengths that make the view split a line.
    void textRoundTrip_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("# Title\n\nbody");
        QTest::newRow("trailing line feed") << QStringLiteral("a\n");
        QTest::newRow("only line feeds") << QStringLiteral("\n\n\n");
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n");
        QTest::newRow("lone cr") << QStringLiteral("a\rb\r");
        QTest::newRow("lf cr") << QStringLiteral("a\n\rb");
        // toPlainText() turns U+00A0 into an ordinary space, so this row fails if the text is read
        // that way.
        QTest::newRow("no-break space") << u16(u"a\u00A0b\u202Fc");
        QTest::newRow("line separator") << u16(u"a\u2028b");
        // U+2029 is what QTextDocument itself uses between blocks, so as part of the text it has
        // to stay distinct from a line feed.
        QTest::newRow("paragraph separator") << u16(u"a\u2029b\u2029");
        QTest::newRow("next line") << u16(u"a\u0085b");
        QTest::newRow("tab vertical tab form feed") << QStringLiteral("a\tb\vc\fd");
        QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x") + QChar(0);
        QTest::newRow("qt frame characters") << u16(u"a\uFDD0b\uFDD1c");
        QTest::newRow("object replacement") << u16(u"a\uFFFCb");
        QTest::newRow("emoji and marks") << u16(u"e\u0301 \U0001F469\u200D\U0001F4BB 中文");
        // Half a surrogate pair is not valid UTF-16, and a detour through UTF-8 would replace it.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) + QStringLiteral("x");
        QTest::newRow("byte order mark") << u16(u"\uFEFFtext");
        // Lines long enough to be shown in pieces.
        QTest::newRow("long line") << QStringLiteral("a").repeated(20000);
        QTest::newRow("long brackets among lines")
            << QStringLiteral("# t\r\n") + QStringLiteral("[").repeated(30000) + QStringLiteral("\n\nend\n");
        QTest::newRow("long nul") << QString(20000, QChar(0));
        // One repeat is five UTF-16 units but three characters as a reader counts them, 25,000
        // units in all, so a cut at a fixed number of units could fall inside a surrogate pair or
        // before the accent.
        QTest::newRow("long emoji and marks") << u16(u"\U0001F600e\u0301\u00A0").repeated(5000);
        QTest::newRow("long prose") << QStringLiteral("word ").repeated(5000);
    }

    // Whatever the model hands the editor comes back unchanged, by every way text goes in.
    void textRoundTrip() {
        QFETCH(QString, text);
        MarkdownTextView view;
        view.setText(text);
        QCOMPARE(view.text(), text);
        // The view's count is in graphemes, not UTF-16 units, and is compared with a fresh count
        // of the whole text.
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));

        // Insertion between two characters gives the text a neighbour on both sides: the "crlf"
        // row must come back as "<a\r\nb\r\n>", with its breaks at the edges intact.
        view.setText(QStringLiteral("<>"));
        QVERIFY(view.replaceRange(1, 0, text));
        QCOMPARE(view.text(), QStringLiteral("<") + text + QStringLiteral(">"));

        // Declared after the view, so it is destroyed first and takes the shown document with it
        // while the view still exists.
        QObject owner;
        view.showDocument({view.createDocument(text, &owner)});
        QCOMPARE(view.text(), text);
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));
    }

    // The invisible stand-ins that carry those characters through QTextDocument cannot stand for
    // themselves.
    void standInsAreReserved() {
        MarkdownTextView view;
        // U+FFF0 comes back as a carriage return, U+FFF1 as U+2029 and U+FFF4 as U+2028. A text
        // that holds them does not survive the round trip, so they have no row above.
        view.setText(u16(u"a\uFFF0b\uFFF1c\uFFF4"));
        QCOMPARE(view.text(), u16(u"a\rb\u2029c\u2028"));
    }

    void setTextIsNotAnEdit() {
        MarkdownTextView view;
        // Typing first gives the document an undo history and moves the caret to 5; without that,
        // the checks after the load would pass on a fresh view anyway.
        QTest::keyClicks(&view, QStringLiteral("typed"));
        QVERIFY(view.document()->isUndoAvailable());
        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        view.setText(QStringLiteral("loaded"));
        QCOMPARE(edited.count(), 0);
        QVERIFY(!view.document()->isUndoAvailable());
        QCOMPARE(view.selectedRange(), (TextRange{0, 0}));
    }

    void replaceRangeIsOneUndoableStep() {
        MarkdownTextView view;
        view.setText(QStringLiteral("hello"));
        view.setSelectedRange(5, 0);
        // Two keys, but Qt merges neighbouring typed characters into one undo step, so the second
        // undo below removes "XY" whole.
        QTest::keyClicks(&view, QStringLiteral("XY"));
        QCOMPARE(view.text(), QStringLiteral("helloXY"));

        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        QSignalSpy changed(&view, &QPlainTextEdit::textChanged);
        QSignalSpy contents(view.document(), &QTextDocument::contentsChange);
        QVERIFY(view.replaceRange(0, 5, QStringLiteral("HELLO\r\nthere\n")));
        QCOMPARE(view.text(), QStringLiteral("HELLO\r\nthere\nXY"));
        // Removing "hello" and inserting the new text must arrive as one change: a listener told
        // of them separately would see a text that was never meant to exist.
        QCOMPARE(edited.count(), 1);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(contents.count(), 1);

        view.undo();
        QCOMPARE(view.text(), QStringLiteral("helloXY"));
        view.undo();
        QCOMPARE(view.text(), QStringLiteral("hello"));
        view.redo();
        view.redo();
        QCOMPARE(view.text(), QStringLiteral("HELLO\r\nthere\nXY"));
        // One report for the replacement, two for the undos and two for the redos: undo and redo
        // count as edits, unlike setText().
        QCOMPARE(edited.count(), 5);
    }

    // A typed character and a replacement are reported through the same signals, the same number
    // of times.
    void replaceRangeIsReportedLikeTyping() {
        MarkdownTextView view;
        view.setText(QStringLiteral("ab"));
        view.setSelectedRange(1, 0);
        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        QSignalSpy changed(&view, &QPlainTextEdit::textChanged);
        QSignalSpy contents(view.document(), &QTextDocument::contentsChange);
        QTest::keyClick(&view, Qt::Key_X);
        QCOMPARE(view.text(), QStringLiteral("axb"));
        // What typing reports is the measure here, rather than fixed numbers, so the two ways of
        // editing are held equal even if Qt's own counts change.
        const QList<int> typed = {int(edited.count()), int(changed.count()), int(contents.count())};
        // The arguments are position, characters removed and characters added: one character added
        // at 1.
        QCOMPARE(contents.takeLast(), (QList<QVariant>{1, 0, 1}));

        // The contents spy is not cleared, because takeLast() has removed its entry; a second one
        // left behind would make the counts below differ.
        edited.clear();
        changed.clear();
        QVERIFY(view.replaceRange(2, 0, QStringLiteral("y")));
        QCOMPARE(view.text(), QStringLiteral("axyb"));
        QCOMPARE((QList<int>{int(edited.count()), int(changed.count()), int(contents.count())}), typed);
        QCOMPARE(contents.takeLast(), (QList<QVariant>{2, 0, 1}));
    }

    void replaceRangeCutsRangesToTheText() {
        MarkdownTextView view;
        view.setText(QStringLiteral("abc"));
        // Only one character follows position 2, so the length of 50 is cut to 1 and just "c" is
        // replaced.
        QVERIFY(view.replaceRange(2, 50, QStringLiteral("Z")));
        QCOMPARE(view.text(), QStringLiteral("abZ"));
        // A start of 10 lies past the three characters and is moved back to the end, which makes
        // this an append.
        QVERIFY(view.replaceRange(10, 0, QStringLiteral("!")));
        QCOMPARE(view.text(), QStringLiteral("abZ!"));
        QVERIFY(view.replaceRange(0, 4, QString()));
        QCOMPARE(view.text(), QString());
    }

    void readOnlyRefusesReplacement() {
        MarkdownTextView view;
        view.setText(QStringLiteral("fixed"));
        view.setReadOnly(true);
        // The document is watched as well as the view, so a change that was made and then taken
        // back would show too.
        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        QSignalSpy contents(view.document(), &QTextDocument::contentsChange);
        QVERIFY(!view.replaceRange(0, 5, QStringLiteral("changed")));
        QCOMPARE(view.text(), QStringLiteral("fixed"));
        QCOMPARE(edited.count(), 0);
        QCOMPARE(contents.count(), 0);
        QVERIFY(!view.document()->isUndoAvailable());
    }

    void selectionInUtf16Units() {
        MarkdownTextView view;
        // In UTF-16 units: "a" at 0, the emoji at 1 and 2, "b" at 3, the ideograph at 4, the
        // carriage return at 5, the line feed at 6 and "x" at 7, eight in all.
        const QString text = u16(u"a\U0001F600b中\r\nx");
        view.setText(text);
        view.setSelectedRange(1, 2);
        QCOMPARE(view.selectedRange(), (TextRange{1, 2}));
        QCOMPARE(view.textCursor().selectedText(), u16(u"\U0001F600"));
        view.setSelectedRange(3, 4);
        QCOMPARE(view.selectedRange(), (TextRange{3, 4}));
        QCOMPARE(view.text().mid(3, 4), QStringLiteral("b中\r\n"));
        // From 7 one unit is left, so the length of 100 becomes 1.
        view.setSelectedRange(TextRange{7, 100});
        QCOMPARE(view.selectedRange(), (TextRange{7, 1}));
        // The range from -3 to -2 lies wholly before the text and collapses to an empty one at the
        // start; its length is not carried over to the first character.
        view.setSelectedRange(-3, 1);
        QCOMPARE(view.selectedRange(), (TextRange{0, 0}));

        // The emoji's two units give way to one, so what follows moves down by one: the carriage
        // return is now at 4 and the line feed at 5.
        QVERIFY(view.replaceRange(1, 2, QStringLiteral("x")));
        QCOMPARE(view.text(), u16(u"axb中\r\nx"));
        // Between the two halves of "\r\n" is a position like any other for the model.
        QVERIFY(view.replaceRange(5, 0, QStringLiteral("!")));
        QCOMPARE(view.text(), u16(u"axb中\r!\nx"));
    }

    // Copy puts the exact text on the clipboard, and pasting it back inserts it unchanged.
    void copyAndPasteKeepTheText() {
        MarkdownTextView view;
        const QString text = u16(u"a\u00A0b\r\nc\u2028d\re");
        view.setText(text);
        view.selectAll();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);
        // Everything is still selected after the copy. Without moving the caret to the end, the
        // paste would replace the text with itself and a lost character next to the join would go
        // unnoticed.
        view.setSelectedRange(view.text().size(), 0);
        view.paste();
        QCOMPARE(view.text(), text + text);
    }

    void inputMethodCommitIsOneUndoStep() {
        // The window has to be active, because QInputMethod asks the object that has the focus for
        // the caret.
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        view.setText(QStringLiteral("ab"));
        view.setSelectedRange(1, 0);
        QStringList reported;
        // Stores the text at the moment of each report, so that a state which exists only between
        // two events can be checked afterwards.
        connect(&view, &MarkdownTextView::textEdited, &view, [&] { reported << view.text(); });

        for (const QString& preedit :
             {QStringLiteral("z"), QStringLiteral("zhong"), QStringLiteral("zhongwen")}) {
            // The attribute puts a visible cursor at the end of the composed letters, as an input
            // method does while the user types.
            QInputMethodEvent composing(
                preedit, {QInputMethodEvent::Attribute(QInputMethodEvent::Cursor, int(preedit.size()), 1)});
            QApplication::sendEvent(&view, &composing);
            // Composed letters are drawn at the caret but are not yet part of the document.
            QCOMPARE(view.text(), QStringLiteral("ab"));
        }
        // The candidate window is placed at the caret that the input method is told about.
        QGuiApplication::inputMethod()->update(Qt::ImQueryAll);
        const QRectF reportedCaret = QGuiApplication::inputMethod()->cursorRectangle();
        const QRect caret = view.cursorRect();
        // cursorRect() is in viewport coordinates while the input method works in those of the
        // window, so the point is mapped before the two are compared.
        const QPoint caretInWindow = view.viewport()->mapTo(&window.top, caret.topLeft());
        QCOMPARE(reportedCaret.toRect().topLeft(), caretInWindow);
        QCOMPARE(reportedCaret.height(), qreal(caret.height()));

        QInputMethodEvent commit;
        commit.setCommitString(QStringLiteral("中文"));
        QApplication::sendEvent(&view, &commit);
        QCOMPARE(view.text(), QStringLiteral("a中文b"));
        // The caret was at 1 and two characters went in, so it ends at 3.
        QCOMPARE(view.selectedRange(), (TextRange{3, 0}));
        QCOMPARE(reported.last(), QStringLiteral("a中文b"));
        QVERIFY(!reported.contains(QStringLiteral("azhongwenb")));
        QCOMPARE(view.characterCount(), 4);

        view.undo();
        QCOMPARE(view.text(), QStringLiteral("ab"));
        view.redo();
        QCOMPARE(view.text(), QStringLiteral("a中文b"));
    }

    void documentsKeepTheirOwnHistorySelectionAndScroll() {
        // Declared before the window, so both documents outlive the view that shows them.
        QObject owner;
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        QString longText;
        // Enough lines that the scroll bar can reach 150, with "\r\n" breaks so that the saved
        // positions have to count both halves.
        for (int i = 0; i < 400; ++i) {
            longText += QStringLiteral("line %1\r\n").arg(i);
        }
        QTextDocument* first = view.createDocument(longText, &owner);
        QTextDocument* second = view.createDocument(QStringLiteral("second"), &owner);
        QCOMPARE(first->documentMargin(), qreal(MarkdownTextView::kTextInset));
        QCOMPARE(first->defaultFont(), view.font());
        // The initial text is not an undo step; otherwise the first undo in a new tab would empty
        // it.
        QVERIFY(!first->isUndoAvailable());

        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        view.showDocument({first});
        QCOMPARE(edited.count(), 0);
        view.setSelectedRange(6, 0);
        QTest::keyClicks(&view, QStringLiteral("X"));
        QCOMPARE(edited.count(), 1);
        view.setSelectedRange(20, 5);
        // The scroll bar of a QPlainTextEdit counts lines, not pixels.
        view.verticalScrollBar()->setValue(150);
        const EditorDocumentState left = view.documentState();
        QCOMPARE(left.verticalScroll, 150);

        // The two sixes put the caret behind "second", which is where the typed "!" lands.
        view.showDocument({second, 6, 6, 0});
        QCOMPARE(edited.count(), 1);
        QCOMPARE(view.text(), QStringLiteral("second"));
        QCOMPARE(view.characterCount(), 6);
        QTest::keyClicks(&view, QStringLiteral("!"));
        QCOMPARE(view.text(), QStringLiteral("second!"));

        view.showDocument(left);
        // The two typed characters account for both reports; showing a document adds none.
        QCOMPARE(edited.count(), 2);
        QCOMPARE(view.text(), QStringLiteral("line 0X") + longText.mid(6));
        QCOMPARE(view.selectedRange(), (TextRange{20, 5}));
        QCOMPARE(view.verticalScrollBar()->value(), 150);
        QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
        // Undo takes back the "X" typed before the switch and leaves the "!" typed later in the
        // other document: the histories are separate.
        view.undo();
        QCOMPARE(view.text(), longText);
        QCOMPARE(second->toRawText(), QStringLiteral("second!"));
    }

    void deletingTheShownDocumentLeavesAnEmptyEditor() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        // Held by pointer so that it can be destroyed in the middle of the test.
        auto owner = std::make_unique<QObject>();
        view.showDocument({view.createDocument(QStringLiteral("gone soon"), owner.get())});
        QSignalSpy edited(&view, &MarkdownTextView::textEdited);
        // The document goes with its owner while the view is still showing it, so the view has to
        // find itself another one.
        owner.reset();
        QCOMPARE(view.text(), QString());
        // Losing the document must not look like the user deleting the text: a listener would take
        // the empty text for an edit.
        QCOMPARE(edited.count(), 0);
        QCOMPARE(view.characterCount(), 0);
        QTest::keyClicks(&view, QStringLiteral("still works"));
        QCOMPARE(view.text(), QStringLiteral("still works"));
        QCOMPARE(view.characterCount(), 11);
        // The document that steps in gets the same inset as those from createDocument(), so the
        // text does not jump to the edge.
        QCOMPARE(view.document()->documentMargin(), qreal(MarkdownTextView::kTextInset));
    }

    void lineFeedAfterCarriageReturnActsAsOneBreak() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        // The first carriage return is at 2 and its line feed at 3, "cd" starts at 4, the second
        // break is at 6 and 7, and "ef" starts at 8.
        view.setText(QStringLiteral("ab\r\ncd\r\nef"));

        view.setSelectedRange(2, 0);
        // The caret steps from 2 to 4 without stopping at 3, between the halves of the break.
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(view.selectedRange(), (TextRange{4, 0}));
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));
        view.setSelectedRange(0, 0);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));
        // Pressed again at the end of the line, End must stay before the carriage return and not
        // creep past it.
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));
        QTest::keyClick(&view, Qt::Key_Down);
        // Down keeps the column: two characters into "cd" is 6, in front of its carriage return.
        QCOMPARE(view.selectedRange(), (TextRange{6, 0}));
        view.setSelectedRange(4, 0);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view.selectedRange(), (TextRange{2, 2}));

        // A click far right of the first line puts the caret before its line break.
        const QRect firstLine = view.cursorRect(QTextCursor(view.document()));
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(view.viewport()->width() - 5, firstLine.center().y()));
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));

        view.setSelectedRange(4, 0);
        // With the caret behind the break, Backspace removes both halves, which joins "ab" and
        // "cd"; the break after them then sits at 4 and 5.
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.text(), QStringLiteral("abcd\r\nef"));
        view.setSelectedRange(4, 0);
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(view.text(), QStringLiteral("abcdef"));
        view.undo();
        QCOMPARE(view.text(), QStringLiteral("abcd\r\nef"));
        // Position 5 lies between the halves, where the arrow keys do not stop, so it is set
        // directly. Backspace there removes only the carriage return and leaves a lone line feed.
        view.setSelectedRange(5, 0);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.text(), QStringLiteral("abcd\nef"));
    }

    // Chinese, Latin and mixed lines all get the same height, at every size the settings allow.
    void mixedChineseAndLatinLinesAreEven() {
        Window window;
        QVERIFY(QTest::qWaitForWindowExposed(&window.top));
        MarkdownTextView& view = *window.view;
        view.setText(QStringLiteral(
            "plain latin line\n中文与 Latin 混排\n全是中文的一行\n`code` 和「标点」，。\nlast"));
        for (const double size : {13.0, 15.0, 22.0}) {
            view.setEditorFontSize(size);
            QVERIFY(isMonospaced(view.font()));
            QAbstractTextDocumentLayout* layout = view.document()->documentLayout();
            // Begins empty for each size: heights are compared within one size, with the first
            // line as the reference.
            std::optional<qreal> height;
            for (QTextBlock block = view.document()->firstBlock(); block.isValid(); block = block.next()) {
                layout->blockBoundingRect(block); // lays the block out
                QCOMPARE(block.layout()->lineCount(), 1);
                const qreal line = block.layout()->lineAt(0).height();
                height = height.value_or(line);
                QVERIFY2(qFuzzyCompare(line, *height), qPrintable(QStringLiteral("%1 at %2: %3 vs %4")
                                                                      .arg(block.text())
                                                                      .arg(size)
                                                                      .arg(line)
                                                                      .arg(*height)));
            }
        }
        QVERIFY(test::saveScreenshot(&window.top, QStringLiteral("MarkdownTextView-mixed-lines")));
    }

    // A very long line is several blocks on screen, yet one line to everything that reads or edits it.
    void longLineIsShownInPiecesButEditedAsOneLine() {
        Window w;
        MarkdownTextView& view = *w.view;
        const QString line = QStringLiteral("x").repeated(20000);
        const QString text = QStringLiteral("top\n") + line + QStringLiteral("\nbottom");
        view.setText(text);
        // The text has three lines; a fourth block shows that the long one was cut.
        QVERIFY(view.document()->blockCount() > 3);
        // A piece starts at document position cut, text position at.
        int cut = view.document()->findBlockByNumber(2).position();
        qsizetype at = view.textPosition(cut);
        QCOMPARE(at, qsizetype(cut - 1));
        // Two document positions stand for the text position at a cut, the end of one piece and
        // the start of the next. The mapping back picks the end; one character further on it lies
        // past the separator.
        QCOMPARE(view.documentPosition(at), cut - 1);
        QCOMPARE(view.documentPosition(at + 1), cut + 1);

        // Selections, replacements and copies count text positions across the cut.
        view.setSelectedRange(at - 2, 4);
        QCOMPARE(view.selectedRange(), (TextRange{at - 2, 4}));
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("xxxx"));
        // The "a" replaces the last character before the cut and the "b" the first one after it.
        QVERIFY(view.replaceRange(at - 1, 2, QStringLiteral("ab")));
        QString expected = text;
        expected.replace(at - 1, 2, QStringLiteral("ab"));
        QCOMPARE(view.text(), expected);
        // The edit may have moved the cut, so it is looked up again.
        cut = view.document()->findBlockByNumber(2).position();
        at = view.textPosition(cut);

        // The arrow keys cross a cut in one step; Backspace and Delete at one remove a character.
        view.setSelectedRange(at - 1, 0);
        // If both document positions of the cut were stops, this key or the next would seem to do
        // nothing.
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(view.selectedRange(), (TextRange{at, 0}));
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(view.selectedRange(), (TextRange{at + 1, 0}));
        QTest::keyClick(&view, Qt::Key_Left);
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.selectedRange(), (TextRange{at - 1, 0}));
        // The caret has to be at the start of the second piece, but the text position maps to the
        // end of the first, so it is placed by document position.
        view.setTextCursor([&] {
            QTextCursor cursor(view.document());
            cursor.setPosition(cut);
            return cursor;
        }());
        // A plain QPlainTextEdit would only delete the block separator here, joining the pieces
        // with the text unchanged; the key must take the character before the cut.
        QTest::keyClick(&view, Qt::Key_Backspace);
        expected.remove(at - 1, 1);
        QCOMPARE(view.text(), expected);
        view.setTextCursor([&] {
            QTextCursor cursor(view.document());
            cursor.setPosition(view.document()->findBlockByNumber(2).position() - 1);
            return cursor;
        }());
        QTest::keyClick(&view, Qt::Key_Delete);
        // Delete leaves the caret where it was, so its position afterwards is that of the
        // character removed.
        expected.remove(view.selectedRange().location, 1);
        QCOMPARE(view.text(), expected);

        // A line break typed inside a piece is a real one; undo takes everything back exactly.
        view.setSelectedRange(10, 0);
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.text(), expected.left(10) + QStringLiteral("\n") + expected.mid(10));
        QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
        view.undo();
        QCOMPARE(view.text(), expected);
        // Goes back through the edits made so far to the loaded text; cuts that came and went with
        // them must leave no trace in it.
        while (view.document()->isUndoAvailable()) {
            view.undo();
        }
        QCOMPARE(view.text(), text);
        view.redo();
        view.redo();
        QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));

        // Typing at one place keeps every block bounded.
        view.setText(QStringLiteral("y").repeated(8180));
        QCOMPARE(view.document()->blockCount(), 1);
        view.setSelectedRange(4000, 0);
        QTest::keyClicks(&view, QStringLiteral("z").repeated(20));
        QCOMPARE(view.text(), QStringLiteral("y").repeated(4000) + QStringLiteral("z").repeated(20) +
                                  QStringLiteral("y").repeated(4180));
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next()) {
            // QTextBlock::length() includes the block separator, which is taken off here.
            QVERIFY(block.length() - 1 <= 8192);
        }
        QVERIFY(view.document()->blockCount() > 1);
        QCOMPARE(view.characterCount(), 8200);
    }

    // The journal copies documents in slices of position ranges; the cuts of a long line are no line
    // breaks there.
    void copyInSlicesLeavesOutTheCuts() {
        MarkdownTextView view;
        const QString text =
            QStringLiteral("a\n") + QStringLiteral("b").repeated(30000) + QStringLiteral("\nc");
        view.setText(text);
        QVERIFY(view.document()->blockCount() > 3);
        DocumentTextCopy copy(view.document());
        QSignalSpy finished(&copy, &DocumentTextCopy::finished);
        copy.start();
        // The copy may finish inside start(), and wait() only notices a signal that comes after it
        // is called, so the count is looked at first.
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        // The copy is handed over as a list of pieces of text; joined without a separator they
        // must give the text, with no break where the view had cut the line.
        QCOMPARE(finished.first().first().toStringList().join(QString()), text);
    }

    // Breaking a line without break opportunities is quadratic in Qt; shown in pieces it is not. Before,
    // this line was one block that took seconds to show and seconds per key: no block may hold it whole,
    // before or after a key in its middle.
    void longUnbreakableLineStaysResponsive() {
        Window w;
        QVERIFY(QTest::qWaitForWindowExposed(&w.top));
        w.view->setText(QStringLiteral("[").repeated(300000));
        w.view->setSelectedRange(150000, 0);
        // Brings the middle of the line into view, so the key and the repaint work on pieces far
        // from its start.
        w.view->ensureCursorVisible();
        QTest::keyClick(w.view, Qt::Key_A);
        // repaint() paints at once rather than on a later event, so the layout of the visible
        // pieces is done before the checks.
        w.view->viewport()->repaint();
        QCOMPARE(w.view->text().size(), 300001);
        QCOMPARE(w.view->text().mid(150000, 2), QStringLiteral("a["));
        int longest = 0;
        for (QTextBlock block = w.view->document()->begin(); block.isValid(); block = block.next()) {
            longest = std::max(longest, block.length() - 1);
        }
        QVERIFY2(longest <= LongLines::kLongestPiece, qPrintable(QString::number(longest)));
    }

    void looks() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        QVERIFY(isMonospaced(view.font()));
        QCOMPARE(view.font().pixelSize(), 15);
        QCOMPARE(view.document()->documentMargin(), 18.0);
        // Font sizes in pixels are whole numbers, so 18.4 becomes 18, and the document's font has
        // to follow the view's.
        view.setEditorFontSize(18.4);
        QCOMPARE(view.font().pixelSize(), 18);
        QCOMPARE(view.document()->defaultFont().pixelSize(), 18);
        // Not a number is not a size: the view goes back to 15, the size it started with.
        view.setEditorFontSize(std::numeric_limits<double>::quiet_NaN());
        QCOMPARE(view.font().pixelSize(), 15);

        const QColor text(40, 40, 200);
        const QColor background(250, 250, 240);
        const QColor selection(200, 220, 200);
        view.setColors(text, background, selection);
        view.setText(QStringLiteral("MMMM\nMMMM"));
        view.setSelectedRange(0, 0);
        // Lets the pending events run, so the colours and the text are in place before the caret
        // is measured and the picture taken.
        QTest::qWait(0);
        const QRect caret = view.cursorRect();
        QCOMPARE(caret.topLeft(), QPoint(MarkdownTextView::kTextInset, MarkdownTextView::kTextInset));
        const QImage shown = view.viewport()->grab().toImage();
        // Black even where it touches the edge of a glyph.
        QCOMPARE(shown.pixelColor(caret.x(), caret.center().y()), QColor(Qt::black));
        // The point lies inside the margin of 18 pixels, where no glyph can reach.
        QCOMPARE(shown.pixelColor(5, 5), background);

        // Position 5 follows the first four letters and their line feed, so the four units
        // selected are the whole second line and the caret stands at its end.
        view.setSelectedRange(5, 4);
        // Just above the glyphs of the selected line, inside the selection.
        const QRect selectionEnd = view.cursorRect();
        const QImage withSelection = view.viewport()->grab().toImage();
        QCOMPARE(withSelection.pixelColor(selectionEnd.left() - 3, selectionEnd.top() + 1), selection);
        QVERIFY(test::saveScreenshot(&window.top, QStringLiteral("MarkdownTextView")));
    }
};

// Makes the QApplication that widgets need and runs the slots in the order they are declared. The
// include after it is there because the class with Q_OBJECT is defined in a source file.
QTEST_MAIN(MarkdownTextViewTest)
#include "MarkdownTextViewTest.moc"
