#pragma once

#include "app/preview/PreviewScripts.h"
#include "core/preview/PreviewBlocks.h"

#include <QList>
#include <QStringView>
#include <optional>

// How a shown page is brought up to date with a new one of the same frame: which of the wrapper's
// nodes (or of one list's items) to replace by which blocks.
namespace tarnel::PreviewPatchPlanner {

struct Plan {
    PreviewScripts::Patch script; // without the page query and sequence, which the pane knows
    bool changed = false;         // false: every block is equal (the patch replaces nothing)
};

// The patch from the body `before` (cut into `old`) to `after` (cut into `fresh`); nothing when more
// than half of the blocks differ, where a load costs about as much.
std::optional<Plan> plan(QStringView before, const QList<PreviewBlocks::Block>& old, QStringView after,
                         const QList<PreviewBlocks::Block>& fresh);

// The wrapper's top-level node names that a page cut into `blocks` must have, space-separated.
QString expectedNodes(const QList<PreviewBlocks::Block>& blocks);

} // namespace tarnel::PreviewPatchPlanner
