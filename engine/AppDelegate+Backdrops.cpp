#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"

#include "engine/BackdropMode.h"
#include "engine/DisplayKeys.h"

#include <system_error>

// Each display's backdrop: the per-display settings, the cartridge a display runs for its mode
// (BackdropMode.h), the desktop pictures that follow, and swapping two displays.

namespace fs = std::filesystem;

namespace {

template <typename T> std::optional<T> entry(const std::map<std::string, T>& map, const std::string& key) {
    const auto found = map.find(key);
    return found == map.end() ? std::nullopt : std::optional<T>(found->second);
}

template <typename T>
void swapEntries(std::map<std::string, T>& map, const std::string& a, const std::string& b) {
    std::optional<T> first = entry(map, a);
    std::optional<T> second = entry(map, b);
    map.erase(a);
    map.erase(b);
    if (second) {
        map.emplace(a, *second);
    }
    if (first) {
        map.emplace(b, *first);
    }
}

} // namespace

std::string AppDelegate::backdropMode(const platform::ScreenInfo& screen, int index) const {
    const auto stored = entry(displayBackdropModes, screenKey(screen, index));
    if (stored && !stored->empty()) {
        return *stored;
    }
    return defaultBackdropMode(index);
}

ThemeCartridge AppDelegate::resolveBackdrop(const platform::ScreenInfo& screen, int index,
                                            const ThemeCartridge& active) const {
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    const std::string key = ::screenKey(screen, index, screens);
    const std::string mode = backdropMode(screen, index);

    auto chosen = [&]() -> ThemeCartridge {
        const BackdropMode parsed = BackdropMode::parse(mode);
        switch (parsed.kind) {
        case BackdropMode::Kind::same:
            return active;
        case BackdropMode::Kind::autoPanorama:
            return index == 0 && screens.size() == 1 ? active : active.panoramaVariant();
        case BackdropMode::Kind::scene: {
            const ThemeCartridge* theme =
                parsed.role ? findAvailableTheme(availableThemes, parsed.themeId) : nullptr;
            if (!theme) {
                return active;
            }
            return *parsed.role == "secondary" ? theme->panoramaVariant() : *theme;
        }
        case BackdropMode::Kind::theme: {
            const ThemeCartridge* theme = findAvailableTheme(availableThemes, parsed.themeId);
            return theme ? *theme : active.panoramaVariant();
        }
        case BackdropMode::Kind::photo: {
            std::error_code error;
            if (parsed.photoPath.empty() || !fs::exists(parsed.photoPath, error)) {
                return active.panoramaVariant();
            }
            const auto horizon = entry(displayPhotoHorizonUv, key);
            return active.photoVariant(parsed.photoPath, entry(displayPhotoPondEnabled, key).value_or(true),
                                       entry(displayPhotoParticlesEnabled, key).value_or(true),
                                       horizon ? std::optional<float>(static_cast<float>(*horizon))
                                               : std::nullopt,
                                       static_cast<float>(entry(displayPhotoFocalX, key).value_or(0.5)));
        }
        case BackdropMode::Kind::other:
            break;
        }
        return active;
    };
    return chosen().flipped(entry(displayFlipHorizontal, key).value_or(false));
}

std::optional<DesktopPicturePlan> AppDelegate::desktopPicturePlan() const {
    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    if (!active) {
        return std::nullopt;
    }
    DesktopPicturePlan plan;
    plan.themeId = active->id;
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (screens.size() <= 1) {
        const platform::ScreenInfo screen = screens.empty() ? platform::ScreenInfo{} : screens.front();
        if (screens.empty() || backdropMode(screen, 0) == "same") {
            plan.allScreens = true;
            plan.allScreensPicture = active->staticMenuBarURL;
            return plan;
        }
    }
    for (int index = 0; index < static_cast<int>(screens.size()); ++index) {
        const ThemeCartridge resolved = resolveBackdrop(screens[index], index, *active);
        plan.entries.push_back(
            {screens[index], std::to_string(index) + "_" + resolved.id, resolved.staticMenuBarURL});
    }
    plan.fallbackPicture = active->staticMenuBarURL;
    plan.fallbackName = active->id;
    return plan;
}

std::string AppDelegate::explicitBackdropMode(const std::string& displayKey,
                                              const std::vector<platform::ScreenInfo>& screens) const {
    for (int index = 0; index < static_cast<int>(screens.size()); ++index) {
        if (::screenKey(screens[index], index, screens) != displayKey) {
            continue;
        }
        const std::string mode = backdropMode(screens[index], index);
        if (mode == "same") {
            return "scene:" + activeThemeId + ":primary";
        }
        if (mode == "auto_panorama") {
            const auto active = activeThemeCartridge();
            const bool hasSecondary = active && active->secondaryBgImageURL.has_value();
            return "scene:" + activeThemeId + (hasSecondary ? ":secondary" : ":primary");
        }
        return mode;
    }
    return entry(displayBackdropModes, displayKey).value_or("same");
}

void AppDelegate::swapDisplays(const std::string& firstKey, const std::string& secondKey) {
    if (firstKey == secondKey || firstKey.empty() || secondKey.empty()) {
        return;
    }
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    const std::string firstMode = explicitBackdropMode(firstKey, screens);
    const std::string secondMode = explicitBackdropMode(secondKey, screens);
    displayBackdropModes[firstKey] = secondMode;
    displayBackdropModes[secondKey] = firstMode;
    swapEntries(displayPhotoPondEnabled, firstKey, secondKey);
    swapEntries(displayPhotoParticlesEnabled, firstKey, secondKey);
    swapEntries(displayPhotoHorizonUv, firstKey, secondKey);
    swapEntries(displayPhotoFocalX, firstKey, secondKey);
    swapEntries(displayFlipHorizontal, firstKey, secondKey);
    storeDisplayDictionaries();
}

void AppDelegate::storeDisplayBackdropModes() const {
    saveEngineSetting(*this, EngineSettings::displayBackdropModes);
}

void AppDelegate::storeDisplayDictionaries() const {
    storeDisplayBackdropModes();
    storeDisplayPhotoPondEnabled();
    saveEngineSetting(*this, EngineSettings::displayPhotoParticlesEnabled);
    saveEngineSetting(*this, EngineSettings::displayPhotoHorizonUv);
    saveEngineSetting(*this, EngineSettings::displayPhotoFocalX);
    storeDisplayFlipHorizontal();
}

void AppDelegate::storeDisplayFlipHorizontal() const {
    saveEngineSetting(*this, EngineSettings::displayFlipHorizontal);
}

void AppDelegate::storeDisplayPhotoPondEnabled() const {
    saveEngineSetting(*this, EngineSettings::displayPhotoPondEnabled);
}
