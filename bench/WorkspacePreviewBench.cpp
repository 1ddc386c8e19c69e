// Preview refresh of a 100 KB mixed Chinese and Latin Markdown document (its images local, see
// withoutWebImages) in the real window, timed from the call of refreshPreview(). Cases:
//   - new page: each run shows another document (a page load), timed until the page shows the new
//     text and has drawn a frame with it (a double requestAnimationFrame answered by the page);
//   - edit: the same document with one paragraph changed, as after typing;
//   - one character typed: a character inserted into the shown document's text, then the refresh
//     the debounce would start (the edit's own work is done before the clock starts).
// The two updates in place are timed to the frame that presents them (see WorkspacePreviewFrames):
// the window's first flush of a web view frame drawn after the page began the frame with the change.
// Each of them also records when the page was rendered and handed to the pane, when the page script
// had made the patch and when the page began that frame. The text reaches the editor (and its tab)
// through setText or replaceRange, which start no refresh at once.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/preview/PreviewPane.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/workspace/EditorTab.h"
#include "core/workspace/TabWorkspace.h"
#include "support/DocumentGenerator.h"
#include "support/EventLoopWait.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspacePreviewFrames.h"
#include "support/WorkspaceSamples.h"

#include <QRegularExpression>
#include <QTest>
#include <QUrl>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>

