#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tarnel::IconFactory {

// Resource path of a symbol's monochrome drawing, e.g. ":/icons/folder.svg".
QString resourcePath(const QString& symbol);

// Whether the project ships a drawing for the symbol.
bool hasSymbol(const QString& symbol);

// The symbol drawn at `logicalSize` × `logicalSize` logical pixels for a screen of the given device
// pixel ratio, every painted pixel recoloured to `tint` (its coverage kept as alpha).
// A null pixmap for an unknown symbol.
QPixmap pixmap(const QString& symbol, const QColor& tint, int logicalSize, qreal devicePixelRatio);

// An icon that renders the symbol in `tint` at whatever size and pixel ratio it is asked for, the
// same in every mode (callers dim disabled buttons themselves), each size drawn once. Shared per
// symbol and tint; GUI thread only. A null icon for an unknown symbol.
QIcon icon(const QString& symbol, const QColor& tint);

} // namespace tarnel::IconFactory
