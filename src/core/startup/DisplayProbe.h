#pragma once

#include "core/startup/QuickBackendChoice.h"

#include <QByteArray>
#include <optional>

namespace tarnel {

// Platform glue: asks the display server, before the application object exists, what it offers for
// drawing. Empty when the display cannot be reached or there is no such server to ask.
class DisplayProbe {
public:
    virtual ~DisplayProbe() = default;
    virtual std::optional<QuickBackendChoice::DisplayFacts> query(const QByteArray& display) = 0;
};

} // namespace tarnel
