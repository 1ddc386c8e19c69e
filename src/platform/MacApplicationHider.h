#pragma once

namespace tarnel {

// Hides the whole application the way the system's own Hide command does (all its windows go, the
// Dock icon stays; clicking it brings them back). Qt has no call for this. Built only on macOS.
class MacApplicationHider {
public:
    static void hideApplication();
};

} // namespace tarnel
