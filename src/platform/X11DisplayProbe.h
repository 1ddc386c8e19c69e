#pragma once

#include "core/startup/QuickBackendChoice.h"

#include <QByteArray>
#include <optional>

namespace tarnel {

// Asks the X server (over a connection of its own, before Qt has one) which rendering extensions it
// offers. Empty when the display cannot be reached.
class X11DisplayProbe {
public:
    static std::optional<QuickBackendChoice::DisplayFacts> query(const QByteArray& display);
};

} // namespace tarnel
