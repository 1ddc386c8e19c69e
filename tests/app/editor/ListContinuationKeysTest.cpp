// Return continues lists and quotes in the real editor, typed with real keys.
#include "EditorTestSupport.h"
#include "MainWindowTestSupport.h"
#include "app/editor/EditorLines.h"
#include "app/editor/MarkdownTextView.h"
#include "core/editing/LineGroups.h"

#include <QInputMethodEvent>

using namespace tarnel;
using namespace tarnel::test;

// One main window serves all the tests, so each begins by setting the text and the selection and
// takes nothing over from the one before.
class ListContinuationKeysTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { m_fixture = std::make_unique<MainWindowFixture>(false); }
    // The window is released while the test run is still under way, rather than with the test
    // object.
    void cleanupTestCase() { m_fixture.reset(); }
    void returnKey_data();
    void returnKey();
    void continuationIsOneUndoStep();
    void compositionIsLeftToTheInputMethod();

private:
    // Looked up through the controller at each call. It may be used only between initTestCase and
    // cleanupTestCase, while the fixture exists.
    MarkdownTextView* view() { return m_fixture->controller->textView(); }
    std::unique_ptr<MainWindowFixture> m_fixture;
};

void ListContinuationKeysTest::returnKey_data() {
    QTest::addColumn<bool>("grouped");
    QTest::addColumn<QString>("text");
    QTest::addColumn<TextRange>("selection");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<QString>("expectedText");
    QTest::addColumn<TextRange>("expectedSelection");
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    // Every case also with the lines grouped into blocks, as in a large document.
    for (const bool grouped : {false, true}) {
        // Starts a row and fills its first column, so the values streamed after it begin with the
        // text. Their order must follow the addColumn calls above.
        const auto row = [grouped](const char* name) -> QTestData& {
            return QTest::newRow(grouped ? qPrintable(QStringLiteral("%1, grouped").arg(QLatin1String(name)))
                                         : name)
                   << grouped;
        };
        row("bullet") << "- text" << TextRange{6, 0} << none << "- text\n- " << TextRange{9, 0};
        row("numbered") << "1. text" << TextRange{7, 0} << none << "1. text\n2. " << TextRange{11, 0};
        // A ticked task continues with an empty box. The caret goes from 10 past the break and the
        // six units of "- [ ] " to 17.
        row("task") << "- [x] done" << TextRange{10, 0} << none << "- [x] done\n- [ ] " << TextRange{17, 0};
        row("quote") << "> 引文" << TextRange{4, 0} << none << "> 引文\n> " << TextRange{7, 0};
        row("indented, mid document")
            << "a\n  * b\nc" << TextRange{7, 0} << none << "a\n  * b\n  * \nc" << TextRange{12, 0};
        row("keypad Enter") << "+ x" << TextRange{3, 0} << Qt::KeyboardModifiers(Qt::KeypadModifier)
                            << "+ x\n+ " << TextRange{6, 0};
        // The marker is removed and no break is added, so the caret moves back from 6 to 4.
        row("empty item ends the list") << "- a\n- " << TextRange{6, 0} << none << "- a\n" << TextRange{4, 0};
        row("inside the line") << "- text" << TextRange{3, 0} << none << "- t\next" << TextRange{4, 0};
        // The selection "xt" reaches the end of the line, yet Return only replaces it with a
        // break: no marker follows.
        row("with a selection") << "- text" << TextRange{4, 2} << none << "- te\n" << TextRange{5, 0};
        // Within an open fence "- a" is code, so it is not continued.
        row("in a code fence") << "```\n- a" << TextRange{7, 0} << none << "```\n- a\n" << TextRange{8, 0};
        row("plain line") << "text" << TextRange{4, 0} << none << "text\n" << TextRange{5, 0};
        // Grouped, the item shares its block with the fence before it, so the fence has to be
        // followed line by line to see that it is closed. The caret goes from 13 to 13 + 1 + 2 =
        // 16.
        row("mid group, after a fence that closed") << "```\nx\n```\n- a\nb" << TextRange{13, 0} << none
                                                    << "```\nx\n```\n- a\n- \nb" << TextRange{16, 0};
    }
}

void ListContinuationKeysTest::returnKey() {
    QFETCH(QString, text);
    QFETCH(TextRange, selection);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(bool, grouped);
    EditorLines::setGroupedFrom(grouped ? 0 : LineGroups::kGroupedFrom);
    view()->setText(text);
    // The limit matters when setText builds the document, so it can be put back at once. The
    // document keeps its grouping, as the next check shows.
    EditorLines::setGroupedFrom(LineGroups::kGroupedFrom);
    // A text of one line has nothing to join, so it has no joints in the grouped rows either.
    QCOMPARE(EditorLines::mayHaveJoints(*view()->document()), grouped && text.contains(u'\n'));
    view()->setSelectedRange(selection);
    view()->setFocus();
    // The keypad's key is Key_Enter and the main one Key_Return; the modifier alone would not make
    // the press a real keypad press.
    QTest::keyClick(view(), modifiers & Qt::KeypadModifier ? Qt::Key_Enter : Qt::Key_Return, modifiers);
    QTEST(view()->text(), "expectedText");
    QTEST(view()->selectedRange(), "expectedSelection");
}

void ListContinuationKeysTest::continuationIsOneUndoStep() {
    view()->setText(QStringLiteral("1. a"));
    view()->setSelectedRange(4, 0);
    view()->setFocus();
    QTest::keyClick(view(), Qt::Key_Return);
    QTest::keyClicks(view(), QStringLiteral("b"));
    QTest::keyClick(view(), Qt::Key_Return);
    QCOMPARE(view()->text(), QStringLiteral("1. a\n2. b\n3. "));
    // The third item is empty, so this Return takes "3. " away and ends the list.
    QTest::keyClick(view(), Qt::Key_Return);
    QCOMPARE(view()->text(), QStringLiteral("1. a\n2. b\n"));
    view()->undo();
    QCOMPARE(view()->text(), QStringLiteral("1. a\n2. b\n3. "));
    // One undo removes the break and "3. " together. Were they two steps, the text would still end
    // with a break here.
    view()->undo();
    QCOMPARE(view()->text(), QStringLiteral("1. a\n2. b"));
    // The tab follows the edits like typed ones.
    QCOMPARE(m_fixture->controller->workspace().activeTab()->content(), QStringLiteral("1. a\n2. b"));
}

void ListContinuationKeysTest::compositionIsLeftToTheInputMethod() {
    view()->setText(QStringLiteral("- "));
    view()->setSelectedRange(2, 0);
    view()->setFocus();
    // The event has preedit text only and commits nothing, so the document still holds just "- "
    // when Return arrives.
    QInputMethodEvent composing(QStringLiteral("zhong"), {});
    QApplication::sendEvent(view(), &composing);
    QTest::keyClick(view(), Qt::Key_Return);
    // Without a composition the same Return would have ended the list (and left "").
    QCOMPARE(view()->text(), QStringLiteral("- \n"));
}

TARNEL_APP_TEST_MAIN(ListContinuationKeysTest)
#include "ListContinuationKeysTest.moc"
