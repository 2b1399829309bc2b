/*
 * Launches an engine delegate on a fresh settings store and checks that one launch applies the
 * stored tier and language, leaves a session key file on disk and activates a theme from a library
 * that is not empty. It then changes the language at run time and checks that the kit's texts
 * follow.
 */
#include "EngineTestSupport.h"

#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/link/IPCFiles.h"
#include "shared/localization/AppLocalization.h"

namespace {

using namespace engine_test;

TEST(EngineLaunch, ReadsItsSettingsLoadsTheLibraryAndFollowsLanguageChanges) {
    auto defaults = freshDefaults();
    defaults->set("AppLanguagePref", "de");
    defaults->set("QualityTierPref", "eco");
    AppDelegate delegate(environmentWith({screen("Left", 1)}));
    delegate.applicationDidFinishLaunching();

    EXPECT_TRUE(delegate.engineLifecycle().hasFinishedLaunching());
    EXPECT_TRUE(std::filesystem::exists(sessionKeyFileURL()));
    EXPECT_EQ(delegate.state().qualityTier, "eco");
    EXPECT_EQ(AppLocalization::shared().activeLanguage(), AppLanguage::de);
    // The built-in themes of the installed tree are the library; the default theme is active.
    ASSERT_FALSE(delegate.availableThemeList().empty());
    EXPECT_EQ(delegate.activeThemeCartridge()->id, delegate.state().activeThemeId);

    // The kit's texts follow every language change.
    const auto kitTitle = [] { return Orvanta::config().strings.noUpdaterTitle; };
    EXPECT_EQ(kitTitle(), localizedOrvantaStrings("Nimbrel", AppLanguage::de).noUpdaterTitle);
    AppLocalization::shared().setPreference("ja", false);
    EXPECT_EQ(kitTitle(), localizedOrvantaStrings("Nimbrel", AppLanguage::ja).noUpdaterTitle);
    // The two languages must have different titles, or the checks above would pass even if the kit
    // kept its first language.
    EXPECT_NE(kitTitle(), localizedOrvantaStrings("Nimbrel", AppLanguage::de).noUpdaterTitle);
}

} // namespace
