/*
 * Measures how long the event loop is held up, from the gaps between ticks of a 1 ms timer; an
 * idle loop therefore reads about 1 ms, not 0.
 */
#include "support/StallMonitor.h"

#include <algorithm>

namespace tarnel::bench {

StallMonitor::StallMonitor() {
    m_timer.setTimerType(Qt::PreciseTimer);
    m_timer.setInterval(1);
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
        const auto now = std::chrono::steady_clock::now();
        m_longest = std::max(m_longest, std::chrono::duration<double, std::milli>(now - m_last).count());
        m_last = now;
    });
    // Without this the first gap would be counted from the clock's epoch.
    reset();
    m_timer.start();
}

void StallMonitor::reset() {
    m_last = std::chrono::steady_clock::now();
    m_longest = 0;
}

} // namespace tarnel::bench
