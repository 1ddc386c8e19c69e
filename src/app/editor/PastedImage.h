#pragma once

#include <QByteArray>
#include <QImage>

namespace tarnel {

// An image taken from the clipboard or a drop. When it came as PNG bytes (on the clipboard or in a
// dropped file), those bytes are kept so that storing it writes exactly what the source offered.
struct PastedImage {
    QImage image;
    QByteArray pngBytes; // the source's own PNG encoding, or empty
};

} // namespace tarnel
