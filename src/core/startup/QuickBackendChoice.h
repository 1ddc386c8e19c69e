#pragma once

#include <QByteArray>
#include <QString>

namespace tarnel {

class GraphicsProbe;

// Which Qt Quick scene graph backend draws the preview. Without a usable GPU the OpenGL path either
// cannot start (no context: the process aborts) or runs through a slow software rasteriser, so the
// software backend is chosen; a backend the user named in the environment is always kept.
//
// Most of the choice is made before the application object exists, from the X server's extensions
// alone: a display without direct rendering (Xvfb, VNC, remote X) can only offer a software
// rasteriser, and then the process does without OpenGL altogether, which also spares loading the
// driver before the first frame. Elsewhere a throwaway context tells, once the application exists.
class QuickBackendChoice {
public:
    enum class Backend { platformDefault, software };
    enum class Early {
        userChoice,        // the user named a backend: nothing is changed
        softwareWithoutGL, // software backend, and no OpenGL in this process
        software,          // software backend; OpenGL is unavailable anyway
        probeAfterStart,   // ask a context once the application object exists
    };

    struct Environment {
        QByteArray quickBackend;     // QT_QUICK_BACKEND
        QByteArray rhiBackend;       // QSG_RHI_BACKEND
        QByteArray xcbGlIntegration; // QT_XCB_GL_INTEGRATION
        QByteArray alwaysSoftwareGl; // LIBGL_ALWAYS_SOFTWARE
        QByteArray platform;         // QT_QPA_PLATFORM
        QByteArray display;          // DISPLAY
        QByteArray waylandDisplay;   // WAYLAND_DISPLAY
    };

    // What the X server offers, asked without loading any OpenGL library.
    struct DisplayFacts {
        bool glx = false;
        bool directRendering = false; // DRI3, DRI2 or NVIDIA's own GLX
    };

    static Environment fromProcessEnvironment();
    static bool userHasChosen(const Environment& environment);
    // The application will run on an X server (so the X facts apply to it).
    static bool runsOnX11(const Environment& environment);
    // Mesa's llvmpipe and softpipe, and the generic "Software Rasterizer" of other drivers.
    static bool isSoftwareRenderer(const QString& renderer);
    // `facts` are known only on X11.
    static Early chooseEarly(const Environment& environment, const DisplayFacts* facts);
    // The probe runs only when the user has not chosen.
    static Backend choose(const Environment& environment, GraphicsProbe& probe);
};

} // namespace tarnel
