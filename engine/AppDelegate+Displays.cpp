#include "engine/AppDelegate.h"

#include "engine/DisplayKeys.h"
#include "platform/DesktopPicturesKde.h"
#include "shared/localization/AppLocalization.h"

#include <algorithm>

std::vector<platform::ScreenInfo> AppDelegate::currentScreens() const {
    std::vector<platform::ScreenInfo> screens =
        environment.screens ? environment.screens->screens() : std::vector<platform::ScreenInfo>{};
    if (environment.stageSurface == platform::StageSurface::plasmaWallpaper && plasmaPrimaryGeometry) {
        const platform::PlasmaRect& primary = *plasmaPrimaryGeometry;
        const auto found = std::find_if(screens.begin(), screens.end(), [&primary](const auto& screen) {
            const platform::ScreenRect& g = screen.geometry;
            return platform::PlasmaRect{g.x, g.y, g.width, g.height} == primary;
        });
        if (found != screens.end()) {
            std::rotate(screens.begin(), found, found + 1);
        }
    }
    return screens;
}

std::string AppDelegate::screenKey(const platform::ScreenInfo& screen, int index) const {
    return ::screenKey(screen, index, currentScreens());
}

std::string AppDelegate::displayLabel(const platform::ScreenInfo& screen, int index) const {
    return ::displayLabel(screen, index, currentScreens(), AppLocalization::shared().activeLanguage());
}
