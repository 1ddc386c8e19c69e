// The workspace window with its real widgets and its real web view.
#include "MainWindowTestSupport.h"
#include "PreviewTestSupport.h"
#include "TestSupport.h"
#include "app/commands/CommandActions.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/settings/SettingsWindowController.h"
#include "app/tabbar/TabBarView.h"
#include "app/toolbar/EditorToolbar.h"

#include <QAction>
#include <QClipboard>
#include <QLabel>
#include <QMenuBar>
#include <QScrollBar>
#include <QSignalSpy>
#include <QSplitter>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineView>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// runJavaScript answers asynchronously, so the event loop is spun until the callback has set
// `done`, for at most 10 s. The answer comes back as text whatever its JavaScript type: a count of
// 1 arrives as "1". A timeout yields "<no answer>", which equals none of the expected values, so a
// caller that polls simply tries again.
QString runScript(QWebEngineView* view, const QString& script) {
    QString result;
    bool done = false;
    view->page()->runJavaScript(script, [&](const QVariant& value) {
        result = value.toString();
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10000)) {
        return QStringLiteral("<no answer>");
    }
    return result;
}

// Sends real key events to the view, so the text goes in at the current caret. Tests that care
// where it lands set the selection first.
void typeText(MarkdownTextView* view, const QString& text) {
    view->setFocus();
    QTest::keyClicks(view, text);
}

// Finds the button by its object name, such as "tapBold". An unknown name gives a null pointer,
// and callers use the result without checking it.
QToolButton* toolbarButton(MainWindowController& c, const char* name) {
    return c.editorToolbar()->findChild<QToolButton*>(QString::fromLatin1(name));
}

} // namespace

// Qt Test runs the private slots in the order they are declared and takes the rows for
// formattingCommands from its _data slot. Every test builds its own MainWindowFixture, so window,
// tabs and preview start afresh; the clipboard is shared by the whole process. A failed check
// returns from the slot at once, and the fixture is then destroyed with the scope.
class MainWindowTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void constructionState();
    void dividerStartsInTheMiddle();
    void typingMarksTheTabAndDeletingClearsIt();
    void addSelectAndCloseTabs();
    void closingAChangedTabAsks();
    void closingTheWindowAsksOnceForChangedTabs();
    void tabsKeepTheirOwnUndoAndCaret();
    void formattingCommands_data();
    void formattingCommands();
    void menuKeyEquivalentsReachTheirCommands();
    void previewDebouncesEdits();
    void hiddenPreviewIsNotRefreshed();
    void previewShowsTheRenderedText();
    void largeDocumentIsRenderedInTheBackground();
    void editorScrollBarStandsOutOnWhite();
    void screenshot();
};

// Pins down the state before any input: one clean tab whose text is already in the editor. Later
// tests build on these values, above all the length of 243, which they use to recognise the
// starting text.
void MainWindowTest::constructionState() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QCOMPARE(c.window()->windowTitle(), QStringLiteral("未命名.md — Tarnel"));
    QCOMPARE(c.window()->size(), QSize(1280, 820));
    QCOMPARE(c.window()->minimumSize(), QSize(880, 560));
    QCOMPARE(c.workspace().count(), 1);
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("未命名.md"));
    QVERIFY(!c.workspace().isDirty());
    QCOMPARE(c.textView()->text(), c.workspace().activeTab()->content());
    QCOMPARE(c.textView()->text().size(), 243);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));
    // The three parts are the text length, the number of tabs and whether a key is configured.
    // Other tests compare this label again, so a change of wording has to be made there too.
    QCOMPARE(c.metaLabel()->text(), QStringLiteral("243 字符 · 1 标签 · DeepSeek 未配置"));
    QCOMPARE(c.tabBar()->items().size(), 1);
    QCOMPARE(c.window()->property("subtitle").toString(), QStringLiteral("未命名.md"));
    QCOMPARE(c.editorToolbar()->height(), 44);
    QCOMPARE(c.tabBar()->height(), 34);
    QCOMPARE(c.window()->findChild<QWidget*>(QStringLiteral("statusBar"))->height(), 26);
}

