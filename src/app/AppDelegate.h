#pragma once

#include <QObject>

namespace tarnel {

// Start-up: prepares the process, creates the application object and the main window.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static int main(int argc, char** argv);

    // Chromium refuses to run as root with its sandbox; only then is it switched off.
    static void prepareWebEngineEnvironment();
};

} // namespace tarnel
