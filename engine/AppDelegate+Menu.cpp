#include "engine/AppDelegate.h"

#include "engine/TrayView.h"
#include "platform/Text.h"
#include "shared/kit/AppLogger.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

// The theme library submenu with each display's backdrop choices, what the menus' items do, and the
// theme-pack alert.

namespace {

bool startsWith(const std::string& value, const std::string& prefix) {
    return value.compare(0, prefix.size(), prefix) == 0;
}

template <typename T> T storedOr(const std::map<std::string, T>& map, const std::string& key, T fallback) {
    const auto found = map.find(key);
    return found == map.end() ? fallback : found->second;
}

// The image types a photo panel offers: any image Qt reads, named by its usual extensions.
const std::vector<std::string> photoPatterns = {"*.jpg",  "*.jpeg", "*.png",  "*.heic", "*.heif",
                                                "*.webp", "*.tif",  "*.tiff", "*.bmp",  "*.gif"};
// The theme packs a pack panel offers, as a dropped or opened file is known for one; folders show too.
const std::vector<std::string> themePackPatterns = {"*.nimpack", "*.zip", "*.ravadazu"};

// A checkable item of the library.
TrayMenuItem libraryItem(std::string title, TrayCommand command, std::string key, bool on,
                         std::string mode = {}) {
    TrayMenuItem item;
    item.title = std::move(title);
    item.action = {command, std::move(key), std::move(mode)};
    item.checked = on;
    return item;
}

TrayMenuItem plainItem(std::string_view title, TrayCommand command) {
    TrayMenuItem item;
    item.title = std::string(title);
    item.action.command = command;
    return item;
}

} // namespace

std::vector<TrayMenuItem> AppDelegate::themeLibraryItems() const {
    std::vector<TrayMenuItem> library;
    for (const ThemeCartridge& theme : availableThemes) {
        library.push_back(
            libraryItem(theme.displayTitle, TrayCommand::selectTheme, theme.id, theme.id == activeThemeId));
    }

    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).menu;
    const std::vector<platform::ScreenInfo> screens = currentScreens();
    if (screens.size() == 1) {
        library.push_back(TrayMenuItem::separator());
        const std::string key = screenKey(screens[0], 0);
        library.push_back(libraryItem(std::string(strings.flipSingleDisplay), TrayCommand::toggleFlip, key,
                                      storedOr(displayFlipHorizontal, key, false)));
    } else if (screens.size() > 1) {
        library.push_back(TrayMenuItem::separator());
        const std::optional<ThemeCartridge> active = activeThemeCartridge();
        const std::string panoramaTitle = strings.panoramaSyncedOption(
            active ? active->secondarySceneLabel : std::string(strings.panoramaFallbackTitle));
        const std::string primaryTitle = strings.primarySyncedOption(
            active ? active->primarySceneLabel : std::string(strings.primaryFallbackTitle));
        for (std::size_t position = 0; position < screens.size(); ++position) {
            const int index = static_cast<int>(position);
            const std::string key = screenKey(screens[position], index);
            const std::string mode = backdropMode(screens[position], index);
            const bool photo = startsWith(mode, "photo:");
            TrayMenuItem display;
            display.title = strings.displayBackdropHeader(index == 0, displayLabel(screens[position], index));
            std::vector<TrayMenuItem>& items = display.submenu;
            items.push_back(libraryItem(
                panoramaTitle, TrayCommand::selectBackdrop, key,
                mode == "auto_panorama" || mode == "scene:" + activeThemeId + ":secondary", "auto_panorama"));
            items.push_back(libraryItem(primaryTitle, TrayCommand::selectBackdrop, key,
                                        mode == "same" || mode == "scene:" + activeThemeId + ":primary",
                                        "same"));
            items.push_back(
                libraryItem(std::string(strings.pickCustomPhoto), TrayCommand::pickCustomPhoto, key, photo));
            if (photo) {
                items.push_back(libraryItem(std::string(strings.photoPondToggle),
                                            TrayCommand::togglePhotoPond, key,
                                            storedOr(displayPhotoPondEnabled, key, true)));
            }
            items.push_back(libraryItem(std::string(strings.flipThisDisplay), TrayCommand::toggleFlip, key,
                                        storedOr(displayFlipHorizontal, key, false)));
            items.push_back(TrayMenuItem::separator());
            for (const ThemeCartridge& theme : availableThemes) {
                if (theme.id == activeThemeId) {
                    continue;
                }
                items.push_back(libraryItem(
                    strings.thisDisplayOnlyPrefix(theme.displayTitle), TrayCommand::selectBackdrop, key,
                    mode == "theme:" + theme.id || startsWith(mode, "scene:" + theme.id + ":"),
                    "theme:" + theme.id));
            }
            library.push_back(std::move(display));
        }
    }

    library.push_back(TrayMenuItem::separator());
    library.push_back(plainItem(strings.importThemePack, TrayCommand::importThemePack));
    library.push_back(plainItem(strings.openThemesFolder, TrayCommand::openThemesFolder));
    return library;
}

void AppDelegate::rebuildThemeLibraryMenu() {
    if (trayView) {
        trayView->rebuildThemeLibraryMenu();
    }
}

