// The editor's running count of user-perceived characters against a count of the whole text, over
// edits that change the clusters next to them, long random edit runs, and the cost of one keystroke.
#include "app/editor/EditorCharacterCounter.h"

#include "app/editor/MarkdownTextView.h"
#include "core/editing/GraphemeCount.h"

#include <QApplication>
#include <QKeyEvent>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <random>

using namespace tarnel;

namespace {

// The text is read up to its terminating zero, so a literal can't hold U+0000. Escapes keep marks
// and joiners visible in the source, where the bare characters would merge with their neighbours.
QString u16(const char16_t* text) {
    return QString::fromUtf16(text);
}

// Location and length count UTF-16 units of the text before the edit. An emoji outside the BMP
// takes two, so in the zwj row location 2 lies between the two emoji.
struct Edit {
    qsizetype location;
    qsizetype length;
    QString replacement;
};

// Typed as a keyboard or input method sends it: one key press per code point.
void type(QWidget* widget, const QString& text) {
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair has to travel in one key press, since half of it is no character.
        // U+1F469 gives one press of two units; a high surrogate at the very end goes alone.
        const qsizetype length = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text.mid(i, length));
        QApplication::sendEvent(widget, &press);
        i += length;
    }
}

} // namespace

// addColumn and QFETCH carry the struct through Qt's meta-type system. The macro specialises a Qt
// template, so it has to stand outside the anonymous namespace.
Q_DECLARE_METATYPE(Edit)

