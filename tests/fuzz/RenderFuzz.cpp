// Renderer fuzzing. LLVMFuzzerTestOneInput feeds one input to convert, inlineHtml, tableHTML and html
// (with and without a base folder holding real images), as UTF-8, as UTF-8 that keeps encoded surrogates
// as lone surrogates, and as raw UTF-16. Besides not crashing, the results must keep a few properties that
// hold for every input; a broken one aborts with the input saved to a file.
//
// Built with -DTARNEL_LIBFUZZER the file is a libFuzzer target; otherwise main() is a seeded
// mutation-based driver: tarnel_render_fuzz [--seconds N] [--seed S] [--corpus DIR], which runs the seed
// corpus and the pathological inputs, then random and mutated inputs for N seconds (default 5).
// When the target links the ICU reference renderer, short inputs must also render exactly as it does.

#include "core/markdown/MarkdownRenderer.h"
#include "core/markdown/MarkdownUtf8.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#if __has_include("ReferenceRenderer.h")
#include "ReferenceRenderer.h"
#define TARNEL_FUZZ_REFERENCE 1
#endif

namespace {

namespace md = tarnel::MarkdownRenderer;

constexpr const char pageHead[] = "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n";
constexpr const char pageTail[] = "</script>\n</body>\n</html>";

const QByteArray* currentInput = nullptr;

[[noreturn]] void failWith(const char* what) {
    QByteArray name = "render-fuzz-failure.md";
    if (currentInput) {
        name = "render-fuzz-" +
               QCryptographicHash::hash(*currentInput, QCryptographicHash::Sha1).toHex().left(12) + ".md";
        QFile out(QString::fromLatin1(name));
        if (out.open(QIODevice::WriteOnly)) {
            out.write(*currentInput);
        }
    }
    std::fprintf(stderr, "render_fuzz: %s (input saved as %s)\n", what, name.constData());
    std::abort();
}

void check(bool ok, const char* what) {
    if (!ok) {
        failWith(what);
    }
}

// A folder with images that relative, absolute and file: sources in the inputs can name.
const QString& imageFolder() {
    static QTemporaryDir dir;
    static const QString path = [] {
        check(dir.isValid(), "cannot create the image folder");
        QDir(dir.path()).mkpath(QStringLiteral("sub"));
        const QByteArray png("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16);
        for (const char* name : {"img.png", "a b.png", "sub/pic.JPG", "empty.png", "x.svg"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            check(f.open(QIODevice::WriteOnly), "cannot write an image");
            f.write(std::strcmp(name, "empty.png") == 0 ? QByteArray() : png);
        }
        return dir.path();
    }();
    return path;
}

// UTF-8 decoding that turns the encoded forms of U+D800..U+DFFF into lone surrogates, so that byte-level
// mutations reach the renderer as unpaired code units next to Markdown markers.
QString decodeKeepingSurrogates(const QByteArray& bytes) {
    QString out;
    out.reserve(bytes.size());
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        if (p[i] == 0xED && i + 2 < n && (p[i + 1] & 0xE0) == 0xA0 && (p[i + 2] & 0xC0) == 0x80) {
            out += QChar(char16_t(0xD000 | ((p[i + 1] & 0x3F) << 6) | (p[i + 2] & 0x3F)));
            i += 3;
            continue;
        }
        qsizetype j = i + 1;
        while (j < n && j - i < 4 && (p[j] & 0xC0) == 0x80) {
            ++j;
        }
        out += QString::fromUtf8(bytes.constData() + i, j - i);
        i = j;
    }
    return out;
}

bool wellFormedUtf16(QStringView s) {
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c.isHighSurrogate() && i + 1 < s.size() && s[i + 1].isLowSurrogate()) {
            ++i;
        } else if (c.isSurrogate()) {
            return false;
        }
    }
    return true;
}

