#pragma once

#include "core/markdown/MarkdownRenderer.h"

#include <QList>
#include <QString>
#include <optional>

// How a shown page's body becomes a newer one of the same frame. Every block is one top-level
// element of the body (a child of the wrapper, or of a group of blocks in it), so the page is patched
// by block index: the blocks [first, first + removed) and the whitespace around them give way to `html`.
namespace tarnel::PreviewBlockDiff {

struct Patch {
    int first = 0;   // the first element that differs
    int removed = 0; // how many of the shown elements go
    int count = 0;   // how many blocks the shown page holds
    int inserted = 0;
    // What the wrapper holds between element first - 1 and the first element kept after the change
    // (or its start and end): the new blocks with their separators.
    QString html;

    bool isEmpty() const { return removed == 0 && inserted == 0; }
};

// The patch from `shown` to `fresh`; nothing when more than half of the blocks differ, where a load
// costs about as much.
std::optional<Patch> plan(const QList<MarkdownRenderer::Block>& shown,
                          const QList<MarkdownRenderer::Block>& fresh);

// The block that holds source line `line`, or the nearest one after it (before it at the end); -1
// for a page without blocks.
int blockAtLine(const QList<MarkdownRenderer::Block>& blocks, int line);

} // namespace tarnel::PreviewBlockDiff
