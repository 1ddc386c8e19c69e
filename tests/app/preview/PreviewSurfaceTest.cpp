// The preview on the OpenGL path (run with QSG_RHI_BACKEND=opengl, here a software rasteriser): the
// window that was shown stays the window, and the page shows up on the screen itself.
#include "MainWindowTestSupport.h"
#include "app/mainwindow/MainWindow.h"

#include <QGuiApplication>
#include <QPixmap>
#include <QQuickWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QWebEngineView>
#include <QWindow>

using namespace tarnel;
using namespace tarnel::test;

namespace {

// Pixels of the screen (not of a widget grab) over `widget` dark enough to be text.
int darkScreenPixels(QWidget* widget) {
    const QPoint origin = widget->mapToGlobal(QPoint(0, 0));
    const QImage shot = widget->screen()
                            ->grabWindow(0, origin.x(), origin.y(), widget->width(), widget->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int dark = 0;
    for (int y = 0; y < shot.height(); y += 2) {
        for (int x = 0; x < shot.width(); x += 2) {
            dark += qGray(shot.pixel(x, y)) < 96 ? 1 : 0;
        }
    }
    return dark;
}

} // namespace

class PreviewSurfaceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void windowStaysAndPageReachesTheScreen();
};

void PreviewSurfaceTest::windowStaysAndPageReachesTheScreen() {
    QCOMPARE(QQuickWindow::graphicsApi(), QSGRendererInterface::OpenGL);
    MainWindowFixture f;
    QVERIFY(f.exposed);
    MainWindowController& c = *f.controller;
    QWindow* const shown = c.window()->windowHandle();
    const WId nativeId = c.window()->winId();
    QVERIFY(shown);

    QSignalSpy loaded(&c.preview(), &PreviewController::loaded);
    QVERIFY(loaded.wait(30000));
    QVERIFY(loaded.first().value(0).toBool());
    QVERIFY(c.webView());
    QCOMPARE(c.window()->windowHandle(), shown);
    QCOMPARE(c.window()->winId(), nativeId);

    // The welcome page's headings and lists, as the screen shows them.
    QTRY_VERIFY_WITH_TIMEOUT(darkScreenPixels(c.webView()) > 500, 15000);
    QCOMPARE(c.window()->windowHandle(), shown);
    QCOMPARE(c.window()->winId(), nativeId);
    QVERIFY(QGuiApplication::focusWindow() == shown);
}

TARNEL_APP_TEST_MAIN(PreviewSurfaceTest)
#include "PreviewSurfaceTest.moc"
