/*
 * Picks software or default drawing for Qt Quick in two stages that share no state, only the
 * environment values passed in. chooseEarly() settles what the variables and the X server's facts
 * can tell, and choose() covers the remainder with a trial context. Both test the user's choice
 * first, so no later rule overrides it.
 */
#include "core/startup/QuickBackendChoice.h"

#include "core/startup/GraphicsProbe.h"

#include <QtGlobal>

namespace tarnel {

namespace {

// A blank value such as "  " counts as unset, like a missing variable, for which qgetenv() gives
// an empty array.
bool isSet(const QByteArray& value) {
    return !value.trimmed().isEmpty();
}

} // namespace

QuickBackendChoice::Environment QuickBackendChoice::fromProcessEnvironment() {
    // Positional: the order must match the fields of Environment, and as each is a QByteArray, a
    // swap would still compile.
    return {qgetenv("QT_QUICK_BACKEND"),      qgetenv("QSG_RHI_BACKEND"), qgetenv("QT_XCB_GL_INTEGRATION"),
            qgetenv("LIBGL_ALWAYS_SOFTWARE"), qgetenv("QT_QPA_PLATFORM"), qgetenv("DISPLAY"),
            qgetenv("WAYLAND_DISPLAY")};
}

bool QuickBackendChoice::userHasChosen(const Environment& environment) {
    return isSet(environment.quickBackend) || isSet(environment.rhiBackend);
}

bool QuickBackendChoice::runsOnX11(const Environment& environment) {
    const QByteArray platform = environment.platform.trimmed();
    // Any other named platform, such as "wayland", ends in false below even when DISPLAY is set.
    if (platform.startsWith("xcb")) {
        return isSet(environment.display);
    }
    // Without a named platform Qt prefers Wayland where a compositor runs.
    return platform.isEmpty() && isSet(environment.display) && !isSet(environment.waylandDisplay);
}

bool QuickBackendChoice::isSoftwareRenderer(const QString& renderer) {
    for (const QLatin1String name :
         {QLatin1String("llvmpipe"), QLatin1String("softpipe"), QLatin1String("software rasterizer")}) {
        if (renderer.contains(name, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QuickBackendChoice::Early QuickBackendChoice::chooseEarly(const Environment& environment,
                                                          const DisplayFacts* facts) {
    if (userHasChosen(environment)) {
        return Early::userChoice;
    }
    if (environment.xcbGlIntegration.trimmed() == "none") {
        return Early::software;
    }
    const QByteArray alwaysSoftware = environment.alwaysSoftwareGl.trimmed();
    const bool softwareGl = isSet(alwaysSoftware) && alwaysSoftware != "0" && alwaysSoftware != "false";
    // A GL integration the user named is kept: only the backend changes then.
    const Early withoutGl = isSet(environment.xcbGlIntegration) ? Early::software : Early::softwareWithoutGL;
    if (softwareGl) {
        return runsOnX11(environment) ? withoutGl : Early::software;
    }
    // Null facts mean that nothing is known, not that GLX is absent, so the decision is left to
    // the probe. GLX without direct rendering gives softwareWithoutGL, or software when an
    // integration was named.
    if (facts && runsOnX11(environment) && (!facts->glx || !facts->directRendering)) {
        return withoutGl;
    }
    return Early::probeAfterStart;
}

QuickBackendChoice::Backend QuickBackendChoice::choose(const Environment& environment, GraphicsProbe& probe) {
    if (userHasChosen(environment)) {
        return Backend::platformDefault;
    }
    const GraphicsProbeResult result = probe.probe();
    if (!result.contextCreated || isSoftwareRenderer(result.renderer)) {
        return Backend::software;
    }
    return Backend::platformDefault;
}

} // namespace tarnel
