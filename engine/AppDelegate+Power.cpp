#include "engine/AppDelegate.h"

// Power and system state.

bool AppDelegate::isOnBatteryPower() const {
    return false;
}
