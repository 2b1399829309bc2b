#include "engine/AppDelegate.h"

// The pond shared across the stages.

void AppDelegate::saveSharedPond(bool force) {
    if (sharedPond) {
        sharedPond->saveSharedPond(force);
    }
}

void AppDelegate::configureSharedPond() {
    if (sharedPond) {
        // The fish come once the pond's writer has read the file; the studio then sees them.
        QPointer<AppDelegate> self(this);
        sharedPond->configureSharedPond([self] {
            if (self) {
                self->publishStateIfStudioRunning();
            }
        });
    }
}
