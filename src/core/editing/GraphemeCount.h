#pragma once

#include <QStringView>

namespace tarnel::GraphemeCount {

// Number of user-perceived characters (extended grapheme clusters, Unicode default rules) in text.
// "\r\n" is one character; a lone surrogate is one character of its own.
qsizetype count(QStringView text);

// Code units taken by the first `clusters` characters of text (all of it when it has fewer).
qsizetype leadingLength(QStringView text, qsizetype clusters);

// Code units taken by the last `clusters` characters of text (all of it when it has fewer).
qsizetype trailingLength(QStringView text, qsizetype clusters);

// The last character boundary at or before `position` (0 <= position < text.size()); -1 when ICU
// cannot tell.
qsizetype boundaryAtOrBefore(QStringView text, qsizetype position);

} // namespace tarnel::GraphemeCount
