#pragma once

#include <functional>

namespace tarnel::bench {

// Runs the event loop until `done` or the time-out; false on time-out. The loop blocks between events
// as the application's own does (no sleeping poll that would delay what arrives), and `done` is looked
// at every millisecond.
bool runEventsUntil(const std::function<bool()>& done, int timeoutMs);

} // namespace tarnel::bench