void AppDelegate::performTrayAction(const TrayAction& action) {
    switch (action.command) {
    case TrayCommand::none:
        return;
    case TrayCommand::openStudio:
        openStudioWindow();
        return;
    case TrayCommand::startSaver:
        triggerScreenSaverNow();
        return;
    case TrayCommand::toggleSound:
        toggleSound();
        return;
    case TrayCommand::togglePause:
        togglePause();
        return;
    case TrayCommand::toggleLaunchAtLogin:
        toggleLaunchAtLoginMenuAction();
        return;
    case TrayCommand::checkForUpdates:
        checkUpdatesMenuAction();
        return;
    case TrayCommand::quit:
        quitAppAction();
        return;
    case TrayCommand::closeWindow:
        closeStudioShortcut();
        return;
    case TrayCommand::selectTheme:
        selectThemePack(action.key);
        return;
    case TrayCommand::selectBackdrop:
        selectDisplayBackdrop(action.key, action.mode);
        return;
    case TrayCommand::pickCustomPhoto:
        pickCustomPhotoFromMenuBar(action.key);
        return;
    case TrayCommand::togglePhotoPond:
        toggleDisplayPhotoPond(action.key);
        return;
    case TrayCommand::toggleFlip:
        toggleDisplayFlipHorizontal(action.key);
        return;
    case TrayCommand::importThemePack:
        importExternalThemeCartridge();
        return;
    case TrayCommand::openThemesFolder:
        openThemesFolderInFinder();
        return;
    }
}

void AppDelegate::showDisplayChoice() {
    rebuildStages();
    rebuildThemeLibraryMenu();
    publishStateIfStudioRunning();
}

void AppDelegate::selectThemePack(const std::string& id) {
    if (!id.empty()) {
        activateTheme(id);
    }
}

void AppDelegate::selectDisplayBackdrop(const std::string& key, const std::string& mode) {
    if (key.empty() || mode.empty()) {
        return;
    }
    displayBackdropModes[key] = mode;
    storeDisplayBackdropModes();
    showDisplayChoice();
}

void AppDelegate::toggleDisplayFlipHorizontal(const std::string& key) {
    if (key.empty()) {
        return;
    }
    displayFlipHorizontal[key] = !storedOr(displayFlipHorizontal, key, false);
    storeDisplayFlipHorizontal();
    showDisplayChoice();
}

void AppDelegate::toggleDisplayPhotoPond(const std::string& key) {
    if (key.empty()) {
        return;
    }
    displayPhotoPondEnabled[key] = !storedOr(displayPhotoPondEnabled, key, true);
    storeDisplayPhotoPondEnabled();
    showDisplayChoice();
}

void AppDelegate::pickCustomPhotoFromMenuBar(const std::string& key) {
    if (key.empty()) {
        return;
    }
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
    presentFilePanel({std::string(strings.panelSelectPhotoForDisplay), true, false, photoPatterns,
                      std::string(strings.panelFilterImages)},
                     [this, key](std::vector<std::filesystem::path> photo) {
                         if (!photo.empty()) {
                             setCustomPhoto(photo.front(), key, true);
                         }
                     });
}

void AppDelegate::importExternalThemeCartridge() {
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).toast;
    presentFilePanel({std::string(strings.panelSelectThemePack), true, true, themePackPatterns,
                      std::string(strings.panelFilterThemePacks)},
                     [this](std::vector<std::filesystem::path> pack) {
                         if (!pack.empty()) {
                             openThemeCartridge(pack.front());
                         }
                     });
}

void AppDelegate::presentFilePanel(const FilePanelRequest& request, FilePanelChosen chosen) {
    if (trayView) {
        trayView->presentFilePanel(request, std::move(chosen));
    } else if (chosen) {
        chosen({});
    }
}

void AppDelegate::presentCartridgeAlert(const std::string& message, const std::string& informative,
                                        const std::string& details) {
    if (trayView) {
        trayView->presentCartridgeAlert(message, informative, details);
    }
}

void AppDelegate::refuseCartridge(const std::filesystem::path& url, const std::string& title,
                                  const std::string& reason) {
    if (!trayView || !trayView->showsCartridgeAlert()) {
        refusedCartridges.clear();
    }
    const std::string name = platform::repairedUtf8(
        url.filename().empty() ? url.parent_path().filename().native() : url.filename().native());
    AppLogger::info("Theme pack not installed (" + name + "): " + reason);
    refusedCartridges.push_back({name, title, reason});
    if (refusedCartridges.size() == 1) {
        presentCartridgeAlert(title, reason);
        return;
    }
    // Several: how many, then each file and why; a long list shows its first lines and how many more
    // there are, and the details name every one.
    constexpr std::size_t kNamedInMessage = 10;
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).system;
    std::string message = strings.errThemePacksRefused(static_cast<std::int64_t>(refusedCartridges.size()));
    std::string details;
    for (std::size_t index = 0; index < refusedCartridges.size(); ++index) {
        const std::string line = refusedCartridges[index].name + ": " + refusedCartridges[index].reason;
        details += (index == 0 ? "" : "\n") + line;
        if (index < kNamedInMessage) {
            message += "\n" + line;
        }
    }
    if (refusedCartridges.size() > kNamedInMessage) {
        message += "\n" + strings.errThemePacksRefusedMore(
                              static_cast<std::int64_t>(refusedCartridges.size() - kNamedInMessage));
    }
    presentCartridgeAlert(std::string(strings.errCannotInstallThemePackTitle), message, details);
}