void MainWindowTest::dividerStartsInTheMiddle() {
    MainWindowFixture f;
    QSplitter* split = f.controller->splitView();
    // The splitter has no usable sizes until it has been laid out, and value(0) gives 0 for an
    // empty list. Both checks therefore poll while events are processed.
    QTRY_VERIFY(split->sizes().value(0) > 0);
    // Whole-number division: a splitter 1280 pixels wide must give its first pane exactly 640.
    QTRY_COMPARE(split->sizes().value(0), split->width() / 2);
    QVERIFY(f.controller->previewContainer()->isVisible());
}

// Checks that the changed mark follows a comparison with the saved text, not the mere fact that an
// edit took place: undoing a change by hand clears it again. Title, subtitle, window title and
// counter have to move together.
void MainWindowTest::typingMarksTheTabAndDeletingClearsIt() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    // The caret goes to the very start, so that the "x" is the one character before it and a
    // single Backspace restores the starting text: 243, then 244, then 243 again.
    c.textView()->setSelectedRange(0, 0);
    typeText(c.textView(), QStringLiteral("x"));
    QVERIFY(c.workspace().isDirty());
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("未命名.md •"));
    QCOMPARE(c.window()->property("subtitle").toString(), QStringLiteral("未命名.md · 已编辑"));
    QCOMPARE(c.window()->windowTitle(), QStringLiteral("未命名.md · 已编辑 — Tarnel"));
    QCOMPARE(c.metaLabel()->text(), QStringLiteral("244 字符 · 1 标签 · DeepSeek 未配置"));
    QTest::keyClick(c.textView(), Qt::Key_Backspace);
    QVERIFY(!c.workspace().isDirty());
    QCOMPARE(c.workspace().activeTab()->title(), QStringLiteral("未命名.md"));
    QCOMPARE(c.window()->property("subtitle").toString(), QStringLiteral("未命名.md"));
    QCOMPARE(c.window()->windowTitle(), QStringLiteral("未命名.md — Tarnel"));

    // An edit does not copy the text into the tab; the tab reads it when it is asked for.
    typeText(c.textView(), QStringLiteral("y"));
    // This has to come before content() is called, because asking for the content is what makes
    // the tab read the editor.
    QVERIFY(c.workspace().activeTab()->hasPendingContent());
    QCOMPARE(c.workspace().activeTab()->content(), c.textView()->text());

    // Spelling the same accent another way, far from the first edit, leaves the saved text's meaning.
    const QString saved = QStringLiteral("caf\u00E9 ") + QStringLiteral("x").repeated(5000);
    // Content and saved content are set to the same string, which leaves the tab clean, and then
    // the editor is loaded from the tab. The string is 5005 units long: "café " is 5, followed by
    // 5000 times "x".
    c.workspace().activeTab()->setContent(saved);
    c.workspace().activeTab()->setSavedContent(saved);
    c.workspace().loadActiveTabIntoEditor();
    QCOMPARE(c.textView()->text(), c.workspace().activeTab()->savedContent());
    QVERIFY(!c.workspace().isDirty());
    // The first edit happens at offset 5005, the one below at offset 3, so the comparison with the
    // saved text has to cope with edits far apart.
    c.textView()->setSelectedRange(c.textView()->text().size(), 0);
    typeText(c.textView(), QStringLiteral("z"));
    QVERIFY(c.workspace().isDirty());
    QTest::keyClick(c.textView(), Qt::Key_Backspace);
    QVERIFY(!c.workspace().isDirty());
    // Offset 3 holds the one-unit "é"; it is replaced by "e" plus a combining accent, two units.
    // The text grows by one unit but stays canonically equal to the saved one, so the tab must
    // remain clean. A plain comparison of code units would mark it as changed.
    QVERIFY(c.textView()->replaceRange(3, 1, QStringLiteral("e\u0301")));
    QVERIFY(!c.workspace().isDirty());
    // The counterpart: "kafé" really differs from "café", so a tolerant comparison must still
    // notice it.
    QVERIFY(c.textView()->replaceRange(0, 1, QStringLiteral("k")));
    QVERIFY(c.workspace().isDirty());
}

