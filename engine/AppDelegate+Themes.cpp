#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"
#include "engine/SoundDirector.h"

#include "engine/BackdropMode.h"
#include "platform/Folders.h"
#include "platform/ServiceWorker.h"
#include "platform/Text.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/ThemeText.h"

#include <algorithm>
#include <system_error>

// The theme library: scanning the theme folders, the merge by id, keeping the active theme and the
// backdrop modes pointing at available themes, and activation.

namespace fs = std::filesystem;

namespace {

// Ids and folder names are ordered by their canonical composition, scalar by scalar (UTF-8 byte
// order is scalar order).
bool textLess(const std::string& a, const std::string& b) {
    return ThemeText::nfc(a) < ThemeText::nfc(b);
}

} // namespace

fs::path AppDelegate::legacyThemesFolder() {
    return platform::dataHomeDirectory() / "VelmoraStudio" / "Themes";
}

std::vector<ThemeCartridge> AppDelegate::loadThemes(const fs::path& directory) const {
    std::vector<ThemeCartridge> themes;
    std::error_code error;
    fs::directory_iterator entries(directory, error);
    if (error) {
        return themes;
    }
    std::vector<fs::path> folders;
    for (auto it = entries; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            break;
        }
        const std::string name = it->path().filename().string();
        if (!name.starts_with(".") && !name.starts_with("_")) {
            folders.push_back(it->path());
        }
    }
    std::sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return textLess(a.filename().string(), b.filename().string());
    });
    const AppLanguage language = AppLocalization::shared().activeLanguage();
    for (const fs::path& folder : folders) {
        if (auto cartridge = ThemeCartridge::load(folder, language)) {
            themes.push_back(std::move(*cartridge));
        }
    }
    return themes;
}

std::vector<ThemeCartridge> AppDelegate::mergeThemesById(const std::vector<ThemeCartridge>& builtIn,
                                                         const std::vector<ThemeCartridge>& installed) {
    std::map<std::string, ThemeCartridge> byId;
    for (const auto* list : {&builtIn, &installed}) {
        for (const ThemeCartridge& theme : *list) {
            byId.insert_or_assign(ThemeText::nfc(theme.id), theme);
        }
    }
    std::vector<ThemeCartridge> merged;
    merged.reserve(byId.size());
    for (auto& [id, theme] : byId) {
        merged.push_back(std::move(theme));
    }
    return merged;
}

void AppDelegate::reloadThemes() {
    const std::vector<ThemeCartridge> builtIn =
        resourcesURL ? loadThemes(*resourcesURL / "themes") : std::vector<ThemeCartridge>{};
    std::vector<ThemeCartridge> installed = loadThemes(ThemeCartridge::userThemesFolder());
    std::error_code error;
    if (const fs::path legacy = legacyThemesFolder(); fs::exists(fs::symlink_status(legacy, error))) {
        std::vector<ThemeCartridge> legacyThemes = loadThemes(legacy);
        installed.insert(installed.end(), std::make_move_iterator(legacyThemes.begin()),
                         std::make_move_iterator(legacyThemes.end()));
    }
    setAvailableThemes(mergeThemesById(builtIn, installed));
}

void AppDelegate::setAvailableThemes(std::vector<ThemeCartridge> themes) {
    availableThemes = std::move(themes);
    reconcileThemeSelection();
}

void AppDelegate::reconcileThemeSelection() {
    if (!findAvailableTheme(availableThemes, activeThemeId) && !availableThemes.empty()) {
        activeThemeId = firstAvailableThemeId();
    }
    bool removed = false;
    for (auto it = displayBackdropModes.begin(); it != displayBackdropModes.end();) {
        const auto named = BackdropMode::parse(it->second).namedThemeId();
        if (named && !findAvailableTheme(availableThemes, *named)) {
            it = displayBackdropModes.erase(it);
            removed = true;
        } else {
            ++it;
        }
    }
    if (removed) {
        storeDisplayBackdropModes();
    }
}

