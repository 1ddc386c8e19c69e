// Start-up as the application does it, files the desktop opens with it, and quitting with unsaved text.
#include "MainWindowTestSupport.h"
#include "PreviewTestSupport.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainMenuBar.h"
#include "app/settings/SettingsWindowController.h"

#include <QAction>
#include <QFile>
#include <QFileOpenEvent>
#include <QMenuBar>
#include <QWebEngineView>
#include <algorithm>

using namespace tarnel;
using namespace tarnel::test;

// Runs an application delegate inside the test process and checks its start-up, the files the
// desktop hands to it and its quit path. Except for the preview test, which uses the window
// fixture, each test creates a delegate, lets it finish launching and then works through the main
// window controller it exposes. Tests that trigger Quit first replace the quit action with a
// counter, so agreeing to quit leaves the test process running. Answers to dialogs are armed
// before the action that raises them. Windows are hidden or closed at the end, because the launch
// test counts the visible windows of the whole process.
class AppDelegateTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // Qt Test runs these slots in the order they are declared, so the launch test counts windows
    // before the other tests have opened settings or About windows.
    void launchShowsOneWindowWithFiveMenus();
    void quittingWithUnsavedTextAsks();
    void quittingWithoutChangesDoesNotAsk();
    void editsAfterAnAnswerAreAskedAboutAgain();
    void secondaryWindowsDoNotKeepTheAppAlive();
    void thePreviewRunsWithoutAnUnsandboxedHelperLauncher();
    void aFileThatStartsTheApplicationOpensWithTheWindow();
    void aFileOpenedFromTheDesktopOpensAsATab();
};

namespace {

// Returns the path, or an empty string if the file could not be written in full, which the callers
// check before going on. The file is closed, and so flushed, when the function returns.
QString writeDocument(const QTemporaryDir& folder, const QString& name, const QByteArray& text) {
    const QString path = folder.filePath(name);
    QFile file(path);
    // write() gives -1 on an error and a smaller count on a short write; comparing with the size
    // catches both.
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
        return QString();
    }
    return path;
}

} // namespace

// Finder's open event for the file a start was asked for can come before the window exists.
void AppDelegateTest::aFileThatStartsTheApplicationOpensWithTheWindow() {
    QTemporaryDir folder;
    const QString path = writeDocument(folder, QStringLiteral("first.md"), "# first\n");
    QVERIFY(!path.isEmpty());
    // The delegate has to exist before the event is delivered, or nothing would be there to take
    // the path.
    AppDelegate delegate;
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(path));
    // Delivers only the queued file event, at once and without running the event loop. The path
    // therefore arrives before the launch call below and has to be kept until the window is built.
    QCoreApplication::sendPostedEvents(qApp, QEvent::FileOpen);
    delegate.applicationDidFinishLaunching();
    MainWindowController* c = delegate.mainWindowController();
    QCOMPARE(c->workspace().activeTab()->fileURL(), QUrl::fromLocalFile(path));
    QCOMPARE(c->textView()->text(), QStringLiteral("# first\n"));
    // As with a file named on the command line, the welcome tab gives way to it.
    QVERIFY(!c->workspace().titles().contains(QStringLiteral("未命名.md")));
    c->window()->hide();
}

// Later ones reach the running window as a second start's files do: a tab each, the window in front.
void AppDelegateTest::aFileOpenedFromTheDesktopOpensAsATab() {
    QTemporaryDir folder;
    const QString path = writeDocument(folder, QStringLiteral("later.md"), "later\n");
    QVERIFY(!path.isEmpty());
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    MainWindowController* c = delegate.mainWindowController();
    // The window must be on screen before it is minimised, so that bringing it back is a real
    // change of state.
    QVERIFY(QTest::qWaitForWindowExposed(c->window()));
    const int tabs = c->workspace().count();
    c->window()->showMinimized();
    // The event is only queued here; the waiting comparison below runs the event loop that
    // delivers it. It must be on the heap because the queue takes ownership.
    QCoreApplication::postEvent(qApp, new QFileOpenEvent(path));
    QTRY_COMPARE(c->workspace().count(), tabs + 1);
    QCOMPARE(c->workspace().activeTab()->fileURL(), QUrl::fromLocalFile(path));
    QCOMPARE(c->textView()->text(), QStringLiteral("later\n"));
    QVERIFY(!c->window()->isMinimized());
    c->window()->hide();
}

