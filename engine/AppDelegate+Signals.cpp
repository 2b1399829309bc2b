#include "engine/AppDelegate.h"

#include "engine/SignalSources.h"
#include "shared/kit/AppLogger.h"

#include <csignal>

// SIGTERM, SIGINT and SIGHUP become the clean quit; the watchdog child guards the desktop pictures
// against every other ending.

void AppDelegate::installSignalSourcesAndWatchdog() {
    if (sigTermSource) {
        return;
    }
    QPointer<AppDelegate> self(this);
    const auto quitOnSignal = [self] {
        if (!self) {
            return;
        }
        AppLogger::info("Quit requested by signal");
        self->quitAppAction();
    };
    sigTermSource = SignalSource::create(SIGTERM, quitOnSignal);
    sigIntSource = SignalSource::create(SIGINT, quitOnSignal);
    sigHupSource = SignalSource::create(SIGHUP, quitOnSignal);
    if (!sigTermSource || !sigIntSource || !sigHupSource) {
        AppLogger::warning("Quit signals could not be installed");
    }

    desktopPictureSession.startWatchdog();
}
