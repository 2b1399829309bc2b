#include "engine/AppDelegate.h"
#include "engine/FocusTimer.h"
#include "engine/PlasmaWallpaperFrames.h"
#include "engine/SoundDirector.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/DesktopWindow.h"
#include "platform/ServiceWorker.h"
#include "platform/WaylandStageShell.h"

#include <QScreen>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "shared/audio/LakeAudioSynth.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/MetalStageController.h"
#include "shared/themes/ThemeScriptSandbox.h"

// One stage per screen: building the set, pushing the engine's settings into a stage, and following
// the screens as they come, go and change size.

namespace {

std::vector<std::uint32_t> displayIDs(const std::vector<platform::ScreenInfo>& screens) {
    std::vector<std::uint32_t> ids;
    ids.reserve(screens.size());
    for (const platform::ScreenInfo& screen : screens) {
        ids.push_back(screen.displayNumber);
    }
    return ids;
}

} // namespace

bool AppDelegate::switchStagesInPlace() {
    if (stages.empty() || environment.stageSurface == platform::StageSurface::stillPicture) {
        return false;
    }
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (stages.size() != screens.size() || activeStageDisplayIDs != displayIDs(screens) ||
        stagePlasmaScreenNumbers != plasmaScreenNumbers) {
        return false;
    }
    // Each stage stays on its screen (the list's order can change without a new screen: Plasma's
    // primary screen put first).
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (stages[i]->screen.data() != screens[i].qscreen) {
            return false;
        }
    }
    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    if (!active) {
        return false;
    }
    applyThemeToScreens();
    const std::uint64_t serial = stageRebuildSerial;
    auto waiting = std::make_shared<std::size_t>(stages.size());
    QPointer<AppDelegate> self(this);
    // Copied: a stage whose assets are cached is ready at once, and the last one finishes the switch.
    const std::vector<std::shared_ptr<MetalStageController>> switching = stages.list();
    for (std::size_t i = 0; i < switching.size(); ++i) {
        const int index = static_cast<int>(i);
        switching[i]->prepareCartridge(
            resolveBackdrop(screens[i], index, *active), [self, serial, waiting](bool) {
                if (self && self->stageRebuildSerial == serial && --*waiting == 0) {
                    self->finishStageSwitch();
                }
            });
    }
    return true;
}

void AppDelegate::finishStageSwitch() {
    // No fish of the old scenes is lost, just before they go: after a theme's activation, which has
    // saved the pond, only what changed since (a theme switch writes the pond once, on its writer).
    saveSharedPond(!pondSavedForStageSwitch);
    pondSavedForStageSwitch = false;
    std::set<std::string> keysInUse;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->adoptPreparedCartridge();
        keysInUse.insert(MetalSharedResources::assetKey(stage->simulation->cartridge, 0));
        applySettings(*stage, true);
    }
    if (MetalSharedResources* shared = MetalSharedResources::shared()) {
        shared->keepAssetsOfShownThemes(keysInUse);
    }
    configureSharedPond();
    configureSaverWindows();
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
}

