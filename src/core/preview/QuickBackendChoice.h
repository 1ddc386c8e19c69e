#pragma once

#include <QByteArray>
#include <QString>

namespace tarnel {

class GraphicsProbe;

// Which Qt Quick scene graph backend draws the preview. Without a usable GPU the OpenGL path either
// cannot start (no context: the process aborts) or runs through a slow software rasteriser, so the
// software backend is chosen; a backend the user named in the environment is always kept.
class QuickBackendChoice {
public:
    enum class Backend { platformDefault, software };

    struct Environment {
        QByteArray quickBackend; // QT_QUICK_BACKEND
        QByteArray rhiBackend;   // QSG_RHI_BACKEND
    };

    static Environment fromProcessEnvironment();
    static bool userHasChosen(const Environment& environment);
    // Mesa's llvmpipe and softpipe, and the generic "Software Rasterizer" of other drivers.
    static bool isSoftwareRenderer(const QString& renderer);
    // The probe runs only when the user has not chosen.
    static Backend choose(const Environment& environment, GraphicsProbe& probe);
};

} // namespace tarnel
