/*
 * Builds a pseudo-random Markdown document from a recipe, mixing English and Chinese words with a
 * range of block and inline constructs. generateDocument seeds one generator and keeps appending
 * whole blocks to the writer's buffer until the target size is reached, slipping in the recipe's
 * local images on the way. Blocks are built from running text, and text from words and images, all
 * drawing from the same generator. The output therefore depends only on the recipe, but adding,
 * removing or reordering a single draw changes everything after it.
 */
#include "support/DocumentGenerator.h"

#include <array>
#include <string_view>

namespace tarnel::bench {
namespace {

// splitmix64: tiny, and the same sequence everywhere (std distributions differ between libraries).
struct Rng {
    std::uint64_t state;
    // Unsigned arithmetic wraps on overflow, which the mixing relies on; signed types would make
    // it undefined.
    std::uint64_t next() {
        std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // Gives 0 to n - 1. n must be positive: zero would divide by zero.
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
};

constexpr std::array<std::string_view, 24> latinWords = {
    "markdown", "preview", "render", "table",  "quick",  "brown",  "fox",   "jumps",
    "over",     "lazy",    "dog",    "editor", "window", "line",   "text",  "value",
    "Tarnel",   "image",   "list",   "code",   "fast",   "simple", "draft", "note"};

// Common characters, three UTF-8 bytes each.
constexpr std::string_view chinese =
    "的一是在不了有和人这中大为上个国我以要他时来用们生到作地于出就分对成会可也你"
    "说年能而子那得里后自之过家学方如法文本编辑器预览图片表格列表代码标题段落";

// Appends to `out` and holds only references to the generator and the recipe, so both must outlive
// it.
class Writer {
public:
    Writer(Rng& rng, const DocumentRecipe& recipe) : rng(rng), recipe(recipe) {}

    void word() {
        if (rng.chance(45)) {
            const int n = 2 + rng.below(5);
            for (int i = 0; i < n; ++i) {
                // The offset is a multiple of three, so a character is never cut: draw 5 copies
                // bytes 15 to 17. A character of another length in the table would break this.
                const int at = rng.below(int(chinese.size() / 3)) * 3;
                out.append(chinese.data() + at, 3);
            }
        } else {
            const std::string_view w = latinWords[size_t(rng.below(int(latinWords.size())))];
            out.append(w.data(), qsizetype(w.size()));
        }
    }

    void image() {
        out += "![";
        word();
        out += "](";
        // The coin is tossed only when the recipe has no local images, so the same seed gives
        // different text with and without them. With them, the relative paths in the document are
        // just the recipe's own.
        if (recipe.localImages.isEmpty() && rng.chance(50)) {
            out += "images/pic-" + QByteArray::number(rng.below(50)) + ".png";
        } else {
            out += "https://example.com/img/" + QByteArray::number(rng.below(1000)) + ".jpg";
        }
        out += ")";
    }

    // Running text with inline constructs, sometimes with characters that need escaping.
    void text(int words) {
        for (int i = 0; i < words; ++i) {
            if (i > 0) {
                out += rng.chance(8) ? "，" : " ";
            }
            // Six of the 24 values give a special construct; the other 18 give a plain word.
            switch (rng.below(24)) {
            case 0:
                out += "**";
                word();
                out += "**";
                break;
            case 1:
                out += "*";
                word();
                out += "*";
                break;
            case 2:
                out += "`";
                word();
                out += " < 2 && x`";
                break;
            case 3:
                out += "[";
                word();
                out += "](https://example.com/";
                word();
                out += ")";
                break;
            case 4:
                image();
                break;
            case 5:
                out += "\"quoted\" & <b>";
                break;
            default:
                word();
                break;
            }
        }
    }

    void line() { out += '\n'; }