std::string AppDelegate::firstAvailableThemeId() const {
    const std::string preferred = EngineSettings::activeThemeId.defaultValue;
    if (findAvailableTheme(availableThemes, preferred) || availableThemes.empty()) {
        return preferred;
    }
    return availableThemes.front().id;
}

std::optional<ThemeCartridge> AppDelegate::activeThemeCartridge() const {
    if (const ThemeCartridge* active = findAvailableTheme(availableThemes, activeThemeId)) {
        return *active;
    }
    if (const ThemeCartridge* fallback = findAvailableTheme(availableThemes, firstAvailableThemeId())) {
        return *fallback;
    }
    if (!availableThemes.empty()) {
        return availableThemes.front();
    }
    return std::nullopt;
}

void AppDelegate::activateTheme(const std::string& id) {
    const ThemeCartridge* theme = findAvailableTheme(availableThemes, id);
    if (!theme) {
        return;
    }
    const std::string newId = theme->id;
    saveActiveThemeProfile();
    saveSharedPond(true);
    pondSavedForStageSwitch = true;
    activeThemeId = newId;
    saveEngineSetting(*this, EngineSettings::activeThemeId);

    const std::vector<platform::ScreenInfo> screens = currentScreens();
    bool changed = false;
    for (int index = 0; index < static_cast<int>(screens.size()); ++index) {
        const auto entry = displayBackdropModes.find(screenKey(screens[index], index));
        if (entry != displayBackdropModes.end() && entry->second != defaultBackdropMode(index)) {
            entry->second = defaultBackdropMode(index);
            changed = true;
        }
    }
    if (changed) {
        storeDisplayBackdropModes();
    }

    builtinMelodyPaused = false;
    loadActiveThemeProfile(activeThemeId);
    rebuildStages();
    rebuildThemeLibraryMenu();
    sound->stopMelodyTimer();
    syncAudioEngine();
}

void AppDelegate::openThemeCartridge(const fs::path& url) {
    // A pack of up to 250 MB is checked and unpacked on the file worker; the answer comes back here.
    QPointer<AppDelegate> self(this);
    fileWorker.post([this, self, url] {
        auto outcome = std::make_shared<CartridgeOpening>();
        outcome->url = url;
        std::error_code error;
        const fs::file_status status = fs::status(url, error);
        if (error && error != std::errc::no_such_file_or_directory) {
            outcome->unreadable = true;
        } else if (fs::is_directory(status) && !fs::exists(fs::symlink_status(url / "theme.json", error))) {
            outcome->folderWithoutThemeJson = true;
        } else {
            outcome->import = importThemePack(url);
        }
        platform::ServiceWorker::deliver(self,
                                         [self, outcome] { self->finishOpeningThemeCartridge(*outcome); });
    });
}

void AppDelegate::finishOpeningThemeCartridge(const CartridgeOpening& opening) {
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    if (opening.unreadable) {
        refuseCartridge(
            opening.url, std::string(strings.system.errCannotInstallThemePackTitle),
            strings.system.errSourceUnreadable(platform::repairedUtf8(opening.url.filename().native())));
        return;
    }
    if (opening.folderWithoutThemeJson) {
        refuseCartridge(opening.url, std::string(strings.system.errCannotAddThemeFolderTitle),
                        std::string(strings.system.errMissingThemeJsonInFolder));
        return;
    }
    if (!opening.import.cartridge) {
        refuseCartridge(opening.url, std::string(strings.system.errCannotInstallThemePackTitle),
                        opening.import.errorDescription);
        return;
    }
    reloadThemes();
    rebuildThemeLibraryMenu();
    activateTheme(opening.import.cartridge->id);
    const ThemeCartridge& added = *opening.import.cartridge;
    showStudioToast(strings.toast.themeAdded(added.displayTitle.empty() ? added.id : added.displayTitle));
}
