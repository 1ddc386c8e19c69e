#pragma once

#include <QString>

namespace tarnel {

// What the display's OpenGL offers, asked once at start before any Qt Quick window exists.
struct GraphicsProbeResult {
    bool contextCreated = false;
    // GL_RENDERER of that context; empty when none could be made.
    QString renderer;
};

// Platform glue: makes a throwaway OpenGL context and reads its renderer.
class GraphicsProbe {
public:
    virtual ~GraphicsProbe() = default;
    virtual GraphicsProbeResult probe() = 0;
};

} // namespace tarnel
