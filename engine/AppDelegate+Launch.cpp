#include "engine/AppDelegate.h"
#include "engine/DesktopPointer.h"
#include "engine/SoundDirector.h"

#include "engine/TrayView.h"

#include "engine/DroppedFiles.h"
#include "engine/ProgramEntry.h"
#include "platform/QtTranslations.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/SessionKey.h"
#include "shared/link/StateChannel.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/CatalogAndUpdateManager.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <malloc.h>

// The launch sequence and the clean quit.

namespace {

constexpr int studioOpenDelayMs = 350;
constexpr double firstRunHintSeconds = 4.5;

// Runs `work` on the main thread: at once when called there, else queued, and with `wait` until it ran.
void runOnMainThread(std::function<void()> work, bool wait) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(work),
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

bool asksForStudio(const std::vector<std::string>& arguments) {
    return std::any_of(arguments.begin(), arguments.end(), [](const std::string& argument) {
        return argument == "--open-studio" || argument == "--open-prefs";
    });
}

} // namespace

void AppDelegate::applicationDidFinishLaunching() {
    if (!lifecycle.beginLaunch()) {
        return;
    }
    const auto step = [this](const char* name) { lifecycle.launchStep(name); };
    const std::vector<std::string>& launchArguments = lifecycle.launchArguments();

    step("instanceLock");
    if (engineInstanceLockFD < 0) {
        const InstanceLockOutcome outcome = acquireSingleInstanceLock(engineInstanceLockURL());
        if (outcome.kind == InstanceLockOutcome::Kind::busy) {
            // Another engine runs: hand it the request and stop here.
            QCoreApplication::exit(forwardToRunningEngine(launchArguments));
            return;
        }
        takeInstanceLock(outcome);
    }
    // Packs named on the command line wait for the end of the launch.
    std::error_code noFolder;
    applicationOpenURLs(openedFilesInArguments(launchArguments, std::filesystem::current_path(noFolder)));

    // The session key and the link folder.
    step("sessionKey");
    loadSessionKey();
    pruneStaleSpillFiles();

    step("resources");
    resourcesURL = environment.resourcesFolder.value_or(AppBundle::main().resourcesDirectory);

    // The language, and the kit's texts in it after every change.
    step("language");
    QPointer<AppDelegate> self(this);
    AppLocalization::shared().addLanguageObserver([self](AppLanguage language) {
        if (self) {
            Orvanta::updateStrings(localizedOrvantaStrings("Nimbrel", language));
            platform::useQtLanguage(qtTranslationName(language), qtLocaleName(language),
                                    interfaceFontFamilies(language));
        }
    });
    // The engine's own choice is in force; nothing is written.
    const auto language =
        platform::UserDefaults::standard()->stringValue(AppLocalization::preferenceDefaultsKey);
    applyLanguagePreference(language.value_or("system"), false);
    const AppLanguage active = AppLocalization::shared().activeLanguage();
    platform::useQtLanguage(qtTranslationName(active), qtLocaleName(active), interfaceFontFamilies(active));
    step("updateStatusText");
    CatalogAndUpdateManager::shared().refreshStatusText();

    step("signalsAndWatchdog");
    installSignalSourcesAndWatchdog();

    step("kit");
    Orvanta::start(
        buildSharedOrvantaConfig(), false,
        [self] {
            // An update may restart the engine unless the screen saver is up.
            bool safe = true;
            runOnMainThread([self, &safe] { safe = !(self && self->isScreenSaverActive); }, true);
            return safe;
        },
        [self] {
            runOnMainThread(
                [self] {
                    if (self) {
                        self->performQuitCleanup();
                    }
                },
                false);
        });
    AppUpdater::shared().onStatusChangeHandler = [self](const std::string& status) {
        if (self) {
            self->handleUpdaterStatusChange(status);
        }
    };
    AppUpdater::shared().fallbackCheckHandler = [self] {
        if (self) {
            self->runFallbackUpdateCheck();
        }
    };

    step("settings");
    loadSettingsFromDefaults();
    refreshLaunchAtLoginState();
    refreshGnomeShellExtension();
    watchPlasmaShell();
    observePowerSource();
    observeLowPowerOrHot();

    step("musicAndLooper");
    startSoundAtLaunch();

    step("themes");
    reloadThemes();
    step("themeProfile");
    builtinMelodyPaused = false;
    loadActiveThemeProfile(activeThemeId);

    step("commandObserver");
    if (environment.notifications) {
        environment.notifications->observe(kStudioIPCCommandNotification,
                                           [self](const platform::NotificationUserInfo& userInfo) {
                                               if (!self) {
                                                   return;
                                               }
                                               if (const auto command = receiveCommand(userInfo)) {
                                                   self->handleStudioCommand(*command);
                                               }
                                           });
    }

    // Menus and the tray need a widgets application; a bare core application (tools, tests) runs
    // without them, and the tray frontend shows nothing there.
    step("mainMenu");
    installMainMenu();
    step("statusItem");
    if (trayView) {
        trayView->addStatusItem();
    }
    step("stages");
    rebuildStages();
    observeScreenChanges();
    observeDesktopActivity();
    observeEngineResignedActive();
    observeSessionChanges();
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();

    step("displaySleepAndSound");
    updateDisplaySleepAssertion();
    syncAudioEngine();

    step("finished");
    lifecycle.finishLaunch();
    ::malloc_trim(0);

    auto defaults = platform::UserDefaults::standard();
    const bool firstRun = !defaults->boolValue(EngineSettings::firstRunOnboardedV1);
    if (firstRun) {
        defaults->set(EngineSettings::firstRunOnboardedV1, true);
    }
    if (firstRun || asksForStudio(launchArguments)) {
        QTimer::singleShot(studioOpenDelayMs, this, [self, firstRun] {
            if (self) {
                self->openStudioAfterLaunch(firstRun);
            }
        });
    }

    step("housekeeping");
    lifecycle.startHousekeeping([self] {
        if (self) {
            self->housekeepingTick();
        }
    });

    if (!lifecycle.pendingOpenCartridgeURLs().empty()) {
        step("pendingCartridges");
        std::vector<std::filesystem::path> taken = lifecycle.takePendingCartridges();
        QMetaObject::invokeMethod(
            this,
            [self, taken] {
                if (self) {
                    self->importPendingCartridges(taken);
                }
            },
            Qt::QueuedConnection);
    }
    AppLogger::info("Engine running");
}

