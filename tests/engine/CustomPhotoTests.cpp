#include "EngineTestSupport.h"

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

TEST(CustomPhotos, CommittedPhotoIsStoredShownAndSaved) {
    const auto defaults = freshDefaults();
    writeTheme(ThemeCartridge::userThemesFolder() / "v", "01-velmora");
    const fs::path photo = platform::dataHomeDirectory() / "photos" / "lake.png";
    writeFile(photo, pngHeader());
    const std::vector<platform::ScreenInfo> screens = {screen("Left", 1), screen("Right", 2)};
    AppDelegate delegate(environmentWith(screens));
    delegate.reloadThemes();

    ASSERT_TRUE(delegate.setCustomPhoto(photo, "Left", true));
    const std::string mode = delegate.state().displayBackdropModes.at("Left");
    const fs::path stored = mode.substr(6);
    EXPECT_EQ(stored.parent_path(), AppDelegate::customBackdropsFolder());
    EXPECT_TRUE(fs::exists(stored));
    EXPECT_EQ(defaults->dictionaryValue("DisplayBackdropModesPref")->at("Left"),
              platform::DefaultsValue(mode));
    EXPECT_EQ(defaults->dictionaryValue("DisplayPhotoPondEnabledPref")->at("Left"),
              platform::DefaultsValue(true));
    const auto active = delegate.activeThemeCartridge();
    ASSERT_TRUE(active);
    EXPECT_EQ(delegate.resolveBackdrop(screens[0], 0, *active).id,
              "01-velmora#photo:" + stored.filename().string());

    // Without the commit flag only the fields change; a photo that can't be read changes nothing.
    defaults->remove("DisplayBackdropModesPref");
    ASSERT_TRUE(delegate.setCustomPhoto(photo, "Right", false));
    EXPECT_TRUE(delegate.state().displayBackdropModes.at("Right").starts_with("photo:"));
    EXPECT_FALSE(defaults->hasValue("DisplayBackdropModesPref"));
    EXPECT_FALSE(delegate.setCustomPhoto(photo.parent_path() / "missing.png", "Left", true));
    EXPECT_EQ(delegate.state().displayBackdropModes.at("Left"), mode);
}

} // namespace
