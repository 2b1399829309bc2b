#include "engine/StudioSnapshotBuilder.h"

#include "engine/DisplayKeys.h"
#include "engine/EngineSettingFields.h"
#include "platform/JSONNumbers.h"
#include "platform/Text.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>

namespace {

template <typename T> std::optional<T> entry(const std::map<std::string, T>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<T>(found->second);
}

std::string asciiLower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

bool looksBuiltIn(const platform::ScreenInfo& screen) {
    if (screen.displayNumber != 0 && screen.builtIn) {
        return true;
    }
    const std::string name = asciiLower(screen.name);
    return name.find("retina") != std::string::npos || name.find("built-in") != std::string::npos;
}

// A frame length in points as a whole number of at least 1, halves away from zero.
std::int64_t pointLength(double length) {
    if (!std::isfinite(length)) {
        return 1;
    }
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(std::llround(length)));
}

PondFishItem fishItem(const SceneSimulation::KoiRosterEntry& row) {
    PondFishItem item;
    item.id = row.id;
    item.customName = row.customName;
    item.displayTitle = row.displayTitle;
    item.varietyName = row.varietyName;
    item.speciesCode = row.speciesCode;
    item.generation = row.generation;
    item.lengthCm = row.lengthCm;
    item.stageLabel = row.stageLabel;
    item.mealsCount = row.mealsCount;
    item.trust = row.trust;
    item.trustLabel = row.trustLabel;
    item.isFollowingParent = row.isFollowingParent;
    item.isLocked = row.isLocked;
    item.sellPriceCoins = row.sellPriceCoins;
    item.sizeScale = row.sizeScale;
    return item;
}

} // namespace

StudioStage* studioStageOf(EngineFacade& engine, const SceneSimulation& scene) {
    for (StudioStage* stage : engine.studioStages()) {
        if (&stage->simulation() == &scene) {
            return stage;
        }
    }
    return nullptr;
}

std::vector<StudioStage*> pondStudioStages(EngineFacade& engine) {
    std::vector<StudioStage*> out;
    const std::optional<ThemeCartridge> active = engine.activeThemeCartridge();
    if (!active) {
        return out;
    }
    // A stage keeps the pond by its theme, also while no fish swims on it.
    for (StudioStage* stage : engine.studioStages()) {
        const ThemeCartridge& cartridge = stage->simulation().cartridge;
        if (cartridge.pondSaveId == active->pondSaveId && cartridge.waterEnabled && cartridge.koiCount > 0) {
            out.push_back(stage);
        }
    }
    // Left to right by the centres of their screens; screens within 4 points by screen order.
    const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
    auto centre = [&](const StudioStage* stage) {
        const auto index = static_cast<std::size_t>(stage->screenIndex());
        return index < screens.size() ? screens[index].geometry.x + screens[index].geometry.width / 2 : 0.0;
    };
    std::stable_sort(out.begin(), out.end(), [&](const StudioStage* a, const StudioStage* b) {
        const double ca = centre(a), cb = centre(b);
        return std::fabs(ca - cb) <= 4 ? a->screenIndex() < b->screenIndex() : ca < cb;
    });
    return out;
}

DisplayBackdropConfig displayBackdropConfig(EngineFacade& engine,
                                            const std::vector<platform::ScreenInfo>& screens, int index,
                                            const std::string& sharedPondId) {
    const platform::ScreenInfo& screen = screens[static_cast<std::size_t>(index)];
    const EngineState& f = engine.state();
    DisplayBackdropConfig config;
    config.displayKey = screenKey(screen, index, screens);
    config.displayLabel = displayLabel(screen, index, screens, AppLocalization::shared().activeLanguage());
    config.isMain = index == 0;
    config.mode = engine.backdropMode(screen, index);
    if (config.mode.starts_with("photo:")) {
        config.customPhotoPath = config.mode.substr(6);
        config.customPhotoName =
            platform::nfc(std::filesystem::path(config.customPhotoPath).filename().string());
    }
    for (StudioStage* stage : engine.studioStages()) {
        if (stage->screenIndex() != index) {
            continue;
        }
        const SceneSimulation& scene = stage->simulation();
        config.hasConnectedPond =
            scene.cartridge.pondSaveId == sharedPondId && scene.cartridge.waterEnabled && scene.koiCount > 0;
        config.fishOnScreenCount = scene.koiCount;
        break;
    }
    config.isBuiltIn = looksBuiltIn(screen);
    const std::string& key = config.displayKey;
    config.photoPondEnabled = entry(f.displayPhotoPondEnabled, key).value_or(true);
    config.photoParticlesEnabled = entry(f.displayPhotoParticlesEnabled, key).value_or(true);
    const std::optional<ThemeCartridge> active = engine.activeThemeCartridge();
    const double defaultHorizon = static_cast<double>(active ? active->horizonUv : 0.46f);
    config.photoHorizonUv = entry(f.displayPhotoHorizonUv, key).value_or(defaultHorizon);
    config.photoFocalX = entry(f.displayPhotoFocalX, key).value_or(0.5);
    config.flipHorizontal = entry(f.displayFlipHorizontal, key).value_or(false);
    config.frameOriginX = screen.geometry.x;
    config.frameOriginY = screen.geometry.y;
    config.pixelWidth = pointLength(screen.geometry.width);
    config.pixelHeight = pointLength(screen.geometry.height);
    return config;
}

std::vector<DisplayBackdropConfig> displayBackdropConfigs(EngineFacade& engine) {
    const std::optional<ThemeCartridge> active = engine.activeThemeCartridge();
    const std::string sharedPondId = active ? active->pondSaveId : engine.state().activeThemeId;
    const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
    std::vector<DisplayBackdropConfig> configs;
    configs.reserve(screens.size());
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        configs.push_back(displayBackdropConfig(engine, screens, i, sharedPondId));
    }
    return configs;
}

