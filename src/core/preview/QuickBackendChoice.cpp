/*
 * Weighs the user's environment variables first, then a graphics probe's result, to pick Qt's
 * default backend or software drawing.
 */
#include "core/preview/QuickBackendChoice.h"

#include "core/preview/GraphicsProbe.h"

#include <QtGlobal>

namespace tarnel {

QuickBackendChoice::Environment QuickBackendChoice::fromProcessEnvironment() {
    return {qgetenv("QT_QUICK_BACKEND"), qgetenv("QSG_RHI_BACKEND")};
}

bool QuickBackendChoice::userHasChosen(const Environment& environment) {
    // An unset variable reads as empty, so unset, empty and blank values all count as no choice.
    return !environment.quickBackend.trimmed().isEmpty() || !environment.rhiBackend.trimmed().isEmpty();
}

bool QuickBackendChoice::isSoftwareRenderer(const QString& renderer) {
    for (const QLatin1String name :
         {QLatin1String("llvmpipe"), QLatin1String("softpipe"), QLatin1String("software rasterizer")}) {
        // Matches inside longer names, so "llvmpipe (LLVM, 256 bits)" counts; an empty name
        // matches none.
        if (renderer.contains(name, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

QuickBackendChoice::Backend QuickBackendChoice::choose(const Environment& environment, GraphicsProbe& probe) {
    if (userHasChosen(environment)) {
        // Even QT_QUICK_BACKEND=software gives platformDefault here, because Qt reads that
        // variable itself.
        return Backend::platformDefault;
    }
    const GraphicsProbeResult result = probe.probe();
    if (!result.contextCreated || isSoftwareRenderer(result.renderer)) {
        return Backend::software;
    }
    return Backend::platformDefault;
}

} // namespace tarnel
