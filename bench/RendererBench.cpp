// Renderer speed: our convert against md4c, cmark-gfm and the ICU reference on the same generated
// documents (1 MB and 10 MB of UTF-8), and the preview page with 20 embedded local images against
// convert plus reading and Base64-encoding the images once. Throughput is counted in input UTF-8 bytes
// for every case. After the runs a summary prints the ratios the targets are stated in.

#include "ReferenceRenderer.h"
#include "core/markdown/MarkdownRenderer.h"
#include "core/markdown/MarkdownUtf8.h"
#include "support/DocumentGenerator.h"
#include "support/ImageFolder.h"
#include "support/OtherRenderers.h"

#include <QFile>
#include <QString>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace tarnel;

// Both members hold the same text, so a case can start from UTF-8 or from UTF-16 without timing a
// decode it does not mean to measure. Throughput is taken from utf8 in either case.
struct Document {
    QByteArray utf8;
    QString text;
};

// Generates a document the first time its size is asked for and keeps it until the program ends.
// The returned reference stays valid when another size is added, because std::map does not move
// its elements. Callers fetch it before their timing loop, so generation is not part of a
// measurement.
const Document& document(qsizetype bytes) {
    static std::map<qsizetype, Document> cache;
    auto it = cache.find(bytes);
    if (it == cache.end()) {
        Document doc;
        doc.utf8 = bench::generateDocument({bytes, 42, {}});
        doc.text = QString::fromUtf8(doc.utf8);
        it = cache.emplace(bytes, std::move(doc)).first;
    }
    return it->second;
}

struct ImagePage {
    // Must stay declared before text: members are initialised in declaration order, and text's
    // initialiser calls folder.names().
    bench::ImageFolder folder{20, 200 * 1024};
    QString text = QString::fromUtf8(bench::generateDocument({1 << 20, 43, folder.names()}));
};

// Built on first use and shared, so both image cases work on the same text and the same files. A
// run that filters out both cases does not create the folder.
ImagePage& imagePage() {
    static ImagePage page;
    return page;
}

// Call this after the timing loop, when iterations() is final. A document of 1,048,576 bytes
// converted 100 times counts as 104,857,600 bytes.
void countBytes(benchmark::State& state, qsizetype bytes) {
    state.SetBytesProcessed(state.iterations() * bytes);
}

void tarnelConvert(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        QString out = MarkdownRenderer::convert(doc.text);
        // Makes the result observable, so the compiler cannot drop the conversion. The string is
        // destroyed inside the loop, so freeing it is timed too.
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

// What the preview patches from: the same body as top-level blocks.
void tarnelConvertBlocks(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        QList<MarkdownRenderer::Block> blocks = MarkdownRenderer::convertBlocks(doc.text);
        benchmark::DoNotOptimize(blocks.data());
    }
    countBytes(state, doc.utf8.size());
}

