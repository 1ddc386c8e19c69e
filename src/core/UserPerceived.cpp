/*
 * Cuts a text to its first or last count grapheme clusters, as a rule without segmenting all of
 * it. Both functions segment a slice that stops or starts right after a line feed. If it holds too
 * few clusters, they quadruple the window and try again, until the slice is the whole text.
 */
#include "core/UserPerceived.h"

#include <QTextBoundaryFinder>

namespace tarnel::UserPerceived {

namespace {

// A line feed always ends a cluster, and segmentation after it does not depend on anything before it,
// so a slice that starts or ends right after one is segmented exactly as the whole text would be.
qsizetype initialWindow(qsizetype count) {
    return count * 4 + 64;
}

} // namespace

QString first(QStringView text, qsizetype count) {
    if (count <= 0) {
        return QString();
    }
    // A cluster takes at least one UTF-16 unit, so a text of at most count units cannot hold more
    // than count clusters.
    if (text.size() <= count) {
        return text.toString();
    }
    for (qsizetype window = initialWindow(count);; window *= 4) {
        qsizetype end = text.size();
        if (window < text.size()) {
            // For a count of 200 the search starts at index 864, so the slice has at least 865
            // units. With no feed from there on, end stays at the text's size and this round is
            // the last.
            const qsizetype feed = text.indexOf(u'\n', window);
            if (feed >= 0) {
                end = feed + 1;
            }
        }
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text.left(end));
        qsizetype taken = 0;
        qsizetype position = 0;
        while (taken < count) {
            const qsizetype next = finder.toNextBoundary();
            if (next < 0) {
                break;
            }
            position = next;
            ++taken;
        }
        if (taken == count || end == text.size()) {
            return text.left(position).toString();
        }
    }
}

QString last(QStringView text, qsizetype count) {
    if (count <= 0) {
        return QString();
    }
    if (text.size() <= count) {
        return text.toString();
    }
    for (qsizetype window = initialWindow(count);; window *= 4) {
        qsizetype start = 0;
        if (window < text.size()) {
            // Searches backwards: with 1000 units and a count of 10 the window is 104, so the
            // search runs from index 896 towards the start.
            const qsizetype feed = text.lastIndexOf(u'\n', text.size() - window);
            if (feed >= 0) {
                start = feed + 1;
            }
        }
        const QStringView slice = text.mid(start);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, slice);
        finder.toEnd();
        qsizetype taken = 0;
        qsizetype position = slice.size();
        while (taken < count) {
            const qsizetype previous = finder.toPreviousBoundary();
            if (previous < 0) {
                break;
            }
            position = previous;
            ++taken;
        }
        if (taken == count || start == 0) {
            return slice.mid(position).toString();
        }
    }
}

} // namespace tarnel::UserPerceived
