#include "studio/StudioHelperAppDelegate.h"

#include "platform/Folders.h"
#include "platform/QtText.h"
#include "shared/link/StudioSwitch.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"

#include <QDesktopServices>
#include <QUrl>

#include <array>
#include <utility>

// The workers behind the view model's callbacks: each updates the model at once, so the view reacts
// before the engine answers, then sends one command. The engine's next snapshot is the truth.

namespace {

constexpr int launchAtLoginRefreshDelayMs = 250;

StudioIPCCommand command(StudioIPCAction action) {
    return makeStudioIPCCommand(action);
}

StudioIPCCommand withString(StudioIPCAction action, std::string value) {
    StudioIPCCommand c = command(action);
    c.stringValue = std::move(value);
    return c;
}

StudioIPCCommand withInt(StudioIPCAction action, qint64 value) {
    StudioIPCCommand c = command(action);
    c.intValue = value;
    return c;
}

StudioIPCCommand withBool(StudioIPCAction action, bool value) {
    StudioIPCCommand c = command(action);
    c.boolValue = value;
    return c;
}

StudioIPCCommand keyed(StudioIPCCommand c, std::string key) {
    c.key = std::move(key);
    return c;
}

} // namespace

void StudioHelperAppDelegate::turnSoundOn() {
    if (!vm.soundEnabled()) {
        vm.setSoundEnabled(true);
    }
}

void StudioHelperAppDelegate::startTransport() {
    vm.setMelodyEnabled(true);
    vm.setMusicIsPaused(false);
    vm.setMusicIsPlaying(true);
    turnSoundOn();
}

void StudioHelperAppDelegate::changeBackdrop(const std::string& displayKey,
                                             const std::function<void(DisplayBackdropConfig&)>& change) {
    std::vector<DisplayBackdropConfig> list = vm.displayBackdrops();
    const auto it = std::find_if(list.begin(), list.end(),
                                 [&](const DisplayBackdropConfig& c) { return c.displayKey == displayKey; });
    if (it == list.end()) {
        return;
    }
    change(*it);
    vm.setDisplayBackdrops(std::move(list));
}

void StudioHelperAppDelegate::updateBool(const std::string& key, bool value) {
    const std::optional<StudioSwitch> toggle = studioSwitchNamed(key);
    if (!toggle) {
        // Shown as nothing here; the engine, whose snapshot is the truth, answers it.
        send(keyed(withBool(StudioIPCAction::updateBool, value), key));
        return;
    }
    const UpdateBoolArguments move{*toggle, value};
    const StudioSwitchPositions was{vm.soundEnabled(), vm.soundOnlyInSaver(), vm.melodyEnabled(),
                                    vm.rainEnabled(),  vm.petalsEnabled(),    vm.desktopClockEnabled()};
    const StudioSwitchPositions now = switched(was, move);
    // The moved switch shows its position, and every other one the move changed.
    using VM = StudioViewModel;
    const std::array<std::pair<StudioSwitch, void (VM::*)(bool)>, kStudioSwitches.size()> setters{{
        {StudioSwitch::masterSound, &VM::setSoundEnabled},
        {StudioSwitch::soundOnlyInSaver, &VM::setSoundOnlyInSaver},
        {StudioSwitch::melody, &VM::setMelodyEnabled},
        {StudioSwitch::rain, &VM::setRainEnabled},
        {StudioSwitch::petals, &VM::setPetalsEnabled},
        {StudioSwitch::desktopClock, &VM::setDesktopClockEnabled},
    }};
    for (const auto& [shown, set] : setters) {
        bool StudioSwitchPositions::*position = switchPosition(shown);
        if (shown == *toggle || was.*position != now.*position) {
            (vm.*set)(now.*position);
        }
    }
    if (*toggle == StudioSwitch::melody && !value) {
        vm.setMusicIsPaused(false);
        vm.setMusicIsPlaying(false);
    }
    send(makeStudioIPCCommand(move));
}

