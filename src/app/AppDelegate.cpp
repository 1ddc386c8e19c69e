/*
 * Starts the application: sets the environment, creates the application object with its names,
 * shows the window and runs the event loop until it ends.
 */
#include "app/AppDelegate.h"

#include <QApplication>
#include <QWidget>

#include <unistd.h>

namespace tarnel {

void AppDelegate::prepareWebEngineEnvironment() {
    if (::geteuid() == 0) {
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

int AppDelegate::main(int argc, char** argv) {
    // Has to come first, because the web engine reads the variable from the environment when it
    // starts.
    prepareWebEngineEnvironment();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tarnel"));
    QApplication::setOrganizationName(QStringLiteral("Tarnel"));
    QApplication::setApplicationVersion(QStringLiteral(TARNEL_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.tarnel.Tarnel"));

    QWidget window;
    window.setWindowTitle(QStringLiteral("Tarnel"));
    window.resize(1280, 820);
    window.setMinimumSize(880, 560);
    window.show();
    return app.exec();
}

} // namespace tarnel
