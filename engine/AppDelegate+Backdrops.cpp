#include "engine/AppDelegate.h"

#include "engine/DisplayKeys.h"
#include "shared/themes/ThemeText.h"

#include <algorithm>
#include <system_error>

// Each display's backdrop: the mode grammar, the per-display settings, the cartridge a display runs,
// the desktop pictures that follow, and swapping two displays.
//
// Modes: "same", "auto_panorama", "scene:" + id + ":primary" / ":secondary", "theme:" + id,
// "photo:" + absolute path.

namespace fs = std::filesystem;

namespace {

std::vector<std::string> nonEmptyPieces(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start) {
            pieces.push_back(text.substr(start, end - start));
        }
        start = end + 1;
    }
    return pieces;
}

const ThemeCartridge* availableTheme(const std::vector<ThemeCartridge>& themes, const std::string& id) {
    const std::string wanted = ThemeText::nfc(id);
    const auto found = std::find_if(themes.begin(), themes.end(), [&](const ThemeCartridge& theme) {
        return ThemeText::nfc(theme.id) == wanted;
    });
    return found == themes.end() ? nullptr : &*found;
}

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

template <typename T> platform::DefaultsValue::Dictionary asDictionary(const std::map<std::string, T>& map) {
    platform::DefaultsValue::Dictionary dictionary;
    for (const auto& [key, value] : map) {
        dictionary.emplace(key, platform::DefaultsValue(value));
    }
    return dictionary;
}

} // namespace

std::string AppDelegate::backdropMode(const platform::ScreenInfo& screen, int index) const {
    const auto stored = entry(displayBackdropModes, screenKey(screen, index));
    if (stored && !stored->empty()) {
        return *stored;
    }
    return index == 0 ? "same" : "auto_panorama";
}

ThemeCartridge AppDelegate::resolveBackdrop(const platform::ScreenInfo& screen, int index,
                                            const ThemeCartridge& active) const {
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    const std::string key = ::screenKey(screen, index, screens);
    const std::string mode = backdropMode(screen, index);

    auto chosen = [&]() -> ThemeCartridge {
        if (mode == "same") {
            return active;
        }
        if (mode == "auto_panorama") {
            return index == 0 && screens.size() == 1 ? active : active.panoramaVariant();
        }
        if (mode.starts_with("scene:")) {
            const std::vector<std::string> pieces = nonEmptyPieces(mode, ':');
            if (pieces.size() < 3) {
                return active;
            }
            const ThemeCartridge* theme = availableTheme(availableThemes, pieces[1]);
            if (!theme) {
                return active;
            }
            return pieces[2] == "secondary" ? theme->panoramaVariant() : *theme;
        }
        if (mode.starts_with("theme:")) {
            const ThemeCartridge* theme = availableTheme(availableThemes, mode.substr(6));
            return theme ? *theme : active.panoramaVariant();
        }
        if (mode.starts_with("photo:")) {
            const fs::path photo = mode.substr(6);
            std::error_code error;
            if (photo.empty() || !fs::exists(photo, error)) {
                return active.panoramaVariant();
            }
            const auto horizon = entry(displayPhotoHorizonUv, key);
            return active.photoVariant(photo, entry(displayPhotoPondEnabled, key).value_or(true),
                                       entry(displayPhotoParticlesEnabled, key).value_or(true),
                                       horizon ? std::optional<float>(static_cast<float>(*horizon))
                                               : std::nullopt,
                                       static_cast<float>(entry(displayPhotoFocalX, key).value_or(0.5)));
        }
        return active;
    };
    return chosen().flipped(entry(displayFlipHorizontal, key).value_or(false));
}

std::optional<AppDelegate::DesktopPicturePlan> AppDelegate::desktopPicturePlan() const {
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
    platform::UserDefaults::standard()->set(EngineSettings::displayBackdropModes,
                                            asDictionary(displayBackdropModes));
}

void AppDelegate::storeDisplayDictionaries() const {
    auto defaults = platform::UserDefaults::standard();
    storeDisplayBackdropModes();
    defaults->set(EngineSettings::displayPhotoPondEnabled, asDictionary(displayPhotoPondEnabled));
    defaults->set(EngineSettings::displayPhotoParticlesEnabled, asDictionary(displayPhotoParticlesEnabled));
    defaults->set(EngineSettings::displayPhotoHorizonUv, asDictionary(displayPhotoHorizonUv));
    defaults->set(EngineSettings::displayPhotoFocalX, asDictionary(displayPhotoFocalX));
    defaults->set(EngineSettings::displayFlipHorizontal, asDictionary(displayFlipHorizontal));
}
