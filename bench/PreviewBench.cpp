// The preview's refresh after a one-character edit at the caret, in the real window with its real web
// view: to the frame that presents it (the window's first flush of a web view frame drawn after the page
// began the frame with the change, see WorkspacePreviewFrames), on a 1 MB document, and on a 1 MB
// document with 20 embedded 200 KB images. Two ways of timing it:
//   refresh  - from the refresh asked for after the edit (the part after the debounce, exactly; the
//              edit's own work is done before the clock starts);
//   typed    - from the edit, which waits for the window's own 0.2 s debounce; 200 ms are taken off.
// Each iteration's time is the manual time; the median and 90th percentile are printed as counters.
// Run under a display (scripts/headless.sh) with QT_QUICK_BACKEND=software on machines without a GPU.

#include "app/about/AboutWindowController.h"
#include "app/editor/MarkdownTextView.h"
#include "app/mainwindow/AppDelegate.h"
#include "app/mainwindow/CompletionSession.h"
#include "app/mainwindow/DiskWatcher.h"
#include "app/mainwindow/DocumentFolders.h"
#include "app/mainwindow/FileChooser.h"
#include "app/mainwindow/FileCommands.h"
#include "app/mainwindow/HtmlExport.h"
#include "app/mainwindow/ImageCommands.h"
#include "app/mainwindow/MainWindow.h"
#include "app/mainwindow/MainWindowController.h"
#include "app/mainwindow/PreviewController.h"
#include "app/mainwindow/TabRecovery.h"
#include "app/mainwindow/TextEditing.h"
#include "app/mainwindow/WindowChrome.h"
#include "app/preview/PreviewPane.h"
#include "app/tabbar/TabBarView.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/preview/ImageDataCache.h"
#include "core/preview/PreviewBlockDiff.h"
#include "core/preview/PreviewRenderQueue.h"
#include "core/settings/SecretStore.h"
#include "core/workspace/TabWorkspace.h"
#include "platform/QSettingsPreferencesStore.h"
#include "support/DocumentGenerator.h"
#include "support/EventLoopWait.h"
#include "support/WorkspacePreviewFrames.h"

#include <QApplication>
#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace {

using namespace tarnel;

constexpr double kDebounceMs = 200;

class MemorySecrets : public SecretStore {
public:
    void readKey(ReadDone done) override { done(std::nullopt); }
    void writeKey(const QString&, WriteDone done) override { done(); }
    bool isPersistent() const override { return true; }
};

class OneFile : public FileChooser {
public:
    QString path;
    std::optional<QStringList> chooseDocumentsToOpen(QWidget*) override { return QStringList{path}; }
    std::optional<QString> chooseSaveDestination(QWidget*, const QString&) override { return std::nullopt; }
    std::optional<QString> chooseImage(QWidget*) override { return std::nullopt; }
    std::optional<QString> chooseExportDestination(QWidget*, const QString&) override { return std::nullopt; }
};

// The web's images, served from 127.0.0.1: every GET is answered with the same small PNG, on
// connections that stay open, as a web server would.
class ImageServer {
public:
    ImageServer() {
        QImage image(48, 32, QImage::Format_RGB32);
        image.fill(QColor(200, 210, 220));
        QBuffer buffer(&m_png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        QObject::connect(&m_server, &QTcpServer::newConnection, &m_server, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                auto pending = std::make_shared<QByteArray>();
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, pending] {
                    *pending += socket->readAll();
                    qsizetype end;
                    while ((end = pending->indexOf("\r\n\r\n")) >= 0) {
                        pending->remove(0, end + 4);
                        socket->write(
                            "HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nCache-Control: max-age=3600\r\n"
                            "Content-Length: " +
                            QByteArray::number(m_png.size()) + "\r\n\r\n" + m_png);
                    }
                });
            }
        });
        if (!m_server.listen(QHostAddress::LocalHost, 0)) {
            std::fprintf(stderr, "cannot serve the web images\n");
            std::exit(1);
        }
    }
    QByteArray origin() const {
        return "http://127.0.0.1:" + QByteArray::number(m_server.serverPort()) + "/";
    }

private:
    QTcpServer m_server;
    QByteArray m_png;
};

