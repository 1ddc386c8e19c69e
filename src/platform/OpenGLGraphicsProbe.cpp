/*
 * Creates a temporary OpenGL context, makes it current on an offscreen surface and copies the
 * driver's renderer string. A failing step ends the probe with what is known so far, so a context
 * that cannot be made current still reports contextCreated.
 */
#include "platform/OpenGLGraphicsProbe.h"

#include <QGuiApplication>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>

namespace tarnel {

GraphicsProbeResult OpenGLGraphicsProbe::probe() {
    GraphicsProbeResult result;
    QOpenGLContext context;
    if (!context.create()) {
        return result;
    }
    result.contextCreated = true;
    QOffscreenSurface surface;
    // The surface takes the context's format because makeCurrent() can fail on a surface whose
    // format does not match.
    surface.setFormat(context.format());
    surface.create();
    if (surface.isValid() && context.makeCurrent(&surface)) {
        const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
        result.renderer = QString::fromLatin1(renderer ? renderer : "");
        context.doneCurrent();
    }
    return result;
}

} // namespace tarnel