    // Of 20 equal draws, 2 give a heading, 8 a paragraph (5 shorter, 3 longer), 4 some kind of
    // list, 2 fenced code and 2 a table; a quote and a rule get one each.
    void block() {
        switch (rng.below(20)) {
        case 0:
        case 1:
            out += QByteArray(1 + rng.below(4), '#') + ' ';
            text(3 + rng.below(5));
            line();
            break;
        case 2:
        case 3:
        case 4:
        case 5:
        case 6:
            text(15 + rng.below(50));
            line();
            break;
        case 7:
        case 8:
            // The item count is drawn once, in the initializer; in the condition it would be drawn
            // again for each item.
            for (int i = 0, n = 2 + rng.below(5); i < n; ++i) {
                // The marker is drawn per item, and in CommonMark a change of marker starts a new
                // list.
                out += rng.chance(50) ? "- " : "* ";
                text(4 + rng.below(10));
                line();
            }
            break;
        case 9:
            for (int i = 0, n = 2 + rng.below(5); i < n; ++i) {
                out += QByteArray::number(i + 1) + ". ";
                text(4 + rng.below(10));
                line();
            }
            break;
        case 10:
            for (int i = 0, n = 2 + rng.below(5); i < n; ++i) {
                out += rng.chance(40) ? "- [x] " : "- [ ] ";
                text(3 + rng.below(8));
                line();
            }
            break;
        case 11:
            out += "> ";
            text(8 + rng.below(20));
            line();
            break;
        case 12:
            out += rng.chance(50) ? "---" : "***";
            line();
            break;
        case 13:
        case 14: {
            static constexpr std::array<const char*, 4> languages = {"cpp", "js", "", "python"};
            out += "```" + QByteArray(languages[size_t(rng.below(4))]);
            line();
            for (int i = 0, n = 3 + rng.below(10); i < n; ++i) {
                out += "    if (a < b && c > \"d\") { ";
                word();
                out += "(); } // # not a heading";
                line();
            }
            out += "```";
            line();
            break;
        }
        case 15:
        case 16: {
            const int columns = 2 + rng.below(3);
            // Three to ten rows: the header, the delimiter row and at least one body row. No text
            // fragment contains a pipe, so the column count holds.
            for (int row = 0, rows = 3 + rng.below(8); row < rows; ++row) {
                out += '|';
                for (int c = 0; c < columns; ++c) {
                    out += ' ';
                    if (row == 1) {
                        out += c == 0 ? ":---" : "---";
                    } else {
                        text(1 + rng.below(4));
                    }
                    out += " |";
                }
                line();
            }
            break;
        }
        default:
            text(20 + rng.below(80));
            line();
            break;
        }
        // The blank line keeps blocks apart; without it, a "---" after a paragraph would turn that
        // paragraph into a heading.
        line();
    }

    Rng& rng;
    const DocumentRecipe& recipe;
    QByteArray out;
};

} // namespace

QByteArray generateDocument(const DocumentRecipe& recipe) {
    Rng rng{recipe.seed};
    Writer writer(rng, recipe);
    // The last block is appended whole and may pass the target, hence the headroom.
    writer.out.reserve(recipe.targetBytes + 4096);
    const qsizetype images = recipe.localImages.size();
    qsizetype placed = 0;
    // With a target of 3000 bytes and three images, they become due at 0, 1000 and 2000 bytes. A
    // long block may pass several marks, and those images then follow one another. Testing `placed
    // < images` first also avoids dividing by zero when there are none.
    while (writer.out.size() < recipe.targetBytes) {
        // Local image i goes in once the document has passed i / images of its size.
        if (placed < images && writer.out.size() >= recipe.targetBytes * placed / images) {
            writer.out += "![local " + QByteArray::number(placed) + "](" +
                          recipe.localImages[placed].toUtf8() + ")\n\n";
            ++placed;
            continue;
        }
        writer.block();
    }
    // A block can pass the target before every image is placed; the rest go at the end, so none is
    // lost. With a target of zero, all of them land here.
    for (; placed < images; ++placed) {
        writer.out +=
            "\n![local " + QByteArray::number(placed) + "](" + recipe.localImages[placed].toUtf8() + ")";
    }
    return writer.out;
}

} // namespace tarnel::bench
