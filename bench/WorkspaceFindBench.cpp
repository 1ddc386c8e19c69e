// The find bar in the real window. A 1 MB, 20,000-line document: every keystroke typed into the search
// field, from the key press until the bar has found, counted and highlighted (and the paint after it).
// A 50 MB document: each query typed key by key; per query the time from the last key press until its
// nearest match is selected, until the full count shows, and the longest stall of the event loop
// meanwhile (the count runs on a worker thread). Replace all over the 50 MB document closes the run.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/MarkdownTextView.h"
#include "app/find/EditorFind.h"
#include "app/find/FindBar.h"
#include "app/mainwindow/MainWindowController.h"
#include "support/DocumentGenerator.h"
#include "support/StallMonitor.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspaceSamples.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTextDocument>
#include <QTimer>
#include <chrono>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr qsizetype kSmallBytes = 1 << 20;
constexpr int kSmallLines = 20000;
constexpr qsizetype kLargeBytes = 50 * 1024 * 1024;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One key of the search field, carrying any character (QTest types only Latin-1).
void pressKey(QWidget* field, const QString& character) {
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QApplication::sendEvent(field, &release);
}

// Queries taken from the document itself (six letters at a few places), and one that never occurs.
QStringList queriesFrom(const QString& text) {
    QStringList queries;
    for (const double at : {0.02, 0.5, 0.97}) {
        // The first run of six letters or digits from there on.
        qsizetype from = qsizetype(double(text.size()) * at);
        qsizetype length = 0;
        while (from + length < text.size() && length < 6) {
            length = text[from + length].isLetterOrNumber() ? length + 1 : 0;
            from += length == 0 ? 1 : 0;
        }
        queries << text.mid(from, length);
    }
    queries << QStringLiteral("zqxjvw");
    return queries;
}

void clearField(QLineEdit* field) {
    field->selectAll();
    QTest::keyClick(field, Qt::Key_Backspace);
    bench::WorkspaceFixture::settle();
}

void smallDocument(bench::WorkspaceFixture& fixture, bench::WorkspaceReport& table) {
    MainWindowController& controller = fixture.controller();
    const QByteArray bytes = bench::linedDocument(kSmallBytes, kSmallLines, 11);
    if (!fixture.open({fixture.writeFile(QStringLiteral("small.md"), bytes)})) {
        qFatal("opening the 1 MB document failed");
    }
    controller.textView()->setSelectedRange(0, 0);
    controller.editorFind()->open(false);
    QLineEdit* field = controller.findBar()->searchField();
    WorkspaceSamples keystroke;
    WorkspaceSamples paint;
    const QStringList queries = queriesFrom(controller.textView()->text());
    for (int caseSensitive = 0; caseSensitive < 2; ++caseSensitive) {
        for (const QString& query : queries) {
            clearField(field);
            for (const QChar c : query) {
                const Clock::time_point start = Clock::now();
                pressKey(field, QString(c));
                keystroke.add(millisecondsSince(start));
                const Clock::time_point painting = Clock::now();
                bench::WorkspaceFixture::settle();
                paint.add(millisecondsSince(painting));
            }
            table.note(
                QStringLiteral("1 MB, %1 \"%2\": %3")
                    .arg(caseSensitive ? QStringLiteral("case-sensitive") : QStringLiteral("ignoring case"),
                         query, controller.findBar()->countLabel()->text()));
        }
        QTest::mouseClick(controller.findBar()->findChild<QWidget*>(QStringLiteral("findCaseSensitive")),
                          Qt::LeftButton);
    }
    table.add(QStringLiteral("1 MB: keystroke in the search field (find, count, highlight)"), keystroke,
              QStringLiteral("worst <= 16"));
    table.add(QStringLiteral("1 MB: paint after it"), paint);
    QTest::keyClick(field, Qt::Key_Escape);
}

void largeDocument(bench::WorkspaceFixture& fixture, bench::WorkspaceReport& table) {
    MainWindowController& controller = fixture.controller();
    const QByteArray bytes = bench::withoutWebImages(bench::generateDocument({kLargeBytes, 7, {}}));
    if (!fixture.open({fixture.writeFile(QStringLiteral("large.md"), bytes)})) {
        qFatal("opening the 50 MB document failed");
    }
    bench::WorkspaceFixture::settle();
    MarkdownTextView* view = controller.textView();
    view->setSelectedRange(0, 0);
    const QStringList queries = queriesFrom(view->text());
    controller.editorFind()->open(false);
    QLineEdit* field = controller.findBar()->searchField();
    QLabel* count = controller.findBar()->countLabel();
    WorkspaceSamples keystroke;
    WorkspaceSamples firstMatch;
    WorkspaceSamples counted;
    WorkspaceSamples stall;
    bench::StallMonitor monitor;
    for (const QString& query : queries) {
        clearField(field);
        view->setSelectedRange(0, 0);
        for (qsizetype i = 0; i + 1 < query.size(); ++i) {
            const Clock::time_point start = Clock::now();
            pressKey(field, QString(query[i]));
            keystroke.add(millisecondsSince(start));
        }
        bench::WorkspaceFixture::settle();
        monitor.reset();
        const Clock::time_point start = Clock::now();
        pressKey(field, QString(query.back()));
        keystroke.add(millisecondsSince(start));
        const bool occurs = query != QStringLiteral("zqxjvw");
        while (occurs && view->textCursor().selectedText().compare(query, Qt::CaseInsensitive) != 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (millisecondsSince(start) > 30000) {
                qFatal("no match selected for \"%s\"", qPrintable(query));
            }
        }
        if (occurs) {
            firstMatch.add(millisecondsSince(start));
        }
        while (count->text().isEmpty()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
            if (millisecondsSince(start) > 30000) {
                qFatal("no count for \"%s\"", qPrintable(query));
            }
        }
        counted.add(millisecondsSince(start));
        stall.add(monitor.longest());
        table.note(QStringLiteral("50 MB, \"%1\": %2").arg(query, count->text()));
    }
    table.add(QStringLiteral("50 MB: keystroke in the search field"), keystroke);
    table.add(QStringLiteral("50 MB: last key until the nearest match is selected"), firstMatch);
    table.add(QStringLiteral("50 MB: last key until the full count shows"), counted);
    table.add(QStringLiteral("50 MB: longest event-loop stall while counting"), stall);

    // Replace all, once with few matches spread over the text and once with many.
    QTest::keyClicks(controller.findBar()->replaceField(), QStringLiteral("XYZ"));
    for (const QString& query : {queries.front().left(3), queries.at(2)}) {
        clearField(field);
        for (const QChar c : query) {
            pressKey(field, QString(c));
        }
        bench::WorkspaceFixture::settle();
        const Clock::time_point replacing = Clock::now();
        const qsizetype replaced = controller.editorFind()->replaceAll();
        WorkspaceSamples replaceAll;
        replaceAll.add(millisecondsSince(replacing));
        table.add(QStringLiteral("50 MB: replace all (%1 matches)").arg(replaced), replaceAll);
    }
}

int run() {
    bench::WorkspaceFixture fixture(false);
    if (!fixture.exposed()) {
        qFatal("the window was not exposed; run under scripts/headless.sh");
    }
    bench::WorkspaceReport table(QStringLiteral("Find bar"));
    smallDocument(fixture, table);
    largeDocument(fixture, table);
    table.print();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, run);
}
