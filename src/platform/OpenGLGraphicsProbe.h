#pragma once

#include "core/startup/GraphicsProbe.h"

namespace tarnel {

// Needs the GUI application object; creates no window, only an offscreen surface.
class OpenGLGraphicsProbe : public GraphicsProbe {
public:
    GraphicsProbeResult probe() override;
};

} // namespace tarnel
