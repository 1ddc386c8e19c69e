// A 50 MB Markdown file in the real window: read, opened through the Open command, typed in at 50
// places spread over the text, and saved. While typing, a 1 ms timer measures how long the event loop
// goes without turning (a stall): per keystroke from the key press until the next one (the caret is
// moved there, the key pressed, then the window is left to itself for a typist's gap), and over the
// pauses after every tenth key, when the debounced preview refresh runs. The preview is on, as it is
// by default; a second round runs with it hidden. The process's memory is noted before the file is
// opened, once it is open and the preview has rendered it, and at its peak.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/documents/DocumentFile.h"
#include "support/DocumentGenerator.h"
#include "support/StallMonitor.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspaceSamples.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <chrono>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr qsizetype kDocumentBytes = 50 * 1024 * 1024;
constexpr int kKeystrokes = 50;
constexpr int kTypingGapMs = 80;
constexpr int kPauseEvery = 10;
constexpr int kPauseMs = 1500;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Typing {
    WorkspaceSamples keyEvent;
    WorkspaceSamples stallPerKeystroke;
    WorkspaceSamples stallInPauses;
};

Typing type(MainWindowController& controller, int round) {
    Typing out;
    bench::StallMonitor monitor;
    MarkdownTextView* view = controller.textView();
    const qsizetype units = view->document()->characterCount() - 1;
    for (int i = 0; i < kKeystrokes; ++i) {
        const qsizetype position = 1 + qsizetype(i) * (units - 2) / (kKeystrokes - 1);
        monitor.reset();
        const Clock::time_point start = Clock::now();
        view->setSelectedRange(position, 0);
        QTest::keyClick(view, Qt::Key(Qt::Key_A + (i + round) % 26));
        out.keyEvent.add(millisecondsSince(start));
        QTest::qWait(kTypingGapMs);
        out.stallPerKeystroke.add(monitor.longest());
        if ((i + 1) % kPauseEvery == 0) {
            monitor.reset();
            QTest::qWait(kPauseMs);
            out.stallInPauses.add(monitor.longest());
        }
    }
    return out;
}

void report(bench::WorkspaceReport& table, const QString& name, const Typing& typing) {
    table.add(name + QStringLiteral(": key event (caret moved, key pressed)"), typing.keyEvent);
    table.add(name + QStringLiteral(": longest stall per keystroke"), typing.stallPerKeystroke,
              QStringLiteral("worst <= 1000"));
    table.add(name + QStringLiteral(": longest stall in each pause (preview refresh)"), typing.stallInPauses);
}

// A "VmRSS:" or "VmHWM:" line of /proc/self/status, in MiB (-1 where there is none).
double statusMiB(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(field.size()).trimmed().split(' ').value(0).toDouble() / 1024;
        }
    }
    return -1;
}

QString memoryLine(const QString& when) {
    return QStringLiteral("memory %1: VmRSS %2 MiB, VmHWM (peak) %3 MiB")
        .arg(when)
        .arg(statusMiB("VmRSS:"), 0, 'f', 0)
        .arg(statusMiB("VmHWM:"), 0, 'f', 0);
}

WorkspaceSamples once(double milliseconds) {
    WorkspaceSamples samples;
    samples.add(milliseconds);
    return samples;
}

int run() {
    bench::WorkspaceFixture fixture(true);
    if (!fixture.exposed() || !fixture.waitForPreview()) {
        qFatal("the window or its preview did not come up; run under scripts/headless.sh");
    }
    MainWindowController& controller = fixture.controller();

    QByteArray bytes = bench::withoutWebImages(bench::generateDocument({kDocumentBytes, 7, {}}));
    const QString path = fixture.writeFile(QStringLiteral("large.md"), bytes);
    bench::WorkspaceReport table(
        QStringLiteral("A %1-byte, %2-line Markdown file").arg(bytes.size()).arg(bench::lineCount(bytes)));
    // Only the app's own memory is to be measured from here on.
    bytes = QByteArray();

    WorkspaceSamples reads;
    for (int i = 0; i < 3; ++i) {
        const Clock::time_point start = Clock::now();
        const FileResult<LoadedDocument> loaded = DocumentFile::read(path);
        reads.add(millisecondsSince(start));
        if (!loaded) {
            qFatal("reading failed: %s", qPrintable(loaded.error().description()));
        }
    }
    table.add(QStringLiteral("DocumentFile::read"), reads);

    const QString beforeOpen = memoryLine(QStringLiteral("before opening"));
    bench::StallMonitor openMonitor;
    Clock::time_point start = Clock::now();
    if (!fixture.open({path})) {
        qFatal("opening failed");
    }
    table.add(QStringLiteral("open: openDocument() (read, tab, editor document, chrome)"),
              once(millisecondsSince(start)));
    start = Clock::now();
    bench::WorkspaceFixture::settle();
    table.add(QStringLiteral("open: first paint after it"), once(millisecondsSince(start)));
    openMonitor.reset();
    QTest::qWait(3000);
    table.add(QStringLiteral("open: longest stall in the 3 s after (preview)"), once(openMonitor.longest()));
    table.note(beforeOpen);
    table.note(memoryLine(QStringLiteral("with it open, its preview rendered")));

    report(table, QStringLiteral("typing, preview on"), type(controller, 0));
    controller.preview().toggle();
    QTest::qWait(500);
    report(table, QStringLiteral("typing, preview hidden"), type(controller, 1));

    const qsizetype edited = controller.workspace().activeTab()->content().size();
    start = Clock::now();
    controller.files().saveDocument();
    table.add(QStringLiteral("save: saveDocument()"), once(millisecondsSince(start)));
    const FileResult<LoadedDocument> saved = DocumentFile::read(path);
    if (!saved || saved->editorText.size() != edited || controller.workspace().activeTab()->isChanged()) {
        qFatal("the saved file does not hold the edited text");
    }
    table.note(memoryLine(QStringLiteral("after typing and saving")));
    table.note(QStringLiteral("saved %1 bytes; status line: %2")
                   .arg(QFileInfo(path).size())
                   .arg(controller.statusLabel()->text()));
    table.print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, run);
}
