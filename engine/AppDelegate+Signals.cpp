#include "engine/AppDelegate.h"

#include "shared/kit/AppLogger.h"

// SIGTERM, SIGINT and SIGHUP become the clean quit; the watchdog child guards the desktop pictures
// against every other ending.

void AppDelegate::installSignalSourcesAndWatchdog() {
    QPointer<AppDelegate> self(this);
    const auto quitOnSignal = [self] {
        if (!self) {
            return;
        }
        AppLogger::info("Quit requested by signal");
        self->quitAppAction();
    };
    if (!lifecycle.installQuitSignals(quitOnSignal)) {
        return;
    }
    desktopPictureSession.startWatchdog();
}