void AppDelegateTest::launchShowsOneWindowWithFiveMenus() {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    MainWindow* window = delegate.mainWindowController()->window();
    // Activation comes from the window system some time after show(), so activeWindow() can't be
    // compared before this wait.
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(QApplication::activeWindow(), window);
    QCOMPARE(window->windowTitle(), QStringLiteral("未命名.md — Tarnel"));
    int visibleWindows = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        // The condition groups as (visible and window) ? 1 : 0. Hidden top-level widgets, such as
        // menus that are not open, are in the list too and must not be counted.
        visibleWindows += top->isVisible() && top->isWindow() ? 1 : 0;
    }
    QCOMPARE(visibleWindows, 1);
    QStringList titles;
    for (QAction* menu : window->menuBar()->actions()) {
        titles << menu->text();
    }
    // Comparing the whole list checks the order of the menus as well as their names.
    QCOMPARE(titles, QStringList({QStringLiteral("Tarnel"), QStringLiteral("文件"), QStringLiteral("编辑"),
                                  QStringLiteral("视图"), QStringLiteral("窗口")}));
    // Platforms without an application to hide leave these off.
    QVERIFY(!delegate.menuBar()->action(QStringLiteral("hideOtherApplications"))->isEnabled());
    QVERIFY(!delegate.menuBar()->action(QStringLiteral("showAllApplications"))->isEnabled());
    window->hide();
}

void AppDelegateTest::quittingWithUnsavedTextAsks() {
    AppDelegate delegate;
    int quits = 0;
    // Must be set before Quit is triggered, since a real quit would end the test run.
    delegate.setQuitAction([&] { ++quits; });
    delegate.applicationDidFinishLaunching();
    MainWindowController* c = delegate.mainWindowController();
    c->textView()->replaceRange(0, 0, QStringLiteral("unsaved "));

    // Button 1 declines to quit. The answer is armed first because trigger() returns only after
    // the prompt has been dealt with, as the check right after it shows.
    auto keep = answerNextPrompt(1);
    delegate.menuBar()->action(QStringLiteral("quit"))->trigger();
    QVERIFY(keep->asked);
    QCOMPARE(keep->message, QStringLiteral("有未保存的标签页"));
    QCOMPARE(quits, 0);
    QVERIFY(c->window()->isVisible());

    // Declining left the text unsaved, so a second Quit asks again. Button 0 agrees, and the
    // counter goes from 0 to 1.
    auto discard = answerNextPrompt(0);
    delegate.menuBar()->action(QStringLiteral("quit"))->trigger();
    QVERIFY(discard->asked);
    QCOMPARE(quits, 1);
    // Once the user agreed, closing the window on the way out asks nothing more.
    QVERIFY(c->window()->close());
    QVERIFY(!QApplication::activeModalWidget());
}

// Agreement to lose text covers only the text as it was at that moment. An edit made afterwards
// has to bring the question back, here by way of closing the window.
void AppDelegateTest::editsAfterAnAnswerAreAskedAboutAgain() {
    AppDelegate delegate;
    int quits = 0;
    delegate.setQuitAction([&] { ++quits; });
    delegate.applicationDidFinishLaunching();
    MainWindowController* c = delegate.mainWindowController();
    c->textView()->replaceRange(0, 0, QStringLiteral("one "));
    auto discard = answerNextPrompt(0);
    delegate.menuBar()->action(QStringLiteral("quit"))->trigger();
    QVERIFY(discard->asked);
    // The quit did not happen after all (say the session manager called it off) and the user types on.
    c->textView()->replaceRange(0, 0, QStringLiteral("two "));
    auto keep = answerNextPrompt(1);
    // close() returns false when the window refuses the close event, which is the result of
    // answering with button 1.
    QVERIFY(!c->window()->close());
    QVERIFY(keep->asked);
    // hide() sends no close event, so the text that is still unsaved raises no further prompt.
    c->window()->hide();
}

