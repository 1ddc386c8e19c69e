#pragma once

#include <QStringView>

namespace tarnel::GraphemeCount {

// Number of user-perceived characters (extended grapheme clusters, Unicode default rules) in text.
// "\r\n" is one character; a lone surrogate is one character of its own.
qsizetype count(QStringView text);

} // namespace tarnel::GraphemeCount
