#include "core/editing/UserPerceived.h"

#include "core/editing/GraphemeCount.h"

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
    if (text.size() <= count) {
        return text.toString();
    }
    for (qsizetype window = initialWindow(count);; window *= 4) {
        qsizetype end = text.size();
        if (window < text.size()) {
            const qsizetype feed = text.indexOf(u'\n', window);
            if (feed >= 0) {
                end = feed + 1;
            }
        }
        const QStringView slice = text.left(end);
        const qsizetype length = GraphemeCount::leadingLength(slice, count);
        // The slice ends at a cluster boundary, so it either holds `count` characters or is the whole text.
        if (length < slice.size() || end == text.size()) {
            return text.left(length).toString();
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
            const qsizetype feed = text.lastIndexOf(u'\n', text.size() - window);
            if (feed >= 0) {
                start = feed + 1;
            }
        }
        const QStringView slice = text.mid(start);
        const qsizetype length = GraphemeCount::trailingLength(slice, count);
        if (length < slice.size() || start == 0) {
            return slice.right(length).toString();
        }
    }
}

} // namespace tarnel::UserPerceived
