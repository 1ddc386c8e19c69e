// A large document is held with several text lines per editor block. These run the editor's
// line-by-line behaviour with that grouping forced on small texts: nothing the user reads, types or
// selects may tell the difference.
#include "app/editor/EditorLines.h"

#include "EditorTestSupport.h"
#include "app/editor/DocumentTextCopy.h"
#include "app/editor/EditorPieces.h"
#include "app/editor/MarkdownTextView.h"
#include "core/editing/GraphemeCount.h"
#include "core/editing/LineGroups.h"
#include "core/editing/LongLines.h"

#include <QApplication>
#include <QClipboard>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QVBoxLayout>

using namespace tarnel;

namespace {

QString u16(const char16_t* text) {
    return QString::fromUtf16(text);
}

using Window = test::EditorWindow;

// Every block bounded, and the joints each block notes are the joints it holds.
void verifyBlocks(const QTextDocument& document) {
    // A failed check returns from this helper only. The test is marked as failed, but the caller
    // goes on with its next statement.
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QString text = block.text();
        // The joints are counted from the characters themselves, which gives a figure independent
        // of the one noted for the block.
        const int joints = int(text.count(QChar(EditorLines::kJoint)));
        QCOMPARE(EditorLines::jointsIn(block), joints);
        // A block with n joints holds n + 1 text lines, hence the + 1. The block number is printed
        // to tell which block broke the bound.
        QVERIFY2(!LineGroups::isOversized(joints + 1, text.size()),
                 qPrintable(QString::number(block.blockNumber())));
        QVERIFY(text.size() <= LongLines::kLongestPiece);
    }
}

// Gives the centre of the caret at a text position, in viewport coordinates, so the point can go
// straight to a mouse event on the viewport. The position is mapped first because QTextCursor
// counts in the document, not in the text. Nothing is scrolled: a position out of view gives a
// point outside the viewport.
QPoint pointOf(MarkdownTextView& view, qsizetype textPosition) {
    QTextCursor cursor(view.document());
    cursor.setPosition(view.documentPosition(textPosition));
    return view.cursorRect(cursor).center();
}

void setCaret(MarkdownTextView& view, qsizetype position) {
    view.setSelectedRange(position, 0);
}

} // namespace

