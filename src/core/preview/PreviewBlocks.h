#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>

// The preview page cut into the top-level blocks of its body, so that a refresh can replace only the
// blocks that changed. A cut is made only where the HTML parser is back where it started (nothing
// open, nothing pending), so each block parses alone to exactly the nodes it gives in the whole page.
namespace tarnel::PreviewBlocks {

// Where the body sits in a page: after the wrapper's start tag, before the closing part of the frame.
struct BodyRange {
    qsizetype start = 0;
    qsizetype end = 0;
};
std::optional<BodyRange> locateBody(QStringView page);

struct Block {
    qsizetype start = 0; // in the fragment that was split
    qsizetype length = 0;
    // What the block parses to: text, one element, text (each part optional); unknown for the part
    // after the last clean cut.
    bool known = false;
    bool leadingText = false;
    bool trailingText = false;
    QLatin1StringView element; // nodeName of the element ("UL"), empty when there is none
    // The content between the start and end tag of the block's element, when it has both (-1: none).
    qsizetype innerStart = -1;
    qsizetype innerLength = 0;

    qsizetype end() const { return start + length; }
    int nodeCount() const { return int(leadingText) + int(!element.isEmpty()) + int(trailingText); }
    // The nodes named as the DOM names them, separated by spaces ("UL #text"); empty when unknown.
    QString nodes() const;
};

struct Split {
    QList<Block> blocks;
    // Whether every cut is clean and the fragment ends with nothing open. When false, the last block
    // holds everything from the last clean cut on and its nodes are unknown (empty).
    bool exact = false;
};

// Cuts an HTML fragment (parsed in a <div>) before every top-level start tag; a block is the element
// and the text after it (the first one also the text before it).
Split split(QStringView fragment);

// The one run of blocks that differs: `first` blocks are equal at the start, then `removed` old blocks
// stand where `inserted` new ones go, and the rest is equal again.
struct Change {
    qsizetype first = 0;
    qsizetype removed = 0;
    qsizetype inserted = 0;

    bool isEmpty() const { return removed == 0 && inserted == 0; }
    friend bool operator==(const Change&, const Change&) = default;
};
Change diff(QStringView before, const QList<Block>& beforeBlocks, QStringView after,
            const QList<Block>& afterBlocks);

inline QStringView textOf(QStringView fragment, const Block& block) {
    return fragment.sliced(block.start, block.length);
}

} // namespace tarnel::PreviewBlocks
