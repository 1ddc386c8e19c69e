// Journaling a 50 MB tab while the user types in it. The journal copies the editor document a few
// milliseconds at a time and writes on its own thread; what matters is how long a keystroke waits for
// the main thread meanwhile. Measured:
//   - key alone: one key event handled by the editor with nothing else going on (the usual keystroke);
//   - key while journaling: a key posted every 100 ms while an entry of the whole text is being made,
//     timed from posting to the editor starting to handle it (the wait added to the usual keystroke);
//   - the longest stretch the journal holds the main thread, the whole entry from the first edit to the
//     file on disk (the journal's delay, the copy and the write) and, for comparison, one whole-text
//     copy at once;
//   - the sliced copy alone (wall time with the event loop running, longest slice);
//   - the same first edit → entry on disk for one tab and for ten tabs of 1 MB each.
// Run under scripts/headless.sh.

#include "app/editor/DocumentTextCopy.h"
#include "app/editor/EditorDocumentText.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/TabJournal.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <vector>

namespace {

using namespace tarnel;

constexpr qsizetype kDocumentBytes = 50 << 20;
constexpr int kDocumentLines = 981656;
// A fast typist: ten keys a second, without a pause.
constexpr int kKeyIntervalMs = 100;

struct Stats {
    std::vector<double> samples;
    void add(double ms) { samples.push_back(ms); }
    double quantile(double q) {
        if (samples.empty()) {
            return 0;
        }
        std::sort(samples.begin(), samples.end());
        return samples[std::min(samples.size() - 1, size_t(q * double(samples.size())))];
    }
};

// The longest time the event loop is away, seen by a zero timer that notes every return.
class LoopGaps {
public:
    LoopGaps() {
        m_clock.start();
        m_timer.setInterval(0);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            m_longest = std::max(m_longest, double(now - m_last) / 1e6);
            m_last = now;
        });
        m_timer.start();
    }
    double longest() const { return m_longest; }

private:
    QElapsedTimer m_clock;
    QTimer m_timer;
    qint64 m_last = 0;
    double m_longest = 0;
};

int entryFiles(const RecoveryJournal& journal) {
    return int(QDir(journal.folder()).entryList({QStringLiteral("*.entry")}, QDir::Files).size());
}

// Times each key event the editor handles, from the moment it was posted.
class KeyClock : public QObject {
public:
    QElapsedTimer clock;
    qint64 postedNs = -1;
    qint64 startedNs = -1;
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyPress && startedNs < 0) {
            startedNs = clock.nsecsElapsed();
        }
        return false;
    }
};

struct Setup {
    QTemporaryDir folder;
    MarkdownTextView view;
    // Owns the document and goes before the view, as the window's documents do.
    QObject documents;
    QTextDocument* document = nullptr;
    QUuid id = QUuid::createUuid();
    std::unique_ptr<RecoveryJournal> journal;
    std::unique_ptr<TabJournal> tabs;

    Setup() {
        const QString text = QString::fromUtf8(bench::linedDocument(kDocumentBytes, kDocumentLines, 7));
        view.resize(900, 700);
        view.show();
        if (!QTest::qWaitForWindowExposed(&view)) {
            qFatal("the editor was not exposed; run under scripts/headless.sh");
        }
        document = view.createDocument(text, &documents);
        view.showDocument({document, 0, 0, 0});
        view.setFocus();
        QApplication::processEvents();
        journal = std::make_unique<RecoveryJournal>(folder.filePath(QStringLiteral("recovery")));
        tabs = std::make_unique<TabJournal>(
            *journal,
            [this](const QUuid& tab) -> std::optional<TabJournal::TabState> {
                if (tab != id) {
                    return std::nullopt;
                }
                TabJournal::TabState state;
                state.entry.id = id;
                state.document = document;
                return state;
            },
            [this] {
                return TabJournal::Layout{{id}, id};
            });
    }
};

std::unique_ptr<Setup>& setupHolder() {
    static std::unique_ptr<Setup> s;
    return s;
}

Setup& setup() {
    if (!setupHolder()) {
        setupHolder() = std::make_unique<Setup>();
    }
    return *setupHolder();
}

// One key in the middle of the text, handled at once.
double keyAlone(Setup& s, int i) {
    s.view.setSelectedRange(s.document->characterCount() / 2 + i, 0);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QElapsedTimer clock;
    clock.start();
    QApplication::sendEvent(&s.view, &press);
    return double(clock.nsecsElapsed()) / 1e6;
}

void BM_KeyAlone(benchmark::State& state) {
    Setup& s = setup();
    Stats stats;
    int i = 0;
    for (auto _ : state) {
        const double ms = keyAlone(s, i++);
        stats.add(ms);
        state.SetIterationTime(ms / 1000);
    }
    state.counters["p50_ms"] = stats.quantile(0.5);
    state.counters["max_ms"] = stats.quantile(1.0);
}

