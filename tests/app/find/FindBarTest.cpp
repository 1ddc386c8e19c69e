// The find bar under the editor, driven with real keys in the real window.
#include "app/find/FindBar.h"

#include "EditorTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/editor/EditorLines.h"
#include "app/editor/MarkdownTextView.h"
#include "app/find/EditorFind.h"
#include "app/mainwindow/MainMenuBar.h"
#include "core/editing/LineGroups.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Looks the button up by object name anywhere below the bar, so a renamed button breaks the steps
// that click it: findChild then returns null.
QPushButton* barButton(MainWindowController& c, const char* name) {
    return c.findBar()->findChild<QPushButton*>(QString::fromLatin1(name));
}

// Types `text` key by key; QTest's own typing knows only Latin-1. A key carries a whole code point.
void typeInto(QWidget* widget, const QString& text) {
    // Walks the text in UTF-16 units but sends a surrogate pair as one key. In "a😀b", i = 1 takes
    // two units, the correction below moves i to 2 and the loop to 3, which is "b". A high
    // surrogate at the very end is sent alone, with no read past the end.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const qsizetype units = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
        const QString key = text.mid(i, units);
        i += units - 1;
        // Key_unknown leaves the event's text as the only thing the field can act on. sendEvent
        // delivers synchronously and takes no ownership, so events on the stack will do, and the
        // widget needs no focus.
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(widget, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, key);
        QApplication::sendEvent(widget, &release);
    }
}

// Plays one step of a script: "find:TEXT" types into the search field, "with:TEXT" into the replace
// field, and the names below press the bar's keys and buttons.
void play(MainWindowController& c, const QString& step) {
    QLineEdit* search = c.findBar()->searchField();
    if (step.startsWith(QStringLiteral("find:"))) {
        // The text is typed into whatever the field already holds, not set in its place: "find:ab"
        // followed by "find:c" gives the query "abc".
        typeInto(search, step.mid(5));
    } else if (step.startsWith(QStringLiteral("with:"))) {
        typeInto(c.findBar()->replaceField(), step.mid(5));
    } else if (step == QStringLiteral("Return")) {
        QTest::keyClick(search, Qt::Key_Return);
    } else if (step == QStringLiteral("Shift+Return")) {
        QTest::keyClick(search, Qt::Key_Return, Qt::ShiftModifier);
    } else if (step == QStringLiteral("Backspace")) {
        QTest::keyClick(search, Qt::Key_Backspace);
    } else if (step == QStringLiteral("case")) {
        QTest::mouseClick(barButton(c, "findCaseSensitive"), Qt::LeftButton);
    } else if (step == QStringLiteral("replace")) {
        QTest::mouseClick(barButton(c, "replaceOne"), Qt::LeftButton);
    } else if (step == QStringLiteral("replace-key")) {
        QTest::keyClick(c.findBar()->replaceField(), Qt::Key_Return);
    } else if (step == QStringLiteral("all")) {
        QTest::mouseClick(barButton(c, "replaceAll"), Qt::LeftButton);
    } else if (step.startsWith(QStringLiteral("select:"))) {
        // The numbers are start and length, so "select:5,0" puts a bare caret at 5. A missing
        // number reads as 0.
        const QStringList at = step.mid(7).split(u',');
        c.textView()->setSelectedRange(at.value(0).toInt(), at.value(1).toInt());
    } else if (step == QStringLiteral("undo")) {
        c.textView()->undo();
    } else {
        // QFAIL marks the running test as failed but by default returns only from this function,
        // so the caller's loop goes on to the next step.
        QFAIL(qPrintable(QStringLiteral("unknown step ") + step));
    }
}

} // namespace

// Qt Test runs the private slots in the order declared, and findAndReplace once for each row of
// findAndReplace_data. Each test builds its own window fixture, so no text, query or bar state
// passes from one to the next. Ranges are written as start and length, counted in UTF-16 units.
class FindBarTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void findAndReplace_data();
    void findAndReplace();
    void barOpensWithTheSelectionAndClosesOnEscape();
    void menuKeysReachTheBarFromTheEditor();
    void highlightsTheVisibleMatchesWhileOpen();
    void replaceAllIsOneEditThatKeepsTheFileBytes();
    void largeDocumentCountsOffTheMainThread();
};