void MainWindowTest::addSelectAndCloseTabs() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTest::mouseClick(c.tabBar()->addButton(), Qt::LeftButton);
    QCOMPARE(c.workspace().count(), 2);
    QCOMPARE(c.workspace().activeTabIndex(), 1);
    QCOMPARE(c.textView()->text(), QString());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已新建标签页"));
    // Focus moves from the clicked button to the editor, so the user can type into the new tab
    // straight away.
    QVERIFY(c.textView()->hasFocus());
    QCOMPARE(c.tabBar()->items().size(), 2);

    auto* firstTitle = c.tabBar()->items().at(0)->findChild<QAbstractButton*>(QStringLiteral("tabTitle"));
    QTest::mouseClick(firstTitle, Qt::LeftButton);
    QCOMPARE(c.workspace().activeTabIndex(), 0);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已切换到 未命名.md"));
    // The length shows that the first tab's own text is back in the editor, not just that the
    // index changed.
    QCOMPARE(c.textView()->text().size(), 243);

    // An unchanged tab closes without a question; its right-hand neighbour takes its place.
    auto* firstClose = c.tabBar()->items().at(0)->findChild<QAbstractButton*>(QStringLiteral("tabClose"));
    QTest::mouseClick(firstClose, Qt::LeftButton);
    QCOMPARE(c.workspace().count(), 1);
    // The tab closed was the active one with 243 characters. The empty tab moves from index 1 to
    // index 0 and must be loaded into the editor, hence the empty text here and the 0 in the
    // counter below.
    QCOMPARE(c.textView()->text(), QString());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已关闭标签页"));
    QCOMPARE(c.metaLabel()->text(), QStringLiteral("0 字符 · 1 标签 · DeepSeek 未配置"));
}

void MainWindowTest::closingAChangedTabAsks() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    typeText(c.textView(), QStringLiteral("draft"));
    const QString text = c.textView()->text();

    // The answer has to be arranged before the request that raises the question. The number is the
    // index of the button in the list checked below: 0 is "关闭", 1 is "取消".
    auto cancel = answerNextPrompt(1);
    Q_EMIT c.tabBar()->tabCloseRequested(0);
    QVERIFY(cancel->asked);
    QCOMPARE(cancel->message, QStringLiteral("关闭未保存的标签？"));
    QCOMPARE(cancel->informativeText, QStringLiteral("「未命名.md」尚未保存。"));
    QCOMPARE(cancel->buttons, QStringList({QStringLiteral("关闭"), QStringLiteral("取消")}));
    // Cancelling must leave no trace: same text, and a status line that still shows its initial
    // message.
    QCOMPARE(c.textView()->text(), text);
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("就绪"));

    auto close = answerNextPrompt(0);
    Q_EMIT c.tabBar()->tabCloseRequested(0);
    QVERIFY(close->asked);
    // Closing the last tab does not leave the window without one: the count stays at 1 and the
    // editor is empty.
    QCOMPARE(c.workspace().count(), 1);
    QCOMPARE(c.textView()->text(), QString());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已关闭标签页"));
}

// Two changed tabs lead to one question about both, and the window stays or goes according to the
// answer.
void MainWindowTest::closingTheWindowAsksOnceForChangedTabs() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    typeText(c.textView(), QStringLiteral("a"));
    c.files().newDocument();
    typeText(c.textView(), QStringLiteral("b"));
    // The third tab is unchanged and active. The question must come up all the same, so the check
    // cannot look at the active tab alone.
    c.files().newDocument();

    auto keep = answerNextPrompt(1);
    // close() returns false when the window refuses the close event, which is how the cancelled
    // question shows up here.
    QVERIFY(!c.window()->close());
    QVERIFY(keep->asked);
    QCOMPARE(keep->message, QStringLiteral("有未保存的标签页"));
    QCOMPARE(keep->informativeText, QStringLiteral("继续将丢失未保存的更改。"));
    QCOMPARE(keep->buttons, QStringList({QStringLiteral("继续"), QStringLiteral("取消")}));
    QVERIFY(c.window()->isVisible());
    QCOMPARE(c.workspace().count(), 3);

    auto discard = answerNextPrompt(0);
    QVERIFY(c.window()->close());
    QVERIFY(discard->asked);
    QVERIFY(!c.window()->isVisible());
}

