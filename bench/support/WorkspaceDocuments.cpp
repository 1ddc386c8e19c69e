/*
 * Shapes generated Markdown to a wanted size and line count. linedDocument makes the text, turns
 * its web images into local ones, then searches for the wrap width that gives enough lines.
 * Wrapping swaps a space for a line feed, so it changes the line count but not the size.
 */
#include "support/WorkspaceDocuments.h"

#include "support/DocumentGenerator.h"

#include <QList>

namespace tarnel::bench {

namespace {

// Judges by the first byte alone: a break inside a table row, heading or list item could change
// the block.
bool wrappable(const QByteArray& line) {
    if (line.isEmpty()) {
        return false;
    }
    const char first = line.front();
    return first != '|' && first != ' ' && first != '#' && first != '`' && first != '-' && first != '*';
}

// Breaks running-text lines at the first space past `width` bytes, again and again.
QByteArray wrap(const QList<QByteArray>& lines, qsizetype width) {
    QByteArray out;
    for (const QByteArray& line : lines) {
        if (!wrappable(line)) {
            out += line;
            out += '\n';
            continue;
        }
        qsizetype start = 0;
        while (line.size() - start > width) {
            // Starts `width` bytes on, so each broken piece has at least that many. With width 3,
            // "aaaa bbbb cccc" breaks at 4 and 9; the last word finds no gap and stays whole.
            const qsizetype gap = line.indexOf(' ', start + width);
            if (gap < 0) {
                break;
            }
            out += line.mid(start, gap - start);
            out += '\n';
            start = gap + 1;
        }
        out += line.mid(start);
        out += '\n';
    }
    return out;
}

} // namespace

QByteArray withoutWebImages(QByteArray text) {
    return text.replace("](https://example.com/img/", "](images/web-");
}

int lineCount(const QByteArray& text) {
    return int(text.count('\n')) + (text.endsWith('\n') || text.isEmpty() ? 0 : 1);
}

QByteArray linedDocument(qsizetype bytes, int lines, std::uint64_t seed) {
    QByteArray text = withoutWebImages(generateDocument({bytes, seed, {}}));
    // Local image paths are shorter than web addresses: generate more until the size is reached.
    if (text.size() < bytes) {
        // Asks for the shortfall on top, plus a margin: 100000 wanted and 98000 reached gives a
        // target of 106096.
        text = withoutWebImages(generateDocument({2 * bytes - text.size() + 4096, seed, {}}));
    }
    // Otherwise split would yield an empty last line, which wrap would write out as an extra blank
    // one.
    if (text.endsWith('\n')) {
        text.chop(1);
    }
    const QList<QByteArray> source = text.split('\n');
    // The widest wrap that still gives enough lines.
    qsizetype low = 8;
    qsizetype high = 4096;
    // Also the answer when no wider wrap gives enough lines.
    QByteArray best = wrap(source, low);
    while (low < high) {
        // Rounded up so that the search ends: with low 8 and high 9, rounding down would try 8 for
        // ever.
        const qsizetype width = (low + high + 1) / 2;
        QByteArray wrapped = wrap(source, width);
        if (lineCount(wrapped) >= lines) {
            low = width;
            best = std::move(wrapped);
        } else {
            high = width - 1;
        }
    }
    return best;
}

} // namespace tarnel::bench