void FindBarTest::findAndReplace_data() {
    // The order of the columns is the order in which each row must stream its values; the types
    // must match those fetched in findAndReplace.
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<TextRange>("expectedSelection");
    QTest::addColumn<QString>("count");

    // Every case also with the lines grouped into blocks, as in a large document.
    for (const bool grouped : {false, true}) {
        // Starts a row with its first column already filled, so the cases below begin at "text".
        // The suffix keeps the names of the two passes apart in the test output.
        const auto row = [grouped](const char* name) -> QTestData& {
            return QTest::newRow(grouped ? qPrintable(QStringLiteral("%1, grouped").arg(QLatin1String(name)))
                                         : name)
                   << grouped;
        };
        const QString foo = QStringLiteral("foo bar foo");
        // The match at 0 begins before the caret at 1, so the first one found is at 8, the second
        // of two.
        row("typing finds from the caret")
            << foo << TextRange{1, 0} << QStringList{"find:foo"} << foo << TextRange{8, 3} << "2/2";
        // Typing selects 0, the first Return goes to 8 and the second comes round to 0.
        row("Return goes on and wraps")
            << foo << TextRange{0, 0} << QStringList{"find:foo", "Return", "Return"} << foo << TextRange{0, 3}
            << "1/2";
        row("Shift+Return goes back and wraps")
            << foo << TextRange{0, 0} << QStringList{"find:foo", "Shift+Return"} << foo << TextRange{8, 3}
            << "2/2";
        row("case ignored by default") << "Foo foo FOO" << TextRange{0, 0} << QStringList{"find:foo"}
                                       << "Foo foo FOO" << TextRange{0, 3} << "1/3";
        // The toggle is pressed before typing, so only the lower-case word at 4 counts.
        row("case toggle") << "Foo foo FOO" << TextRange{0, 0} << QStringList{"case", "find:foo"}
                           << "Foo foo FOO" << TextRange{4, 3} << "1/1";
        // "a" and "ab" both match at 4, the first place from the caret at 2. When "x" ends the
        // match, the caret stays at 4, not at the 2 where typing began.
        row("no match leaves a caret where finding started")
            << "abc abc" << TextRange{2, 0} << QStringList{"find:abx"} << "abc abc" << TextRange{4, 0}
            << "无结果";
        // Return has moved to the "ab" at 3. Adding "c" searches again from the start of that
        // selection, so the match grows in place to {3, 3}.
        row("growing query keeps its place")
            << "ab abc" << TextRange{0, 0} << QStringList{"find:ab", "Return", "find:c"} << "ab abc"
            << TextRange{3, 3} << "1/1";
        // Backspace shortens the query to "fo". The search starts at the new caret 5 and finds 8;
        // starting at the earlier match would have given 0.
        row("a new query starts at a caret moved meanwhile")
            << foo << TextRange{0, 0} << QStringList{"find:foo", "select:5,0", "Backspace"} << foo
            << TextRange{8, 2} << "2/2";
        row("Chinese") << "中文查找，再查找。" << TextRange{0, 0} << QStringList{"find:查找", "Return"}
                       << "中文查找，再查找。" << TextRange{6, 2} << "2/2";
        // Each emoji takes two units: the first is at 1, "b" at 3 and the second at 4, so the
        // selected length is 2 for one visible character.
        row("emoji and surrogates") << "a😀b😀" << TextRange{0, 0} << QStringList{"find:😀", "Return"} << "a😀b😀"
                                    << TextRange{4, 2} << "2/2";
        row("replace moves to the next")
            << "cat cat" << TextRange{0, 0} << QStringList{"find:cat", "with:dog", "replace"} << "dog cat"
            << TextRange{4, 3} << "1/1";
        // The first key gives "狗 cat" with "cat" selected at 2; the second replaces that and
        // leaves the caret behind the new character, at 3.
        row("Return in the replace field replaces")
            << "cat cat" << TextRange{0, 0}
            << QStringList{"find:cat", "with:狗", "replace-key", "replace-key"} << "狗 狗" << TextRange{3, 0}
            << "无结果";
        // "dog" is selected when the button is pressed, so nothing is replaced and the search
        // moves on from there to the "cat" at 8.
        row("replace on a selection that is no match only finds")
            << "cat dog cat" << TextRange{0, 0} << QStringList{"find:cat", "with:x", "select:4,3", "replace"}
            << "cat dog cat" << TextRange{8, 3} << "2/2";
        // The search goes on behind the inserted "aa", or it would find its own replacement again.
        // The text now holds "a" at 0, 1 and 3, and the last is selected: 3/3.
        row("replace with a longer text that holds the query")
            << "a a" << TextRange{0, 0} << QStringList{"find:a", "with:aa", "replace"} << "aa a"
            << TextRange{3, 1} << "3/3";
        // The caret ends behind the last replacement, which stands at 3, so at 4.
        row("replace all") << "a-b-c" << TextRange{0, 0} << QStringList{"find:-", "with:+", "all"} << "a+b+c"
                           << TextRange{4, 0} << "无结果";
        row("replace all ignoring case")
            << "Cat cat CAT" << TextRange{0, 0} << QStringList{"find:cat", "with:dog", "all"} << "dog dog dog"
            << TextRange{11, 0} << "无结果";
        // No "with:" step is played, so the replace field is empty and the matches are deleted.
        row("replace all with nothing") << "x1x2x" << TextRange{0, 0} << QStringList{"find:x", "all"} << "12"
                                        << TextRange{2, 0} << "无结果";
        // One undo must bring back both dashes. The caret is then at 2, on no match, so the label
        // shows "?" for the place while the total is known.
        row("replace all is undone in one step")
            << "a-b-c" << TextRange{0, 0} << QStringList{"find:-", "with:+", "all", "undo"} << "a-b-c"
            << TextRange{2, 0} << "?/2";
        // A line break counts as one position: the second match starts at 4 and the caret ends at
        // 6.
        row("replace all across lines")
            << "- a\n- b\n"
            << TextRange{0, 0} << QStringList{"find:- ", "with:* ", "all"} << "* a\n* b\n"
            << TextRange{6, 0} << "无结果";
    }
}

