#include "engine/AppDelegate.h"

#include "engine/DisplayKeys.h"
#include "shared/localization/AppLocalization.h"

std::vector<platform::ScreenInfo> AppDelegate::currentScreens() const {
    return environment.screens ? environment.screens->screens() : std::vector<platform::ScreenInfo>{};
}

std::string AppDelegate::screenKey(const platform::ScreenInfo& screen, int index) const {
    return ::screenKey(screen, index, currentScreens());
}

std::string AppDelegate::displayLabel(const platform::ScreenInfo& screen, int index) const {
    return ::displayLabel(screen, index, currentScreens(), AppLocalization::shared().activeLanguage());
}
