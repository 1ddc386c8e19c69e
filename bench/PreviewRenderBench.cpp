// The preview's render thread after a one-character edit, without a window: the whole job the render
// queue runs for one request (the page as blocks with local images embedded through the queue's image
// cache, and the patch against the page before), on the generated 1 MB document (whose 1,500 local
// image sources name files that do not exist) and on a 1 MB document with 20 embedded 200 KB images.
// Each iteration renders the text with or without the typed character, alternately, and patches from
// the page the iteration before delivered, as typing does. Single-threaded and sensitive to machine
// load: compare medians of repetitions (--benchmark_repetitions=9).

#include "core/preview/ImageDataCache.h"
#include "core/preview/PreviewRenderQueue.h"
#include "support/DocumentGenerator.h"
#include "support/ImageFolder.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <memory>

namespace {

using namespace tarnel;

struct Typing {
    QString text;
    QString edited; // text with one character typed after the first word of a middle paragraph
    QString base;
};

// A paragraph line: not a block marker, a table row, an image or a blank line.
bool isParagraph(QStringView line) {
    if (line.isEmpty() || line.contains(u'|')) {
        return false;
    }
    const QChar first = line.front();
    return !first.isSpace() && !first.isDigit() && !QStringView(u"-*#>`![").contains(first);
}

Typing typing(const QByteArray& document, const QString& base) {
    Typing t{QString::fromUtf8(document), {}, base};
    qsizetype at = t.text.indexOf(u'\n', t.text.size() / 2) + 1;
    while (at > 0 && !isParagraph(QStringView(t.text).sliced(at, t.text.indexOf(u'\n', at) - at))) {
        at = t.text.indexOf(u'\n', at) + 1;
    }
    if (at <= 0) {
        std::fprintf(stderr, "no paragraph in the second half of the document\n");
        std::exit(1);
    }
    t.edited = t.text;
    t.edited.insert(t.text.indexOf(u' ', at) + 1, u'x');
    return t;
}

void renderAfterEdit(benchmark::State& state, const Typing& t) {
    ImageDataCache images;
    PreviewRenderQueue::Request request{t.text, t.base, QStringLiteral("doc")};
    // The page on screen, and the cache warm from rendering it.
    PreviewRenderQueue::Result last = PreviewRenderQueue::render(request, {}, &images);
    last.serial = 1;
    bool edited = false;
    qint64 patched = 0;
    for (auto _ : state) {
        edited = !edited;
        request.text = edited ? t.edited : t.text;
        PreviewRenderQueue::Result result = PreviewRenderQueue::render(request, last, &images);
        patched += result.patch.has_value();
        result.serial = last.serial + 1;
        last = std::move(result);
    }
    state.counters["blocks"] = double(last.page.blocks.size());
    state.counters["patched"] = double(patched) / double(state.iterations());
}

void plain(benchmark::State& state) {
    static const QTemporaryDir folder;
    static const Typing t = typing(bench::generateDocument({1 << 20, 42, {}}), folder.path());
    renderAfterEdit(state, t);
}

void withImages(benchmark::State& state) {
    static const bench::ImageFolder folder(20, 200 * 1024);
    static const Typing t = typing(bench::generateDocument({1 << 20, 42, folder.names()}), folder.path());
    renderAfterEdit(state, t);
}

} // namespace

BENCHMARK(plain)->Name("renderAfterEdit/1MB")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(withImages)
    ->Name("renderAfterEdit/1MB+20x200KB-images")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
