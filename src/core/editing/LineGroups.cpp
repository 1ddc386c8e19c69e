/*
 * Makes one pass over the line feeds, deciding at each whether the line after it still fits the
 * open group; replacements are one unit for one, so offsets stay valid.
 */
#include "core/editing/LineGroups.h"

namespace tarnel::LineGroups {

qsizetype join(QString& text, char16_t joint) {
    const qsizetype size = text.size();
    const QStringView view(text);
    char16_t* units = nullptr;
    qsizetype joined = 0;
    qsizetype groupStart = 0;
    qsizetype groupLines = 1;
    // The line feed that ends the group so far.
    qsizetype pending = view.indexOf(u'\n');
    while (pending >= 0) {
        const qsizetype next = view.indexOf(u'\n', pending + 1);
        const qsizetype lineEnd = next < 0 ? size : next;
        if (groupLines < kLinesPerGroup && lineEnd - groupStart <= kGroupLength) {
            // data() detaches a shared string, copying it, so it waits until a line feed really
            // has to change.
            if (units == nullptr) {
                units = reinterpret_cast<char16_t*>(text.data());
            }
            units[pending] = joint;
            ++joined;
            ++groupLines;
        } else {
            groupStart = pending + 1;
            groupLines = 1;
        }
        pending = next;
    }
    return joined;
}

} // namespace tarnel::LineGroups