// Undo history and caret belong to the tab, not to the shared editor view, and must survive
// switching away and back.
void MainWindowTest::tabsKeepTheirOwnUndoAndCaret() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    c.textView()->setSelectedRange(2, 0);
    typeText(c.textView(), QStringLiteral("A"));
    // Typing "A" at offset 2 leaves the caret at 3. The range is recorded before the switch,
    // because the new tab brings its own.
    const TextRange caret = c.textView()->selectedRange();
    c.files().newDocument();
    typeText(c.textView(), QStringLiteral("second"));
    c.workspace().selectTab(0);
    QCOMPARE(c.textView()->selectedRange(), caret);
    QVERIFY(c.textView()->document()->isUndoAvailable());
    // One undo takes back the "A" and brings the text to 243 characters. Had the tabs shared a
    // history, it would have hit "second", typed later; the last check shows that this text is
    // untouched.
    c.textView()->undo();
    QCOMPARE(c.textView()->text().size(), 243);
    QVERIFY(!c.workspace().isDirty());
    c.workspace().selectTab(1);
    QCOMPARE(c.textView()->text(), QStringLiteral("second"));
}

// Each row gives the text, the selection before the click, the button's object name, then the text
// and selection expected afterwards. Offsets count UTF-16 units from the start of the document, so
// a Chinese character in these rows counts as one.
void MainWindowTest::formattingCommands_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("location");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("selectionLocation");
    QTest::addColumn<int>("selectionLength");

    // With nothing selected a placeholder is inserted and selected, so that typing replaces it:
    // caret 10 plus two asterisks gives 12, and the placeholder is 2 long.
    QTest::newRow("bold placeholder") << QStringLiteral("0123456789") << 10 << 0 << "tapBold"
                                      << QStringLiteral("0123456789**粗体**") << 12 << 2;
    // A selection is wrapped and the caret ends behind the closing marks: 10 + 2 + 3 + 2 = 17.
    QTest::newRow("bold selection") << QStringLiteral("0123456789abc") << 10 << 3 << "tapBold"
                                    << QStringLiteral("0123456789**abc**") << 17 << 0;
    // The link's label is selected, not its address: offset 1 skips the bracket, and the label is
    // 4 long.
    QTest::newRow("link placeholder")
        << QString() << 0 << 0 << "tapLink" << QStringLiteral("[链接文字](url)") << 1 << 4;
    // Selected spaces count as a selection and are wrapped as they are, without the placeholder: 1
    // + 3 + 1 = 5.
    QTest::newRow("italic spaces") << QStringLiteral("   ") << 0 << 3 << "tapItalic"
                                   << QStringLiteral("*   *") << 5 << 0;
    QTest::newRow("bullet on empty line")
        << QString() << 0 << 0 << "tapBullet" << QStringLiteral("- ") << 2 << 0;
    // Line commands put the caret at the end of the line, here 3 in "foo". Merely shifting the old
    // caret by the two removed characters would have given 1.
    QTest::newRow("bullet toggles off")
        << QStringLiteral("- foo") << 3 << 0 << "tapBullet" << QStringLiteral("foo") << 3 << 0;
    // A different number is not the command's own prefix, so it is replaced instead of being
    // toggled off. The caret moves from 0 to the line's end at 6.
    QTest::newRow("number replaces number")
        << QStringLiteral("3. foo") << 0 << 0 << "tapNumber" << QStringLiteral("1. foo") << 6 << 0;
    QTest::newRow("h2 over bullet") << QStringLiteral("- item") << 0 << 0 << "tapH2"
                                    << QStringLiteral("## item") << 7 << 0;
    // The quote mark, the bullet and the checkbox are stacked, and all three have to go before the
    // heading mark is put in front.
    QTest::newRow("h1 over quoted task")
        << QStringLiteral("> - [x] done") << 0 << 0 << "tapH1" << QStringLiteral("# done") << 6 << 0;
    // The selection covers offsets 1 to 8 and so touches all three lines, yet the mark is added
    // once, before the first. The caret goes to the end of the whole block: 2 + 13 = 15.
    QTest::newRow("quote across lines") << QStringLiteral("one\ntwo\nthree") << 1 << 8 << "tapQuote"
                                        << QStringLiteral("> one\ntwo\nthree") << 15 << 0;
    // The selected "x" is replaced by the fixed snippet, not wrapped in it. The snippet is 14
    // units long, and the caret ends behind its last line break.
    QTest::newRow("code snippet") << QStringLiteral("x") << 0 << 1 << "tapCode"
                                  << QStringLiteral("\n```\ncode\n```\n") << 14 << 0;
}

