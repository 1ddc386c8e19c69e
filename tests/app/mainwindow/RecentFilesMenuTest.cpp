// "最近打开" in the real window: filled by opening and saving, kept across launches, cleaned up.
#include "app/mainwindow/RecentFilesMenu.h"

#include "MainWindowTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainMenuBar.h"

#include <QLabel>
#include <QMenu>
#include <QMenuBar>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Returns the path only if every byte was written, otherwise a null string, so a failed write
// shows up later as a mismatch in the caller's comparisons.
QString writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() ? path : QString();
}

// The menu's file items (name and tooltip) and whether "清除列表" can be chosen.
QStringList menuEntries(QMenu* menu) {
    QStringList entries;
    for (QAction* item : menu->actions()) {
        // Separators are tested first because they carry neither a file name nor a path to print.
        if (item->isSeparator()) {
            entries << QStringLiteral("--");
        } else if (item->objectName() == QStringLiteral("clearRecentFiles")) {
            entries << item->text() + (item->isEnabled() ? QString() : QStringLiteral(" (off)"));
        } else {
            // For a.md in folder /t this gives "a.md @ /t/a.md", so one string comparison covers
            // both the label and the full path.
            entries << item->text() + QStringLiteral(" @ ") + item->toolTip();
        }
    }
    return entries;
}

// An unknown title gives an empty list, which then fails the caller's comparison instead of
// dereferencing a missing menu.
QStringList menuTitles(QMenuBar* bar, const QString& title) {
    for (QAction* top : bar->actions()) {
        if (top->text() == title) {
            QStringList titles;
            for (QAction* item : top->menu()->actions()) {
                titles << (item->isSeparator() ? QStringLiteral("--") : item->text());
            }
            return titles;
        }
    }
    return {};
}

} // namespace

// The slots share no members: each builds its own fixture, so none depends on the order in which
// they run.
class RecentFilesMenuTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void menusHoldTheNewItemsInPlace();
    void openedAndSavedFilesAreListedAcrossLaunches();
    void missingFileLeavesTheListWithTheOpenError();
    void clearingEmptiesTheListForGood();
};

void RecentFilesMenuTest::menusHoldTheNewItemsInPlace() {
    MainWindowFixture f(false);
    // Declared after the fixture and so destroyed before it, while the window and controller it
    // was given still exist.
    MainMenuBar menus(f.controller->window(), f.controller.get());
    QMenuBar* bar = f.controller->window()->menuBar();
    QCOMPARE(menuTitles(bar, QStringLiteral("文件")),
             QStringList({"新建", "打开…", "最近打开", "保存", "另存为…", "导出 HTML…", "--", "插入图片…",
                          "--", "关闭窗口"}));
    QCOMPARE(menuTitles(bar, QStringLiteral("编辑")),
             QStringList({"撤销", "重做", "--", "剪切", "拷贝", "拷贝 HTML", "粘贴", "全选", "--", "查找…",
                          "查找下一个", "查找上一个", "替换…", "--", "AI 补全"}));
    // The menu bar shows the controller's own menu object, which is why the other tests can read
    // recentFilesMenu() without building a menu bar.
    QCOMPARE(menus.action(QStringLiteral("recentFiles"))->menu(), f.controller->recentFilesMenu());
}

