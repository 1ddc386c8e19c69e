#pragma once

#include <QMainWindow>
#include <functional>

namespace tarnel {

// The top-level window of the workspace. Closing it first asks its controller.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    // Answers whether the window may close; absent means yes.
    void setShouldClose(std::function<bool()> shouldClose) { m_shouldClose = std::move(shouldClose); }

Q_SIGNALS:
    void firstPaint();

protected:
    void closeEvent(QCloseEvent* event) override;
    bool event(QEvent* event) override;

private:
    std::function<bool()> m_shouldClose;
    bool m_painted = false;
};

} // namespace tarnel