class EditorCharacterCounterTest : public QObject {
    Q_OBJECT

private slots:
    void neighbourClusters_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<qsizetype>("expected");
        QTest::newRow("mark at a block start stays alone")
            << QStringLiteral("a\nb") << Edit{2, 0, u16(u"\u0301")} << qsizetype(4);
        // Three clusters become one: with the break gone, the mark attaches to the e.
        QTest::newRow("joining a letter and a mark")
            << u16(u"e\n\u0301") << Edit{1, 1, QString()} << qsizetype(1);
        QTest::newRow("splitting a letter from its mark")
            << u16(u"e\u0301x") << Edit{1, 0, QStringLiteral("\n")} << qsizetype(4);
        QTest::newRow("splitting crlf")
            << QStringLiteral("a\r\nb") << Edit{2, 0, QStringLiteral("x")} << qsizetype(5);
        QTest::newRow("joining cr and lf")
            << QStringLiteral("a\rx\nb") << Edit{2, 1, QString()} << qsizetype(3);
        // The text grows by one unit but the count stays 3, because the new \r and the \n after it
        // form one cluster.
        QTest::newRow("cr typed before a line feed")
            << QStringLiteral("a\nb") << Edit{1, 0, QStringLiteral("\r")} << qsizetype(3);
        // Adding a character lowers the count from 2 to 1, so adding up the clusters of the
        // inserted text would not do.
        QTest::newRow("zwj joins two emoji")
            << u16(u"\U0001F469\U0001F4BB") << Edit{2, 0, u16(u"\u200D")} << qsizetype(1);
        // Regional indicators pair up from the left. One more in front turns one flag into a flag
        // and a leftover, so an insertion also moves boundaries further on.
        QTest::newRow("flag pairs shift")
            << u16(u"\U0001F1E8\U0001F1F3") << Edit{0, 0, u16(u"\U0001F1EF")} << qsizetype(2);
        QTest::newRow("last line gets a break")
            << QStringLiteral("abc") << Edit{3, 0, QStringLiteral("\n")} << qsizetype(4);
        QTest::newRow("last line loses its break")
            << QStringLiteral("abc\n") << Edit{3, 1, QString()} << qsizetype(3);
        // The clusters are a, 1, \r\n, 2, \n, \n, the mark and b. The mark follows a break, so it
        // has no base to join.
        QTest::newRow("multi-line paste")
            << QStringLiteral("ab") << Edit{1, 0, u16(u"1\r\n2\n\n\u0301")} << qsizetype(8);
        QTest::newRow("delete everything")
            << QStringLiteral("a\nb\r\nc") << Edit{0, 6, QString()} << qsizetype(0);
        // Units 2 to 8 go, from the e of "one" to the t of "three", which leaves 2 + 3 + 4 = 9
        // clusters.
        QTest::newRow("replace across lines")
            << QStringLiteral("one\ntwo\nthree") << Edit{2, 7, u16(u"中\n文")} << qsizetype(9);
    }

    void neighbourClusters() {
        QFETCH(QString, text);
        QFETCH(Edit, edit);
        QFETCH(qsizetype, expected);
        MarkdownTextView view;
        view.setText(text);
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));
        QVERIFY(view.replaceRange(edit.location, edit.length, edit.replacement));
        // The whole count is held against the row first, so a wrong expectation shows here and a
        // wrong running count on the next line.
        QCOMPARE(GraphemeCount::count(view.text()), expected);
        QCOMPARE(view.characterCount(), expected);
        view.undo();
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));
    }

    // Typing, pasting, deleting, undoing and reloading at random; after every step, and already when
    // the text-change signal arrives (where the status bar reads it), the count is the whole text's.
    void randomEditsMatchAWholeCount() {
        MarkdownTextView view;
        int checkedInSignal = 0;
        // A failed QCOMPARE returns from the lambda only: it marks the test as failed and skips
        // the increment, but does not itself stop the loop.
        connect(&view, &QPlainTextEdit::textChanged, &view, [&] {
            QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
            ++checkedInSignal;
        });
        const QStringList pieces = {
            QStringLiteral("a"),  QStringLiteral("e"),    u16(u"\u0301"),
            QStringLiteral("\n"), QStringLiteral("\r"),   QStringLiteral("\r\n"),
            u16(u"\U0001F469"),   u16(u"\u200D"),         u16(u"\U0001F4BB"),
            u16(u"\U0001F1E8"),   u16(u"中文"),           QStringLiteral("x\ny\r\nz\n"),
            u16(u"\u0308\u0323"), u16(u"\uFE0F\u20E3"),   u16(u"\u00A0"),
            u16(u"\u2029"),       QString(QChar(0xD83D)), QStringLiteral("line\n\n"),
            u16(u"\u1100\u1161"), QStringLiteral(" ")};
        // The fixed seed makes every run the same, so a failing step can be repeated. Adding or
        // moving a draw changes the steps after it.
        std::mt19937 random(7);
        for (int step = 0; step < 4000; ++step) {
            const qsizetype size = view.text().size();
            const unsigned choice = random() % 100;
            if (choice < 55) {
                // The + 1 lets an edit fall at the end of the text and keeps the divisor above
                // zero when the text is empty.
                const qsizetype at = qsizetype(random() % (size + 1));
                // About one edit in four may also remove up to 5 units. The range can split a
                // surrogate pair or run past the end of the text, and replaceRange must still
                // return true.
                const qsizetype length = random() % 4 == 0 ? qsizetype(random() % 6) : 0;
                QVERIFY(view.replaceRange(at, length, pieces[random() % pieces.size()]));
            } else if (choice < 75) {
                // Typed: a base letter and a combining mark at the start of a line, or any piece.
                const QTextBlock block =
                    view.document()->findBlockByNumber(int(random() % view.document()->blockCount()));
                view.setSelectedRange(block.position(), 0);
                // The e and its mark arrive as two presses: the first adds a cluster, the second
                // must add none.
                type(&view, random() % 2 ? u16(u"e\u0301") : pieces[random() % pieces.size()]);
            } else if (choice < 85) {
                view.setSelectedRange(qsizetype(random() % (size + 1)), 0);
                QTest::keyClick(&view, random() % 2 ? Qt::Key_Backspace : Qt::Key_Delete);
            } else if (choice < 93) {
                view.undo();
            } else if (choice < 98) {
                view.redo();
            } else {
                QString text;
                for (int i = 0; i < 30; ++i) {
                    text += pieces[random() % pieces.size()];
                }
                view.setText(text);
            }
            QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
        }
        // Without this floor the test would also pass if the signal were never sent, since the
        // comparisons in the lambda would not run.
        QVERIFY(checkedInSignal > 3000);
    }

    // The first count of a document made from a text reads that text, block by block: it must equal a
    // count of the whole text, and a recount from the document's own blocks.
    void firstCountFromTheText_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("empty") << QString();
        QTest::newRow("ascii lines") << QStringLiteral("# Title\n\nsome text\n- item\n");
        QTest::newRow("cjk and punctuation") << u16(u"中文写作，“引号”——省略……\n第二行。");
        QTest::newRow("crlf at line ends") << QStringLiteral("one\r\ntwo\r\n\r\nthree\r\n");
        // Only \r followed by \n is one cluster. The \n\r at the end is two.
        QTest::newRow("lone cr inside a line") << QStringLiteral("a\rb\r\rc\n\r");
        QTest::newRow("mark after a line break") << u16(u"e\u0301\n\u0301x\r\n\u0308");
        QTest::newRow("emoji zwj and flags")
            << u16(u"\U0001F469\u200D\U0001F4BB\n\U0001F1E8\U0001F1F3\U0001F1EF");
        QTest::newRow("separators and stand-in characters")
            << u16(u"a\u2028b\r\u2028\u2029c\uFDD0\u0301\uFDD1\n\uFFFF\u00A0");
        QTest::newRow("hangul and devanagari")
            << u16(u"\u1100\u1161\u11A8\n\u0928\u092E\u0938\u094D\u0924\u0947");
        // The break keeps the two halves apart; without it they would join into one code point.
        QTest::newRow("lone surrogates") << (QString(QChar(0xD83D)) + QStringLiteral("\n") + QChar(0xDC00));
        QString longLine = QString(70000, QChar(u'x'));
        // The insertion also ends the line at this point. The whole text then has 2 + 40000 + 1 +
        // 1 + 30000 + 1 + 1 = 70006 clusters, the last being a mark alone after a break.
        longLine.insert(40000, u16(u"e\u0301\r\n"));
        QTest::newRow("a line long enough to be cut")
            << (QStringLiteral("a\n") + longLine + u16(u"\n\u0301"));
    }

    void firstCountFromTheText() {
        QFETCH(QString, text);
        QObject owner;
        MarkdownTextView view;
        QTextDocument* document = view.createDocument(text, &owner);
        const qsizetype expected = GraphemeCount::count(text);
        QCOMPARE(EditorCharacterCounter::of(document)->count(), expected);
        EditorCharacterCounter fromBlocks(document);
        QCOMPARE(fromBlocks.count(), expected);
        view.showDocument({document});
        QCOMPARE(view.characterCount(), expected);
        // Edits after it follow from the counts of the blocks.
        view.setSelectedRange(text.size() / 2, 0);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_A);
        QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
    }

    // A keystroke in a 1 MB, 20,000-line document counts the line it touches, not the document.
    void editsCountOnlyTheLinesTheyTouch() {
        QString text;
        for (int i = 0; i < 20000; ++i) {
            // The number is padded to five digits, so each line has 55 units. The text comes to
            // 1,100,000 units, or 2.2 MB at two bytes each.
            text += QStringLiteral("第%1行：the quick brown fox jumps over the lazy dog e\u0301\n")
                        .arg(i, 5, 10, QChar(u'0'));
        }
        QVERIFY(text.size() * 2 > 1000000);
        MarkdownTextView view;
        QObject owner;
        view.showDocument({view.createDocument(text, &owner)});
        EditorCharacterCounter* counter = EditorCharacterCounter::of(view.document());
        // This has to come before blocksCounted is read: it gets the first count of the document
        // over with, which would otherwise weigh on the edits below.
        QCOMPARE(view.characterCount(), GraphemeCount::count(text));

        const QTextBlock middle = view.document()->findBlockByNumber(10000);
        const qsizetype before = counter->blocksCounted();
        view.setSelectedRange(middle.position() + 3, 0);
        QTest::keyClick(&view, Qt::Key_A);
        QTest::keyClick(&view, Qt::Key_Return);
        QTest::keyClick(&view, Qt::Key_Backspace);
        QVERIFY(view.replaceRange(middle.position(), 0, QStringLiteral("x\ny\n")));
        // The lines touched are 1 for the letter, 2 for Return, 1 for Backspace and 3 for the
        // insertion, 7 in all. A single recount of the document would go far beyond the limit.
        QVERIFY(counter->blocksCounted() - before <= 8);
        QCOMPARE(view.characterCount(), GraphemeCount::count(view.text()));
    }
};

QTEST_MAIN(EditorCharacterCounterTest)
#include "EditorCharacterCounterTest.moc"