void FindBarTest::findAndReplace() {
    QFETCH(QString, text);
    QFETCH(TextRange, selection);
    QFETCH(QStringList, steps);
    QFETCH(QString, expectedText);
    QFETCH(TextRange, expectedSelection);
    QFETCH(QString, count);
    QFETCH(bool, grouped);
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    // The threshold is static and so shared by all tests. It is 0 only while setText loads the
    // text, then goes back to the default, so a failing comparison further down cannot leave it
    // changed.
    EditorLines::setGroupedFrom(grouped ? 0 : LineGroups::kGroupedFrom);
    c.textView()->setText(text);
    EditorLines::setGroupedFrom(LineGroups::kGroupedFrom);
    // The selection has to be in place before the bar opens, because opening takes it into
    // account. The rows use bare carets, so no selected text gets into the query ahead of the
    // "find:" steps.
    c.textView()->setSelectedRange(selection);
    c.editorFind()->open(false);
    for (const QString& step : steps) {
        play(c, step);
    }
    // The label is waited for, as the count may arrive after the last step; text and selection are
    // then compared once.
    QTRY_COMPARE(c.findBar()->countLabel()->text(), count);
    QCOMPARE(c.textView()->text(), expectedText);
    QCOMPARE(c.textView()->selectedRange(), expectedSelection);
    // Only the start of the message is checked, since the number of replacements differs between
    // rows.
    if (steps.contains(QStringLiteral("all"))) {
        QVERIFY(c.statusLabel()->text().startsWith(QStringLiteral("已替换 ")));
    }
}

void FindBarTest::barOpensWithTheSelectionAndClosesOnEscape() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    c.textView()->setText(QStringLiteral("one two\nthree two"));
    // This selects the first "two"; the second starts at 14, behind the line break at 7.
    c.textView()->setSelectedRange(4, 3);
    c.editorFind()->open(false);
    QVERIFY(c.findBar()->isVisible());
    QVERIFY(!c.findBar()->isReplaceRowVisible());
    QCOMPARE(c.findBar()->searchField()->text(), QStringLiteral("two"));
    QCOMPARE(c.findBar()->searchField()->placeholderText(), QStringLiteral("查找"));
    QTRY_VERIFY(c.findBar()->searchField()->hasFocus());
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("1/2"));
    QTest::keyClick(c.findBar()->searchField(), Qt::Key_Return);
    QCOMPARE(c.textView()->selectedRange(), (TextRange{14, 3}));
    QTest::keyClick(c.findBar()->searchField(), Qt::Key_Escape);
    QVERIFY(!c.findBar()->isVisible());
    QTRY_VERIFY(c.textView()->hasFocus());
    QCOMPARE(c.textView()->selectedRange(), (TextRange{14, 3}));

    // A selection over two lines is no query: the field keeps what it had.
    c.textView()->setSelectedRange(0, 9);
    c.editorFind()->open(true);
    QCOMPARE(c.findBar()->searchField()->text(), QStringLiteral("two"));
    QVERIFY(c.findBar()->isReplaceRowVisible());
    QCOMPARE(c.findBar()->replaceField()->placeholderText(), QStringLiteral("替换为"));
    QCOMPARE(c.textView()->selectedRange(), (TextRange{4, 3}));
    // From the editor, the next match is found with the bar left as it is.
    c.textView()->setFocus();
    c.editorFind()->findNext();
    QCOMPARE(c.textView()->selectedRange(), (TextRange{14, 3}));
    QVERIFY(c.textView()->hasFocus());
    c.editorFind()->findPrevious();
    QCOMPARE(c.textView()->selectedRange(), (TextRange{4, 3}));
}

