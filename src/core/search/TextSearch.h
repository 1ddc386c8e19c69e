#pragma once

#include "core/editing/TextRange.h"
#include "core/search/MatchList.h"
#include "core/search/SearchQuery.h"

#include <QString>
#include <QStringView>
#include <atomic>
#include <optional>

// Literal search over the editor text exactly as stored (UTF-16 code units).
namespace tarnel::TextSearch {

// The first occurrence starting at or after `from`; with `wrap`, the search continues at the start
// of the text. Nothing for an empty pattern or no occurrence.
std::optional<TextRange> findForward(QStringView text, const SearchQuery& query, qsizetype from,
                                     bool wrap = true);
// The last occurrence starting before `before`; with `wrap`, continued from the end of the text.
std::optional<TextRange> findBackward(QStringView text, const SearchQuery& query, qsizetype before,
                                      bool wrap = true);

// Every non-overlapping match from left to right. Stops early, answering nothing, once `cancel` is
// set (checked between matches and every few hundred kilobytes).
std::optional<MatchList> allMatches(QStringView text, const SearchQuery& query,
                                    const std::atomic_bool* cancel = nullptr);

// The text with every match of `matches` (found in `text`) replaced by `replacement`; every other
// code unit stays as it was.
QString replaced(QStringView text, const MatchList& matches, QStringView replacement);

} // namespace tarnel::TextSearch