// A real PNG of noise, about `bytes` large.
QByteArray noisePng(qsizetype bytes, quint32 seed) {
    const int side = int(std::sqrt(double(bytes) / 3.0));
    QImage image(side, side, QImage::Format_RGB888);
    QRandomGenerator random(seed);
    for (int y = 0; y < side; ++y) {
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side * 3; ++x) {
            line[x] = uchar(random.bounded(256));
        }
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// The window with one document open and shown in the preview.
class Session {
public:
    explicit Session(int images) {
        const QString folder = dir.filePath(QStringLiteral("docs"));
        QDir().mkpath(folder + QStringLiteral("/images"));
        QStringList names;
        for (int i = 0; i < images; ++i) {
            const QString name = QStringLiteral("images/img-%1.png").arg(i, 2, 10, QLatin1Char('0'));
            QFile file(folder + QLatin1Char('/') + name);
            if (!file.open(QIODevice::WriteOnly) || file.write(noisePng(200 * 1024, quint32(i + 1))) <= 0) {
                std::fprintf(stderr, "cannot write an image\n");
                std::exit(1);
            }
            names << name;
        }
        QByteArray text = bench::generateDocument({1 << 20, 42, names});
        // The document's web images come from a local server rather than the internet.
        text.replace("https://example.com/", web.origin());
        chooser.path = folder + QStringLiteral("/bench.md");
        QFile file(chooser.path);
        if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size()) {
            std::fprintf(stderr, "cannot write the document\n");
            std::exit(1);
        }
        file.close();

        preferences = std::make_unique<QSettingsPreferencesStore>(dir.filePath(QStringLiteral("prefs.ini")));
        preferences->setBool(QStringLiteral("previewEnabled"), true);
        MainWindowServices services;
        services.preferences = preferences.get();
        services.secrets = &secrets;
        services.clipboardImagesDirectory = dir.filePath(QStringLiteral("clipboard-images"));
        services.fileChooser = &chooser;
        controller = std::make_unique<MainWindowController>(services);
        controller->window()->show();
        if (!bench::runEventsUntil([&] { return controller->previewPane() != nullptr; }, 30000)) {
            std::fprintf(stderr, "the preview did not start\n");
            std::exit(1);
        }
        PreviewPane* pane = controller->previewPane();
        QObject::connect(pane, &PreviewPane::updated, pane, [this](PreviewPane::Update how) {
            lastUpdate = how;
            ++updates;
            updatedAt = clock.nsecsElapsed();
        });
        QObject::connect(pane, &PreviewPane::drawn, pane, [this] { ++drawn; });

        QObject::connect(&controller.get()->preview(), &PreviewController::refreshed, controller.get(),
                         [this] { renderedAt = clock.nsecsElapsed(); });
        const int before = drawn;
        controller->files().openDocument();
        // The document's first page: a full load, then its first drawn frame.
        if (!bench::runEventsUntil(
                [&] { return drawn > before && lastUpdate == PreviewPane::Update::fullLoad; }, 60000)) {
            std::fprintf(stderr, "the document did not load\n");
            std::exit(1);
        }
        // An edit point in a paragraph line in the middle of the document, after its first word.
        const QString shown = controller->textView()->text();
        qsizetype at = shown.indexOf(u'\n', shown.size() / 2);
        while (at > 0 &&
               (shown.mid(at + 1, 1).contains(QRegularExpression(QStringLiteral("[-*#>|`0-9\\s!\\[]"))) ||
                shown.mid(at + 1, 1).isEmpty())) {
            at = shown.indexOf(u'\n', at + 1);
        }
        editAt = shown.indexOf(u' ', at + 1) + 1;
        // The writer's caret is there: the preview keeps that paragraph in view, as it does for typing.
        controller->textView()->setSelectedRange(editAt, 0);
        bench::runEventsUntil([&] { return false; }, 300);
        frames = std::make_unique<bench::WorkspacePreviewFrames>(controller->webView());
    }

    // The next character of a sentence typed in the middle of a paragraph; after a while the typed text
    // is taken out again (untimed), so that the document keeps its size.
    void edit() {
        static const QString kTyped = QStringLiteral("the quick brown fox jumps over the lazy dog ");
        MarkdownTextView* view = controller->textView();
        if (typed == kTyped.size()) {
            view->replaceRange(editAt, typed, QString());
            view->setSelectedRange(editAt, 0);
            typed = 0;
            bench::runEventsUntil([&] { return false; }, 300);
        }
        view->replaceRange(editAt + typed, 0, kTyped.mid(typed, 1));
        ++typed;
        view->setSelectedRange(editAt + typed, 0);
    }

    // Milliseconds from the edit (refreshAtOnce: from the refresh right after it) to the frame that
    // presents the patched page.
    double measure(bool refreshAtOnce) {
        // Let the debounced refresh of the previous edit (if any) settle first.
        bench::runEventsUntil([&] { return false; }, 260);
        if (!frames->arm()) {
            return -1;
        }
        const int drawnBefore = drawn;
        const int updatesBefore = updates;
        if (refreshAtOnce) {
            // The edit and what it starts at once (the editor's paint, the caret's follow) come before
            // the debounce ends.
            edit();
            bench::runEventsUntil([&] { return false; }, 20);
        }
        clock.start();
        const auto start = bench::WorkspacePreviewFrames::Clock::now();
        if (refreshAtOnce) {
            controller->preview().refresh();
        } else {
            edit();
        }
        if (!bench::runEventsUntil([&] { return updates > updatesBefore && drawn > drawnBefore; }, 30000)) {
            return -1;
        }
        const std::optional<bench::WorkspacePreviewFrames::Clock::time_point> began =
            frames->changeFrameBegan();
        const std::optional<bench::WorkspacePreviewFrames::Clock::time_point> presented =
            began ? frames->waitForPresented(*began) : std::nullopt;
        if (!presented) {
            return -1;
        }
        const double ms = std::chrono::duration<double, std::milli>(*presented - start).count();
        patched += lastUpdate == PreviewPane::Update::patch;
        const double offset = refreshAtOnce ? 0 : kDebounceMs;
        rendered.push_back(double(renderedAt) / 1e6 - offset);
        patchedIn.push_back(double(updatedAt) / 1e6 - offset);
        return ms - offset;
    }

    QTemporaryDir dir;
    ImageServer web;
    std::unique_ptr<QSettingsPreferencesStore> preferences;
    MemorySecrets secrets;
    OneFile chooser;
    std::unique_ptr<MainWindowController> controller;
    std::unique_ptr<bench::WorkspacePreviewFrames> frames;
    PreviewPane::Update lastUpdate = PreviewPane::Update::unchanged;
    int updates = 0;
    int drawn = 0;
    int patched = 0;
    QElapsedTimer clock;
    qint64 renderedAt = 0;
    qint64 updatedAt = 0;
    // Per iteration: when the page had been rendered and handed over, and when the patch was made.
    std::vector<double> rendered;
    std::vector<double> patchedIn;
    qsizetype editAt = 0;
    qsizetype typed = 0;
};