void renderOne(const QString& text) {
    const QString body = md::convert(text);

    // The renderer only adds ASCII around pieces of the input: from well-formed text it never makes a
    // lone surrogate (a marker or trim that cut a pair in two would).
    if (wellFormedUtf16(text)) {
        check(wellFormedUtf16(body), "convert split a surrogate pair");
    }
    // CR LF is read as LF before anything else looks at the lines. One pass of the replacement can make a
    // new CR LF ("\r\r\n"), which a second pass would change again, so only compare when it does not.
    if (text.contains(QLatin1String("\r\n"))) {
        QString lf = text;
        lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (!lf.contains(QLatin1String("\r\n"))) {
            check(md::convert(lf) == body, "CR LF and LF line endings render differently");
        }
    }

    const QStringList lines = text.split(QLatin1Char('\n'));
    (void)md::inlineHtml(lines.front());
    (void)md::tableHTML(lines);

    const QString page = md::html(text, std::nullopt);
    check(page.startsWith(QLatin1String(pageHead)) && page.endsWith(QLatin1String(pageTail)),
          "page frame missing");
    check(md::html(text, QString()) == page, "an empty base path differs from none");

    const QString based = md::html(text, imageFolder());
    // The large fixed inputs have their own block tests; here the blocks are checked on the rest.
    if (text.size() <= (1 << 16)) {
        QString joined;
        for (const md::Block& block : md::convertBlocks(text)) {
            joined += block.html;
        }
        check(joined == body, "convertBlocks differs from convert");
        const md::Page blocks = md::htmlBlocks(text, imageFolder());
        joined = blocks.head;
        for (const md::Block& block : blocks.blocks) {
            joined += block.html;
        }
        check(joined + blocks.tail == based, "htmlBlocks differs from html");
        // The UTF-8 path, cut at every empty line it may cut at, on two threads.
        if (wellFormedUtf16(text)) {
            const QByteArray utf8 = text.toUtf8();
            const std::optional<QList<QByteArray>> parts = tarnel::MarkdownUtf8::convert(utf8, {1, 2});
            check(parts && parts->join() == body.toUtf8(), "the UTF-8 path differs from convert");
            const std::optional<QList<QByteArray>> page =
                tarnel::MarkdownUtf8::html(utf8, imageFolder(), nullptr, {1, 2});
            check(page && page->join() == based.toUtf8(), "the UTF-8 page differs from html");
        }
    }
    check(based.startsWith(QLatin1String(pageHead) + QLatin1String("<base href=\"file://")),
          "base element missing");
    check(based.endsWith(QLatin1String(pageTail)), "page tail missing");

#ifdef TARNEL_FUZZ_REFERENCE
    // The reference runs ICU regexes per line: keep its inputs short so the driver stays fast.
    constexpr qsizetype referenceLimit = 1500;
    if (text.size() <= referenceLimit) {
        check(tarnel::reference::convert(text) == body, "convert differs from the reference");
        check(tarnel::reference::html(text, imageFolder()) == based, "html differs from the reference");
    }
#endif
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    currentInput = &bytes;
    renderOne(QString::fromUtf8(bytes));
    renderOne(decodeKeepingSurrogates(bytes));
    std::u16string units(size / 2, u'\0');
    std::memcpy(units.data(), data, units.size() * 2);
    renderOne(QString::fromUtf16(units.data(), qsizetype(units.size())));
    currentInput = nullptr;
    return 0;
}

