/*
 * Keeps a sorted list of stretches where the edited text may depart from the reference. Each edit
 * goes through changed(), which folds nearby spans into one and shifts the later ones; the caller
 * then compares that span and reports through settle() before asking differs(). The reference
 * changed() returns points into the vector, so the next edit or a dropped span invalidates it.
 */
#include "core/workspace/EditedSpans.h"

#include <algorithm>

namespace tarnel {

void EditedSpans::reset(qsizetype prefix, qsizetype suffix, qsizetype length, qsizetype savedLength) {
    m_spans.clear();
    // Both lengths are tested, since a pure insertion or deletion leaves one text fully covered by
    // the shared ends.
    if (prefix + suffix < length || prefix + suffix < savedLength) {
        m_spans.push_back({prefix, length - suffix, prefix, savedLength - suffix, false});
    }
}

qsizetype EditedSpans::savedPosition(qsizetype position) const {
    qsizetype offset = 0;
    for (const Span& span : m_spans) {
        if (span.end > position) {
            break;
        }
        // With text [10, 15) standing for reference [10, 12), the offset is -3, so text position
        // 20 maps to 17.
        offset += (span.savedEnd - span.savedStart) - (span.end - span.start);
    }
    return position + offset;
}

const EditedSpans::Span& EditedSpans::changed(qsizetype position, qsizetype removed, qsizetype added) {
    const qsizetype changeEnd = position + removed;
    // The spans the change touches or comes near: [first, last).
    auto first = std::find_if(m_spans.begin(), m_spans.end(),
                              [&](const Span& span) { return span.end + kJoinGap >= position; });
    auto last = std::find_if(first, m_spans.end(),
                             [&](const Span& span) { return span.start > changeEnd + kJoinGap; });
    // Starts as not equivalent, so differs() stays true until settle() rules on it.
    Span joined;
    if (first != last) {
        joined.start = std::min(position, first->start);
        joined.savedStart = joined.start == first->start ? first->savedStart
                                                         : first->savedStart - (first->start - joined.start);
        const Span& tail = *(last - 1);
        const qsizetype oldEnd = std::max(changeEnd, tail.end);
        // Units past the tail span match the reference one for one: tail end 15, saved end 12 and
        // a change ending at 22 give 19.
        joined.savedEnd = oldEnd == tail.end ? tail.savedEnd : tail.savedEnd + (oldEnd - tail.end);
        joined.end = oldEnd;
    } else {
        joined.start = position;
        joined.end = changeEnd;
        joined.savedStart = savedPosition(position);
        joined.savedEnd = joined.savedStart + removed;
    }
    // Until here the end was in positions from before the change.
    joined.end += added - removed;
    const qsizetype shift = added - removed;
    const auto index = size_t(first - m_spans.begin());
    for (auto it = last; it != m_spans.end(); ++it) {
        it->start += shift;
        it->end += shift;
    }
    m_spans.erase(first, last);
    m_spans.insert(m_spans.begin() + qsizetype(index), joined);
    m_last = index;
    return m_spans[m_last];
}

void EditedSpans::settle(Comparison comparison) {
    if (m_last >= m_spans.size()) {
        return;
    }
    if (comparison == Comparison::Identical) {
        m_spans.erase(m_spans.begin() + qsizetype(m_last));
        // An index past the end makes a repeated settle() do nothing.
        m_last = m_spans.size();
        return;
    }
    m_spans[m_last].equivalent = comparison == Comparison::Equivalent;
}

bool EditedSpans::differs() const {
    return std::any_of(m_spans.begin(), m_spans.end(), [](const Span& span) { return !span.equivalent; });
}

} // namespace tarnel
