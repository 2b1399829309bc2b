#include "EngineTestSupport.h"

#include "engine/BackdropMode.h"

namespace {

using namespace engine_test;
namespace fs = std::filesystem;
using Modes = std::map<std::string, std::string>;

class Backdrops : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = freshDefaults();
        const fs::path installed = ThemeCartridge::userThemesFolder();
        writeTheme(installed / "v", "01-velmora");
        writeTheme(installed / "k", "02-koi");
        writeTheme(installed / "f", "03-flat", "", false);
        photo = platform::dataHomeDirectory() / "photos" / "lake.png";
        writeFile(photo, pngHeader());
    }

    std::unique_ptr<AppDelegate> makeDelegate(std::vector<platform::ScreenInfo> screens) {
        auto delegate = std::make_unique<AppDelegate>(environmentWith(std::move(screens)));
        delegate->reloadThemes();
        return delegate;
    }

    // The cartridge ids each connected screen runs.
    static std::vector<std::string> resolvedIds(const AppDelegate& delegate) {
        const auto screens = delegate.currentScreens();
        const auto active = delegate.activeThemeCartridge();
        std::vector<std::string> ids;
        for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
            ids.push_back(delegate.resolveBackdrop(screens[i], i, *active).id);
        }
        return ids;
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    fs::path photo;
};

