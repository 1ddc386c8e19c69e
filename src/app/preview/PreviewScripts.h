#pragma once

#include <QString>
#include <QStringList>

// The scripts the preview runs in its page besides the page's own: the bridge injected before the page,
// and the calls that check and patch the shown page.
namespace tarnel::PreviewScripts {

// Where a page that replaces the shown one should scroll to once it has content.
struct ScrollTarget {
    double x = 0;
    double y = 0;
    bool bottom = false; // follow the end of the page instead of y
};

// Injected at document creation in the main frame, in the application world: the user's own clicks and
// keys on task boxes posted as toggles to the C++ bridge over the web channel, tagged with `token`; the
// scroll restore; and a report once a frame with a new or updated page has been drawn. The page's own
// script finds no message handler in its world and posts nothing.
QString bridge(const QString& token, const ScrollTarget& scroll);

// Evaluates to true when the wrapper's top-level nodes have exactly these names (space-separated).
QString verify(const QString& pageQuery, const QString& nodes);

// Replaces `remove` child nodes from `start` of the patched container by the parsed blocks, after
// checking that the page is the expected one, that every earlier patch has been made, that the
// container has `count` children and that each block parses to its expected nodes. Evaluates to true
// when the page was changed (nothing is changed otherwise).
struct Patch {
    QString pageQuery;     // location.search of the page this patch is for
    int sequence = 0;      // 1 for the first patch of a page
    int container = -1;    // index of the container among the wrapper's children; -1: the wrapper
    QString containerName; // its nodeName ("DIV" for the wrapper, "UL", "OL")
    int count = 0;
    int start = 0;
    int remove = 0;
    QStringList html;
    QStringList nodes;
    // Bring every task box back to its source state (after clicks the page has not been updated for).
    bool resetChecks = false;
};
QString patch(const Patch& patch);

} // namespace tarnel::PreviewScripts
