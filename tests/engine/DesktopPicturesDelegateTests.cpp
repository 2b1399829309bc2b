#include "EngineTestSupport.h"

#include "engine/WallpaperSessionGuard.h"
#include "platform/ServiceWorker.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

std::string shownOn(const fs::path& file, const std::string& key) {
    std::ifstream in(file);
    const auto mapping = nlohmann::json::parse(in, nullptr, false);
    return mapping.is_object() && mapping.contains(key) ? mapping[key].get<std::string>() : "";
}

} // namespace

// The delegate stages the active theme's picture of each screen on the desktop place named after its
// connector, and its clean quit gives the user's pictures back.
TEST(DelegateDesktopPictures, AppliedPerScreenAndRestoredAtQuit) {
    const auto defaults = freshDefaults();
    writeTheme(ThemeCartridge::userThemesFolder() / "v", "01-velmora");
    const fs::path mine = platform::homeDirectory() / "Pictures" / "mine.jpg";
    writeFile(mine, "the user's own picture");
    const fs::path file = platform::homeDirectory() / "desktop.json";
    writeFile(file, nlohmann::json({{"HDMI-1", mine.string()}, {"DP-1", mine.string()}}).dump());
    ::setenv(platform::kDesktopPicturesFileVariable, file.c_str(), 1);

    std::vector<platform::ScreenInfo> screens = {screen("Left", 1), screen("Right", 2)};
    screens[0].connector = "DP-1";
    screens[1].connector = "HDMI-1";
    AppDelegate delegate(environmentWith(screens));
    delegate.reloadThemes();
    delegate.applyThemeToScreens();
    // The desktop is asked on the service worker.
    platform::ServiceWorker::drainAll();

    const fs::path staged = WallpaperSessionGuard::shared().activeBackdropDir();
    EXPECT_EQ(shownOn(file, "DP-1"), (staged / "active_backdrop_0_01-velmora.png").string());
    EXPECT_EQ(shownOn(file, "HDMI-1"), (staged / "active_backdrop_1_01-velmora_panorama.png").string());

    delegate.performQuitCleanup();
    EXPECT_EQ(shownOn(file, "DP-1"), mine.string());
    EXPECT_EQ(shownOn(file, "HDMI-1"), mine.string());
    EXPECT_FALSE(fs::exists(WallpaperSessionGuard::shared().sessionFlagFile()));

    // Once quit (a relaunch may keep the process a while), nothing puts the theme's pictures back.
    delegate.applyThemeToScreens();
    delegate.activateTheme("01-velmora");
    platform::ServiceWorker::drainAll();
    EXPECT_EQ(shownOn(file, "DP-1"), mine.string());
    EXPECT_EQ(shownOn(file, "HDMI-1"), mine.string());
    EXPECT_FALSE(fs::exists(WallpaperSessionGuard::shared().sessionFlagFile()));
}