void MainWindowTest::formattingCommands() {
    QFETCH(QString, text);
    QFETCH(int, location);
    QFETCH(int, length);
    QFETCH(QString, button);
    QFETCH(QString, expected);
    QFETCH(int, selectionLocation);
    QFETCH(int, selectionLength);

    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    c.files().newDocument();
    // The row's text goes in as an edit of its own. The undo at the end must take back the
    // button's change and leave this text standing.
    c.textView()->replaceRange(0, 0, text);
    c.textView()->setSelectedRange(location, length);
    // The spy is created after the text was put in, so it counts the command's edits and not the
    // preparation.
    QSignalSpy edits(c.textView(), &MarkdownTextView::textEdited);
    QTest::mouseClick(toolbarButton(c, button.toLatin1().constData()), Qt::LeftButton);
    QCOMPARE(c.textView()->text(), expected);
    QCOMPARE(c.textView()->selectedRange(), (TextRange{selectionLocation, selectionLength}));
    QCOMPARE(c.workspace().activeTab()->content(), expected);
    QVERIFY(edits.count() >= 1);
    // One undo step takes the command back.
    c.textView()->undo();
    QCOMPARE(c.textView()->text(), text);
    QCOMPARE(c.workspace().activeTab()->content(), text);
}

// Covers the way from key to command in stages: the menus' texts and shortcuts, the actions they
// share with the toolbar, keys sent to the editor, and menu items triggered directly. The later
// steps build on the text and clipboard left by the earlier ones.
void MainWindowTest::menuKeyEquivalentsReachTheirCommands() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    MainMenuBar menus(c.window(), &c);
    const QList<QAction*> top = c.window()->menuBar()->actions();
    QStringList titles;
    for (QAction* a : top) {
        titles << a->text();
    }
    QCOMPARE(titles, QStringList({QStringLiteral("Tarnel"), QStringLiteral("文件"), QStringLiteral("编辑"),
                                  QStringLiteral("视图"), QStringLiteral("窗口")}));

    const QList<QPair<QString, QKeySequence>> keys = {
        {QStringLiteral("newDocument"), QKeySequence(QStringLiteral("Ctrl+N"))},
        {QStringLiteral("openDocument"), QKeySequence(QStringLiteral("Ctrl+O"))},
        {QStringLiteral("saveDocument"), QKeySequence(QStringLiteral("Ctrl+S"))},
        {QStringLiteral("saveDocumentAs"), QKeySequence(QStringLiteral("Ctrl+Shift+S"))},
        {QStringLiteral("insertImage"), QKeySequence(QStringLiteral("Ctrl+Shift+I"))},
        {QStringLiteral("closeWindow"), QKeySequence(QStringLiteral("Ctrl+W"))},
        {QStringLiteral("undo"), QKeySequence(QStringLiteral("Ctrl+Z"))},
        {QStringLiteral("redo"), QKeySequence(QStringLiteral("Ctrl+Shift+Z"))},
        {QStringLiteral("pasteSmart"), QKeySequence(QStringLiteral("Ctrl+V"))},
        {QStringLiteral("aiComplete"), QKeySequence(QStringLiteral("Ctrl+Shift+Space"))},
        {QStringLiteral("togglePreview"), QKeySequence(QStringLiteral("Ctrl+P"))},
        {QStringLiteral("openSettings"), QKeySequence(QStringLiteral("Ctrl+,"))},
        {QStringLiteral("quit"), QKeySequence(QStringLiteral("Ctrl+Q"))},
        {QStringLiteral("minimizeWindow"), QKeySequence(QStringLiteral("Ctrl+M"))},
        {QStringLiteral("cut"), QKeySequence(QStringLiteral("Ctrl+X"))},
        {QStringLiteral("copy"), QKeySequence(QStringLiteral("Ctrl+C"))},
        {QStringLiteral("selectAll"), QKeySequence(QStringLiteral("Ctrl+A"))},
        {QStringLiteral("hideApplication"), QKeySequence(QStringLiteral("Ctrl+H"))},
        {QStringLiteral("hideOtherApplications"), QKeySequence(QStringLiteral("Ctrl+Alt+H"))},
        {QStringLiteral("exportHtml"), QKeySequence(QStringLiteral("Ctrl+Shift+E"))},
        {QStringLiteral("showFindBar"), QKeySequence(QStringLiteral("Ctrl+F"))},
        {QStringLiteral("findNext"), QKeySequence(QStringLiteral("Ctrl+G"))},
        {QStringLiteral("findPrevious"), QKeySequence(QStringLiteral("Ctrl+Shift+G"))},
        {QStringLiteral("showReplaceBar"), QKeySequence(QStringLiteral("Ctrl+R"))},
    };
    for (const auto& [name, key] : keys) {
        QAction* action = menus.action(name);
        QVERIFY2(action, qPrintable(name));
        QCOMPARE(action->shortcut(), key);
    }

    // The menu items and the toolbar buttons show the same actions.
    for (const auto& [button, command] :
         {std::pair{"tapNew", "newDocument"}, std::pair{"tapPreview", "togglePreview"},
          std::pair{"tapAI", "aiComplete"}, std::pair{"tapAbout", "showAbout"}}) {
        // It is the same QAction object, not a second one with equal text, so enabling or
        // disabling it once changes the menu item and the button together.
        QAction* shared = toolbarButton(c, button)->defaultAction();
        QVERIFY2(shared, button);
        QCOMPARE(menus.action(QString::fromLatin1(command)), shared);
    }
    c.commandActions().setAIBusy(true);
    QVERIFY(!menus.action(QStringLiteral("aiComplete"))->isEnabled());
    // The action has to be enabled again, because a disabled action ignores its shortcut and
    // Ctrl+Shift+Space is tried further down.
    c.commandActions().setAIBusy(false);

    // Keys typed into the editor reach the window's commands.
    c.textView()->setFocus();
    // The new tab is empty, which the undo steps below rely on: they expect to get back to an
    // empty text.
    QTest::keyClick(c.textView(), Qt::Key_N, Qt::ControlModifier);
    QCOMPARE(c.workspace().count(), 2);
    QTest::keyClick(c.textView(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(!c.preview().isVisible());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已隐藏预览"));
    QTest::keyClick(c.textView(), Qt::Key_P, Qt::ControlModifier);
    QVERIFY(c.preview().isVisible());
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("已显示预览"));
    typeText(c.textView(), QStringLiteral("abc"));
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier);
    // Three separate key presses in a row form one undo step, so a single Ctrl+Z removes "abc" as
    // a whole.
    QCOMPARE(c.textView()->text(), QString());
    QTest::keyClick(c.textView(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(c.textView()->text(), QStringLiteral("abc"));

    // The menu items themselves reach the editor that has the focus.
    menus.action(QStringLiteral("undo"))->trigger();
    QCOMPARE(c.textView()->text(), QString());
    menus.action(QStringLiteral("redo"))->trigger();
    QCOMPARE(c.textView()->text(), QStringLiteral("abc"));
    menus.action(QStringLiteral("selectAll"))->trigger();
    // Copy and cut below work on this selection of all three characters, so it has to be in place
    // first.
    QCOMPARE(c.textView()->selectedRange(), (TextRange{0, 3}));
    menus.action(QStringLiteral("copy"))->trigger();
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("abc"));
    menus.action(QStringLiteral("cut"))->trigger();
    QCOMPARE(c.textView()->text(), QString());
    // The text was just cut out, so the "abc" that returns can only have come from the clipboard.
    menus.action(QStringLiteral("pasteSmart"))->trigger();
    QCOMPARE(c.textView()->text(), QStringLiteral("abc"));

    // Ctrl+Shift+Space asks for a completion; without a key that opens the settings.
    QTest::keyClick(c.textView(), Qt::Key_Space, Qt::ControlModifier | Qt::ShiftModifier);
    // The fixture has no key configured, so the command ends in this message and the settings
    // window instead of a request.
    QCOMPARE(c.statusLabel()->text(), QStringLiteral("请先配置 DeepSeek API Key"));
    QVERIFY(c.settingsWindowController()->window()->isVisible());
    c.settingsWindowController()->window()->hide();
}