void AppDelegate::rebuildStages() {
    // After the clean quit (a relaunch may keep the process a while) no stage comes back.
    if (desktopPictureSession.didCleanlyRestoreOnQuit()) {
        return;
    }
    ++stageRebuildSerial;
    if (switchStagesInPlace()) {
        return;
    }
    // No fish of the old stages is lost.
    saveSharedPond(true);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->stop();
    }
    stages.clear();
    activeStageDisplayIDs.clear();
    stages.forgetHitTests();

    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    if (!active) {
        return;
    }
    applyThemeToScreens();
    // A session where no window can lie below the desktop: any stage would be an ordinary window.
    if (environment.stageSurface == platform::StageSurface::stillPicture) {
        return;
    }
    // On KDE Plasma our wallpaper plugin shows the frames in Plasma's own desktop (without a runtime
    // folder to hand them over, the still).
    const bool plasma = environment.stageSurface == platform::StageSurface::plasmaWallpaper;
    if (plasma && platform::plasmaWallpaperFramesFolder(0).empty()) {
        return;
    }

    if (environment.stageSurface == platform::StageSurface::x11Window && !nemoToldOfStages) {
        nemoToldOfStages = true;
        platform::ServiceWorker::of(platform::DesktopService::desktop).post([] {
            platform::letNemoDrawBeside(platform::kStageWindowClass);
        });
    }
    if (MetalSharedResources* shared = MetalSharedResources::shared()) {
        softwareRenderer = shared->isSoftwareRenderer();
        shared->stageWindowStyle = environment.stageSurface == platform::StageSurface::gnomeShellExtension
                                       ? platform::DesktopWindowStyle::shellBackground
                                       : platform::DesktopWindowStyle::belowIcons;
        shared->stageFrameSinks = nullptr;
        if (plasma) {
            // Each stage's frames go to the folder of Plasma's number of its screen.
            stagePlasmaScreenNumbers = plasmaScreenNumbers;
            shared->stageFrameSinks =
                [numbers = plasmaScreenNumbers](int screenIndex) -> std::shared_ptr<StageFrameSink> {
                const auto index = static_cast<std::size_t>(screenIndex);
                const std::filesystem::path folder = platform::plasmaWallpaperFramesFolder(
                    screenIndex >= 0 && index < numbers.size() ? numbers[index] : screenIndex);
                return folder.empty() ? nullptr : std::make_shared<PlasmaWallpaperFrames>(folder);
            };
        }
    }
    std::set<std::string> keysInUse;
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    QPointer<AppDelegate> self(this);
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        const platform::ScreenInfo& screen = screens[static_cast<std::size_t>(i)];
        const ThemeCartridge cartridge = resolveBackdrop(screen, i, *active);
        keysInUse.insert(MetalSharedResources::assetKey(cartridge, 0));
        std::shared_ptr<MetalStageController> stage = MetalStageController::make(
            i, screen.qscreen, i == 0, cartridge, resourcesURL.value_or(std::filesystem::path()),
            [self](std::uint16_t keyCode) {
                if (self) {
                    self->enqueueStageKeyAction(keyCode);
                }
            },
            [self, i](const SceneSimulation::AudioEvent& event) {
                if (self) {
                    self->handleStageAudioEvent(event, i);
                }
            },
            screen.displayNumber, ThemeScriptSandbox::sceneScriptFactory());
        if (stage == nullptr) {
            continue;
        }
        stage->onOcclusionChanged = [self](bool) {
            if (self) {
                self->handleStageOcclusionChanged();
            }
        };
        stage->onBackgroundPointer = [self,
                                      raw = stage.get()](const platform::BackgroundPointerEvent& event) {
            if (self) {
                self->handleBackgroundPointer(*raw, event);
            }
        };
        stage->simulation->musicSpectrumProvider = [self, i] {
            return self && self->sound ? self->sound->musicSpectrumSample(i)
                                       : MusicRealtimeSpectrumSample::silent();
        };
        stage->isLowPowerOrHot = power.isLowPowerOrHot();
        stage->refreshPowerThermalState();
        applySettings(*stage, true);
        stages.add(std::move(stage));
        activeStageDisplayIDs.push_back(screen.displayNumber);
    }

    if (MetalSharedResources* shared = MetalSharedResources::shared()) {
        shared->keepAssetsOfShownThemes(keysInUse);
    }
    configureSharedPond();
    configureSaverWindows();
    watchCompositorWindows();
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
}

std::string AppDelegate::effectiveQualityTier() const {
    return ::effectiveQualityTier(*this);
}

bool AppDelegate::isSaverTarget(const MetalStageController& stage) const {
    if (saverTargetDisplay == "all") {
        return true;
    }
    // A target naming no display of the stages makes every stage a target.
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    bool named = false;
    for (const std::shared_ptr<MetalStageController>& other : stages) {
        const auto index = static_cast<std::size_t>(other->screenIndex);
        if (index < screens.size() && screenKey(screens[index], other->screenIndex) == saverTargetDisplay) {
            named = true;
            if (other.get() == &stage) {
                return true;
            }
        }
    }
    return !named;
}

bool AppDelegate::isSoundAllowed() const {
    if (power.manualPaused() || power.displayAsleep() || !soundEnabled ||
        (runningOnBatteryPower && batterySaverPolicy == 2)) {
        return false;
    }
    return !soundOnlyInSaver || isScreenSaverActive;
}

