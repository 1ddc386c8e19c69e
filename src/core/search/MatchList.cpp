/*
 * Answers position questions about a finished search by binary search over the match starts. This
 * relies on the starts being in ascending order, which is not checked here, and on one length
 * shared by all matches. Results are indices into the list, not text positions.
 */
#include "core/search/MatchList.h"

#include <algorithm>

namespace tarnel {

std::optional<qsizetype> MatchList::indexOf(TextRange range) const {
    if (range.length != m_length || m_starts.empty()) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(m_starts.begin(), m_starts.end(), range.location);
    if (found == m_starts.end() || *found != range.location) {
        return std::nullopt;
    }
    return qsizetype(found - m_starts.begin());
}

std::optional<qsizetype> MatchList::nextFrom(qsizetype position) const {
    if (m_starts.empty()) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(m_starts.begin(), m_starts.end(), position);
    // With starts 3, 8 and 20, position 8 gives index 1 and position 21 wraps to 0.
    return found == m_starts.end() ? 0 : qsizetype(found - m_starts.begin());
}

std::optional<qsizetype> MatchList::previousBefore(qsizetype position) const {
    if (m_starts.empty()) {
        return std::nullopt;
    }
    const auto found = std::lower_bound(m_starts.begin(), m_starts.end(), position);
    // With the same starts, position 8 gives index 0 and position 3 wraps to 2.
    return found == m_starts.begin() ? count() - 1 : qsizetype(found - m_starts.begin()) - 1;
}

std::pair<qsizetype, qsizetype> MatchList::overlapping(qsizetype from, qsizetype to) const {
    // A match overlaps [from, to) when it starts before `to` and ends after `from`.
    const auto first = std::lower_bound(m_starts.begin(), m_starts.end(), from - m_length + 1);
    // With length 4, the range [7, 20) searches from 4 and gives {1, 2}: the match at 3 ends at 7
    // and the one at 20 starts too late.
    const auto last = std::lower_bound(first, m_starts.end(), to);
    return {qsizetype(first - m_starts.begin()), qsizetype(last - m_starts.begin())};
}

} // namespace tarnel
