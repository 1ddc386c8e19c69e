#include "core/preview/PreviewGroups.h"

#include <algorithm>
#include <atomic>
#include <cmath>

namespace tarnel::PreviewGroups {

namespace {

constexpr int kByRule = -1;
std::atomic<int> forced{kByRule};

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

void forceSize(std::optional<int> size) {
    forced.store(size ? std::max(*size, 0) : kByRule, std::memory_order_relaxed);
}

} // namespace tarnel::PreviewGroups