void AppDelegate::applySettings(MetalStageController& stage, bool cartridgeIsCurrent) {
    // 1. The cartridge its screen should show.
    if (!cartridgeIsCurrent) {
        if (const std::optional<ThemeCartridge> active = activeThemeCartridge()) {
            const std::vector<platform::ScreenInfo> screens = currentScreens();
            const auto index = static_cast<std::size_t>(stage.screenIndex);
            if (index < screens.size()) {
                const ThemeCartridge cartridge = resolveBackdrop(screens[index], stage.screenIndex, *active);
                if (!(cartridge == stage.simulation->cartridge)) {
                    stage.setCartridge(cartridge);
                }
            }
        }
    }
    // 2. Quality tier.
    stage.qualityTier = effectiveQualityTier();
    stage.lowPowerPace = usesSoftwareRendererTier(*this);
    stage.applyQualityDetail();
    stage.updateDrawableSize();
    if (stage.displayLink) {
        stage.applyFrameRateRange(*stage.displayLink);
    }
    // 3. Scene values.
    SceneSimulation& scene = *stage.simulation;
    scene.isRaining = rainEnabled;
    scene.rainRippleStrength = kRainRippleStrengthSceneRange.limitFloat(mixerConfig.rainRippleStrength);
    scene.particlesVisible = petalsEnabled;
    scene.petalSizeScale = kPetalSizeScaleSceneRange.limitFloat(mixerConfig.petalSizeScale);
    scene.presetIndex = static_cast<int>(std::max<std::int64_t>(currentPresetIdx, 0));
    // 4. Clock.
    stage.showClockInDesktop = desktopClockEnabled;
    stage.updateClock(true);
    // 5. Focus badge.
    const std::string badge = focus->badgeText();
    if (badge != stage.focusTimerBadgeText) {
        stage.focusTimerBadgeText = badge;
        stage.updateClock(true);
    }
    // 6. Wave pulse. The music player is made when music first plays, so before that nothing has
    // paused it by hand.
    bool wavePulse = false;
    if (isSoundAllowed() && melodyEnabled) {
        auto entry = std::find_if(musicPlaylist.begin(), musicPlaylist.end(),
                                  [&](const MusicTrackItem& item) { return item.id == currentTrackId; });
        if (entry == musicPlaylist.end() && !musicPlaylist.empty()) {
            entry = musicPlaylist.begin();
        }
        const bool builtin = entry != musicPlaylist.end() && entry->kind == MusicTrackKind::builtinSynth;
        const bool paused = builtin && builtinMelodyPaused;
        wavePulse = !paused && waveDrivesMusic;
    }
    scene.wavePulseModeEnabled = wavePulse;
    // 7. Saver state.
    if (isScreenSaverActive) {
        const bool isTarget = isSaverTarget(stage);
        stage.setScreenSaverMode(true, isTarget, exitSaverOnClick);
        stage.saverBlackoutActive = !isTarget;
        stage.setBlackoutCurtainVisible(!isTarget);
        stage.updateClock(true);
        stage.updateHaltState();
        stage.externalPaused = !isTarget;
        stage.updateHaltState();
    } else {
        stage.saverBlackoutActive = false;
        stage.setBlackoutCurtainVisible(false);
        stage.updateClock(true);
        stage.updateHaltState();
        stage.setScreenSaverMode(false, true, true);
        stage.externalPaused = power.manualPaused() || power.displayAsleep();
        stage.updateHaltState();
    }
}

void AppDelegate::handleStageOcclusionChanged() {
    if (sharedPond) {
        sharedPond->updatePondPortals();
    }
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
}

// The same displays in the same order: every stage moves to its screen's new object.
static bool sameDisplays(const AppDelegateFields& fields, const std::vector<std::uint32_t>& ids) {
    return fields.stages.size() == ids.size() && fields.activeStageDisplayIDs == ids;
}

static void reattachStages(AppDelegate& delegate,
                           const std::vector<std::shared_ptr<MetalStageController>>& stages, SharedPond* pond,
                           const std::vector<platform::ScreenInfo>& screens) {
    for (std::size_t p = 0; p < stages.size() && p < screens.size(); ++p) {
        stages[p]->attach(screens[p].qscreen, screens[p].displayNumber);
        delegate.applySettings(*stages[p], false);
    }
    if (pond) {
        pond->updatePondPortals();
    }
}

void AppDelegate::refreshStagesForScreens(bool restartAudio) {
    if (power.displayAsleep() || power.isSessionLocked()) {
        return;
    }
    if (restartAudio) {
        sound->audioSynth().restartEngine();
    }
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (!screens.empty()) {
        if (sameDisplays(*this, displayIDs(screens))) {
            reattachStages(*this, stages.list(), sharedPond.get(), screens);
        } else {
            rebuildStages();
        }
    }
    updateDisplaySleepAssertion();
    syncAudioEngine();
    ::malloc_trim(0);
}

void AppDelegate::handleScreenParametersChange() {
    if (power.isSessionLocked()) {
        return;
    }
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (screens.empty()) {
        return;
    }
    const bool wasAsleep = power.displayAsleep();
    if (wasAsleep) {
        // A screen that reports itself is awake again.
        power.displaysWoke(systemUptime());
    }
    if (sameDisplays(*this, displayIDs(screens))) {
        applyThemeToScreens();
        reattachStages(*this, stages.list(), sharedPond.get(), screens);
    } else {
        rebuildStages();
    }
    rebuildThemeLibraryMenu();
    if (wasAsleep) {
        syncAudioEngine();
    } else {
        publishStateIfStudioRunning();
    }
    // The old stages' pictures were large blocks of the heap: give them back to the system.
    ::malloc_trim(0);
}

void AppDelegate::observeScreenChanges() {
    if (!environment.screens) {
        return;
    }
    // Qt reports one change as several (a screen added, its geometry, the primary screen): the stages
    // follow once, after the event that brought them has been handled.
    screenChangeWorkItem = std::make_unique<QTimer>();
    screenChangeWorkItem->setSingleShot(true);
    screenChangeWorkItem->setInterval(0);
    QPointer<AppDelegate> self(this);
    QObject::connect(screenChangeWorkItem.get(), &QTimer::timeout, this, [self] {
        if (self) {
            self->handleScreenParametersChange();
        }
    });
    environment.screens->setChangeHandler([self] {
        if (self && self->screenChangeWorkItem) {
            self->screenChangeWorkItem->start();
        }
    });
}

void AppDelegate::tearDownStages() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        stage->stop();
    }
    stages.clear();
    activeStageDisplayIDs.clear();
}

std::vector<PondStage*> AppDelegate::pondStages() const {
    std::vector<PondStage*> out;
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        out.push_back(&stage->pondStage());
    }
    return out;
}