TEST(BackdropModeText, ParsesEveryForm) {
    using Kind = BackdropMode::Kind;
    struct Case {
        const char* text;
        Kind kind;
        std::optional<std::string> named;
        std::optional<std::string> role;
    };
    const std::vector<Case> cases = {
        {"same", Kind::same, std::nullopt, std::nullopt},
        {"auto_panorama", Kind::autoPanorama, std::nullopt, std::nullopt},
        {"scene:02-koi:secondary", Kind::scene, "02-koi", "secondary"},
        {"scene::02-koi:::primary:x", Kind::scene, "02-koi", "primary"},
        {"scene:02-koi", Kind::scene, "02-koi", std::nullopt},
        {"scene:", Kind::scene, "", std::nullopt},
        {"theme:", Kind::theme, "", std::nullopt},
        {"theme:a:b", Kind::theme, "a:b", std::nullopt},
        {"photo:/p/lake.png", Kind::photo, std::nullopt, std::nullopt},
        {"Same", Kind::other, std::nullopt, std::nullopt},
        {"", Kind::other, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        const BackdropMode mode = BackdropMode::parse(c.text);
        EXPECT_EQ(mode.kind, c.kind) << c.text;
        EXPECT_EQ(mode.namedThemeId(), c.named) << c.text;
        EXPECT_EQ(mode.role, c.role) << c.text;
    }
    EXPECT_EQ(BackdropMode::parse("photo:/p/lake.png").photoPath, "/p/lake.png");
}

TEST_F(Backdrops, ModeGrammar) {
    struct Case {
        const char* mode;
        const char* secondScreen;
    };
    const std::vector<Case> cases = {
        {"same", "01-velmora"},
        {"auto_panorama", "01-velmora#panorama"},
        {"", "01-velmora#panorama"},
        {"scene:02-koi:primary", "02-koi"},
        {"scene:02-koi:secondary", "02-koi#panorama"},
        {"scene:02-koi:secundary", "02-koi"},
        {"scene::02-koi::secondary:extra", "02-koi#panorama"},
        {"scene:02-koi", "01-velmora"},
        {"scene:09-missing:primary", "01-velmora"},
        {"scene:03-flat:secondary", "03-flat"},
        {"theme:02-koi", "02-koi"},
        {"theme:09-missing", "01-velmora#panorama"},
        {"photo:/no/such/photo.png", "01-velmora#panorama"},
        {"photo:", "01-velmora#panorama"},
        {"nonsense", "01-velmora"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        auto delegate = makeDelegate({screen("Left", 1), screen("Right", 2)});
        delegate->state().displayBackdropModes = {{"Right", c.mode}};
        EXPECT_EQ(resolvedIds(*delegate), (std::vector<std::string>{"01-velmora", c.secondScreen}));
    }
}

TEST_F(Backdrops, PhotoModeUsesTheDisplaysPhotoSettings) {
    auto delegate = makeDelegate({screen("Left", 1)});
    delegate->state().displayBackdropModes = {{"Left", "photo:" + photo.string()}};
    delegate->state().displayPhotoHorizonUv = {{"Left", 0.3}};
    delegate->state().displayPhotoFocalX = {{"Left", 0.25}};
    delegate->state().displayPhotoPondEnabled = {{"Left", false}};
    const auto s = delegate->currentScreens();
    const ThemeCartridge noPond = delegate->resolveBackdrop(s[0], 0, *delegate->activeThemeCartridge());
    EXPECT_EQ(noPond.id, "01-velmora#photo:lake.png");
    EXPECT_EQ(noPond.bgImageURL, photo);
    EXPECT_FALSE(noPond.waterEnabled);
    EXPECT_FLOAT_EQ(noPond.focalX, 0.25f);
    EXPECT_TRUE(noPond.particlesEnabled);

    delegate->state().displayPhotoPondEnabled.clear();
    delegate->state().displayPhotoParticlesEnabled = {{"Left", false}};
    const ThemeCartridge withPond = delegate->resolveBackdrop(s[0], 0, *delegate->activeThemeCartridge());
    EXPECT_TRUE(withPond.waterEnabled);
    EXPECT_FLOAT_EQ(withPond.horizonUv, 0.3f);
    EXPECT_FALSE(withPond.particlesEnabled);
}

TEST_F(Backdrops, AutoPanoramaOnTheOnlyScreenShowsTheThemeAndFlipApplies) {
    auto delegate = makeDelegate({screen("Left", 1)});
    delegate->state().displayBackdropModes = {{"Left", "auto_panorama"}};
    EXPECT_EQ(resolvedIds(*delegate), (std::vector<std::string>{"01-velmora"}));
    EXPECT_EQ(delegate->explicitBackdropMode("Left", delegate->currentScreens()),
              "scene:01-velmora:secondary");

    delegate->state().displayFlipHorizontal = {{"Left", true}};
    const auto s = delegate->currentScreens();
    const ThemeCartridge flipped = delegate->resolveBackdrop(s[0], 0, *delegate->activeThemeCartridge());
    EXPECT_TRUE(flipped.flipHorizontal);
    EXPECT_EQ(flipped.flipped(true), flipped);
}

TEST_F(Backdrops, DesktopPicturesFollowTheModes) {
    auto single = makeDelegate({screen("Left", 1)});
    auto plan = single->desktopPicturePlan();
    ASSERT_TRUE(plan);
    EXPECT_TRUE(plan->allScreens);
    EXPECT_EQ(plan->themeId, "01-velmora");
    EXPECT_EQ(plan->allScreensPicture, single->activeThemeCartridge()->staticMenuBarURL);

    auto two = makeDelegate({screen("Left", 1), screen("Right", 2)});
    plan = two->desktopPicturePlan();
    ASSERT_TRUE(plan);
    EXPECT_FALSE(plan->allScreens);
    ASSERT_EQ(plan->entries.size(), 2u);
    EXPECT_EQ(plan->entries[0].name, "0_01-velmora");
    EXPECT_EQ(plan->entries[1].name, "1_01-velmora#panorama");
    EXPECT_EQ(plan->fallbackName, "01-velmora");

    AppDelegate empty(environmentWith({screen("Left", 1)}));
    EXPECT_FALSE(empty.desktopPicturePlan());
}

TEST_F(Backdrops, ExplicitModes) {
    auto delegate = makeDelegate({screen("Left", 1), screen("Right", 2)});
    const auto screens = delegate->currentScreens();
    EXPECT_EQ(delegate->explicitBackdropMode("Left", screens), "scene:01-velmora:primary");
    EXPECT_EQ(delegate->explicitBackdropMode("Right", screens), "scene:01-velmora:secondary");
    delegate->state().displayBackdropModes = {{"Right", "theme:02-koi"}, {"Away", ""}};
    EXPECT_EQ(delegate->explicitBackdropMode("Right", screens), "theme:02-koi");
    EXPECT_EQ(delegate->explicitBackdropMode("Away", screens), "");
    EXPECT_EQ(delegate->explicitBackdropMode("Nowhere", screens), "same");

    delegate->state().activeThemeId = "03-flat";
    EXPECT_EQ(delegate->explicitBackdropMode("Left", screens), "scene:03-flat:primary");
}

TEST_F(Backdrops, SwapKeepsWhatEachDisplayShowedAndStoresAllSix) {
    auto delegate = makeDelegate({screen("Left", 1), screen("Right", 2)});
    delegate->state().displayFlipHorizontal = {{"Left", true}};
    delegate->state().displayPhotoHorizonUv = {{"Right", 0.4}};
    const auto before = resolvedIds(*delegate);

    delegate->swapDisplays("Left", "Right");
    EXPECT_EQ(delegate->state().displayBackdropModes,
              (Modes{{"Left", "scene:01-velmora:secondary"}, {"Right", "scene:01-velmora:primary"}}));
    EXPECT_EQ(delegate->state().displayFlipHorizontal, (std::map<std::string, bool>{{"Right", true}}));
    EXPECT_EQ(delegate->state().displayPhotoHorizonUv, (std::map<std::string, double>{{"Left", 0.4}}));
    const std::vector<std::string> swapped = resolvedIds(*delegate);
    EXPECT_EQ(swapped[0], before[1]);
    EXPECT_EQ(swapped[1], before[0]);
    for (const char* key :
         {"DisplayBackdropModesPref", "DisplayPhotoPondEnabledPref", "DisplayPhotoParticlesEnabledPref",
          "DisplayPhotoHorizonUvPref", "DisplayPhotoFocalXPref", "DisplayFlipHorizontalPref"}) {
        EXPECT_TRUE(defaults->dictionaryValue(key)) << key;
    }
    EXPECT_EQ(defaults->dictionaryValue("DisplayFlipHorizontalPref")->at("Right"),
              platform::DefaultsValue(true));

    // With itself or with no key: nothing changes and nothing is stored.
    auto untouched = makeDelegate({screen("Left", 1), screen("Right", 2)});
    defaults->remove("DisplayBackdropModesPref");
    untouched->swapDisplays("Left", "Left");
    untouched->swapDisplays("Left", "");
    EXPECT_TRUE(untouched->state().displayBackdropModes.empty());
    EXPECT_FALSE(defaults->hasValue("DisplayBackdropModesPref"));
}

} // namespace
