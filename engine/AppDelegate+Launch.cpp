#include "engine/AppDelegate.h"

#include "engine/ProgramEntry.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/SessionKey.h"
#include "shared/link/StateChannel.h"
#include "shared/localization/AppLocalization.h"

// The launch sequence and the clean quit.

void AppDelegate::applicationDidFinishLaunching() {
    if (engineInstanceLockFD < 0) {
        takeInstanceLock(acquireSingleInstanceLock(engineInstanceLockURL()));
    }

    // The session key and the link folder.
    loadSessionKey();
    pruneStaleSpillFiles();

    resourcesURL = AppBundle::main().resourcesDirectory;

    // The language, and the kit's texts in it after every change.
    QPointer<AppDelegate> self(this);
    AppLocalization::shared().addLanguageObserver([self](AppLanguage language) {
        if (self) {
            Orvanta::updateStrings(localizedOrvantaStrings("Nimbrel", language));
        }
    });
    // The engine's own choice is in force; nothing is written.
    const auto language =
        platform::UserDefaults::standard()->stringValue(AppLocalization::preferenceDefaultsKey);
    applyLanguagePreference(language.value_or("system"), false);

    installSignalSourcesAndWatchdog();

    Orvanta::start(buildSharedOrvantaConfig());

    loadSettingsFromDefaults();

    reloadThemes();
    loadActiveThemeProfile(activeThemeId);

    rebuildStages();
    observeScreenChanges();

    hasFinishedLaunching = true;
    AppLogger::info("Engine running");
}

void AppDelegate::applyLanguagePreference(const std::string& preference, bool persist) {
    AppLocalization::shared().setPreference(preference, persist);
}

void AppDelegate::performQuitCleanup() {
    if (didCleanlyRestoreOnQuit) {
        return;
    }
    didCleanlyRestoreOnQuit = true;
    saveActiveThemeProfile();
    saveSharedPond(true);
    tearDownStages();
    waitForSnapshotDiskWrites();
}
