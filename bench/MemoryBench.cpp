// Peak heap use of the renderer. Qt's containers allocate with malloc, not operator new, so this program
// replaces malloc and its relatives (glibc lets the executable do so) and forwards to glibc's own
// functions, keeping a count of the live bytes and their high-water mark. The peak reported for a call is
// the high-water mark during the call above what was live when it started: the output is included, the
// input (allocated before) is not.

#include "core/markdown/MarkdownRenderer.h"
#include "core/markdown/MarkdownUtf8.h"
#include "support/DocumentGenerator.h"
#include "support/ImageFolder.h"
#include "support/OtherRenderers.h"

#include <QString>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <malloc.h>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void __libc_free(void*);
}

namespace {

std::atomic<long long> live{0};
std::atomic<long long> peak{0};

void* counted(void* p) {
    if (p) {
        const long long now = live.fetch_add(static_cast<long long>(malloc_usable_size(p))) +
                              static_cast<long long>(malloc_usable_size(p));
        long long seen = peak.load();
        while (now > seen && !peak.compare_exchange_weak(seen, now)) {
        }
    }
    return p;
}

void uncount(void* p) {
    if (p) {
        live.fetch_sub(static_cast<long long>(malloc_usable_size(p)));
    }
}

} // namespace

extern "C" {
void* malloc(size_t n) {
    return counted(__libc_malloc(n));
}
void* calloc(size_t n, size_t size) {
    return counted(__libc_calloc(n, size));
}
void free(void* p) {
    uncount(p);
    __libc_free(p);
}
void* realloc(void* p, size_t n) {
    const long long before = p ? static_cast<long long>(malloc_usable_size(p)) : 0;
    void* q = __libc_realloc(p, n);
    if (q || n == 0) { // realloc(p, 0) frees p
        live.fetch_sub(before);
        counted(q);
    }
    return q;
}
void* memalign(size_t alignment, size_t n) {
    return counted(__libc_memalign(alignment, n));
}
void* aligned_alloc(size_t alignment, size_t n) {
    return counted(__libc_memalign(alignment, n));
}
int posix_memalign(void** out, size_t alignment, size_t n) {
    void* p = __libc_memalign(alignment, n);
    if (!p) {
        return ENOMEM;
    }
    *out = counted(p);
    return 0;
}
}

namespace {

using namespace tarnel;

// Runs fn and returns the bytes it had live at most, above what was live before.
long long peakDuring(const std::function<void()>& fn) {
    const long long start = live.load();
    peak.store(start);
    fn();
    return peak.load() - start;
}

double mb(long long bytes) {
    return double(bytes) / (1 << 20);
}

void convertRow(const char* label, qsizetype bytes) {
    const QByteArray utf8 = bench::generateDocument({bytes, 42, {}});
    const QString text = QString::fromUtf8(utf8);
    const QString output = MarkdownRenderer::convert(text);
    const qsizetype outUnits = output.size();
    const qsizetype outUtf8 = output.toUtf8().size();
    const long long convertOnly = peakDuring([&] { (void)MarkdownRenderer::convert(text); });
    const long long utf16 = 2 * (text.size() + outUnits);
    const long long utf8Total = utf8.size() + outUtf8;
    std::printf("%-6s convert: peak %8.2f MB; input+output %8.2f MB as UTF-16 (ratio %.2f), %8.2f MB as "
                "UTF-8 (ratio %.2f)\n",
                label, mb(convertOnly), mb(utf16), double(convertOnly) / double(utf16), mb(utf8Total),
                double(convertOnly) / double(utf8Total));

    long long md4cTotal = utf8.size();
    const long long md4cPeak = peakDuring([&] {
        md4cTotal += static_cast<long long>(bench::md4cHtml({utf8.constData(), size_t(utf8.size())}).size());
    });
    std::printf("%-6s md4c:    peak %8.2f MB; input+output %8.2f MB as UTF-8 (ratio %.2f)\n", label,
                mb(md4cPeak), mb(md4cTotal), double(md4cPeak) / double(md4cTotal));
}

// The UTF-8 path the CLI takes: its peak, output included, against the UTF-8 input and output.
void utf8Row(const char* label, qsizetype bytes) {
    const QByteArray utf8 = bench::generateDocument({bytes, 42, {}});
    qsizetype outBytes = 0;
    const long long used = peakDuring([&] {
        const std::optional<QList<QByteArray>> parts = MarkdownUtf8::convert(utf8);
        for (const QByteArray& part : parts.value()) {
            outBytes += part.size();
        }
    });
    const long long total = utf8.size() + outBytes;
    std::printf("%-6s UTF-8 convert: peak %8.2f MB; input+output %8.2f MB as UTF-8 (ratio %.2f)\n", label,
                mb(used), mb(total), double(used) / double(total));
}

void htmlRow() {
    const bench::ImageFolder folder(20, 200 * 1024);
    const QString text = QString::fromUtf8(bench::generateDocument({1 << 20, 43, folder.names()}));
    qsizetype outUnits = 0;
    const long long used = peakDuring([&] { outUnits = MarkdownRenderer::html(text, folder.path()).size(); });
    const long long utf16 = 2 * (text.size() + outUnits);
    std::printf(
        "1MB    html with 20 x 200 KB images: peak %8.2f MB; input+output %8.2f MB as UTF-16 (ratio %.2f)\n",
        mb(used), mb(utf16), double(used) / double(utf16));
}

} // namespace

int main() {
    // A first call makes sure one-time allocations (static tables, Qt's own) are not counted below.
    (void)MarkdownRenderer::convert(QStringLiteral("# warm *up*\n| a | b |\n|---|---|\n"));
    convertRow("1MB", 1 << 20);
    convertRow("10MB", 10 << 20);
    utf8Row("10MB", 10 << 20);
    utf8Row("30MB", 30 << 20);
    htmlRow();
    if (peakDuring([] { (void)QString(1000, QLatin1Char('x')); }) < 2000) {
        std::fprintf(stderr, "allocation counting is not active: Qt's allocations are not seen\n");
        return 1;
    }
    return 0;
}