void RecentFilesMenuTest::openedAndSavedFilesAreListedAcrossLaunches() {
    // Declared before the fixture, which holds its address, so that it outlives the window.
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    const QString a = writeFile(f.folder.filePath(QStringLiteral("a.md")), "a");
    const QString b = writeFile(f.folder.filePath(QStringLiteral("b & c.md")), "b");
    // Each openDocument() call takes one answer. The list, newest first, goes from b, a to 新, b, a
    // after the save, and to a, 新, b after the second open.
    chooser.openAnswers = {QStringList{a, b}, QStringList{a}};
    c.files().openDocument();
    chooser.saveAnswers = {f.folder.filePath(QStringLiteral("新.md"))};
    c.files().newDocument();
    c.files().saveDocumentAs();
    // Opening a file that is already open moves it to the top again.
    c.files().openDocument();
    // The ampersand is doubled in the item's text because Qt reads a single one as a mnemonic
    // marker; the tooltip keeps the real path.
    const QStringList expected{
        QStringLiteral("a.md @ ") + a, QStringLiteral("新.md @ ") + f.folder.filePath("新.md"),
        QStringLiteral("b && c.md @ ") + b, QStringLiteral("--"), QStringLiteral("清除列表")};
    QCOMPARE(menuEntries(c.recentFilesMenu()), expected);

    // A later launch over the same preferences shows the same list; choosing an entry opens it.
    f.controller.reset();
    MainWindowServices services;
    services.preferences = f.preferences.get();
    services.secrets = &f.secrets;
    services.clipboardImagesDirectory = f.folder.filePath(QStringLiteral("clipboard-images"));
    MainWindowController again(services);
    QCOMPARE(menuEntries(again.recentFilesMenu()), expected);
    // Index 2 is the third entry, "b & c.md", whose content is the single letter b.
    again.recentFilesMenu()->actions().at(2)->trigger();
    QCOMPARE(again.workspace().activeTab()->content(), QStringLiteral("b"));
    QCOMPARE(again.statusLabel()->text(), QStringLiteral("已打开 b & c.md"));
    // Choosing an entry also moves it from third place to the top.
    QCOMPARE(again.files().recentFiles().paths().first(), b);
}

void RecentFilesMenuTest::missingFileLeavesTheListWithTheOpenError() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    const QString kept = writeFile(f.folder.filePath(QStringLiteral("kept.md")), "k");
    const QString gone = writeFile(f.folder.filePath(QStringLiteral("gone.md")), "g");
    chooser.openAnswers = {QStringList{kept, gone}};
    c.files().openDocument();
    // The window starts with one tab at index 0, so kept.md is 1 and gone.md is 2. With its tab
    // closed, gone.md has to be read from disk again.
    c.workspace().closeTab(2);
    QVERIFY(QFile::remove(gone));
    // Counted after the close, so that the comparison below shows the failed open added no tab.
    const int tabs = c.workspace().count();
    c.files().openRecentFile(gone);
    QVERIFY2(c.statusLabel()->text().startsWith(QStringLiteral("打开失败：")),
             qPrintable(c.statusLabel()->text()));
    QCOMPARE(c.workspace().count(), tabs);
    QCOMPARE(c.files().recentFiles().paths(), QStringList{kept});
    QCOMPARE(
        menuEntries(c.recentFilesMenu()),
        QStringList({QStringLiteral("kept.md @ ") + kept, QStringLiteral("--"), QStringLiteral("清除列表")}));
}

void RecentFilesMenuTest::clearingEmptiesTheListForGood() {
    ScriptedFileChooser chooser;
    MainWindowFixture f(false, &chooser);
    MainWindowController& c = *f.controller;
    chooser.openAnswers = {QStringList{writeFile(f.folder.filePath(QStringLiteral("a.md")), "a")}};
    c.files().openDocument();
    // Found by object name, so the lookup doesn't depend on the item's position or its displayed
    // text.
    c.recentFilesMenu()->findChild<QAction*>(QStringLiteral("clearRecentFiles"))->trigger();
    QCOMPARE(menuEntries(c.recentFilesMenu()),
             QStringList({QStringLiteral("--"), QStringLiteral("清除列表 (off)")}));
    // Loaded afresh from the preferences while the controller is still alive: the clearing is
    // stored at once, not at shutdown.
    QCOMPARE(RecentFiles::load(*f.preferences).paths(), QStringList());
}

TARNEL_APP_TEST_MAIN(RecentFilesMenuTest)
#include "RecentFilesMenuTest.moc"
