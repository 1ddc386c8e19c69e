#pragma once

#include "core/startup/DisplayProbe.h"

namespace tarnel {

// Asks the X server (over a connection of its own, before Qt has one) which rendering extensions it
// offers. Built only where X11 is (TARNEL_X11).
class X11DisplayProbe : public DisplayProbe {
public:
    std::optional<QuickBackendChoice::DisplayFacts> query(const QByteArray& display) override;
};

} // namespace tarnel