#ifndef TARNEL_LIBFUZZER
namespace {

// Pieces the random inputs are built from: block and inline markers, escapes, image sources that exist in
// the image folder, and characters whose Unicode properties matter (Zs spaces, Nd digits, line separators,
// combining marks, ZWJ, Prepend, astral characters, encoded surrogates and broken UTF-8).
// clang-format off
const std::vector<QByteArray> tokens = {
    "# ", "## ", "### ", "#### ", "##### ", "#", "> ", ">", "- ", "* ", "-", "*", "- [ ] ", "- [x] ",
    "* [X] ", "  - [ ]\t", "- [ ]", "1. ", "12.\t", "3.", "\xd9\xa1. ", "```", "```js", "``` ", "---", "***",
    "|", " | ", "|---|:--:|", "\\|", "![", "](", ")", "[", "]", "(", "`", "**", "*", "***", "&", "<", ">",
    "\"", "'", "\n", "\r\n", "\r", "\t", " ", "   ", "\xc2\xa0", "\xe3\x80\x80", "\xe2\x80\xa8", "\xc2\x85",
    "\x0b", "\x0c", "\xcc\x81", "\xe2\x80\x8d", "\xd8\x80", "\xe0\xa4\xbf", "\xf0\x9f\x98\x80",
    "\xf0\x9f\x91\xa9\xe2\x80\x8d" "\xf0\x9f\x92\xbb", "\xe4\xb8\xad\xe6\x96\x87", "\xef\xbb\xbf",
    "\xef\xbf\xbd", "\xed\xa0\x80", "\xed\xbf\xbf", "\xc0\x80", "\xf0\x9f", "\xff", "<img src=\"img.png\">",
    "img.png", "a b.png", "sub/pic.JPG", "empty.png", "x.svg", "sub", "../", "./", "/", "/tmp", "data:",
    "http://", "https://", "file:", "file:///", "%20", "&amp;", "word", "Latin text", "x", "0",
    QByteArray(1, '\0')};
// clang-format on

const std::vector<QByteArray> builtInSeeds = {
    "# Title\n\n- a\n- b\n\ntext",
    "```js\nconst a = 1 < 2;\n```\n```",
    "- [ ] todo\n- [x] done\n  * [X] nested\n1. one\n2. two\n* star",
    "| a | b |\n|---|:--:|\n| ![i](img.png) | `c|d` |\n|\n| x ||",
    "![a](img.png) ![b](sub/pic.JPG) [![c](x.svg)](http://e) **b** *i* ***bi*** `co*d*e`",
    "> quote **b**\n---\n***\n--- \n- - -\n#### h4\n##### no",
    "![](a b.png) ![](file:///tmp) ![](empty.png) ![](data:x) ![](%20.png) ![](sub) ![](../img.png)",
    "a|b\n---\nc\r\nd|e\r\n|---|\r\n",
    "中文段落，**粗体**和*斜体*。\n- 列表 `代码`\n| 表 | 格 |\n|-|-|\n| 一 | 二 |"};

struct Driver {
    std::mt19937_64 rng;
    std::vector<QByteArray> corpus;
    unsigned long long executions = 0;

    explicit Driver(unsigned long long seed) : rng(seed) {}

    size_t below(size_t n) { return n == 0 ? 0 : size_t(rng() % n); }
    const QByteArray& token() { return tokens[below(tokens.size())]; }

    void run(const QByteArray& input) {
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(input.constData()), size_t(input.size()));
        ++executions;
    }

    QByteArray randomInput() {
        QByteArray out;
        const size_t pieces = 1 + below(below(8) == 0 ? 400 : 40);
        for (size_t i = 0; i < pieces; ++i) {
            if (below(10) == 0) {
                out += char(rng());
            } else {
                out += token();
            }
        }
        return out;
    }

    QByteArray mutate(QByteArray input) {
        const int rounds = 1 + int(below(6));
        for (int r = 0; r < rounds; ++r) {
            const qsizetype at = qsizetype(below(size_t(input.size()) + 1));
            const qsizetype len = qsizetype(below(size_t(input.size() - at) + 1));
            switch (below(6)) {
            case 0:
                input.insert(at, token());
                break;
            case 1:
                input.remove(at, std::min<qsizetype>(len, 8));
                break;
            case 2:
                if (at < input.size()) {
                    input[at] = char(input[at] ^ char(1 << below(8)));
                }
                break;
            case 3:
                input.insert(at, input.mid(at, len));
                break;
            case 4:
                input.insert(at, corpus[below(corpus.size())].left(qsizetype(below(64))));
                break;
            default:
                input.truncate(at);
                break;
            }
        }
        return input.left(1 << 16);
    }