// The tests share one piece of state, the line count from which EditorLines groups, which is
// static and so outlives each view. It is 0 while they run, which groups even the shortest texts.
// The two tests that need the normal limit set it themselves and put 0 back at their end, as later
// tests rely on it.
class EditorLinesTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        // A flash time of 0 stops the caret from blinking.
        QApplication::setCursorFlashTime(0);
        EditorLines::setGroupedFrom(0);
    }
    void cleanupTestCase() { EditorLines::setGroupedFrom(LineGroups::kGroupedFrom); }

    void everyReadGivesTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("short lines") << QStringLiteral("one\ntwo\n\nthree\n");
        QTest::newRow("many lines") << QStringLiteral("line %1\n").repeated(100).arg(7);
        QTest::newRow("crlf") << QStringLiteral("a\r\nb\r\n\r\nc");
        // Lines are split at \n alone, so the text's own U+2028 and U+2029 must come back as
        // characters and not as line breaks.
        QTest::newRow("line separator of the text") << u16(u"a\u2028b\nc\u2029d\n\uFDD0");
        QTest::newRow("long line among groups")
            << QStringLiteral("x\n").repeated(40) + QStringLiteral("word ").repeated(4000) +
                   QStringLiteral("\n") + QStringLiteral("z\r\n").repeated(40);
        QTest::newRow("line longer than a group")
            << QStringLiteral("a\n") + QString(3000, u'b') + QStringLiteral("\nc\nd");
    }

    // The text, any slice of it, a copy, the journal's copy and the line numbers are those of the text.
    void everyReadGivesTheText() {
        QFETCH(QString, text);
        MarkdownTextView view;
        view.setText(text);
        const QTextDocument& document = *view.document();
        const QStringList lines = text.split(u'\n');
        QVERIFY(EditorLines::mayHaveJoints(document));
        // With the check above, this proves that lines really share blocks. Without it the reads
        // below could pass on an ordinary document.
        QVERIFY(document.blockCount() < lines.size());
        QCOMPARE(view.text(), text);
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));
        verifyBlocks(document);

        qsizetype start = 0;
        for (qsizetype line = 0; line < lines.size(); ++line) {
            // Start runs in text positions and is mapped before each use. For "one\ntwo" the lines
            // start at 0 and 4 and end at 3 and 7. With "\r\n" the \r counts as the last unit of
            // its line, since only \n splits.
            const int at = view.documentPosition(start);
            QCOMPARE(EditorPieces::lineStart(document, int(line)), at);
            QCOMPARE(EditorPieces::linePlace(document, at, true).line, int(line));
            const int end = view.documentPosition(start + lines[line].size());
            // The end of a line, just before its break, still belongs to that line and not to the
            // next.
            QCOMPARE(EditorPieces::linePlace(document, end, true).line, int(line));
            QCOMPARE(EditorPieces::text(document, at, end), lines[line]);
            start += lines[line].size() + 1;
        }
        // One past the last line there is no start, and the answer is -1.
        QCOMPARE(EditorPieces::lineStart(document, int(lines.size())), -1);
        const int half = view.documentPosition(text.size() / 2);
        // Two slices that meet in the middle must give the text with nothing lost or doubled, even
        // when the cut falls inside a line or beside a joint. The - 1 leaves out the final
        // paragraph separator, which QTextDocument counts though the text has none.
        QCOMPARE(EditorPieces::text(document, 0, half) +
                     EditorPieces::text(document, half, document.characterCount() - 1),
                 text);

        view.selectAll();
        view.copy();
        QCOMPARE(QGuiApplication::clipboard()->text(), text);

        DocumentTextCopy copy(view.document());
        // The spy has to exist before start is called, because the copy may finish within that
        // call. The count is therefore looked at first: waiting for a signal that has already come
        // would run into the timeout.
        QSignalSpy finished(&copy, &DocumentTextCopy::finished);
        copy.start();
        QVERIFY(finished.count() == 1 || finished.wait(5000));
        QCOMPARE(finished.first().first().toStringList().join(QString()), text);
    }

    // Inside a group, the caret keys, clicks, Return and Backspace act on text lines.
    void keysAndClicksActOnTextLines() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        const QString text = QStringLiteral("one\ntwo\nthree\nfour");
        view.setText(text);
        // The whole test rests on this: with one line per block, Qt's own block handling would
        // give the same results.
        QCOMPARE(view.document()->blockCount(), 1);

        // The lines start at 0, 4, 8 and 14. From 5, inside "two", End goes to 7 and Home to 4,
        // where plain block handling would go to the ends of the group.
        setCaret(view, 5);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.selectedRange(), (TextRange{7, 0}));
        QTest::keyClick(&view, Qt::Key_Home);
        QCOMPARE(view.selectedRange(), (TextRange{4, 0}));
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.selectedRange(), (TextRange{8, 0}));
        QTest::keyClick(&view, Qt::Key_End, Qt::ShiftModifier);
        QCOMPARE(view.selectedRange(), (TextRange{8, 5}));
        // Position 13 is column 5 of "three". "two" has only 3 columns, so Up stops at its end, 7.
        setCaret(view, 13);
        QTest::keyClick(&view, Qt::Key_Up);
        QCOMPARE(view.selectedRange(), (TextRange{7, 0}));
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(view.selectedRange(), (TextRange{8, 0}));

        // A click far right of a line puts the caret at its end, not on the next line.
        const QPoint second = pointOf(view, 4);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(view.viewport()->width() - 5, second.y()));
        QCOMPARE(view.selectedRange(), (TextRange{7, 0}));

        // A triple click selects the line and its line break, as on a line of its own.
        const QPoint third = pointOf(view, 10);
        // Qt takes a press shortly after a double click, at the same place, as a triple click. The
        // result is "three" and its break, 5 + 1 = 6 units from 8.
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, third);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, third);
        QCOMPARE(view.selectedRange(), (TextRange{8, 6}));
        const QPoint last = pointOf(view, 15);
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, last);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, last);
        // The last line has no break after it, so only its 4 units are selected.
        QCOMPARE(view.selectedRange(), (TextRange{14, 4}));

        // In a group taller than the window the view stays where it is.
        {
            Window tall;
            tall.top.resize(640, 300);
            QVERIFY(QTest::qWaitForWindowActive(&tall.top));
            const QString line = QStringLiteral("a line long enough to wrap in the window ").repeated(3);
            tall.view->setText((line + QStringLiteral("\n")).repeated(40));
            // The layout may come only once events are handled, so the row count is polled. More
            // than 20 rows make the group taller than the 300-pixel window.
            QTRY_VERIFY(tall.view->document()->firstBlock().layout()->lineCount() > 20);
            const QPoint on = pointOf(*tall.view, line.size() + 1);
            QTest::mouseDClick(tall.view->viewport(), Qt::LeftButton, {}, on);
            QTest::mouseClick(tall.view->viewport(), Qt::LeftButton, {}, on);
            // Selecting a line must not scroll to the end of the block that holds it.
            QCOMPARE(tall.view->verticalScrollBar()->value(), 0);
            // The line has 123 units, so the second one starts at 124 and, with its break, is 124
            // long. The same expression serves as position and length.
            QCOMPARE(tall.view->selectedRange(), (TextRange{line.size() + 1, line.size() + 1}));
        }

        setCaret(view, 7);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClicks(&view, QStringLiteral("new"));
        QCOMPARE(view.text(), QStringLiteral("one\ntwo\nnew\nthree\nfour"));
        setCaret(view, 4);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.text(), QStringLiteral("onetwo\nnew\nthree\nfour"));
        verifyBlocks(*view.document());
        QCOMPARE(EditorPieces::linePlace(*view.document(), view.documentPosition(12), true).line, 2);

        // Shift+Return, Qt's line separator, is a line break of the text.
        setCaret(view, 3);
        QTest::keyClick(&view, Qt::Key_Return, Qt::ShiftModifier);
        QCOMPARE(view.text(), QStringLiteral("one\ntwo\nnew\nthree\nfour"));

        // The number of steps is left open. Undoing them all must end at the loaded text, so
        // loading it can't be a step of its own.
        while (view.document()->isUndoAvailable()) {
            view.undo();
        }
        QCOMPARE(view.text(), text);
        verifyBlocks(*view.document());
        while (view.document()->isRedoAvailable()) {
            view.redo();
        }
        QCOMPARE(view.text(), QStringLiteral("one\ntwo\nnew\nthree\nfour"));
        verifyBlocks(*view.document());
    }

    // "\r\n" inside a group is a stand-in and a joint: still one line break to the user.
    void carriageReturnLineFeedInAGroup() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        view.setText(QStringLiteral("ab\r\ncd\r\nef"));
        QCOMPARE(view.document()->blockCount(), 1);

        // The units are a0 b1 \r2 \n3 c4, so Right from 2 must land on 4 and Left must return to
        // 2. Position 3, between \r and \n, is passed over.
        setCaret(view, 2);
        QTest::keyClick(&view, Qt::Key_Right);
        QCOMPARE(view.selectedRange(), (TextRange{4, 0}));
        QTest::keyClick(&view, Qt::Key_Left);
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));
        setCaret(view, 0);
        QTest::keyClick(&view, Qt::Key_End);
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));
        // Column 2 of "ab" leads to column 2 of "cd", position 6, which is before the \r and not
        // after it.
        QTest::keyClick(&view, Qt::Key_Down);
        QCOMPARE(view.selectedRange(), (TextRange{6, 0}));
        setCaret(view, 4);
        QTest::keyClick(&view, Qt::Key_Left, Qt::ShiftModifier);
        QCOMPARE(view.selectedRange(), (TextRange{2, 2}));

        const QPoint first = pointOf(view, 0);
        QTest::mouseClick(view.viewport(), Qt::LeftButton, {},
                          QPoint(view.viewport()->width() - 5, first.y()));
        QCOMPARE(view.selectedRange(), (TextRange{2, 0}));

        setCaret(view, 4);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.text(), QStringLiteral("abcd\r\nef"));
        setCaret(view, 4);
        QTest::keyClick(&view, Qt::Key_Delete);
        QCOMPARE(view.text(), QStringLiteral("abcdef"));
        view.undo();
        QCOMPARE(view.text(), QStringLiteral("abcd\r\nef"));
        // This puts the caret between \r and \n on purpose. Backspace there takes the \r alone and
        // leaves a plain \n. The count is 7, as it was before, because "\r\n" was one cluster too.
        setCaret(view, 5);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QCOMPARE(view.text(), QStringLiteral("abcd\nef"));
        QCOMPARE(view.characterCount(), 7);
    }

    // Pasted lines go in as they are; the paste is one undo step.
    void pasteOfLinesIntoAGroup() {
        Window window;
        QVERIFY(QTest::qWaitForWindowActive(&window.top));
        MarkdownTextView& view = *window.view;
        const QString text = QStringLiteral("a\nb\nc");
        view.setText(text);
        QGuiApplication::clipboard()->setText(QStringLiteral("p\r\nq\nr"));
        setCaret(view, 3);
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(view.text(), QStringLiteral("a\nbp\r\nq\nr\nc"));
        QCOMPARE(EditorPieces::linePlace(*view.document(), view.textCursor().position(), true).line, 3);
        verifyBlocks(*view.document());
        view.undo();
        QCOMPARE(view.text(), text);
    }

    // Edits that make a group too large take it apart in the same undo step; the text is untouched.
    void groupsStayBounded() {
        Window window;
        MarkdownTextView& view = *window.view;
        QStringList lines;
        for (int i = 0; i < 200; ++i) {
            lines << QStringLiteral("line %1").arg(i);
        }
        QString text = lines.join(u'\n');
        view.setText(text);
        const int blocks = view.document()->blockCount();
        // Fewer than 20 blocks for 200 lines means more than ten lines each on average, so the
        // joins below work on real groups.
        QVERIFY(blocks < 20);

        // Backspace at the start of a block joins two groups; again and again, every block stays bounded.
        for (int i = 0; i < 8; ++i) {
            const QTextBlock second = view.document()->begin().next();
            QVERIFY(second.isValid());
            QTextCursor cursor(view.document());
            // The block start is a document position and goes straight into a cursor. The view
            // then tells the same place as a text position, which the expected string needs: the
            // break to remove is the unit before it.
            cursor.setPosition(second.position());
            view.setTextCursor(cursor);
            const qsizetype at = view.selectedRange().location;
            QTest::keyClick(&view, Qt::Key_Backspace);
            text.remove(at - 1, 1);
            QCOMPARE(view.text(), text);
            QCOMPARE(view.characterCount(), GraphemeCount::count(text));
            verifyBlocks(*view.document());
        }

        // A long insertion into a group (typed or pasted, no line break in it).
        const QString before = view.text();
        // These 6000 units hold no break, so the group can't be bounded by parting it at line
        // breaks in the insertion.
        QVERIFY(view.replaceRange(20, 0, QStringLiteral("w ").repeated(3000)));
        QCOMPARE(view.text(), before.left(20) + QStringLiteral("w ").repeated(3000) + before.mid(20));
        verifyBlocks(*view.document());
        view.undo();
        QCOMPARE(view.text(), before);
        verifyBlocks(*view.document());
    }

    // Until laid out, a group counts as tall as its lines: the scroll range is that of the lines.
    void scrollRangeCountsTextLines() {
        const QString text = QStringLiteral("short line\n").repeated(3000);
        int maximum[2] = {};
        // The ungrouped pass comes first and gives the reference. The flag also serves as index:
        // maximum[0] is ungrouped, maximum[1] grouped.
        for (const bool grouped : {false, true}) {
            EditorLines::setGroupedFrom(grouped ? 0 : LineGroups::kGroupedFrom);
            Window window;
            QVERIFY(QTest::qWaitForWindowExposed(&window.top));
            window.view->setText(text);
            // Shows that each pass runs in the mode it is meant for; two ungrouped passes would
            // agree trivially.
            QCOMPARE(EditorLines::mayHaveJoints(*window.view->document()), grouped);
            // A narrower window forgets the rows Qt counted; they are counted again.
            window.top.resize(600, 480);
            QApplication::processEvents();
            maximum[grouped] = window.view->verticalScrollBar()->maximum();
            window.view->moveCursor(QTextCursor::End);
            window.view->ensureCursorVisible();
            QApplication::processEvents();
            // If the range were too short, the end could not be scrolled to and the caret would
            // lie outside the viewport.
            QVERIFY(window.view->viewport()->rect().contains(window.view->cursorRect()));
        }
        EditorLines::setGroupedFrom(0);
        // The scroll bar of QPlainTextEdit counts lines, not pixels. The text has 3001 lines, so
        // the maximum is that less about a windowful.
        QVERIFY(maximum[0] > 2900);
        QVERIFY2(std::abs(maximum[1] - maximum[0]) <= 2,
                 qPrintable(QStringLiteral("%1 %2").arg(maximum[0]).arg(maximum[1])));
    }

    // Everyday documents keep one line per block.
    void smallDocumentsAreNotGrouped() {
        EditorLines::setGroupedFrom(LineGroups::kGroupedFrom);
        MarkdownTextView view;
        // n breaks make n + 1 lines, the last one empty. This text has exactly kGroupedFrom lines
        // and must keep one block for each.
        view.setText(QStringLiteral("a\n").repeated(int(LineGroups::kGroupedFrom) - 1));
        QCOMPARE(view.document()->blockCount(), int(LineGroups::kGroupedFrom));
        QVERIFY(!EditorLines::mayHaveJoints(*view.document()));
        // Two lines more than before and the text is grouped, with over eight lines to a block on
        // average.
        view.setText(QStringLiteral("a\n").repeated(int(LineGroups::kGroupedFrom) + 1));
        QVERIFY(view.document()->blockCount() < int(LineGroups::kGroupedFrom) / 8);
        EditorLines::setGroupedFrom(0);
    }
};

QTEST_MAIN(EditorLinesTest)
#include "EditorLinesTest.moc"
