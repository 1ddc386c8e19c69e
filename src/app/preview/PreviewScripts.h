#pragma once

#include "core/preview/PreviewBlockDiff.h"

#include <QList>
#include <QString>

// The scripts the preview runs in its page besides the page's own, all in the application world, which
// shares the page's document but none of its script objects: the bridge injected before the page, and
// the calls that patch and scroll the shown page. Each is a file of resources/preview (:/preview/ at run
// time, read once): a function expression, called with the script's parameters as one JSON object, so
// that a string of the page or the document (a query, a token, a patch's HTML) reaches the page only as
// a JSON value, never as code.
namespace tarnel::PreviewScripts {

// Where a page that replaces the shown one should scroll to once it has content.
struct ScrollTarget {
    double x = 0;
    double y = 0;
    bool bottom = false; // follow the end of the page instead of y
};

// Injected at document creation in the main frame: the task boxes' listener of the page frame, whose
// messages reach the C++ bridge (tagged with `token`) only for a change the user's own click or key
// caused; a click on a block reported with its index; a report once the page has been parsed; the
// scroll restore; the reveal of a block; and a report once a frame with a new or updated page has been
// drawn. The page's own script finds no message
// handler in its world and posts nothing.
// `group` is the number of blocks per group of the served page, 0 when the page holds no groups;
// `estimates` gives each group's height for as long as it has not been laid out when the page leaves
// the groups far out of view to be laid out once they come near it (empty: every group is laid out).
QString bridge(const QString& token, const ScrollTarget& scroll, int group, const QList<int>& estimates);

// Where `reveal` puts a block: block `index` of the page, the point `within` (0 top, 1 bottom) of
// it at `fraction` of the view; unless `always`, only when that point is out of view or far from there.
struct Reveal {
    int index = -1;
    double within = 0;
    double fraction = 0;
    bool always = false;
};
QString reveal(const Reveal& reveal);

// Makes the shown page's wrapper hold the new blocks, after checking that the page is the expected one,
// that every earlier patch has been made and that the page has the blocks the patch counts on; on a
// page of groups the groups are rebalanced after it.
// Evaluates to true when the page was brought up to date (nothing is changed otherwise). Keeping the end
// or the revealed block in view is done in the next animation frame, before it is laid out.
struct Patch {
    QString pageQuery; // location.search of the page this patch is for
    int sequence = 0;  // 1 for the first patch of a page
    PreviewBlockDiff::Patch blocks;
    // Bring every task box back to its source state (after clicks the page has not been updated for).
    bool resetChecks = false;
    Reveal reveal; // done after the patch when its index is not negative
};
QString patch(const Patch& patch);

} // namespace tarnel::PreviewScripts