void BM_WholeCopyAtOnce(benchmark::State& state) {
    Setup& s = setup();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        benchmark::DoNotOptimize(EditorDocumentText::text(*s.document));
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    }
}

// An entry of the whole text made while keys arrive without a pause; each key's wait and handling.
void BM_KeyWhileJournaling(benchmark::State& state) {
    Setup& s = setup();
    Stats waits;
    Stats gaps;
    double entryMs = 0;
    double entryMaxMs = 0;
    for (auto _ : state) {
        s.journal->clear();
        KeyClock keys;
        keys.clock.start();
        s.view.installEventFilter(&keys);
        QTimer typist;
        typist.setInterval(kKeyIntervalMs);
        int typed = 0;
        QObject::connect(&typist, &QTimer::timeout, [&] {
            if (keys.postedNs >= 0 && keys.startedNs >= 0) {
                waits.add(double(keys.startedNs - keys.postedNs) / 1e6);
            }
            s.view.setSelectedRange(s.document->characterCount() / 3 + typed++, 0);
            keys.postedNs = keys.clock.nsecsElapsed();
            keys.startedNs = -1;
            QCoreApplication::postEvent(
                &s.view, new QKeyEvent(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b")));
        });
        // The first edit of a burst; keys keep coming while its entry is made.
        s.tabs->tabEdited(s.id);
        QElapsedTimer entry;
        entry.start();
        typist.start();
        LoopGaps loop;
        while (!s.journal->hasEntries() && entry.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        entryMs = double(entry.nsecsElapsed()) / 1e6;
        entryMaxMs = std::max(entryMaxMs, entryMs);
        typist.stop();
        s.view.removeEventFilter(&keys);
        gaps.add(loop.longest());
        state.SetIterationTime(entryMs / 1000);
        state.counters["keys_typed"] = typed;
    }
    state.counters["wait_p50_ms"] = waits.quantile(0.5);
    state.counters["wait_max_ms"] = waits.quantile(1.0);
    state.counters["loop_gap_max_ms"] = gaps.quantile(1.0);
    state.counters["entry_ms"] = entryMs;
    state.counters["entry_max_ms"] = entryMaxMs;
}

// The sliced copy of the whole 50 MB text with nothing else going on.
void BM_SlicedCopy(benchmark::State& state) {
    Setup& s = setup();
    Stats slices;
    for (auto _ : state) {
        DocumentTextCopy copy(s.document);
        bool done = false;
        QObject::connect(&copy, &DocumentTextCopy::finished, [&] { done = true; });
        QElapsedTimer clock;
        clock.start();
        LoopGaps loop;
        copy.start();
        while (!done) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        slices.add(loop.longest());
    }
    state.counters["longest_slice_ms"] = slices.quantile(1.0);
}

// First edit → entry on disk for `tabs` tabs of 1 MB, each edited once in a burst.
void BM_SmallTabsEntry(benchmark::State& state) {
    Setup& s = setup();
    const int tabCount = int(state.range(0));
    QObject owner;
    std::vector<QTextDocument*> documents;
    QList<QUuid> ids;
    for (int tab = 0; tab < tabCount; ++tab) {
        const QString text = QString::fromUtf8(bench::linedDocument(1 << 20, 20000, 11 + tab));
        documents.push_back(s.view.createDocument(text, &owner));
        ids.append(QUuid::createUuid());
    }
    RecoveryJournal journal(s.folder.filePath(QStringLiteral("small")));
    TabJournal tabs(
        journal,
        [&](const QUuid& id) -> std::optional<TabJournal::TabState> {
            const qsizetype at = ids.indexOf(id);
            if (at < 0) {
                return std::nullopt;
            }
            TabJournal::TabState tab;
            tab.entry.id = id;
            tab.document = documents[size_t(at)];
            return tab;
        },
        [&] {
            return TabJournal::Layout{ids, ids.first()};
        });
    Stats gaps;
    for (auto _ : state) {
        journal.clear();
        QElapsedTimer clock;
        clock.start();
        for (int tab = 0; tab < tabCount; ++tab) {
            QTextCursor(documents[size_t(tab)]).insertText(QStringLiteral("x"));
            tabs.tabEdited(ids[tab]);
        }
        LoopGaps loop;
        while (entryFiles(journal) < tabCount && clock.elapsed() < 60000) {
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        gaps.add(loop.longest());
    }
    state.counters["loop_gap_max_ms"] = gaps.quantile(1.0);
}

BENCHMARK(BM_KeyAlone)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_WholeCopyAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_KeyWhileJournaling)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SlicedCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SmallTabsEntry)->Arg(1)->Arg(10)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, [&] {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        setupHolder().reset();
        benchmark::Shutdown();
        return 0;
    });
}
