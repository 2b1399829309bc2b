#include "engine/DisplayKeys.h"
#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"
#include "shared/themes/ThemeText.h"

#include <algorithm>
#include <system_error>

// Each display's backdrop mode, mirroring, photo and photo framing, stored per display key.

namespace studio_commands {

namespace fs = std::filesystem;

namespace {

template <typename T> std::optional<T> entry(const std::map<std::string, T>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<T>(found->second);
}

void rebuildAndPublish(EngineFacade& engine) {
    engine.rebuildStages();
    engine.rebuildThemeLibraryMenu();
    publish(engine);
}

// The photo's path, links and dots resolved, lies directly in the photo store.
bool liesInPhotoStore(EngineFacade& engine, const std::string& path) {
    std::error_code error;
    const fs::path resolved = fs::weakly_canonical(fs::path(path), error);
    if (error || path.empty()) {
        return false;
    }
    const fs::path store = fs::weakly_canonical(engine.customPhotoStoreFolder(), error);
    return !error && resolved.parent_path() == store;
}

// Frames the photo on every stage whose screen has the display key.
void frameStagesOf(EngineFacade& engine, const std::string& key, double horizon, double focal) {
    const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
    for (StudioStage* stage : engine.studioStages()) {
        const int index = stage->screenIndex();
        if (index < 0 || index >= static_cast<int>(screens.size()) ||
            screenKey(screens[static_cast<std::size_t>(index)], index, screens) != key) {
            continue;
        }
        stage->setPhotoFraming(static_cast<float>(horizon), static_cast<float>(focal));
    }
}

void publishFraming(EngineFacade& engine, bool transient) {
    engine.publishStateIfStudioRunning(!transient);
}

} // namespace

void setDisplayBackdropMode(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& mode = *command.stringValue;
    // A photo is shown only from the photo store, where the engine's own copies live.
    if (mode.starts_with("photo:") && !liesInPhotoStore(engine, mode.substr(6))) {
        return;
    }
    EngineState& f = engine.state();
    f.displayBackdropModes[*command.key] = mode;
    store(engine, EngineSettings::displayBackdropModes);
    rebuildAndPublish(engine);
}

void swapDisplays(EngineFacade& engine, const StudioIPCCommand& command) {
    if (*command.key == *command.stringValue) {
        return;
    }
    engine.swapDisplays(*command.key, *command.stringValue);
    rebuildAndPublish(engine);
}

void setDisplayFlipHorizontal(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.displayFlipHorizontal[*command.key] = *command.boolValue;
    store(engine, EngineSettings::displayFlipHorizontal);
    rebuildAndPublish(engine);
}

void setDisplayCustomPhoto(EngineFacade& engine, const StudioIPCCommand& command) {
    if (command.stringValue->empty()) {
        return;
    }
    engine.setCustomPhoto(fs::path(*command.stringValue), *command.key, true);
}

void setDisplayPhotoPond(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.displayPhotoPondEnabled[*command.key] = *command.boolValue;
    store(engine, EngineSettings::displayPhotoPondEnabled);
    rebuildAndPublish(engine);
}

void setDisplayPhotoParticles(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.displayPhotoParticlesEnabled[*command.key] = *command.boolValue;
    store(engine, EngineSettings::displayPhotoParticlesEnabled);
    engine.rebuildStages();
    publish(engine);
}

void setDisplayPhotoHorizon(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!std::isfinite(*command.doubleValue)) {
        return;
    }
    const std::string& key = *command.key;
    const bool transient = command.isTransientDrag == std::optional<bool>(true);
    EngineState& f = engine.state();
    const double horizon = std::clamp(*command.doubleValue, EngineSettings::photoHorizonUvMinimum,
                                      EngineSettings::photoHorizonUvMaximum);
    f.displayPhotoHorizonUv[key] = horizon;
    frameStagesOf(engine, key, horizon, entry(f.displayPhotoFocalX, key).value_or(0.5));
    if (!transient) {
        store(engine, EngineSettings::displayPhotoHorizonUv);
    }
    publishFraming(engine, transient);
}

void setDisplayPhotoFocalX(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!std::isfinite(*command.doubleValue)) {
        return;
    }
    const std::string& key = *command.key;
    const bool transient = command.isTransientDrag == std::optional<bool>(true);
    EngineState& f = engine.state();
    const double focal = std::clamp(*command.doubleValue, EngineSettings::photoFocalXMinimum,
                                    EngineSettings::photoFocalXMaximum);
    f.displayPhotoFocalX[key] = focal;
    const std::optional<ThemeCartridge> active = engine.activeThemeCartridge();
    const double defaultHorizon = active ? static_cast<double>(active->horizonUv) : 0.46;
    frameStagesOf(engine, key, entry(f.displayPhotoHorizonUv, key).value_or(defaultHorizon), focal);
    if (!transient) {
        store(engine, EngineSettings::displayPhotoFocalX);
    }
    publishFraming(engine, transient);
}

void applyCustomPhotoToAllDisplays(EngineFacade& engine, const StudioIPCCommand& command) {
    if (command.stringValue->empty()) {
        return;
    }
    const fs::path url(*command.stringValue);
    std::error_code error;
    if (!fs::exists(url, error)) {
        return;
    }
    const std::string key = command.key.value_or("");
    EngineState& f = engine.state();
    const bool pond = entry(f.displayPhotoPondEnabled, key).value_or(true);
    const bool particles = entry(f.displayPhotoParticlesEnabled, key).value_or(true);
    const double horizon = entry(f.displayPhotoHorizonUv, key).value_or(0.46);
    const double focal = entry(f.displayPhotoFocalX, key).value_or(0.5);
    const bool flip = entry(f.displayFlipHorizontal, key).value_or(false);

    const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
    bool anySucceeded = false;
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        const std::string k = screenKey(screens[static_cast<std::size_t>(i)], i, screens);
        if (!engine.setCustomPhoto(url, k, false)) {
            continue;
        }
        anySucceeded = true;
        if (!key.empty()) {
            f.displayPhotoPondEnabled[k] = pond;
            f.displayPhotoParticlesEnabled[k] = particles;
            f.displayPhotoHorizonUv[k] = horizon;
            f.displayPhotoFocalX[k] = focal;
            f.displayFlipHorizontal[k] = flip;
        }
    }
    if (!anySucceeded) {
        return;
    }
    store(engine, EngineSettings::displayBackdropModes);
    store(engine, EngineSettings::displayPhotoPondEnabled);
    store(engine, EngineSettings::displayPhotoParticlesEnabled);

    // A source the studio staged in the store goes once every display has its own copy.
    const std::string source = ThemeText::standardizedPath(url.native());
    if (ThemeText::standardizedPath(url.parent_path().native()) ==
        ThemeText::standardizedPath(engine.customPhotoStoreFolder().native())) {
        const std::vector<std::string> shown = photoBackdropURLs(f.displayBackdropModes);
        if (std::find(shown.begin(), shown.end(), ThemeText::nfc(source)) == shown.end()) {
            fs::remove(url, error);
        }
    }
    store(engine, EngineSettings::displayPhotoHorizonUv);
    store(engine, EngineSettings::displayPhotoFocalX);
    store(engine, EngineSettings::displayFlipHorizontal);
    rebuildAndPublish(engine);
}

} // namespace studio_commands