// Takes hold of the preview's own timer and controls it by hand, so the result does not depend on
// how fast the machine delivers the keys.
void MainWindowTest::previewDebouncesEdits() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    // The web view does not exist right away, and runScript needs a real one, so this wait comes
    // first.
    QTRY_VERIFY(c.webView());
    // The first page (rendered on the render thread) is there before the typing starts.
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(c.webView(), QStringLiteral("String(!!document.querySelector('.wrap'))")) == "true", 15000);
    // Created once the first page is showing, so that the refresh behind that page is not counted.
    QSignalSpy refreshes(&c.preview(), &PreviewController::refreshed);
    c.textView()->setFocus();
    // A debounce no typing outlasts: each key starts it anew (stopped after each, it runs again after
    // the next), and nothing is refreshed meanwhile.
    QTimer& debounce = c.preview().debounce();
    debounce.setInterval(std::chrono::hours(1));
    for (int i = 0; i < 10; ++i) {
        // Without this stop, isActive() could still be true from the previous key. Starting from a
        // stopped timer, it proves that this very key started it.
        debounce.stop();
        QTest::keyClick(c.textView(), Qt::Key_A);
        QCoreApplication::processEvents();
        QVERIFY(debounce.isActive());
    }
    QCOMPARE(refreshes.count(), 0);
    // Once it runs out, one refresh shows every key.
    debounce.start(0);
    QVERIFY(refreshes.wait(10000));
    // The signal alone does not prove what the page displays, so the page is asked until it
    // contains the ten letters typed in the loop.
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(c.webView(), QStringLiteral("String(document.body.textContent.includes("
                                              "'aaaaaaaaaa'))")) == "true",
        15000);
    QVERIFY(!debounce.isActive());
    // Ten keys, one refresh: a second one, even a late one during the polling above, would fail
    // here.
    QCOMPARE(refreshes.count(), 1);
}