namespace {

using namespace tarnel;
using bench::WorkspaceSamples;
using Clock = std::chrono::steady_clock;

constexpr qsizetype kDocumentBytes = 100 * 1024;
constexpr int kRuns = 20;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

enum class Images { local, none };

// A 100 KB document with a marker paragraph in its middle, so the page can be asked whether it shows it.
QString documentWithMarker(std::uint64_t seed, const QString& marker, Images images = Images::local) {
    QString text =
        QString::fromUtf8(bench::withoutWebImages(bench::generateDocument({kDocumentBytes, seed, {}})));
    if (images == Images::none) {
        static const QRegularExpression image(QStringLiteral(R"(!\[[^\]]*\]\([^)]*\))"));
        text.remove(image);
    }
    const qsizetype middle = text.indexOf(QStringLiteral("\n\n"), text.size() / 2);
    text.insert(middle < 0 ? text.size() : middle, QStringLiteral("\n\n段落 %1 paragraph\n\n").arg(marker));
    return text;
}

// The editor and its tab hold `text`, as after opening it: the preview renders an unedited tab from the
// tab's own text.
void putText(MainWindowController& controller, const QString& text) {
    controller.textView()->setText(text);
    controller.workspace().activeTab()->setContent(text);
}

struct Figures {
    WorkspaceSamples handedOver;
    WorkspaceSamples loadFinished;
    WorkspaceSamples shown;
    WorkspaceSamples painted;
    int loads = 0;
    int runs = 0;
};

std::unique_ptr<bench::WorkspaceFixture>& fixtureHolder() {
    static std::unique_ptr<bench::WorkspaceFixture> instance;
    return instance;
}

bench::WorkspaceFixture& fixture() {
    if (!fixtureHolder()) {
        fixtureHolder() = std::make_unique<bench::WorkspaceFixture>(true);
        if (!fixtureHolder()->exposed() || !fixtureHolder()->waitForPreview()) {
            qFatal(
                "the preview did not come up; run under scripts/headless.sh with QT_QUICK_BACKEND=software");
        }
    }
    return *fixtureHolder();
}

Figures newPageFigures;
int markerSerial = 0;

// One refresh of `text` (which holds `marker`), timed to the frame that shows it.
bool refreshAndWait(bench::WorkspaceFixture& fx, const QString& text, const QString& marker, Figures& out) {
    MainWindowController& controller = fx.controller();
    putText(controller, text);
    bench::WorkspaceFixture::settle();

    QWebEnginePage* page = controller.webView()->page();
    bool loadStarted = false;
    double loadFinishedAt = -1;
    const Clock::time_point start = Clock::now();
    const auto started = QObject::connect(page, &QWebEnginePage::loadStarted, [&] { loadStarted = true; });
    const auto finished = QObject::connect(page, &QWebEnginePage::loadFinished,
                                           [&](bool) { loadFinishedAt = millisecondsSince(start); });
    controller.preview().refresh();
    const double handedOver = millisecondsSince(start);
    const bool shownOk = fx.waitForPreviewText(marker);
    const double shown = millisecondsSince(start);
    const bool paintedOk = shownOk && fx.waitForPreviewFrame();
    const double painted = millisecondsSince(start);
    QObject::disconnect(started);
    QObject::disconnect(finished);
    if (!paintedOk) {
        return false;
    }
    out.handedOver.add(handedOver);
    out.shown.add(shown);
    out.painted.add(painted);
    ++out.runs;
    if (loadStarted && loadFinishedAt >= 0) {
        out.loadFinished.add(loadFinishedAt);
        ++out.loads;
    }
    return true;
}

void newPage(benchmark::State& state, Images images, Figures& figures) {
    bench::WorkspaceFixture& fx = fixture();
    std::uint64_t seed = 1000;
    for (auto _ : state) {
        const QString marker = QStringLiteral("benchmarker%1").arg(++markerSerial);
        if (!refreshAndWait(fx, documentWithMarker(seed++, marker, images), marker, figures)) {
            state.SkipWithError("the page never showed the new document");
            return;
        }
    }
    state.counters["painted_median_ms"] = figures.painted.median();
}

Figures newPageNoImagesFigures;
Figures referenceFigures;

// For comparison: the same pages in a bare QWebEngineView of the preview's size, through setHtml.
void referenceSetHtml(benchmark::State& state) {
    bench::WorkspaceFixture& fx = fixture();
    QWebEngineView view;
    view.resize(fx.controller().webView()->size());
    view.show();
    if (!QTest::qWaitForWindowExposed(&view)) {
        state.SkipWithError("the reference view was not exposed");
        return;
    }
    std::uint64_t seed = 1000;
    for (auto _ : state) {
        const QString marker = QStringLiteral("benchmarker%1").arg(++markerSerial);
        const QString text = documentWithMarker(seed++, marker);
        double loadFinishedAt = -1;
        const Clock::time_point start = Clock::now();
        const auto finished = QObject::connect(&view, &QWebEngineView::loadFinished,
                                               [&](bool) { loadFinishedAt = millisecondsSince(start); });
        view.setHtml(MarkdownRenderer::html(text, std::nullopt),
                     QUrl(QStringLiteral("file:///nonexistent/")));
        const double handedOver = millisecondsSince(start);
        const bool shownOk = bench::WorkspaceFixture::waitForPageText(view.page(), marker);
        const double shown = millisecondsSince(start);
        const bool paintedOk = shownOk && bench::WorkspaceFixture::waitForPageFrame(view.page());
        const double painted = millisecondsSince(start);
        if (!QTest::qWaitFor([&] { return loadFinishedAt >= 0; }, 10000)) {
            state.SkipWithError("the reference page never finished loading");
            return;
        }
        QObject::disconnect(finished);
        if (!paintedOk) {
            state.SkipWithError("the reference page never showed the document");
            return;
        }
        referenceFigures.handedOver.add(handedOver);
        referenceFigures.shown.add(shown);
        referenceFigures.painted.add(painted);
        referenceFigures.loadFinished.add(loadFinishedAt);
        ++referenceFigures.loads;
        ++referenceFigures.runs;
    }
}

// The stages of one update in place, each from the refreshPreview() call.
struct Stages {
    WorkspaceSamples handedOver; // refreshPreview() returned
    WorkspaceSamples rendered;   // the page was rendered and compared off the GUI thread, and handed on
    WorkspaceSamples patched;    // the page script has made the patch (its answer is back)
    WorkspaceSamples began;      // the page began the frame with the change
    WorkspaceSamples presented;  // the window gave the X server a frame of the web view with the change
    int runs = 0;
};
Stages typedStages;
Stages editStages;

// One refresh of the shown document's current text, updated in place, timed to the frame that
// presents it; the text must then show `needle`.
bool refreshInPlace(bench::WorkspaceFixture& fx, bench::WorkspacePreviewFrames& frames, const QString& needle,
                    Stages& out) {
    MainWindowController& controller = fx.controller();
    PreviewPane* pane = controller.previewPane();
    if (!frames.arm()) {
        return false;
    }
    bench::WorkspaceFixture::settle();
    Clock::time_point rendered{};
    Clock::time_point patched{};
    bool drawn = false;
    const auto onRendered = QObject::connect(&controller.preview(), &PreviewController::refreshed,
                                             [&] { rendered = Clock::now(); });
    const auto onPatched = QObject::connect(pane, &PreviewPane::updated, [&](PreviewPane::Update how) {
        if (how == PreviewPane::Update::patch) {
            patched = Clock::now();
        }
    });
    const auto onDrawn = QObject::connect(pane, &PreviewPane::drawn, [&] { drawn = true; });
    const Clock::time_point start = Clock::now();
    controller.preview().refresh();
    const Clock::time_point handedOver = Clock::now();
    const bool ok = bench::runEventsUntil([&] { return drawn; }, 10000);
    QObject::disconnect(onRendered);
    QObject::disconnect(onPatched);
    QObject::disconnect(onDrawn);
    if (!ok || patched == Clock::time_point{}) {
        return false;
    }
    const std::optional<Clock::time_point> began = frames.changeFrameBegan();
    const std::optional<Clock::time_point> presented = began ? frames.waitForPresented(*began) : std::nullopt;
    if (!presented || !fx.waitForPreviewText(needle)) {
        return false;
    }
    const auto since = [start](Clock::time_point t) {
        return std::chrono::duration<double, std::milli>(t - start).count();
    };
    out.handedOver.add(since(handedOver));
    out.rendered.add(since(rendered));
    out.patched.add(since(patched));
    out.began.add(since(*began));
    out.presented.add(since(*presented));
    ++out.runs;
    return true;
}

std::unique_ptr<bench::WorkspacePreviewFrames>& framesHolder() {
    static std::unique_ptr<bench::WorkspacePreviewFrames> instance;
    return instance;
}

bench::WorkspacePreviewFrames& frames(bench::WorkspaceFixture& fx) {
    if (!framesHolder()) {
        framesHolder() = std::make_unique<bench::WorkspacePreviewFrames>(fx.controller().webView());
    }
    return *framesHolder();
}

void edit(benchmark::State& state) {
    bench::WorkspaceFixture& fx = fixture();
    // The document is shown once before the measured edits.
    const QString first = QStringLiteral("benchmarker%1").arg(++markerSerial);
    Figures warmUp;
    if (!refreshAndWait(fx, documentWithMarker(77, first), first, warmUp)) {
        state.SkipWithError("the page never showed the document");
        return;
    }
    for (auto _ : state) {
        const QString marker = QStringLiteral("benchmarker%1").arg(++markerSerial);
        const QString text = documentWithMarker(77, marker);
        putText(fx.controller(), text);
        // The caret where the writer was typing: the preview keeps that paragraph in view.
        fx.controller().textView()->setSelectedRange(text.indexOf(marker), 0);
        if (!refreshInPlace(fx, frames(fx), marker, editStages)) {
            state.SkipWithError("the page never showed the edit");
            return;
        }
    }
    state.counters["presented_median_ms"] = editStages.presented.median();
}

// One character typed into a paragraph of the shown document, then the refresh the debounce would
// start: the edit itself and what it starts at once (the editor's paint, the preview's follow of the
// caret) are done before the clock starts, as they are before the debounce ends.
void typedCharacter(benchmark::State& state) {
    bench::WorkspaceFixture& fx = fixture();
    const QString marker = QStringLiteral("benchmarker%1").arg(++markerSerial);
    Figures warmUp;
    if (!refreshAndWait(fx, documentWithMarker(78, marker), marker, warmUp)) {
        state.SkipWithError("the page never showed the document");
        return;
    }
    MainWindowController& controller = fx.controller();
    const qsizetype at = controller.textView()->text().indexOf(marker) + marker.size();
    QString shown = marker;
    // Typed at the caret, which the preview keeps in view.
    controller.textView()->setSelectedRange(at, 0);
    for (auto _ : state) {
        // The debounced refresh of the last character (of the same text) comes and goes untimed.
        QTest::qWait(260);
        const qsizetype caret = at + shown.size() - marker.size();
        controller.textView()->replaceRange(caret, 0, QStringLiteral("x"));
        controller.textView()->setSelectedRange(caret + 1, 0);
        shown += u'x';
        if (!refreshInPlace(fx, frames(fx), shown + u' ', typedStages)) {
            state.SkipWithError("the page never showed the typed character");
            return;
        }
    }
    controller.textView()->replaceRange(at, shown.size() - marker.size(), QString());
    state.counters["presented_median_ms"] = typedStages.presented.median();
}

BENCHMARK_CAPTURE(newPage, localImages, Images::local, newPageFigures)
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(newPage, noImages, Images::none, newPageNoImagesFigures)
    ->Iterations(kRuns)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(referenceSetHtml)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(edit)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(typedCharacter)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

void addRows(bench::WorkspaceReport& report, const QString& name, const Figures& figures) {
    report.add(name + QStringLiteral(": refreshPreview() returned"), figures.handedOver);
    if (figures.loads > 0) {
        report.add(name + QStringLiteral(": loadFinished"), figures.loadFinished);
    }
    report.add(name + QStringLiteral(": page shows the new text"), figures.shown);
    report.add(name + QStringLiteral(": frame drawn with it"), figures.painted,
               QStringLiteral("<= 150 median"));
    report.note(QStringLiteral("%1: %2 of %3 refreshes loaded a page")
                    .arg(name)
                    .arg(figures.loads)
                    .arg(figures.runs));
}

void addStages(bench::WorkspaceReport& report, const QString& name, const Stages& stages,
               const QString& target = {}) {
    report.add(name + QStringLiteral(": refreshPreview() returned"), stages.handedOver);
    report.add(name + QStringLiteral(": rendered and compared, handed to the pane"), stages.rendered);
    report.add(name + QStringLiteral(": patch made in the page (answer back)"), stages.patched);
    report.add(name + QStringLiteral(": page began the frame with it"), stages.began);
    report.add(name + QStringLiteral(": frame presented by the window"), stages.presented, target);
}

} // namespace

int main(int argc, char** argv) {
    return bench::WorkspaceFixture::runApplication(argc, argv, [&] {
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        bench::WorkspaceReport report(
            QStringLiteral("Preview refresh of a %1-byte document (times from the refreshPreview() call)")
                .arg(bench::generateDocument({kDocumentBytes, 1000, {}}).size()));
        addRows(report, QStringLiteral("new page (local images)"), newPageFigures);
        addRows(report, QStringLiteral("new page (no images)"), newPageNoImagesFigures);
        addStages(report, QStringLiteral("edit"), editStages);
        addStages(report, QStringLiteral("one character typed"), typedStages, QStringLiteral("<= 20 median"));
        addRows(report, QStringLiteral("reference: bare QWebEngineView::setHtml"), referenceFigures);
        report.print();
        framesHolder().reset();
        fixtureHolder().reset();
        benchmark::Shutdown();
        return 0;
    });
}
