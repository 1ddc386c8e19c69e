#pragma once

#include "core/startup/DisplayProbe.h"

namespace tarnel {

// Where there is no X server to ask (macOS, Windows, builds without X11): no facts, so the backend
// is chosen by the graphics probe once the application exists.
class NoDisplayProbe : public DisplayProbe {
public:
    std::optional<QuickBackendChoice::DisplayFacts> query(const QByteArray& display) override;
};

} // namespace tarnel