void FindBarTest::menuKeysReachTheBarFromTheEditor() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    // The menus carry the shortcuts pressed below. Declared after the fixture, they are destroyed
    // before the window and controller they were given.
    MainMenuBar menus(c.window(), &c);
    MarkdownTextView* view = c.textView();
    view->setText(QStringLiteral("alpha beta\nbeta gamma beta"));
    // "beta" stands at 6, 11 and 22, and the first is selected so that Ctrl+F takes it as the
    // query.
    view->setSelectedRange(6, 4);
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(c.findBar()->isVisible());
    QTRY_VERIFY(c.findBar()->searchField()->hasFocus());
    QCOMPARE(c.findBar()->searchField()->text(), QStringLiteral("beta"));
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("1/3"));
    QTest::keyClick(c.findBar()->searchField(), Qt::Key_Escape);
    QTRY_VERIFY(view->hasFocus());
    // The bar is closed here, yet its query still serves Ctrl+G, and the count label keeps
    // following the selection.
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(view->selectedRange(), (TextRange{11, 4}));
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(view->selectedRange(), (TextRange{22, 4}));
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("3/3"));
    QTest::keyClick(view, Qt::Key_G, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(view->selectedRange(), (TextRange{11, 4}));
    QVERIFY(view->hasFocus());
    QTest::keyClick(view, Qt::Key_R, Qt::ControlModifier);
    QVERIFY(c.findBar()->isReplaceRowVisible());
    // Ctrl+R puts the focus in the replace field, where Ctrl+F puts it in the search field.
    QTRY_VERIFY(c.findBar()->replaceField()->hasFocus());
    // Ctrl+G works from inside the bar as well.
    QTest::keyClick(c.findBar()->replaceField(), Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(view->selectedRange(), (TextRange{22, 4}));
}

void FindBarTest::highlightsTheVisibleMatchesWhileOpen() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    QString text;
    for (int i = 0; i < 2000; ++i) {
        text += QStringLiteral("line %1 match\n").arg(i);
    }
    c.textView()->setText(text);
    c.editorFind()->open(false);
    QTest::keyClicks(c.findBar()->searchField(), QStringLiteral("match"));
    // Read without waiting, so the count for this text of 30,890 characters must be ready when the
    // typing returns.
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("1/2000"));
    const qsizetype shown = c.textView()->extraSelections().size();
    // Only what is on screen: more than a handful, far fewer than all.
    QVERIFY2(shown > 5 && shown < 200, qPrintable(QString::number(shown)));
    for (const QTextEdit::ExtraSelection& highlight : c.textView()->extraSelections()) {
        QCOMPARE(highlight.cursor.selectedText(), QStringLiteral("match"));
    }
    // Scrolling brings the matches of the new screen.
    c.textView()->setSelectedRange(text.size() - 3, 0);
    c.textView()->ensureCursorVisible();
    // The highlights may be renewed only after the scroll, hence the wait. The empty check comes
    // first because last() needs a non-empty list.
    QTRY_VERIFY(!c.textView()->extraSelections().isEmpty() &&
                c.textView()->extraSelections().last().cursor.position() > text.size() - 20);
    QTest::keyClick(c.findBar()->searchField(), Qt::Key_Escape);
    QVERIFY(c.textView()->extraSelections().isEmpty());
}

