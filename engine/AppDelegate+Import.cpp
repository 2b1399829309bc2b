#include "engine/AppDelegate.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

// Theme packs the user or the system hands to the engine.

AppDelegate::ThemePackImportOutcome AppDelegate::importThemePack(const std::filesystem::path& url) {
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    return {std::nullopt, strings.system.errImportGeneric(url.filename().string())};
}