void StudioHelperAppDelegate::setPhotoFraming(const std::string& prefix, const std::string& displayKey,
                                              double value, bool isFinal) {
    lastLocalPhotoDragUptime = clockSeconds();
    changeBackdrop(displayKey, [&](DisplayBackdropConfig& config) {
        (prefix == "horizon:" ? config.photoHorizonUv : config.photoFocalX) = value;
    });
    if (!MixerSliderSending::admitsSend(lastPhotoSendTimeByKey, prefix + displayKey, clockSeconds(),
                                        isFinal)) {
        return;
    }
    StudioIPCCommand c = keyed(command(prefix == "horizon:" ? StudioIPCAction::setDisplayPhotoHorizon
                                                            : StudioIPCAction::setDisplayPhotoFocalX),
                               displayKey);
    c.doubleValue = value;
    c.isTransientDrag = !isFinal;
    send(c);
}

void StudioHelperAppDelegate::checkForUpdatesNow() {
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    vm.setUpdateStatusText(std::string(strings.system.updateCheckingCatalog));
    send(command(StudioIPCAction::checkForUpdates));
    QPointer<StudioHelperAppDelegate> self(this);
    refreshCatalogue([self] {
        if (self) {
            self->vm.setUpcomingEntries(CatalogAndUpdateManager::shared().upcomingCatalogEntries());
            self->vm.setUpdateStatusText(CatalogAndUpdateManager::shared().lastCheckedStatus());
        }
    });
}

