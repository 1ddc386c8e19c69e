// Preview refresh of a 100 KB mixed Chinese and Latin Markdown document (its images local, see
// withoutWebImages) in the real window: from the
// call of refreshPreview() until the page shows the new text and has drawn a frame with it (a double
// requestAnimationFrame answered by the page). Two cases:
//   - new page: each run shows another document (a page load);
//   - edit: the same document with one paragraph changed, as after typing (whatever the preview does
//     with it: a load or an update in place);
//   - one character typed: a character inserted into the shown document's text, then the refresh.
// Each run also records when refreshPreview() returned (render and hand-off) and, when the page was
// loaded, when loadFinished came. The text reaches the editor through setText, which starts no
// debounced refresh of its own.
// Run under scripts/headless.sh with QT_QUICK_BACKEND=software.

#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/AppDelegate.h"
#include "app/mainwindow/MainWindowController.h"
#include "core/markdown/MarkdownRenderer.h"
#include "support/DocumentGenerator.h"
#include "support/WorkspaceDocuments.h"
#include "support/WorkspaceFixture.h"
#include "support/WorkspaceSamples.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStandardPaths>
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
Figures editFigures;
int markerSerial = 0;

// One refresh of `text` (which holds `marker`), timed to the frame that shows it.
bool refreshAndWait(bench::WorkspaceFixture& fx, const QString& text, const QString& marker, Figures& out) {
    MainWindowController& controller = fx.controller();
    controller.textView()->setText(text);
    bench::WorkspaceFixture::settle();

    QWebEnginePage* page = controller.webView()->page();
    bool loadStarted = false;
    double loadFinishedAt = -1;
    const Clock::time_point start = Clock::now();
    const auto started = QObject::connect(page, &QWebEnginePage::loadStarted, [&] { loadStarted = true; });
    const auto finished = QObject::connect(page, &QWebEnginePage::loadFinished,
                                           [&](bool) { loadFinishedAt = millisecondsSince(start); });
    controller.refreshPreview();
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
        if (!refreshAndWait(fx, documentWithMarker(77, marker), marker, editFigures)) {
            state.SkipWithError("the page never showed the edit");
            return;
        }
    }
    state.counters["painted_median_ms"] = editFigures.painted.median();
}

Figures typedFigures;

// One character typed into a paragraph of the shown document, then the refresh the debounce would
// start (the time after the debounce).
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
    for (auto _ : state) {
        // The debounced refresh of the last character (of the same text) comes and goes untimed.
        QTest::qWait(260);
        bench::WorkspaceFixture::settle();
        const Clock::time_point start = Clock::now();
        controller.textView()->replaceRange(at, 0, QStringLiteral("x"));
        shown += u'x';
        controller.refreshPreview();
        const double handedOver = millisecondsSince(start);
        const bool shownOk = fx.waitForPreviewText(shown + u' ');
        const double shownAt = millisecondsSince(start);
        if (!shownOk || !fx.waitForPreviewFrame()) {
            state.SkipWithError("the page never showed the typed character");
            return;
        }
        typedFigures.handedOver.add(handedOver);
        typedFigures.shown.add(shownAt);
        typedFigures.painted.add(millisecondsSince(start));
        ++typedFigures.runs;
    }
    controller.textView()->replaceRange(at, shown.size() - marker.size(), QString());
    state.counters["painted_median_ms"] = typedFigures.painted.median();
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

} // namespace

int main(int argc, char** argv) {
    AppDelegate::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    bench::WorkspaceReport report(
        QStringLiteral("Preview refresh of a %1-byte document (times from the refreshPreview() call)")
            .arg(bench::generateDocument({kDocumentBytes, 1000, {}}).size()));
    addRows(report, QStringLiteral("new page (local images)"), newPageFigures);
    addRows(report, QStringLiteral("new page (no images)"), newPageNoImagesFigures);
    addRows(report, QStringLiteral("edit"), editFigures);
    addRows(report, QStringLiteral("one character typed"), typedFigures);
    addRows(report, QStringLiteral("reference: bare QWebEngineView::setHtml"), referenceFigures);
    report.print();
    fixtureHolder().reset();
    benchmark::Shutdown();
    return 0;
}