std::unique_ptr<Session> plain;
std::unique_ptr<Session> withImages;

// The windows go before the application object does.
void closeSessions() {
    plain.reset();
    withImages.reset();
}

Session& session(int images) {
    std::unique_ptr<Session>& slot = images ? withImages : plain;
    if (!slot) {
        // One window at a time: the other one's web engine would compete for the same cores.
        (images ? plain : withImages).reset();
        slot = std::make_unique<Session>(images);
    }
    return *slot;
}

void refreshAfterEdit(benchmark::State& state, int images, bool refreshAtOnce) {
    Session& s = session(images);
    std::vector<double> samples;
    const int patchedBefore = s.patched;
    s.rendered.clear();
    s.patchedIn.clear();
    for (auto _ : state) {
        const double ms = s.measure(refreshAtOnce);
        if (ms < 0) {
            state.SkipWithError("no drawn frame after the edit");
            return;
        }
        samples.push_back(ms);
        state.SetIterationTime(std::max(ms, 0.0) / 1e3);
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["handed_ms"] = median(s.rendered);
    state.counters["patched_ms"] = median(s.patchedIn);
    std::sort(samples.begin(), samples.end());
    state.counters["median_ms"] = samples[samples.size() / 2];
    state.counters["p90_ms"] = samples[std::min(samples.size() - 1, samples.size() * 9 / 10)];
    state.counters["patched"] = double(s.patched - patchedBefore) / double(samples.size());
}

// The work before the page reaches the web view, all of it on the render thread: the page as blocks,
// and their difference to the last page (html_ms and diff_ms, each image read and encoded again), and
// the render queue's whole job with its image cache warm, as it runs while the writer types (job_ms).
void pageWork(benchmark::State& state, int images) {
    Session& s = session(images);
    const QString base = QFileInfo(s.chooser.path).absolutePath();
    QString text = s.controller->textView()->text();
    const MarkdownRenderer::Page before = MarkdownRenderer::htmlBlocks(text, base);
    ImageDataCache cache;
    PreviewRenderQueue::Request request{text, base, QStringLiteral("doc")};
    PreviewRenderQueue::Result last = PreviewRenderQueue::render(request, {}, &cache);
    last.serial = 1;
    text.insert(s.editAt, u'x');
    const QString edited = text;
    double html = 0, diff = 0, job = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const MarkdownRenderer::Page page = MarkdownRenderer::htmlBlocks(text, base);
        html += clock.nsecsElapsed() / 1e6;
        clock.restart();
        const std::optional<PreviewBlockDiff::Patch> patch =
            PreviewBlockDiff::plan(before.blocks, page.blocks);
        benchmark::DoNotOptimize(patch);
        diff += clock.nsecsElapsed() / 1e6;
        // Typing: each text differs from the one before by the typed character.
        request.text = request.text.size() == edited.size() ? s.controller->textView()->text() : edited;
        clock.restart();
        PreviewRenderQueue::Result result = PreviewRenderQueue::render(request, last, &cache);
        job += clock.nsecsElapsed() / 1e6;
        result.serial = last.serial + 1;
        last = std::move(result);
    }
    const double n = double(state.iterations());
    state.counters["html_ms"] = html / n;
    state.counters["diff_ms"] = diff / n;
    state.counters["job_ms"] = job / n;
}

} // namespace

// clang-format off
BENCHMARK_CAPTURE(pageWork, 1MB, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(pageWork, 1MB+20x200KB-images, 20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshAfterEdit, 1MB/refresh, 0, true)
    ->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshAfterEdit, 1MB/typed, 0, false)
    ->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshAfterEdit, 1MB+20x200KB-images/refresh, 20, true)
    ->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(refreshAfterEdit, 1MB+20x200KB-images/typed, 20, false)
    ->Iterations(25)->UseManualTime()->Unit(benchmark::kMillisecond);
// clang-format on

int main(int argc, char** argv) {
    AppDelegate::prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    AppDelegate::configureApplication();
    QStandardPaths::setTestModeEnabled(true);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    closeSessions();
    return 0;
}
