#pragma once

#include "core/markdown/MarkdownRenderer.h"

#include <QByteArray>
#include <QLatin1StringView>
#include <QList>
#include <optional>

// The preview page of a long document holds its blocks in groups: the wrapper's children are container
// elements of a run of blocks each. A change in one block then makes the browser lay out that block's
// group and the list of groups instead of every block of the page. The groups carry no style of the
// page frame: margins collapse through them, and the page looks as it does without them. Blocks keep
// their index in the page (counted over the groups in order); the page script rebalances the groups
// as patches add and remove blocks.
namespace tarnel::PreviewGroups {

// Pages of fewer blocks are served as they are: at 1,000 blocks a layer per block is as fast as groups
// or faster (one typed character, 17.5 against 18.1 ms to the presented frame); at 10,000 groups take
// the frame from about 60 to 40 ms.
inline constexpr qsizetype kGroupedFrom = 2000;

// The element that holds a group; its class names it for the preview's own scripts and style.
inline constexpr QLatin1StringView kClass("tarnel-group");
inline constexpr QLatin1StringView kOpen("<div class=\"tarnel-group\">");
inline constexpr QLatin1StringView kClose("</div>");

// Blocks per group on a page of `blocks` blocks, 0 for a page that is not grouped.
int groupSize(qsizetype blocks);

// The blocks as the served page's body holds them: every `size` consecutive blocks (the last run may
// be shorter) inside one group, or the blocks alone when `size` is 0; appended to `bytes` as UTF-8.
void appendBody(QByteArray& bytes, const QList<MarkdownRenderer::Block>& blocks, int size);

// Whether the page leaves the groups far out of view unlaid (the browser skips their layout and paint
// until they come near the view): every grouped page does. Most of a long page's memory and of its
// first load is the layout of blocks nobody is looking at.
bool skipsFarGroups(qsizetype blocks);

// The class the page script gives the groups near the view, which are laid out as if there were no
// groups (margins collapse across them, nothing is clipped).
inline constexpr QLatin1StringView kNearClass("tarnel-near");

// The height each group of `size` blocks is taken to have, in CSS pixels, until the page has laid it
// out: a skipped group stands at this height, so the scroll bar and the places far from the view are
// about right before the user has been there. From the blocks' text, source lines and images.
QList<int> estimatedHeights(const QList<MarkdownRenderer::Block>& blocks, int size);

// For tests: every page of two blocks or more is grouped, `size` blocks to a group (0: no page is),
// and far groups are skipped only when `skipFar`; nothing restores the rule.
void forceSize(std::optional<int> size, bool skipFar = false);

} // namespace tarnel::PreviewGroups
