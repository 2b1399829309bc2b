#pragma once

// The run state as the session's events bring it, for the tests that need the displays asleep or the
// session locked without a logind to tell it.
#include "engine/AppDelegate.h"
#include "engine/SessionPower.h"

namespace engine_test {

// The displays asleep, as a sleep leaves them, or awake, as a wake at this moment does.
inline void setDisplaysAsleep(SessionPower& power, bool asleep) {
    if (asleep) {
        power.displaysWentDark();
    } else {
        power.displaysWoke(AppDelegate::systemUptime());
    }
}

// The session locked, as logind's answer finds it, or unlocked, as its Unlock tells.
inline void setSessionLocked(SessionPower& power, bool locked) {
    if (locked) {
        power.sessionLockFound();
    } else {
        power.sessionUnlockTold();
    }
}

} // namespace engine_test
