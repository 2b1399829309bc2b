/*
 * Switches the language of the studio process and relabels what is on screen.
 * `switchProcessLanguage` does the part common to both triggers and returns the new language with
 * its strings. `setAppLanguage` then relabels the model's own lists and informs the engine,
 * whereas `applyStateSnapshot` rebuilds them from the snapshot and sends nothing back.
 */
#include "studio/StudioHelperAppDelegate.h"

#include "platform/QtTranslations.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CatalogAndUpdateManager.h"
#include "studio/LocalizedLabels.h"

// The process-language switch, shared by the user's own picker and a changed preference in a snapshot,
// and the re-labelling of what is already on screen.

std::pair<AppLanguage, AppLocaleStrings>
StudioHelperAppDelegate::switchProcessLanguage(const std::string& preference) {
    const AppLanguage language = AppLocalization::shared().setPreference(preference, true);
    platform::useQtLanguage(qtTranslationName(language), qtLocaleName(language),
                            interfaceFontFamilies(language));
    AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
    Orvanta::updateStrings(localizedOrvantaStrings("Nimbrel", strings));
    CatalogAndUpdateManager::shared().refreshStatusText();
    vm.setAppLanguagePref(preference);
    vm.setActiveLanguage(language);
    // Comes after the model has its new language, which `activeStrings` reads.
    buildStudioMainMenu();
    return {language, std::move(strings)};
}

// A folder that does not load is skipped. If none loads, or the list is empty, the local themes
// are used instead.
std::vector<ThemeCartridge> StudioHelperAppDelegate::themesFromFolders(const std::vector<std::string>& paths,
                                                                       AppLanguage language) {
    std::vector<ThemeCartridge> themes;
    for (const std::string& path : paths) {
        if (std::optional<ThemeCartridge> theme =
                ThemeCartridge::load(std::filesystem::path(path), language)) {
            themes.push_back(std::move(*theme));
        }
    }
    return themes.empty() ? loadLocalThemes(language) : themes;
}

void StudioHelperAppDelegate::setAppLanguage(const std::string& chosen) {
    const std::string preference = AppLocalization::normalizedPreference(chosen);
    const auto [language, strings] = switchProcessLanguage(preference);
    vm.setUpdateStatusText(CatalogAndUpdateManager::shared().lastCheckedStatus());
    // Uses the folders remembered from the last snapshot that loaded themes.
    vm.setThemes(themesFromFolders(loadedFolderPaths, language));
    vm.setMusicPlaylist(localizedPlaylist(vm.musicPlaylist(), strings));
    std::vector<DisplayOptionItem> displays = vm.displays();
    for (DisplayOptionItem& item : displays) {
        item.label = localizedDisplayLabel(item.label, false, strings);
    }
    vm.setDisplays(std::move(displays));
    std::vector<DisplayBackdropConfig> backdrops = vm.displayBackdrops();
    for (DisplayBackdropConfig& config : backdrops) {
        config.displayLabel = localizedDisplayLabel(config.displayLabel, config.isBuiltIn, strings);
    }
    vm.setDisplayBackdrops(std::move(backdrops));

    // Sends the normalized preference, not the resolved language. It is the value now in the
    // model, so a snapshot that repeats it does not by itself cause another switch.
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::setAppLanguage);
    command.stringValue = preference;
    send(command);
}
