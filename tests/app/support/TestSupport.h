#pragma once

#include <QColor>
#include <QDir>
#include <QImage>
#include <QString>
#include <QWidget>

namespace tarnel::test {

// Screenshots land in <build folder>/test-screenshots so a person can look at them after a run.
inline QString screenshotPath(const QString& name) {
    const QString folder = QStringLiteral(TARNEL_TEST_OUTPUT_DIR "/test-screenshots");
    QDir().mkpath(folder);
    return folder + QLatin1Char('/') + name + QStringLiteral(".png");
}

inline bool saveScreenshot(QWidget* widget, const QString& name) {
    return widget->grab().save(screenshotPath(name));
}

// The colour of a grabbed image at a point given in logical (widget) coordinates, whatever the
// screen's pixel ratio.
inline QColor pixelAt(const QImage& image, QPoint logical) {
    const qreal ratio = image.devicePixelRatio();
    return image.pixelColor(int(logical.x() * ratio), int(logical.y() * ratio));
}

} // namespace tarnel::test