// Qt ends the application when the last visible window with WA_QuitOnClose is closed. A settings
// or About window with that attribute would keep the process running after the main window is
// gone.
void AppDelegateTest::secondaryWindowsDoNotKeepTheAppAlive() {
    AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    MainWindowController* c = delegate.mainWindowController();
    c->openSettings();
    AboutWindowController::shared().show();
    QVERIFY(!c->settingsWindowController()->window()->testAttribute(Qt::WA_QuitOnClose));
    // Going through the top-level widgets covers the About window and whatever else is visible,
    // without a pointer to each. A failure prints the title of the window at fault.
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top != c->window() && top->isVisible()) {
            QVERIFY2(!top->testAttribute(Qt::WA_QuitOnClose), qPrintable(top->windowTitle()));
            top->hide();
        }
    }
    c->window()->hide();
}

void AppDelegateTest::quittingWithoutChangesDoesNotAsk() {
    AppDelegate delegate;
    int quits = 0;
    delegate.setQuitAction([&] { ++quits; });
    delegate.applicationDidFinishLaunching();
    // Armed although no prompt is expected: if one did appear, it would be recorded and declined,
    // and both checks below would fail.
    auto prompt = answerNextPrompt(1);
    delegate.menuBar()->action(QStringLiteral("quit"))->trigger();
    QCOMPARE(quits, 1);
    QVERIFY(!prompt->asked);
    delegate.mainWindowController()->window()->hide();
}

namespace {

// Collects the command lines of all descendants from Linux's /proc, each process before its own
// children. A process that has already gone adds nothing.
QStringList descendantCommandLines(qint64 pid) {
    QStringList lines;
    // The main thread's id equals the process id, so one arg() call fills both places.
    QFile children(QStringLiteral("/proc/%1/task/%1/children").arg(pid));
    if (!children.open(QIODevice::ReadOnly)) {
        return lines;
    }
    for (const QByteArray& child : children.readAll().split(' ')) {
        // The list ends with a space: "12 34 " splits into "12", "34" and an empty piece, which
        // would otherwise lead to a path without a process id.
        if (child.trimmed().isEmpty()) {
            continue;
        }
        QFile command(QStringLiteral("/proc/%1/cmdline").arg(QString::fromLatin1(child.trimmed())));
        if (command.open(QIODevice::ReadOnly)) {
            // The arguments are separated by zero bytes; spaces make the line searchable and
            // printable.
            lines << QString::fromLocal8Bit(command.readAll().replace('\0', ' '));
        }
        // Recursion is needed because the renderer is started by the zygote and so is not a direct
        // child of this process.
        lines << descendantCommandLines(child.trimmed().toLongLong());
    }
    return lines;
}

} // namespace

// The web engine's helpers are the renderer and the zygote that starts it; no second zygote for
// unsandboxed helpers waits beside them.
void AppDelegateTest::thePreviewRunsWithoutAnUnsandboxedHelperLauncher() {
    MainWindowFixture f;
    MainWindowController& c = *f.controller;
    QTRY_VERIFY_WITH_TIMEOUT(c.webView(), 15000);
    // Text in the page body proves that a renderer is up and has run the page. The process list
    // below is read only once, so it must not be read earlier.
    QTRY_VERIFY_WITH_TIMEOUT(
        evaluate(c.webView()->page(), "document.body ? document.body.innerText.length : 0").toInt() > 0,
        15000);
    const QStringList helpers = descendantCommandLines(QCoreApplication::applicationPid());
    const auto typed = [&](const QString& type) {
        return std::count_if(helpers.begin(), helpers.end(),
                             [&](const QString& line) { return line.contains(type); });
    };
    // Also guards the last check: with an empty process list, a count of 0 would prove nothing.
    QVERIFY2(typed(QStringLiteral("--type=renderer")) >= 1, qPrintable(helpers.join(u'\n')));
    // A launcher for unsandboxed helpers is a zygote too, so with one present this count would be
    // 2 and the next one 1.
    QCOMPARE(typed(QStringLiteral("--type=zygote")), 1);
    QCOMPARE(typed(QStringLiteral("--no-zygote-sandbox")), 0);
}

TARNEL_APP_TEST_MAIN(AppDelegateTest)
#include "AppDelegateTest.moc"
