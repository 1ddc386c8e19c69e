#pragma once

#include "app/mainwindow/MainWindowWidgets.h"

#include <QObject>
#include <QString>

namespace tarnel {

struct AppSettings;
class MainWindow;
class TabWorkspace;

// What the window says about its state: the title, the tab strip and the two status fields.
class WindowChrome : public QObject {
    Q_OBJECT
public:
    WindowChrome(MainWindow& window, const MainWindowWidgets& widgets, const TabWorkspace& workspace,
                 const AppSettings& settings, QObject* parent = nullptr);

    void setStatus(const QString& message);
    // Title, subtitle, counters and tab strip, from the model.
    void update();
    // A message, and everything else brought up to date with it.
    void showStatus(const QString& message) {
        setStatus(message);
        update();
    }

Q_SIGNALS:
    // After every update: the tabs' order or the active one may have changed.
    void updated();

private:
    MainWindow& m_window;
    MainWindowWidgets m_widgets;
    const TabWorkspace& m_workspace;
    const AppSettings& m_settings;
};

} // namespace tarnel