void MainWindowTest::hiddenPreviewIsNotRefreshed() {
    // The argument makes the window start with its preview hidden, as the next check confirms.
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    QVERIFY(!c.previewContainer()->isVisible());
    QSignalSpy refreshes(&c.preview(), &PreviewController::refreshed);
    typeText(c.textView(), QStringLiteral("hidden"));
    // Nothing is expected to happen, so there is no signal to wait for. The pause gives an
    // unwanted refresh time to show itself.
    QTest::qWait(500);
    QCOMPARE(refreshes.count(), 0);
    // Nobody pays for starting the web engine while the preview stays hidden.
    QVERIFY(!c.webView());
    // Showing the preview has to bring everything back at once: the web view, a refresh without
    // any further edit, and the divider in the middle.
    c.preview().toggle();
    QVERIFY(c.previewContainer()->isVisible());
    QTRY_VERIFY(refreshes.count() >= 1);
    QTRY_COMPARE(c.splitView()->sizes().value(0), c.splitView()->width() / 2);
    // What was typed while hidden is on the page at once.
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(c.webView(), QStringLiteral("document.body ? document.body.innerText : ''"))
            .contains(QStringLiteral("hidden")),
        10000);
}

void MainWindowTest::previewShowsTheRenderedText() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    QSignalSpy loaded(&c.preview(), &PreviewController::loaded);
    c.files().newDocument();
    typeText(c.textView(), QStringLiteral("# Heading"));
    // The inner HTML is compared whole, so an extra attribute or a leftover from the previous
    // tab's page would fail. Until the page has its wrapper the script answers with an empty
    // string, and the polling goes on.
    QTRY_VERIFY_WITH_TIMEOUT(
        runScript(c.webView(), QStringLiteral("document.querySelector('.wrap') ? "
                                              "document.querySelector('.wrap').innerHTML : ''")) ==
            QStringLiteral("<h1>Heading</h1>"),
        10000);
    QCOMPARE(runScript(c.webView(), QStringLiteral("document.querySelectorAll('script').length")),
             QStringLiteral("1"));
}

