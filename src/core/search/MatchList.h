#pragma once

#include "core/editing/TextRange.h"

#include <QtGlobal>
#include <optional>
#include <vector>

namespace tarnel {

// Every match of one query in one text: non-overlapping, left to right, all of the same length.
// Starts are kept as 32-bit offsets (editor positions are ints), so a one-letter query over a
// large document stays affordable.
class MatchList {
public:
    MatchList() = default;
    MatchList(std::vector<qint32> starts, qsizetype length) : m_starts(std::move(starts)), m_length(length) {}

    qsizetype count() const { return qsizetype(m_starts.size()); }
    bool isEmpty() const { return m_starts.empty(); }
    qsizetype matchLength() const { return m_length; }
    TextRange at(qsizetype index) const { return {m_starts[size_t(index)], m_length}; }

    // The 0-based index of the match that is exactly `range`, or nothing.
    std::optional<qsizetype> indexOf(TextRange range) const;
    // The first match starting at or after `position`, wrapping to the first match.
    std::optional<qsizetype> nextFrom(qsizetype position) const;
    // The last match starting before `position`, wrapping to the last match.
    std::optional<qsizetype> previousBefore(qsizetype position) const;
    // Index range [first, last) of the matches that overlap [from, to).
    std::pair<qsizetype, qsizetype> overlapping(qsizetype from, qsizetype to) const;

private:
    std::vector<qint32> m_starts;
    qsizetype m_length = 0;
};

} // namespace tarnel
