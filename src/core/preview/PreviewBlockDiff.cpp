#include "core/preview/PreviewBlockDiff.h"

#include <algorithm>

namespace tarnel::PreviewBlockDiff {

using MarkdownRenderer::Block;

namespace {

// A block's own text: the separator depends on its position, not its content.
QStringView content(const Block& block) {
    QStringView html(block.html);
    return html.startsWith(u'\n') ? html.sliced(1) : html;
}

// Whether two blocks hold the same text (apart from their separators). The text of a data URL that
// both hold as the same object at the same place is the same without being read: an image cache
// hands out one object per version of a file, and those are most of a page with images.
bool same(const Block& a, const Block& b) {
    const QStringView x = content(a);
    const QStringView y = content(b);
    if (x.size() != y.size()) {
        return false;
    }
    if (a.embedded.isEmpty() || a.embedded.size() != b.embedded.size()) {
        return x == y;
    }
    const qsizetype aSeparator = a.html.size() - x.size();
    const qsizetype bSeparator = b.html.size() - y.size();
    qsizetype from = 0;
    for (qsizetype k = 0; k < a.embedded.size(); ++k) {
        const Block::Embedded& u = a.embedded[k];
        const Block::Embedded& v = b.embedded[k];
        const qsizetype at = u.at - aSeparator;
        if (at != v.at - bSeparator || u.url.constData() != v.url.constData() ||
            u.url.size() != v.url.size()) {
            return x == y;
        }
        if (x.sliced(from, at - from) != y.sliced(from, at - from)) {
            return false;
        }
        from = at + u.url.size();
    }
    return x.sliced(from) == y.sliced(from);
}

} // namespace

std::optional<Patch> plan(const QList<Block>& shown, const QList<Block>& fresh) {
    const qsizetype limit = std::min(shown.size(), fresh.size());
    qsizetype prefix = 0;
    while (prefix < limit && same(shown[prefix], fresh[prefix])) {
        ++prefix;
    }
    qsizetype suffix = 0;
    while (suffix < limit - prefix &&
           same(shown[shown.size() - 1 - suffix], fresh[fresh.size() - 1 - suffix])) {
        ++suffix;
    }
    Patch patch;
    patch.first = int(prefix);
    patch.removed = int(shown.size() - prefix - suffix);
    patch.inserted = int(fresh.size() - prefix - suffix);
    patch.count = int(shown.size());
    if (2 * std::max(patch.removed, patch.inserted) > std::max(shown.size(), fresh.size())) {
        return std::nullopt;
    }
    const qsizetype end = prefix + patch.inserted;
    qsizetype size = 1;
    for (qsizetype i = prefix; i < end; ++i) {
        size += fresh[i].html.size();
    }
    patch.html.reserve(size);
    for (qsizetype i = prefix; i < end; ++i) {
        // The block that follows an unchanged one, or comes first, carries the right separator.
        patch.html.append(fresh[i].html);
    }
    // The kept block after the change is joined to whatever now comes before it.
    if (suffix > 0 && end > 0) {
        patch.html.append(u'\n');
    }
    return patch;
}

int blockAtLine(const QList<Block>& blocks, int line) {
    if (blocks.isEmpty()) {
        return -1;
    }
    // The first block that ends after the line.
    const auto it = std::partition_point(blocks.begin(), blocks.end(), [line](const Block& block) {
        return block.firstLine + block.lineCount <= line;
    });
    return it == blocks.end() ? int(blocks.size() - 1) : int(it - blocks.begin());
}

} // namespace tarnel::PreviewBlockDiff