    void pathological() {
        run(QByteArray(100000, '[') + QByteArray(100000, ']'));
        run(QByteArray(100000, '[') + "](x)" + QByteArray(100000, '('));
        run(QByteArray(1 << 18, 'a'));
        run(QByteArray("[") + QByteArray(50000, 'x') + QByteArray(100000, ']') + "(" +
            QByteArray(50000, ')'));
        run(QByteArray("**").repeated(50000));
        run(QByteArray("*a").repeated(50000) + "`");
        run(QByteArray("![[![").repeated(20000) + QByteArray("](x)").repeated(20000));
        run(QByteArray("|\n").repeated(50000));
        run("a|b\n---\n" + QByteArray("| x | `y` | ![z](img.png) |\n").repeated(4000));
        run(QByteArray("word *x* ").repeated(20000));
        run(QByteArray("- [ ] ").repeated(30000) + "\n" + QByteArray("1. ").repeated(30000));
        run(QByteArray("\xcc\x81").repeated(60000) + "|" + QByteArray("\xed\xa0\x80").repeated(30000));
        run(QByteArray("```\n").repeated(10000) + QByteArray("<&\">\r\n").repeated(10000));
        run(QByteArray("![a](img.png)").repeated(3000));
    }
};

std::vector<QByteArray> loadCorpus(const QString& folder) {
    std::vector<QByteArray> seeds = builtInSeeds;
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
        QFile f(dir.filePath(name));
        if (f.size() <= (1 << 16) && f.open(QIODevice::ReadOnly)) {
            seeds.push_back(f.readAll());
        }
    }
    return seeds;
}

QString defaultCorpusFolder() {
#ifdef TARNEL_TEST_DATA_DIR
    return QStringLiteral(TARNEL_TEST_DATA_DIR "/render");
#else
    return QString::fromStdString(
        (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / "render").string());
#endif
}

} // namespace

int main(int argc, char** argv) {
    double seconds = 5;
    unsigned long long seed = 20240601;
    QString corpusFolder = defaultCorpusFolder();
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (i + 1 < argc && arg == "--seconds") {
            seconds = std::atof(argv[++i]);
        } else if (i + 1 < argc && arg == "--seed") {
            seed = std::strtoull(argv[++i], nullptr, 10);
        } else if (i + 1 < argc && arg == "--corpus") {
            corpusFolder = QString::fromLocal8Bit(argv[++i]);
        } else {
            std::fprintf(stderr, "usage: tarnel_render_fuzz [--seconds N] [--seed S] [--corpus DIR]\n");
            return 2;
        }
    }

    Driver driver(seed);
    driver.corpus = loadCorpus(corpusFolder);
    const auto start = std::chrono::steady_clock::now();
    for (const QByteArray& input : driver.corpus) {
        driver.run(input);
    }
    driver.pathological();
    // The time budget is for the random phase; the fixed inputs above always run in full.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (std::chrono::steady_clock::now() < deadline) {
        const size_t pick = driver.below(4);
        const QByteArray input = pick == 0 ? driver.randomInput()
                                           : driver.mutate(driver.corpus[driver.below(driver.corpus.size())]);
        driver.run(input);
        // Keep some of the mutants as material for later mutations.
        if (driver.below(16) == 0 && driver.corpus.size() < 4096) {
            driver.corpus.push_back(input);
        }
    }
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("render_fuzz: %llu executions in %.1f s (seed %llu, %zu seeds, reference check %s)\n",
                driver.executions, elapsed, seed, driver.corpus.size(),
#ifdef TARNEL_FUZZ_REFERENCE
                "on"
#else
                "off"
#endif
    );
    return 0;
}
#endif
