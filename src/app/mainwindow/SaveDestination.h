#pragma once

#include <QString>
#include <optional>

class QWidget;

namespace tarnel::SaveDestination {

// A chosen name without an extension gets `suffix`; nothing when the user keeps the file of that name
// already there (asked over `parent`).
std::optional<QString> withDefaultSuffix(QWidget* parent, const QString& chosen, const QString& suffix);

} // namespace tarnel::SaveDestination
