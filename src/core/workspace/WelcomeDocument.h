#pragma once

#include <QString>

namespace tarnel::WelcomeDocument {

// The text of the first tab of every launch: 18 lines joined by line feeds, none after the last.
const QString& text();

} // namespace tarnel::WelcomeDocument
