#pragma once

#include <QString>

namespace tarnel {

// What the find bar looks for: a literal text, matched code unit by code unit, with simple case
// folding only when the search ignores case (so a match is always as long as the pattern).
struct SearchQuery {
    QString pattern;
    bool caseSensitive = false;

    bool isEmpty() const { return pattern.isEmpty(); }
    Qt::CaseSensitivity sensitivity() const {
        return caseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    }

    friend bool operator==(const SearchQuery&, const SearchQuery&) = default;
};

} // namespace tarnel