void StudioHelperAppDelegate::wireViewModelCallbacks() {
    QPointer<StudioHelperAppDelegate> self(this);
    // Workers that change the model do nothing once the delegate is gone.
    const auto weak = [self](auto body) {
        return [self, body](auto&&... args) {
            if (self) {
                body(*self, std::forward<decltype(args)>(args)...);
            }
        };
    };
    // Workers that only send.
    const auto sends = [self](auto make) {
        return [self, make](auto&&... args) {
            if (self) {
                self->send(make(std::forward<decltype(args)>(args)...));
            }
        };
    };
    StudioViewModel& m = vm;
    m.setMixerClock(environment.clock);

    m.onSelectTheme = weak([](StudioHelperAppDelegate& d, std::string id) {
        d.vm.setActiveThemeId(id);
        d.vm.setSelectedPreviewThemeId(id);
        d.vm.setScenePaletteThemeId(id);
        d.send(withString(StudioIPCAction::selectTheme, id));
    });
    m.onSelectPreset = weak([](StudioHelperAppDelegate& d, qint64 index) {
        d.vm.setCurrentPresetIdx(index);
        d.send(withInt(StudioIPCAction::selectPreset, index));
    });
    m.onUpdateBool =
        weak([](StudioHelperAppDelegate& d, std::string key, bool value) { d.updateBool(key, value); });
    m.onUpdateMixerValue =
        weak([](StudioHelperAppDelegate& d, std::string key, double value, bool transient) {
            d.lastLocalMixerDragUptime = d.clockSeconds();
            StudioIPCCommand c = keyed(command(StudioIPCAction::updateMixerValue), key);
            c.doubleValue = value;
            c.isTransientDrag = transient;
            d.send(c);
        });
    m.onUpdateMixerBool = sends([](std::string key, bool value) {
        return keyed(withBool(StudioIPCAction::updateMixerBool, value), key);
    });
    m.onToggleMusicPause = weak([](StudioHelperAppDelegate& d) {
        d.vm.setMusicIsPaused(!d.vm.musicIsPaused());
        d.vm.setMusicIsPlaying(d.vm.melodyEnabled() && !d.vm.musicIsPaused());
        d.send(command(StudioIPCAction::toggleMusicPause));
    });
    m.onTestSoundChannel = weak([](StudioHelperAppDelegate& d, std::string channel) {
        d.turnSoundOn();
        d.send(withString(StudioIPCAction::testSoundChannel, channel));
    });
    m.onTriggerWind = sends([] { return command(StudioIPCAction::triggerWind); });
    m.onSelectSong = weak([](StudioHelperAppDelegate& d, qint64 index) {
        d.vm.setCurrentSongIdx(index);
        d.startTransport();
        d.send(withInt(StudioIPCAction::selectSong, index));
    });
    m.onSelectTrack = weak([](StudioHelperAppDelegate& d, std::string id) {
        d.vm.setCurrentTrackId(id);
        d.startTransport();
        d.send(withString(StudioIPCAction::selectTrack, id));
    });
    m.onNextTrack = weak([](StudioHelperAppDelegate& d) {
        d.startTransport();
        d.send(command(StudioIPCAction::nextTrack));
    });
    m.onPrevTrack = weak([](StudioHelperAppDelegate& d) {
        d.startTransport();
        d.send(command(StudioIPCAction::prevTrack));
    });
    m.onAddMusicFiles = weak([](StudioHelperAppDelegate& d) { d.pickMusicFiles(); });
    m.onRemoveMusicTrack =
        sends([](std::string id) { return withString(StudioIPCAction::removeMusicTrack, id); });
    m.onSetRepeatMode = weak([](StudioHelperAppDelegate& d, MusicRepeatMode mode) {
        d.vm.setMusicRepeatMode(mode);
        d.send(withString(StudioIPCAction::setRepeatMode, std::string(rawValue(mode))));
    });
    m.onSelectSoundFont = weak([](StudioHelperAppDelegate& d) { d.pickSoundFont(); });
    m.onResetSoundFont = sends([] { return withString(StudioIPCAction::setSoundFont, ""); });
    m.onToggleMusicReactiveRipples =
        sends([](bool on) { return withBool(StudioIPCAction::setMusicReactiveRipples, on); });
    m.onToggleWaveDrivesMusic =
        sends([](bool on) { return withBool(StudioIPCAction::setWaveDrivesMusic, on); });
    m.onSetAudioResynthEnabled =
        sends([](bool on) { return withBool(StudioIPCAction::setAudioResynthEnabled, on); });
    m.onSeekMusic = sends([](double seconds) {
        StudioIPCCommand c = command(StudioIPCAction::seekMusic);
        c.doubleValue = seconds;
        return c;
    });
    m.onLooperToggleRecord = weak([](StudioHelperAppDelegate& d, bool on) {
        if (on) {
            d.turnSoundOn();
        }
        d.send(withBool(StudioIPCAction::looperSetRecording, on));
    });
    m.onLooperTogglePlay = weak([](StudioHelperAppDelegate& d, bool on) {
        if (on) {
            d.turnSoundOn();
        }
        d.send(withBool(StudioIPCAction::looperSetPlaying, on));
    });
    m.onLooperToggleQuantize =
        sends([](bool on) { return withBool(StudioIPCAction::looperSetQuantize, on); });
    m.onLooperLoadPreset = weak([](StudioHelperAppDelegate& d, qint64 index) {
        d.turnSoundOn();
        d.send(withInt(StudioIPCAction::looperLoadPreset, index));
    });
    m.onLooperUndo = sends([] { return command(StudioIPCAction::looperUndo); });
    m.onLooperClear = sends([] { return command(StudioIPCAction::looperClear); });
    m.onResetDefaults = sends([] { return command(StudioIPCAction::resetDefaults); });
    m.onStartSaverNow = sends([] { return command(StudioIPCAction::startSaverNow); });
    m.onSetSaverSeconds = weak([](StudioHelperAppDelegate& d, qint64 seconds) {
        d.vm.setAutoSaverSeconds(seconds);
        d.send(withInt(StudioIPCAction::setSaverSeconds, seconds));
    });
    m.onSetSaverDisplay = weak([](StudioHelperAppDelegate& d, std::string target) {
        d.vm.setSaverTargetDisplay(target);
        d.send(withString(StudioIPCAction::setSaverDisplay, target));
    });
    m.onSetExitOnClick = weak([](StudioHelperAppDelegate& d, bool on) {
        d.vm.setExitSaverOnClick(on);
        d.send(withBool(StudioIPCAction::setExitOnClick, on));
    });
    m.onSetSleepPolicy = weak([](StudioHelperAppDelegate& d, qint64 policy) {
        d.vm.setPreventSleepMode(policy);
        d.send(withInt(StudioIPCAction::setSleepPolicy, policy));
    });
    m.onSetQuality = weak([](StudioHelperAppDelegate& d, std::string tier) {
        d.vm.setQualityTier(tier);
        d.send(withString(StudioIPCAction::setQuality, tier));
    });
    m.onSetLaunchAtLogin = weak([self](StudioHelperAppDelegate& d, bool on) {
        d.vm.setLaunchAtLogin(on);
        d.send(withBool(StudioIPCAction::setLaunchAtLogin, on));
        QTimer::singleShot(launchAtLoginRefreshDelayMs, &d, [self] {
            if (self) {
                self->vm.refreshLaunchAtLoginApproval();
            }
        });
    });
    m.onSetGnomeShellExtension = weak([](StudioHelperAppDelegate& d, bool on) {
        d.vm.setGnomeShellExtensionOn(on);
        d.send(withBool(StudioIPCAction::setGnomeShellExtension, on));
    });
    // The engine's login item is an autostart entry: its settings are the autostart folder.
    m.onOpenLoginItemsSettings =
        weak([](StudioHelperAppDelegate& d) { d.openFolder(platform::configHomeDirectory() / "autostart"); });
    m.onSetBatterySaverPolicy = weak([](StudioHelperAppDelegate& d, qint64 policy) {
        d.vm.setBatterySaverPolicy(policy);
        d.send(withInt(StudioIPCAction::setBatterySaverPolicy, policy));
    });
    m.onStartFocusTimer = weak([](StudioHelperAppDelegate& d, qint64 minutes) {
        if (minutes <= 0) {
            d.vm.setFocusTimerRemainingSeconds(0);
            d.vm.setFocusTimerTotalSeconds(0);
        } else {
            d.vm.setFocusTimerTotalSeconds(minutes * 60);
            d.vm.setFocusTimerRemainingSeconds(minutes * 60);
        }
        d.send(withInt(StudioIPCAction::startFocusTimer, minutes));
    });
    m.onImportCartridge = weak([](StudioHelperAppDelegate& d) { d.pickThemePack(); });
    m.onDropCartridgeURL = weak([](StudioHelperAppDelegate& d, QUrl url) { d.routeDroppedURLs({url}); });
    m.onDropMultipleURLs =
        weak([](StudioHelperAppDelegate& d, QList<QUrl> urls) { d.routeDroppedURLs(urls); });
    m.onOpenThemesFolder =
        weak([](StudioHelperAppDelegate& d) { d.openFolder(ThemeCartridge::userThemesFolder()); });
    m.onCheckUpdatesNow = weak([](StudioHelperAppDelegate& d) { d.checkForUpdatesNow(); });
    m.onSetAppLanguage = weak([](StudioHelperAppDelegate& d, std::string code) { d.setAppLanguage(code); });
    m.onSetAutomaticUpdateChecks = weak([](StudioHelperAppDelegate& d, bool on) {
        d.vm.setAutomaticUpdateChecks(on);
        d.send(withBool(StudioIPCAction::setAutomaticUpdateChecks, on));
    });
    m.onSetCrashReportingEnabled = weak([](StudioHelperAppDelegate& d, bool on) {
        d.vm.setCrashReportingEnabled(on);
        d.send(withBool(StudioIPCAction::setCrashReportingEnabled, on));
    });
    m.onOpenLogsFolder = sends([] { return command(StudioIPCAction::openLogsFolder); });
    m.onRefreshPondState = sends([] { return command(StudioIPCAction::refreshPondState); });
    m.onPondFeed = sends([] { return command(StudioIPCAction::pondFeed); });
    m.onPondAdopt = sends([](qint64 species) { return withInt(StudioIPCAction::pondAdopt, species); });
    m.onPondSell = sends([](std::string fish) { return withString(StudioIPCAction::pondSell, fish); });
    m.onPondToggleLock =
        sends([](std::string fish) { return withString(StudioIPCAction::pondToggleLock, fish); });
    m.onPondRename = sends([](std::string fish, std::string name) {
        return keyed(withString(StudioIPCAction::pondRename, name), fish);
    });
    m.onPondSummon = sends([](std::string fish) { return withString(StudioIPCAction::pondSummon, fish); });
    m.onPondReset = sends([] { return command(StudioIPCAction::pondReset); });
    m.onSetDisplayBackdropMode = weak([](StudioHelperAppDelegate& d, std::string display, std::string mode) {
        d.changeBackdrop(display, [&](DisplayBackdropConfig& config) { config.mode = mode; });
        d.send(keyed(withString(StudioIPCAction::setDisplayBackdropMode, mode), display));
    });
    m.onSwapDisplays = weak([](StudioHelperAppDelegate& d, std::string display, std::string other) {
        if (display == other) {
            return;
        }
        d.send(keyed(withString(StudioIPCAction::swapDisplays, other), display));
        d.vm.showToast(
            platform::qtString(AppLocaleStrings::forLanguage(d.vm.activeLanguage()).toast.swappedMonitors));
    });
    m.onPickDisplayCustomPhoto =
        weak([](StudioHelperAppDelegate& d, std::string display) { d.pickPhoto(display); });
    m.onDropPhotoForDisplay = weak([](StudioHelperAppDelegate& d, std::string display, QUrl url) {
        d.importPhotoForDisplay(url.toLocalFile().toStdString(), display);
    });
    m.onDropImageDataForDisplay =
        weak([](StudioHelperAppDelegate& d, std::string display, QByteArray data, std::string extension) {
            d.importDroppedImageData(display, data, extension);
        });
    m.onApplyPhotoToAllDisplays = weak([](StudioHelperAppDelegate& d, std::string display, std::string path) {
        if (path.empty()) {
            return;
        }
        d.send(keyed(withString(StudioIPCAction::applyCustomPhotoToAllDisplays, path), display));
        d.vm.showToast(platform::qtString(
            AppLocaleStrings::forLanguage(d.vm.activeLanguage()).toast.appliedPhotoToAllMonitors));
    });
    m.onSetDisplayPhotoPond = weak([](StudioHelperAppDelegate& d, std::string display, bool on) {
        d.changeBackdrop(display, [&](DisplayBackdropConfig& config) { config.photoPondEnabled = on; });
        d.send(keyed(withBool(StudioIPCAction::setDisplayPhotoPond, on), display));
    });
    m.onSetDisplayPhotoParticles = weak([](StudioHelperAppDelegate& d, std::string display, bool on) {
        d.changeBackdrop(display, [&](DisplayBackdropConfig& config) { config.photoParticlesEnabled = on; });
        d.send(keyed(withBool(StudioIPCAction::setDisplayPhotoParticles, on), display));
    });
    m.onSetDisplayPhotoHorizon =
        weak([](StudioHelperAppDelegate& d, std::string display, double value, bool isFinal) {
            d.setPhotoFraming("horizon:", display, value, isFinal);
        });
    m.onSetDisplayPhotoFocalX =
        weak([](StudioHelperAppDelegate& d, std::string display, double value, bool isFinal) {
            d.setPhotoFraming("focalX:", display, value, isFinal);
        });
    m.onSetDisplayFlipHorizontal = weak([](StudioHelperAppDelegate& d, std::string display, bool on) {
        d.changeBackdrop(display, [&](DisplayBackdropConfig& config) { config.flipHorizontal = on; });
        d.send(keyed(withBool(StudioIPCAction::setDisplayFlipHorizontal, on), display));
    });
}
