#include "engine/AppDelegate.h"

// The engine's housekeeping tick; sleep, wake and the session lock.

void AppDelegate::housekeepingTick() {
    if (displayAsleep) {
        return;
    }
    if (!isStatusMenuOpen) {
        evaluateWindowCoverage();
    }
}
