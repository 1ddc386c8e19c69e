#pragma once

#include <QTimer>
#include <chrono>

namespace tarnel::bench {

// The longest time between two turns of the event loop since the last reset.
class StallMonitor {
public:
    StallMonitor();
    void reset();
    double longest() const { return m_longest; }

private:
    QTimer m_timer;
    std::chrono::steady_clock::time_point m_last;
    double m_longest = 0;
};

} // namespace tarnel::bench
