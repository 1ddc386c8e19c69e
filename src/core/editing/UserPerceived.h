#pragma once

#include <QString>
#include <QStringView>

namespace tarnel {

// Cuts text by user-perceived characters (extended grapheme clusters), never splitting one.
// Only the part of the text near the cut is segmented, so cutting a long document stays cheap.
namespace UserPerceived {

// The first `count` characters of text, or all of it when it is shorter.
QString first(QStringView text, qsizetype count);

// The last `count` characters of text, or all of it when it is shorter.
QString last(QStringView text, qsizetype count);

} // namespace UserPerceived

} // namespace tarnel
