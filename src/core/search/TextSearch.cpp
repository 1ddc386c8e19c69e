#include "core/search/TextSearch.h"

#include <limits>
#include <vector>

namespace tarnel::TextSearch {

namespace {

// Long stretches without a match are searched in slices so a cancelled count stops quickly.
constexpr qsizetype kCancelSlice = qsizetype(1) << 18;

} // namespace

std::optional<TextRange> findForward(QStringView text, const SearchQuery& query, qsizetype from, bool wrap) {
    const qsizetype length = query.pattern.size();
    if (length == 0 || length > text.size()) {
        return std::nullopt;
    }
    from = std::clamp<qsizetype>(from, 0, text.size());
    qsizetype found = text.indexOf(query.pattern, from, query.sensitivity());
    if (found < 0 && wrap && from > 0) {
        // Only starts before `from` are left; the slice keeps the scan from reading past them.
        found = text.first(std::min(text.size(), from - 1 + length))
                    .indexOf(query.pattern, 0, query.sensitivity());
    }
    if (found < 0) {
        return std::nullopt;
    }
    return TextRange{found, length};
}

std::optional<TextRange> findBackward(QStringView text, const SearchQuery& query, qsizetype before,
                                      bool wrap) {
    const qsizetype length = query.pattern.size();
    if (length == 0 || length > text.size()) {
        return std::nullopt;
    }
    before = std::clamp<qsizetype>(before, 0, text.size());
    qsizetype found = before > 0 ? text.lastIndexOf(query.pattern, before - 1, query.sensitivity()) : -1;
    if (found < 0 && wrap) {
        // Nothing starts before `before`, so the last occurrence of all lies at or after it.
        found = text.lastIndexOf(query.pattern, text.size() - length, query.sensitivity());
    }
    if (found < 0) {
        return std::nullopt;
    }
    return TextRange{found, length};
}

std::optional<MatchList> allMatches(QStringView text, const SearchQuery& query,
                                    const std::atomic_bool* cancel) {
    const qsizetype length = query.pattern.size();
    if (length == 0 || text.size() > std::numeric_limits<qint32>::max()) {
        return MatchList({}, length);
    }
    std::vector<qint32> starts;
    qsizetype position = 0;
    while (position + length <= text.size()) {
        if (cancel && cancel->load(std::memory_order_relaxed)) {
            return std::nullopt;
        }
        // Each slice overlaps the next by the pattern length, so no match is lost at a seam.
        const qsizetype sliceEnd = std::min(text.size(), position + kCancelSlice + length - 1);
        const qsizetype found = text.first(sliceEnd).indexOf(query.pattern, position, query.sensitivity());
        if (found < 0) {
            position = sliceEnd - length + 1;
            continue;
        }
        starts.push_back(qint32(found));
        position = found + length;
    }
    return MatchList(std::move(starts), length);
}

QString replaced(QStringView text, const MatchList& matches, QStringView replacement) {
    QString result;
    result.reserve(text.size() + matches.count() * (replacement.size() - matches.matchLength()));
    qsizetype copied = 0;
    for (qsizetype i = 0; i < matches.count(); ++i) {
        const TextRange match = matches.at(i);
        result.append(text.sliced(copied, match.location - copied));
        result.append(replacement);
        copied = match.end();
    }
    result.append(text.sliced(copied));
    return result;
}

} // namespace tarnel::TextSearch