// Differs from tarnelConvert only by decoding the UTF-8 inside the loop, so the gap between the
// two is the cost of fromUtf8.
void tarnelConvertFromUtf8(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        QString out = MarkdownRenderer::convert(QString::fromUtf8(doc.utf8));
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

// Bytes in, bytes out: what md4c and cmark-gfm do.
void tarnelConvertUtf8ToUtf8(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        QByteArray out = MarkdownRenderer::convert(QString::fromUtf8(doc.utf8)).toUtf8();
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

// The CLI's path: UTF-8 in parts on the machine's threads, or on one.
void tarnelUtf8Parts(benchmark::State& state, qsizetype size, int threads) {
    const Document& doc = document(size);
    for (auto _ : state) {
        std::optional<QList<QByteArray>> out = MarkdownUtf8::convert(doc.utf8, {0, threads});
        benchmark::DoNotOptimize(out->data());
    }
    countBytes(state, doc.utf8.size());
}

// A benchmark case takes only a state and a size, so the thread count is fixed by this wrapper and
// the next. Zero leaves the number to the machine.
void tarnelUtf8Threads(benchmark::State& state, qsizetype size) {
    tarnelUtf8Parts(state, size, 0);
}

void tarnelUtf8OneThread(benchmark::State& state, qsizetype size) {
    tarnelUtf8Parts(state, size, 1);
}

void md4c(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        std::string out = bench::md4cHtml({doc.utf8.constData(), size_t(doc.utf8.size())});
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

void cmarkGfm(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        std::string out = bench::cmarkGfmHtml({doc.utf8.constData(), size_t(doc.utf8.size())});
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

// Takes the same ready-made QString as tarnelConvert, so the ratio printed in the summary has no
// decoding on either side.
void referenceConvert(benchmark::State& state, qsizetype size) {
    const Document& doc = document(size);
    for (auto _ : state) {
        QString out = reference::convert(doc.text);
        benchmark::DoNotOptimize(out.data());
    }
    countBytes(state, doc.utf8.size());
}

// Sets no byte count; it is compared by time alone with convertAndEncodeImages, which uses the
// same page.
void htmlWithImages(benchmark::State& state) {
    ImagePage& page = imagePage();
    const std::optional<QString> base = page.folder.path();
    for (auto _ : state) {
        QString out = MarkdownRenderer::html(page.text, base);
        benchmark::DoNotOptimize(out.data());
    }
}

// The least any page with these images costs: the body, and every image read and encoded once.
void convertAndEncodeImages(benchmark::State& state) {
    ImagePage& page = imagePage();
    // Listed before the loop, so only opening, reading and encoding the files is timed.
    const QStringList paths = page.folder.absolutePaths();
    for (auto _ : state) {
        QString out = MarkdownRenderer::convert(page.text);
        benchmark::DoNotOptimize(out.data());
        for (const QString& path : paths) {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) {
                // Marks the run as failed. ReportRuns then leaves it out of the best times, and
                // the summary omits the image ratio if no other run of this case succeeded.
                state.SkipWithError("cannot read an image");
                return;
            }
            QByteArray encoded = file.readAll().toBase64();
            benchmark::DoNotOptimize(encoded.data());
        }
    }
}

// Keeps the best time of every case (over repetitions) and prints the target ratios at the end.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    // Colour is used only on a terminal, so output sent to a file or pipe has no escape sequences.
    SummaryReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_None) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Aggregates have to be left out: a standard deviation of 0.05 ms beside runs of 4 ms
            // would otherwise win as the best time.
            if (run.run_type != Run::RT_Iteration || run.error_occurred) {
                continue;
            }
            // The adjusted time is per iteration and in the run's own unit. Dividing by the
            // multiplier gives seconds: 4200 us / 1e6 * 1e3 = 4.2 ms, and a run already in ms
            // comes out unchanged.
            const double ms =
                run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
            // The key is the name as registered, such as "1MB/md4c", without the "/real_time"
            // suffix of the printed name; time() relies on that. emplace leaves an existing entry
            // alone, so a repetition replaces it only when faster.
            auto [it, inserted] = best.emplace(run.run_name.function_name, ms);
            if (!inserted && ms < it->second) {
                it->second = ms;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nSummary (best real time; MB = 2^20 bytes of input UTF-8)\n");
        for (const char* size : {"1MB", "10MB"}) {
            // These sizes must match those in registerAll, or document() would generate further
            // documents here.
            const qsizetype bytes = std::string(size) == "1MB" ? 1 << 20 : 10 << 20;
            // Uses the length actually generated, which need not be exactly the length requested.
            const double mb = double(document(bytes).utf8.size()) / (1 << 20);
            std::printf("%-5s %-28s %10s %10s %10s\n", size, "case", "ms", "MB/s", "vs md4c");
            const double md4cMs = time(size, "md4c");
            for (const char* name :
                 {"tarnel.convert(QString)", "tarnel.convertBlocks", "tarnel.fromUtf8+convert",
                  "tarnel.utf8-to-utf8", "tarnel.MarkdownUtf8(1 thread)", "tarnel.MarkdownUtf8(threads)",
                  "md4c", "cmark-gfm", "icu-reference"}) {
                // The names must equal the labels in registerAll. A case that was filtered out,
                // failed or is spelled differently gives 0, and its row is silently dropped.
                const double ms = time(size, name);
                if (ms > 0) {
                    // For 1 MB in 5 ms this prints 200.0 MB/s. With md4c at 4 ms the last column
                    // is 1.250, so values above 1 are slower than md4c; it shows 0.000 when md4c
                    // has no time.
                    std::printf("      %-28s %10.2f %10.1f %10.3f\n", name, ms, mb / (ms / 1e3),
                                md4cMs > 0 ? ms / md4cMs : 0.0);
                }
            }
            const double ours = time(size, "tarnel.convert(QString)");
            if (ours > 0 && time(size, "icu-reference") > 0) {
                std::printf("      icu-reference / tarnel.convert = %.1fx\n",
                            time(size, "icu-reference") / ours);
            }
        }
        const double html = time("html-20-images", "tarnel.html");
        const double floor = time("html-20-images", "convert+read+base64");
        if (html > 0 && floor > 0) {
            std::printf(
                "html with 20 x 200 KB images: %.2f ms, convert + read + Base64 once: %.2f ms, ratio %.2f\n",
                html, floor, html / floor);
        }
    }

private:
    // Zero stands for "not measured", so callers test for > 0 before they divide or print.
    double time(const std::string& group, const std::string& name) const {
        const auto it = best.find(group + "/" + name);
        return it == best.end() ? 0.0 : it->second;
    }

    // Milliseconds per iteration, keyed by "group/case".
    std::map<std::string, double> best;
};

// Timing a renderer that gives other output than the reference would measure the wrong thing.
void printDocuments() {
    const Document& doc = document(1 << 20);
    const QString ours = MarkdownRenderer::convert(doc.text);
    // Only the 1 MB document is compared, and a difference is printed without stopping the run.
    const bool same = ours == reference::convert(doc.text);
    // The two counts differ for non-ASCII text: a common Chinese character takes three UTF-8 bytes
    // but one UTF-16 unit. The casts give %lld the type it expects on every platform.
    std::printf("documents: 1 MB = %lld UTF-8 bytes (%lld UTF-16 units), 10 MB = %lld UTF-8 bytes\n",
                qlonglong(doc.utf8.size()), qlonglong(doc.text.size()),
                qlonglong(document(10 << 20).utf8.size()));
    std::printf("convert output on 1 MB: %lld units, identical to the ICU reference: %s\n\n",
                qlonglong(ours.size()), same ? "yes" : "NO");
}

void registerAll() {
    using Case = void (*)(benchmark::State&, qsizetype);
    const std::vector<std::pair<const char*, Case>> cases = {
        {"tarnel.convert(QString)", tarnelConvert},
        {"tarnel.convertBlocks", tarnelConvertBlocks},
        {"tarnel.fromUtf8+convert", tarnelConvertFromUtf8},
        {"tarnel.utf8-to-utf8", tarnelConvertUtf8ToUtf8},
        {"tarnel.MarkdownUtf8(1 thread)", tarnelUtf8OneThread},
        {"tarnel.MarkdownUtf8(threads)", tarnelUtf8Threads},
        {"md4c", md4c},
        {"cmark-gfm", cmarkGfm},
        {"icu-reference", referenceConvert}};
    for (const auto& [label, size] :
         {std::pair{"1MB", qsizetype(1) << 20}, std::pair{"10MB", qsizetype(10) << 20}}) {
        for (const auto& [name, fn] : cases) {
            // The "size/case" name is what SummaryReporter::time() puts together again. Wall-clock
            // time is needed because the threaded case works outside the main thread, whose CPU
            // time would miss that work.
            benchmark::RegisterBenchmark((std::string(label) + "/" + name).c_str(), fn, size)
                ->Unit(benchmark::kMillisecond)
                ->UseRealTime();
        }
    }
    benchmark::RegisterBenchmark("html-20-images/tarnel.html", htmlWithImages)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark("html-20-images/convert+read+base64", convertAndEncodeImages)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

} // namespace

int main(int argc, char** argv) {
    registerAll();
    benchmark::Initialize(&argc, argv);
    // Initialize has removed the flags it knows, so whatever is left is a mistake. Checking here
    // ends the program before the documents are generated.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    // Also fills the document cache for both sizes before the first benchmark starts.
    printDocuments();
    SummaryReporter reporter;
    // Passing the reporter replaces the default console output; its Finalize prints the summary
    // once all runs are done.
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
