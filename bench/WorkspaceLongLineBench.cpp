// Lines without break opportunities in the real window: 1 MB of "a", 2 MB of "[" and 10 MB of NUL, one
// line each, and for comparison a 1 MB paragraph of ordinary words. Each is opened through the Open
// command (from the panel's answer until the window has painted it), then typed in at its end and its
// middle: per keystroke the key event with the repaint it causes.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspaceSamples.h"

#include <QTest>
#include <QTextDocument>
#include <chrono>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr int kKeystrokes = 20;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Input {
    const char* name;
    QByteArray bytes;
};

void measure(bench::WorkspaceFixture& fixture, bench::WorkspaceReport& table, const Input& input) {
    MainWindowController& controller = fixture.controller();
    const QString path =
        fixture.writeFile(QString::fromLatin1(input.name) + QStringLiteral(".md"), input.bytes);
    bench::WorkspaceFixture::settle();

    WorkspaceSamples open;
    Clock::time_point start = Clock::now();
    if (!fixture.open({path})) {
        qFatal("opening %s failed", input.name);
    }
    MarkdownTextView* view = controller.textView();
    view->viewport()->repaint();
    bench::WorkspaceFixture::settle();
    open.add(millisecondsSince(start));
    const QString name = QString::fromLatin1(input.name);
    table.add(name + QStringLiteral(": open (read, tab, editor, first paint)"), open,
              QStringLiteral("under 1000"));

    const qsizetype units = view->text().size();
    for (const bool atEnd : {true, false}) {
        WorkspaceSamples keys;
        view->setSelectedRange(atEnd ? units : units / 2, 0);
        view->ensureCursorVisible();
        bench::WorkspaceFixture::settle();
        for (int i = 0; i < kKeystrokes; ++i) {
            start = Clock::now();
            QTest::keyClick(view, Qt::Key(Qt::Key_A + i % 26));
            view->viewport()->repaint();
            keys.add(millisecondsSince(start));
        }
        table.add(name + (atEnd ? QStringLiteral(": keystroke at the end")
                                : QStringLiteral(": keystroke in the middle")),
                  keys, QStringLiteral("worst <= 50"));
        bench::WorkspaceFixture::settle();
    }
    table.note(QStringLiteral("%1: %2 document blocks for %3 characters")
                   .arg(name)
                   .arg(view->document()->blockCount())
                   .arg(units));
    // Saved, so closing it does not ask.
    controller.files().saveDocument();
    controller.workspace().closeTab(controller.workspace().activeTabIndex());
    bench::WorkspaceFixture::settle();
}

int run() {
    bench::WorkspaceFixture fixture(false);
    if (!fixture.exposed()) {
        qFatal("the window did not come up; run under scripts/headless.sh");
    }
    const Input inputs[] = {
        {"letters-1MB", QByteArray(1 << 20, 'a')},
        {"brackets-2MB", QByteArray(2 << 20, '[')},
        {"nul-10MB", QByteArray(10 << 20, '\0')},
        {"prose-1MB", QByteArray("lorem ipsum dolor sit amet ").repeated((1 << 20) / 27)},
    };
    bench::WorkspaceReport table(QStringLiteral("One line without a break, opened and typed in"));
    for (const Input& input : inputs) {
        measure(fixture, table, input);
    }
    table.print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, run);
}
