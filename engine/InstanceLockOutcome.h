#pragma once

#include "platform/InstanceLock.h"

// The result of one attempt at the engine's instance lock.
using InstanceLockOutcome = platform::InstanceLockOutcome;
