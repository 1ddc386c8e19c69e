#include "core/preview/PreviewGroups.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tarnel::PreviewGroups {

namespace {

constexpr int kByRule = -1;
std::atomic<int> forced{kByRule};
std::atomic<bool> forcedSkip{false};

} // namespace

int groupSize(qsizetype blocks) {
    const int size = forced.load(std::memory_order_relaxed);
    if (size != kByRule) {
        return blocks < 2 ? 0 : size;
    }
    if (blocks < kGroupedFrom) {
        return 0;
    }
    // About as many groups as blocks in a group: after a change the browser visits both lists, the
    // groups and one group's blocks, so their sum is smallest at the square root.
    constexpr long kMost = 256;
    return int(std::min(std::lround(std::sqrt(double(blocks))), kMost));
}

void appendBody(QByteArray& bytes, const QList<MarkdownRenderer::Block>& blocks, int size) {
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        if (size > 0 && i % size == 0) {
            if (i > 0) {
                bytes.append(kClose.data(), kClose.size());
            }
            bytes.append(kOpen.data(), kOpen.size());
        }
        bytes += blocks[i].html.toUtf8();
    }
    if (size > 0 && !blocks.isEmpty()) {
        bytes.append(kClose.data(), kClose.size());
    }
}

bool skipsFarGroups(qsizetype blocks) {
    if (groupSize(blocks) == 0) {
        return false;
    }
    return forced.load(std::memory_order_relaxed) == kByRule || forcedSkip.load(std::memory_order_relaxed);
}

QList<int> estimatedHeights(const QList<MarkdownRenderer::Block>& blocks, int size) {
    QList<int> heights;
    if (size <= 0) {
        return heights;
    }
    // The frame's body text is 16 px at 1.7 line height in a column of at most 712 px, its blocks about
    // 0.9 em apart; a 1 MB document of mixed prose measured one line per 100 units of HTML (markup and
    // wide characters), within 6 % a group. A code block has a line per source line, an embedded image
    // is a picture scaled to the column.
    constexpr double kLine = 27.2;
    constexpr double kMargin = 14.4;
    constexpr double kUnitsPerLine = 100;
    constexpr double kImage = 240;
    static const QString code = QStringLiteral("<pre");
    double height = 0;
    for (qsizetype i = 0; i < blocks.size(); ++i) {
        const MarkdownRenderer::Block& block = blocks[i];
        qsizetype units = block.html.size();
        for (const MarkdownRenderer::Block::Embedded& url : block.embedded) {
            units -= url.url.size();
        }
        double lines = std::max(1.0, double(units) / kUnitsPerLine);
        if (block.html.startsWith(code)) {
            lines = std::max(lines, double(block.lineCount));
        }
        height += lines * kLine + kMargin + kImage * double(block.embedded.size());
        if ((i + 1) % size == 0 || i + 1 == blocks.size()) {
            heights.append(int(std::lround(height)));
            height = 0;
        }
    }
    return heights;
}

void forceSize(std::optional<int> size, bool skipFar) {
    forcedSkip.store(skipFar, std::memory_order_relaxed);
    forced.store(size ? std::max(*size, 0) : kByRule, std::memory_order_relaxed);
}

} // namespace tarnel::PreviewGroups
