/*
 * Turns the difference between two page bodies, each cut into blocks, into one contiguous
 * replacement counted in nodes instead of blocks. plan() diffs the blocks, tries first to narrow a
 * single changed list to its items through planListItems(), then falls back to whole blocks, and
 * returns nothing when too much differs. Both levels use the same diff, node counts and limit.
 */
#include "app/preview/PreviewPatchPlanner.h"

#include <algorithm>

namespace tarnel::PreviewPatchPlanner {

using PreviewBlocks::Block;
using PreviewBlocks::Change;
using PreviewBlocks::Split;

namespace {

// The range is half-open, so equal bounds give 0. Patch positions are nodes, so block indices have
// to pass through here.
int nodeCount(const QList<Block>& blocks, qsizetype from, qsizetype to) {
    int count = 0;
    for (qsizetype i = from; i < to; ++i) {
        count += blocks[i].nodeCount();
    }
    return count;
}

// More than half of the blocks differ: loading the page costs about as much and is simpler.
bool mostDiffer(const Change& change, qsizetype before, qsizetype after) {
    // Of 10 blocks, 5 replaced still make a patch (10 > 10 is false), 6 do not (12 > 10).
    return 2 * std::max(change.removed, change.inserted) > std::max(before, after);
}

// A list whose own tags are unchanged and whose items changed only in part: the patch replaces those
// items inside the shown list.
bool planListItems(QStringView before, const Block& oldBlock, QStringView after, const Block& newBlock,
                   int nodesBefore, PreviewScripts::Patch& script) {
    if (oldBlock.innerStart < 0 || newBlock.innerStart < 0) {
        return false;
    }
    const bool leadingText = oldBlock.leadingText;
    const QString element = oldBlock.element;
    if (element != QLatin1StringView("UL") && element != QLatin1StringView("OL")) {
        return false;
    }
    auto open = [](QStringView body, const Block& b) { return body.sliced(b.start, b.innerStart - b.start); };
    auto close = [](QStringView body, const Block& b) {
        return body.sliced(b.innerStart + b.innerLength, b.end() - b.innerStart - b.innerLength);
    };
    // All text outside the items stays in the page, the list's attributes included, so it has to
    // be equal on both sides.
    if (open(before, oldBlock) != open(after, newBlock) ||
        close(before, oldBlock) != close(after, newBlock)) {
        return false;
    }
    const QStringView oldItems = before.sliced(oldBlock.innerStart, oldBlock.innerLength);
    const QStringView newItems = after.sliced(newBlock.innerStart, newBlock.innerLength);
    const Split oldSplit = PreviewBlocks::split(oldItems);
    const Split newSplit = PreviewBlocks::split(newItems);
    if (!oldSplit.exact || !newSplit.exact) {
        return false;
    }
    const Change change = PreviewBlocks::diff(oldItems, oldSplit.blocks, newItems, newSplit.blocks);
    if (mostDiffer(change, oldSplit.blocks.size(), newSplit.blocks.size())) {
        return false;
    }
    // Nothing is written to script before the last refusal, so after false plan() goes on with its
    // own values. A list after 3 nodes, with text ahead of it, is node 4.
    script.container = nodesBefore + (leadingText ? 1 : 0);
    script.containerName = element;
    script.count = nodeCount(oldSplit.blocks, 0, oldSplit.blocks.size());
    script.start = nodeCount(oldSplit.blocks, 0, change.first);
    script.remove = nodeCount(oldSplit.blocks, change.first, change.first + change.removed);
    for (qsizetype i = change.first; i < change.first + change.inserted; ++i) {
        script.html.append(PreviewBlocks::textOf(newItems, newSplit.blocks[i]).toString());
        script.nodes.append(newSplit.blocks[i].nodes());
    }
    return true;
}

} // namespace

QString expectedNodes(const QList<Block>& blocks) {
    QStringList names;
    for (const Block& block : blocks) {
        names.append(block.nodes());
    }
    // A block without nodes would leave a double space: P, an empty name and UL give "P UL".
    names.removeAll(QString());
    return names.join(u' ');
}

std::optional<Plan> plan(QStringView before, const QList<Block>& old, QStringView after,
                         const QList<Block>& fresh) {
    const Change change = PreviewBlocks::diff(before, old, after, fresh);
    Plan result;
    PreviewScripts::Patch& script = result.script;
    script.container = -1;
    script.containerName = QStringLiteral("DIV");
    script.count = nodeCount(old, 0, old.size());
    result.changed = !change.isEmpty();
    if (!result.changed) {
        return result;
    }
    // Tried before the limit: a page that is one long list has 1 of 1 blocks changed, which the
    // limit refuses although perhaps one item differs.
    if (change.removed == 1 && change.inserted == 1 &&
        planListItems(before, old[change.first], after, fresh[change.first], nodeCount(old, 0, change.first),
                      script)) {
        return result;
    }
    if (mostDiffer(change, old.size(), fresh.size())) {
        return std::nullopt;
    }
    script.start = nodeCount(old, 0, change.first);
    script.remove = nodeCount(old, change.first, change.first + change.removed);
    // Blocks ahead of the change are equal in both cuts, so change.first is an index into fresh
    // too.
    for (qsizetype i = change.first; i < change.first + change.inserted; ++i) {
        script.html.append(PreviewBlocks::textOf(after, fresh[i]).toString());
        script.nodes.append(fresh[i].nodes());
    }
    return result;
}

} // namespace tarnel::PreviewPatchPlanner
