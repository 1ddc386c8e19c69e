#include "platform/MacApplicationHider.h"

#import <AppKit/AppKit.h>

namespace tarnel {

void MacApplicationHider::hideApplication() {
    [NSApp hide:nil];
}

} // namespace tarnel
