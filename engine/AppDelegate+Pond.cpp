#include "engine/AppDelegate.h"

// The pond shared across the stages.

void AppDelegate::saveSharedPond(bool force) {
    if (sharedPond) {
        sharedPond->saveSharedPond(force);
    }
}

void AppDelegate::configureSharedPond() {
    if (sharedPond) {
        sharedPond->configureSharedPond();
    }
}
