#pragma once

#include <QObject>
#include <QPointer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QQuickWidget;
class QWebEngineView;
class QWidget;

namespace tarnel::bench {

// When a change of the preview page reaches the screen: the first time the main window hands the X
// server a frame that the web view's Qt Quick widget drew after the page began the frame holding the
// change (its first animation frame after the change).
//
// The page side is a mutation observer in the application's script world, which stamps the start of
// the frame after each change with the page's own clock; that clock is tied to this process's steady
// clock by the shortest of a few round trips. The window side stamps each scene-graph render of the web
// view and each flush of the main window's backing store (the end of its update request).
class WorkspacePreviewFrames : public QObject {
public:
    using Clock = std::chrono::steady_clock;

    explicit WorkspacePreviewFrames(QWebEngineView* view);
    ~WorkspacePreviewFrames() override;

    // Installs the observer in the page shown now (again after every load) and ties the clocks; false
    // when the page did not answer.
    bool arm(int timeoutMs = 5000);
    // The start of the first frame after the page's latest change, on the steady clock (asks the page:
    // call it once that frame has been drawn, e.g. after PreviewPane::drawn).
    std::optional<Clock::time_point> changeFrameBegan(int timeoutMs = 5000);
    // Waits until a window flush carries a web view render made at or after `began`; its time.
    std::optional<Clock::time_point> waitForPresented(Clock::time_point began, int timeoutMs = 5000);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Flush {
        Clock::time_point rendered;
        Clock::time_point flushed;
    };
    void watchRenders();

    QPointer<QWebEngineView> m_view;
    QPointer<QWidget> m_window;
    QPointer<QQuickWidget> m_quick;
    std::optional<Clock::time_point> m_renderedSinceFlush;
    std::vector<Flush> m_flushes;
    bool m_inUpdate = false;
    // Page clock (ms since the epoch) minus this process's steady clock (ms since its epoch).
    double m_offsetMs = 0;
};

} // namespace tarnel::bench