// Uses a text of more than two million characters, so that rendering takes noticeable time, and
// follows the last words typed until they are on the page.
void MainWindowTest::largeDocumentIsRenderedInTheBackground() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    c.files().newDocument();
    QString large;
    for (int i = 0; i < 60000; ++i) {
        large += QStringLiteral("第 %1 段，some text to fill the page.\n").arg(i);
    }
    c.textView()->replaceRange(0, 0, large);
    QSignalSpy refreshes(&c.preview(), &PreviewController::refreshed);
    // Each generated line ends in a line break, so the words typed here stand on a line of their
    // own and can be recognised as the last block.
    c.textView()->setSelectedRange(c.textView()->text().size(), 0);
    typeText(c.textView(), QStringLiteral("the end"));
    // The debounced refresh comes back from the worker with the page of the newest text.
    QVERIFY(refreshes.wait(20000));
    // A refresh does not say which text it carried, so the page itself is asked for its last
    // block.
    QTRY_VERIFY_WITH_TIMEOUT(lastBlockText(c.webView()->page()) == QStringLiteral("the end"), 20000);
}

void MainWindowTest::editorScrollBarStandsOutOnWhite() {
    MainWindowFixture f(false);
    MainWindowController& c = *f.controller;
    QStringList lines;
    for (int i = 0; i < 400; ++i) {
        lines << QStringLiteral("第 %1 行 line").arg(i);
    }
    // 400 lines are far more than the window can show, which makes the scroll bar appear. Its
    // range is not known until the text is laid out, hence the polling below.
    c.textView()->setText(lines.join(u'\n'));
    QScrollBar* bar = c.textView()->verticalScrollBar();
    QTRY_VERIFY(bar->isVisible() && bar->maximum() > 0);
    const QImage shown = bar->grab().toImage();
    // Down the middle of the bar: a handle of solid grey at least as long as its minimum, on white.
    int handle = 0;
    int white = 0;
    // Takes one pixel from each row in the middle column. A grey value up to 200 counts as handle
    // and exactly 255 as background; a shade between them, such as 230, counts as neither.
    for (int y = 0; y < shown.height(); ++y) {
        const int value = qGray(shown.pixel(shown.width() / 2, y));
        handle += value <= 200 ? 1 : 0;
        white += value == 255 ? 1 : 0;
    }
    QVERIFY2(handle >= 32, qPrintable(QString::number(handle)));
    // The two counts must add up to the full height, so one row of an in-between shade is enough
    // to fail. The message gives the number of such rows.
    QVERIFY2(handle + white == shown.height(), qPrintable(QString::number(shown.height() - handle - white)));
    QVERIFY(saveScreenshot(c.window(), QStringLiteral("main-window-scroll-bar")));
}

void MainWindowTest::screenshot() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY(c.webView());
    // The spy is set up as soon as the view exists, because wait() notices only a load that
    // finishes after this point.
    QSignalSpy loaded(&c.preview(), &PreviewController::loaded);
    QVERIFY(loaded.wait(10000));
    // A loaded page is not necessarily painted yet; the pause gives it time to appear before the
    // picture is taken.
    QTest::qWait(300);
    QVERIFY(saveScreenshot(c.window(), QStringLiteral("main-window")));
}

// The test class is declared in this source file, so the moc output has to be included after it;
// without that the class's meta-object would be missing when linking.
TARNEL_APP_TEST_MAIN(MainWindowTest)
#include "MainWindowTest.moc"