PondStateSnapshot pondStateSnapshot(EngineFacade& engine) {
    const std::vector<StudioStage*> stages = pondStudioStages(engine);
    SharedPond* shared = engine.sharedPondModel();
    if (stages.empty() || !shared) {
        return PondStateSnapshot{};
    }
    std::vector<SceneSimulation::KoiRosterEntry> rows;
    std::set<std::string> seen;
    for (StudioStage* stage : stages) {
        for (SceneSimulation::KoiRosterEntry& row : stage->simulation().koiRosterEntries()) {
            if (seen.insert(row.id).second) {
                rows.push_back(std::move(row));
            }
        }
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const auto& a, const auto& b) { return a.sizeScale > b.sizeScale; });
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    PondStateSnapshot pond;
    for (const auto& row : rows) {
        if (row.stageLabel != strings.pond.stageFry && row.stageLabel != strings.pond.stageJuvenile) {
            ++pond.adultCount;
        }
        pond.fishes.push_back(fishItem(row));
    }
    pond.fishCount = static_cast<std::int64_t>(pond.fishes.size());
    pond.available = true;
    pond.pondCoins = shared->sharedPondCoins;
    pond.maxCapacity = shared->sharedPondCapacity;
    pond.totalFeeds = shared->sharedPondUserFeeds;
    pond.totalBirths = shared->sharedPondBirths;
    pond.statusBanner = shared->sharedPondBanner.empty() ? stages.front()->simulation().pondStatusBanner
                                                         : shared->sharedPondBanner;
    pond.shopSpecies = SceneSimulation::pondShopSpecies();
    applyPondRules(pond);
    return pond;
}

namespace {

// The paused flag that counts: the built-in melody's for a built-in current entry, the player's
// manual pause otherwise (also with an empty playlist).
bool currentMusicPaused(EngineFacade& engine) {
    const EngineState& f = engine.state();
    const auto& playlist = f.musicPlaylist;
    auto current = std::find_if(playlist.begin(), playlist.end(),
                                [&](const MusicTrackItem& item) { return item.id == f.currentTrackId; });
    if (current == playlist.end() && !playlist.empty()) {
        current = playlist.begin();
    }
    if (current != playlist.end() && current->kind == MusicTrackKind::builtinSynth) {
        return f.builtinMelodyPaused;
    }
    return engine.musicIsPausedManually();
}

} // namespace

StudioStateSnapshot buildStudioStateSnapshot(EngineFacade& engine, bool openPondTab,
                                             std::optional<std::pair<double, double>> anchor) {
    const EngineState& f = engine.state();

    StudioStateSnapshot s;
    const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
    const AppLanguage language = AppLocalization::shared().activeLanguage();
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        s.displays.push_back({screenKey(screens[static_cast<std::size_t>(i)], i, screens),
                              displayLabel(screens[static_cast<std::size_t>(i)], i, screens, language)});
    }
    s.displayBackdrops = displayBackdropConfigs(engine);
    s.pond = pondStateSnapshot(engine);

    const bool paused = currentMusicPaused(engine);
    s.musicIsPaused = paused && f.melodyEnabled;
    s.musicIsPlaying = !paused && engine.isSoundAllowed() && f.melodyEnabled;

    for (const ThemeCartridge& theme : engine.availableThemeList()) {
        s.themeFolderPaths.push_back(theme.folderURL.string());
    }
    s.upcomingEntries = engine.upcomingCatalogEntries();
    s.currentPresetIdx = f.currentPresetIdx;
    s.melodyEnabled = f.melodyEnabled;
    s.currentSongIdx = f.currentSongIdx;
    s.musicPlaylist = f.musicPlaylist;
    s.musicPositionSeconds = engine.musicPlaybackPosition();
    s.musicDurationSeconds = engine.musicTrackDuration();
    s.musicErrorMessage = f.musicErrorMessage;
    const LooperStatus looper = engine.looperStatus();
    s.looperRecording = looper.recording;
    s.looperPlaying = looper.playing;
    s.looperQuantize = looper.quantize;
    s.looperEventCount = looper.eventCount;
    s.rainEnabled = f.rainEnabled;
    s.petalsEnabled = f.petalsEnabled;
    s.desktopClockEnabled = f.desktopClockEnabled;
    s.launchAtLogin = engine.isLaunchAtLoginEnabled();
    s.focusTimerRemainingSeconds = engine.focusRemainingSeconds();
    s.focusTimerTotalSeconds = f.focusTimerTotalSeconds;
    s.mixer = f.mixerConfig;
    // The stored settings, each as its row shows it.
    showEngineSettings(f, s);
    s.updateStatusText =
        f.lastUpdaterStatusOverride.empty() ? engine.catalogStatusText() : f.lastUpdaterStatusOverride;
    s.openPondTab = openPondTab;
    if (anchor) {
        s.anchorX = anchor->first;
        s.anchorY = anchor->second;
    }
    s.automaticUpdateChecks = engine.automaticUpdateChecks();
    s.crashReportingEnabled = engine.crashReportingEnabled();
    s.audioResynthSummary = f.audioResynthSummaryText;
    s.appLanguagePref = AppLocalization::shared().storedPreference();
    const std::vector<StudioStage*> stages = engine.studioStages();
    if (!stages.empty()) {
        s.stageFramesPerSecond = stages.front()->preferredFramesPerSecond();
        std::uint64_t frames = 0;
        for (const StudioStage* stage : stages) {
            frames += stage->framesSubmitted();
        }
        s.stageFramesSubmitted = static_cast<std::int64_t>(
            std::min<std::uint64_t>(frames, std::numeric_limits<std::int64_t>::max()));
    }
    return s;
}