void FindBarTest::replaceAllIsOneEditThatKeepsTheFileBytes() {
    // Declared before the fixture that holds a pointer to it, so it outlives the window.
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    const QString path = f.folder.filePath(QStringLiteral("crlf.md"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The bytes hold what a careless round trip would lose: a byte order mark, CRLF breaks, a
    // no-break space and a last line without a break.
    file.write("\xEF\xBB\xBF# Title\r\nold text\r\n\r\n- old \xC2\xA0item\r\nend old");
    file.close();
    chooser.openAnswers = {QStringList{path}};
    c.files().openDocument();
    c.editorFind()->open(true);
    QTest::keyClicks(c.findBar()->searchField(), QStringLiteral("OLD"));
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("1/3"));
    // typeInto is needed here because this character is outside Latin-1.
    typeInto(c.findBar()->replaceField(), QStringLiteral("新"));
    // The spy must exist before the click to catch the signal. If none came, value() would give
    // empty defaults and the comparison would fail with 0 instead of reading out of range.
    QSignalSpy replaced(c.editorFind(), &EditorFind::replacedAll);
    QTest::mouseClick(barButton(c, "replaceAll"), Qt::LeftButton);
    QCOMPARE(replaced.value(0).value(0).toLongLong(), 3);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已替换 3 处"));
    c.files().saveDocument();
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(),
             QByteArray("\xEF\xBB\xBF# Title\r\n\xE6\x96\xB0 text\r\n\r\n- \xE6\x96\xB0 \xC2\xA0item\r\nend "
                        "\xE6\x96\xB0"));
    file.close();
    c.textView()->undo();
    // One undo takes back all three replacements. In the editor the breaks are plain "\n", the
    // byte order mark is not part of the text, and the no-break space is still itself.
    QCOMPARE(c.textView()->text(), QStringLiteral("# Title\nold text\n\n- old \u00A0item\nend old"));

    // Mixed line breaks between the matches stay as they were.
    QFile mixed(f.folder.filePath(QStringLiteral("mixed.md")));
    QVERIFY(mixed.open(QIODevice::WriteOnly));
    // The file mixes CRLF, LF and CR, and the breaks between the two matches must come back byte
    // for byte.
    mixed.write("old\r\na\nb\rold\n");
    mixed.close();
    chooser.openAnswers = {QStringList{mixed.fileName()}};
    c.files().openDocument();
    c.editorFind()->open(true);
    // Nothing is typed this time: the query and the replacement are still in the fields from the
    // first document.
    QTest::mouseClick(barButton(c, "replaceAll"), Qt::LeftButton);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已替换 2 处"));
    c.files().saveDocument();
    QVERIFY(mixed.open(QIODevice::ReadOnly));
    QCOMPARE(mixed.readAll(), QByteArray("\xE6\x96\xB0\r\na\nb\r\xE6\x96\xB0\n"));
}

void FindBarTest::largeDocumentCountsOffTheMainThread() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    QString text = QStringLiteral("needle\n");
    const QString line = QString(79, u'x') + u'\n';
    // Twice the limit takes the text clearly past the size that is counted at once. The filler
    // lines hold only "x", so the two ends are the only matches.
    while (text.size() < EditorFind::kImmediateCountLimit * 2) {
        text += line;
    }
    text += QStringLiteral("Needle");
    c.textView()->setText(text);
    c.editorFind()->open(false);
    QSignalSpy counted(c.editorFind(), &EditorFind::counted);
    QTest::keyClicks(c.findBar()->searchField(), QStringLiteral("needle"));
    // The nearest match is selected at once; the count comes once the worker has finished.
    QCOMPARE(c.textView()->selectedRange(), (TextRange{0, 6}));
    QTRY_COMPARE(c.findBar()->countLabel()->text(), QStringLiteral("1/2"));
    // Going back from the match at 0 wraps to the capitalised one at the very end. The total is
    // known by now, so the label is compared without waiting.
    QTest::keyClick(c.findBar()->searchField(), Qt::Key_Return, Qt::ShiftModifier);
    QCOMPARE(c.textView()->selectedRange(), (TextRange{text.size() - 6, 6}));
    QCOMPARE(c.findBar()->countLabel()->text(), QStringLiteral("2/2"));
}

// The class uses Q_OBJECT inside a .cpp file, so its moc output has to be included here, after the
// class is defined.
TARNEL_APP_TEST_MAIN(FindBarTest)
#include "FindBarTest.moc"