void AppDelegate::openStudioAfterLaunch(bool firstRun) {
    openStudio(false);
    if (firstRun && !stages.empty() && stages.front()) {
        const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
        stages.front()->showBanner(std::string(strings.toast.firstLaunchMenuBarHint), firstRunHintSeconds);
    }
}

void AppDelegate::importPendingCartridges(const std::vector<std::filesystem::path>& urls) {
    for (const auto& url : urls) {
        openThemeCartridge(url);
    }
}

void AppDelegate::handleUpdaterStatusChange(const std::string& status) {
    lastUpdaterStatusOverride = status;
    publishStateIfStudioRunning();
}

void AppDelegate::runFallbackUpdateCheck() {
    QPointer<AppDelegate> self(this);
    // The manager calls back on its own thread; the result is taken in on the main thread.
    CatalogAndUpdateManager::shared().refresh([self] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self) {
                    self->handleUpdaterStatusChange(CatalogAndUpdateManager::shared().lastCheckedStatus());
                    self->takeUpdateCheckAnswer();
                }
            },
            Qt::QueuedConnection);
    });
}

void AppDelegate::applyLanguagePreference(const std::string& preference, bool persist) {
    AppLocalization::shared().setPreference(preference, persist);
}

void AppDelegate::performQuitCleanup() {
    if (!desktopPictureSession.beginCleanQuit()) {
        return;
    }
    const auto step = [this](const char* name) { lifecycle.quitStep(name); };

    step("quitNotice");
    if (environment.notifications) {
        postQuitNotice(*environment.notifications);
        environment.notifications->flush();
    }
    step("studio");
    studio.terminate();
    step("powerSource");
    power.stopWatchingPower();
    step("themeProfile");
    saveActiveThemeProfile();
    step("pond");
    saveSharedPond(true);
    step("preferences");
    platform::UserDefaults::standard()->flush();
    step("displaySleep");
    releaseDisplaySleepAssertion();
    step("music");
    sound->stopAll();
    step("timers");
    removeDesktopObservers();
    desktopMouse->stopCursorTimer();
    lifecycle.stopHousekeeping();
    if (trayView) {
        trayView->stopTimers();
    }
    coverageRecheckWorkItem.reset();
    step("stages");
    screenChangeWorkItem.reset();
    tearDownStages();
    // The user's own desktop pictures back, then the watchdog killed so it can't restore a second time.
    step("watchdog");
    desktopPictureSession.restorePicturesAndStopWatchdog();
    waitForSnapshotDiskWrites();
    AppLogger::info("Quit cleanup done");
}

void AppDelegate::quitAppAction() {
    performQuitCleanup();
    platform::UserDefaults::standard()->flush();
    exitOnceStudioHasEnded();
}

void AppDelegate::exitOnceStudioHasEnded() {
    // The cleanup has told the studio to quit and terminated it; the engine goes once it has gone.
    studio.whenEnded([] { QCoreApplication::exit(0); });
}

void AppDelegate::quitEngine() {
    quitAppAction();
}
