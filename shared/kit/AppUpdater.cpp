/*
 * Hands update checks to the fallback handler and announces each settings change after storing it,
 * even when the value is unchanged.
 */
#include "shared/kit/AppUpdater.h"

AppUpdater& AppUpdater::shared() {
    // Never deleted, so code running at process exit can use it.
    static AppUpdater* const updater = new AppUpdater;
    return *updater;
}

void AppUpdater::start() {}

void AppUpdater::checkForUpdates() {
    start();
    if (fallbackCheckHandler) {
        fallbackCheckHandler();
    }
}

void AppUpdater::setAutomaticallyChecksForUpdates(bool value) {
    offlineChecks_ = value;
    if (onSettingsChangeHandler) {
        onSettingsChangeHandler();
    }
}

void AppUpdater::setAutomaticallyDownloadsUpdates(bool value) {
    offlineDownloads_ = value;
    if (onSettingsChangeHandler) {
        onSettingsChangeHandler();
    }
}
