/*
 * Checks the variants derived from one theme cartridge and the rules for comparing cartridges. The
 * derivation tests start from the same sample theme, call panoramaVariant, photoVariant or
 * flipped, and compare the returned copy with the base. Pictures are written to a temporary folder
 * where the result depends on a file's presence or size; the mirroring and equality tests use
 * paths alone. The last two tests cover the list of photo backdrops in use and the default control
 * sets for water and indoor themes.
 */
#include "shared/themes/ThemeCartridge.h"

#include "ThemeFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// A parsed-looking cartridge without touching the disk.
ThemeCartridge forest(const std::filesystem::path& folder) {
    ThemeCartridge c;
    c.id = "forest";
    c.pondSaveId = "forest";
    c.title = "Woods";
    c.displayTitle = "Woods";
    c.folderURL = folder;
    c.bgImageURL = folder / "bg.png";
    c.secondaryBgImageURL = folder / "dusk.png";
    c.secondarySceneLabel = "Dusk";
    // The second point has x = 1.4, outside 0 to 1, so that mirroring has something to clamp.
    c.initialSkyCoords = {{0.25f, 0.5f, 1.0f}, {1.4f, 0.1f, 0.0f}};
    c.initialWaterCoords = {{0.75f, 0.2f, 0.3f}};
    c.focalX = 0.3f;
    c.presets = {{"One", {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    return c;
}

TEST(ThemeCartridgeDerivations, PanoramaSpreadsTheSecondaryScene) {
    TempFolder dir;
    // The file has to exist: the variant is made only while the secondary picture is on disk.
    writeFile(dir.path() / "dusk.png", pngHeader(64, 32));
    const ThemeCartridge base = forest(dir.path());

    const ThemeCartridge pano = base.panoramaVariant();
    // The variant gets its own id but keeps the base's pond save id, so both refer to the same
    // saved pond.
    EXPECT_EQ(pano.id, "forest#panorama");
    EXPECT_EQ(pano.pondSaveId, "forest");
    EXPECT_EQ(pano.displayTitle, "Woods \u00B7 Dusk");
    EXPECT_EQ(pano.bgImageURL, dir.path() / "dusk.png");
    EXPECT_EQ(pano.staticMenuBarURL, dir.path() / "dusk.png");
    EXPECT_EQ(pano.secondaryBgImageURL, dir.path() / "dusk.png");
    EXPECT_FLOAT_EQ(pano.focalX, 0.36f);
    EXPECT_FALSE(pano.celestialEnabled);
    // The coordinates were placed for the primary picture and are dropped for the other scene;
    // presets carry over.
    EXPECT_TRUE(pano.initialSkyCoords.empty());
    EXPECT_TRUE(pano.initialWaterCoords.empty());
    EXPECT_EQ(pano.presets, base.presets);

    // Without a secondary picture, or once its file is gone, the panorama is the theme itself.
    ThemeCartridge single = base;
    single.secondaryBgImageURL.reset();
    EXPECT_EQ(single.panoramaVariant().id, "forest");
    EXPECT_EQ(single.panoramaVariant().bgImageURL, base.bgImageURL);
    // The same base object now gives a different answer, which shows that the file is looked up at
    // each call.
    std::filesystem::remove(dir.path() / "dusk.png");
    const ThemeCartridge gone = base.panoramaVariant();
    EXPECT_EQ(gone.id, "forest");
    EXPECT_EQ(gone.displayTitle, "Woods");
    EXPECT_FLOAT_EQ(gone.focalX, 0.3f);
    EXPECT_EQ(gone.initialSkyCoords.size(), base.initialSkyCoords.size());
}

TEST(ThemeCartridgeDerivations, PhotoTakesTheBaseSceneWithTheUsersFraming) {
    TempFolder dir;
    const auto photo = dir.path() / "Lake.png";
    writeFile(photo, pngHeader(1200, 800));
    ThemeCartridge base = forest(dir.path());
    base.underwaterAtlasURL = dir.path() / "koi.png";
    base.koiCount = 6;
    base.customShaderURL = dir.path() / "scene.fx";
    base.customScriptURL = dir.path() / "theme.js";
    base.mistOpacity = 0.8f;

    // The focal value 1.7 is out of range on purpose and must come back as 1.0. No horizon is
    // passed, so it is taken from the base.
    const ThemeCartridge on = base.photoVariant(photo, true, true, std::nullopt, 1.7f);
    EXPECT_EQ(on.id, "forest#photo:Lake.png");
    EXPECT_EQ(on.pondSaveId, "forest");
    EXPECT_EQ(on.title, "Lake");
    EXPECT_EQ(on.displayTitle, "Lake");
    EXPECT_EQ(on.primarySceneLabel, "Lake");
    EXPECT_EQ(on.rawManifestJSON, "{}");
    EXPECT_EQ(on.bgImageURL, photo);
    EXPECT_EQ(on.previewImageURL, photo);
    EXPECT_FALSE(on.secondaryBgImageURL);
    EXPECT_FALSE(on.customShaderURL);
    EXPECT_FALSE(on.customScriptURL);
    EXPECT_FLOAT_EQ(on.texWidth, 1200);
    EXPECT_FLOAT_EQ(on.texHeight, 800);
    EXPECT_FLOAT_EQ(on.focalX, 1.0f);
    EXPECT_FLOAT_EQ(on.horizonUv, 0.493f);
    // The base has 6 koi and an underwater atlas, so the count is raised to the minimum of 22.
    EXPECT_EQ(on.koiCount, 22);
    EXPECT_FALSE(on.celestialEnabled);
    // The theme's mist is thinned over a photo: 0.8 * 0.65 = 0.52.
    EXPECT_FLOAT_EQ(on.mistOpacity, 0.8f * 0.65f);
    EXPECT_EQ(on.waterCount, 42);

    // With water off, the horizon of 0.5 passed here is ignored, and koi, mist and water particles
    // go as well. Sky particles remain, since the particle switch is still on.
    const ThemeCartridge off = base.photoVariant(photo, false, true, 0.5f, 0.5f);
    EXPECT_FALSE(off.waterEnabled);
    EXPECT_EQ(off.koiCount, 0);
    EXPECT_FLOAT_EQ(off.horizonUv, 0.02f);
    EXPECT_FALSE(off.mistEnabled);
    EXPECT_FALSE(off.weatherDefaultEnabled);
    EXPECT_EQ(off.waterCount, 0);
    EXPECT_EQ(off.skyCount, 26);

    const ThemeCartridge noParticles = base.photoVariant(photo, true, false, std::nullopt, 0.5f);
    EXPECT_FALSE(noParticles.particlesEnabled);
    EXPECT_EQ(noParticles.skyCount + noParticles.waterCount + noParticles.breezeExtraCount, 0);

    // Horizon: base without water falls back to 0.46; a set horizon is clamped to 0.18...0.72.
    ThemeCartridge dry = base;
    dry.waterEnabled = false;
    EXPECT_FLOAT_EQ(dry.photoVariant(photo, true, true, std::nullopt, 0.5f).horizonUv, 0.46f);
    EXPECT_FLOAT_EQ(base.photoVariant(photo, true, true, 0.9f, 0.5f).horizonUv, 0.72f);
    EXPECT_FLOAT_EQ(base.photoVariant(photo, true, true, 0.1f, 0.5f).horizonUv, 0.18f);

    // Koi: at least 22 with an underwater atlas, none without.
    base.koiCount = 28;
    // 28 is already above the minimum and is kept, so 22 is a floor and not a fixed count.
    EXPECT_EQ(base.photoVariant(photo, true, true, std::nullopt, 0.5f).koiCount, 28);
    base.underwaterAtlasURL.reset();
    EXPECT_EQ(base.photoVariant(photo, true, true, std::nullopt, 0.5f).koiCount, 0);

    // An unreadable photo gets the standard size.
    const auto text = dir.path() / "notes.jpg";
    writeFile(text, "not a picture");
    const ThemeCartridge unreadable = base.photoVariant(text, true, true, std::nullopt, 0.5f);
    EXPECT_FLOAT_EQ(unreadable.texWidth, 3840);
    EXPECT_FLOAT_EQ(unreadable.texHeight, 2160);
}

// A width of 8193 is enough for refusal although the height is only 100. Unlike an unreadable
// file, which still gets a standard size, an oversized photo gives back the base theme.
TEST(ThemeCartridgeDerivations, PhotoOverTheSizeLimitKeepsTheThemesOwnScene) {
    TempFolder dir;
    const auto huge = dir.path() / "Huge.png";
    writeFile(huge, pngHeader(8193, 100));
    const ThemeCartridge base = forest(dir.path());
    const ThemeCartridge result = base.photoVariant(huge, true, true, std::nullopt, 0.5f);
    EXPECT_EQ(result.id, "forest");
    EXPECT_EQ(result.bgImageURL, base.bgImageURL);
}

TEST(ThemeCartridgeDerivations, MirroringRoundTripsAndClamps) {
    const ThemeCartridge base = forest("/themes/forest");
    const ThemeCartridge once = base.flipped(true);
    EXPECT_TRUE(once.flipHorizontal);
    EXPECT_FLOAT_EQ(once.focalX, 0.7f);
    // forest() leaves celestialCenter alone, so 0.682 and 0.64 are the cartridge's defaults. Only
    // x is mirrored.
    EXPECT_FLOAT_EQ(once.celestialCenter[0], 1.0f - 0.682f);
    EXPECT_FLOAT_EQ(once.celestialCenter[1], 0.64f);
    EXPECT_FLOAT_EQ(once.initialSkyCoords[0][0], 0.75f);
    EXPECT_FLOAT_EQ(once.initialSkyCoords[0][1], 0.5f);
    EXPECT_FLOAT_EQ(once.initialSkyCoords[1][0], 0.0f); // 1 - 1.4 clamped
    EXPECT_FLOAT_EQ(once.initialWaterCoords[0][0], 0.25f);
    EXPECT_EQ(once.flipped(true).focalX, once.focalX); // already mirrored: unchanged

    const ThemeCartridge back = once.flipped(false);
    EXPECT_FALSE(back.flipHorizontal);
    // Subtracting from 1 twice in float may not restore the exact value, hence the tolerance.
    EXPECT_NEAR(back.focalX, 0.3f, 1e-6);
    EXPECT_NEAR(back.celestialCenter[0], 0.682f, 1e-6);
    // Mirroring loses out-of-range values: 1.4 became -0.4, was clamped to 0, and returns as 1.
    EXPECT_FLOAT_EQ(back.initialSkyCoords[1][0], 1.0f); // came back clamped

    ThemeCartridge photo = base;
    // The "#photo:" part of the id marks a photo variant, whose focal point is the user's own
    // framing and stays at 0.3 when mirrored.
    photo.id = "forest#photo:Lake.heic";
    EXPECT_FLOAT_EQ(photo.flipped(true).focalX, 0.3f);
}

TEST(ThemeCartridgeDerivations, EqualityLooksOnlyAtWhatAStageShows) {
    const ThemeCartridge a = forest("/themes/for\u00E9t");
    ThemeCartridge b = a;
    b.subtitle = "other";
    b.mistOpacity = 0.1f;
    b.presets.clear();
    // Focal points 0.0005 apart still count as equal, while 0.002 below does not, so the tolerance
    // lies between them.
    b.focalX = a.focalX + 0.0005f;
    b.folderURL = "/themes/fore\u0301t"; // decomposed e with acute accent
    EXPECT_TRUE(a == b);

    ThemeCartridge c = a;
    c.focalX = a.focalX + 0.002f;
    EXPECT_FALSE(a == c);
    c = a;
    // NaN is within no tolerance of anything, itself included, so such a cartridge is unequal even
    // to itself.
    c.horizonUv = std::nanf("");
    EXPECT_FALSE(c == c);
    // The unary plus turns each lambda into a plain function pointer. Without it the lambdas would
    // have different types and the braced list could not be deduced.
    for (auto change :
         {+[](ThemeCartridge& x) { x.id = "other"; }, +[](ThemeCartridge& x) { x.version = "2"; },
          +[](ThemeCartridge& x) { x.bgImageURL = "/other.png"; }, +[](ThemeCartridge& x) { x.koiCount = 3; },
          +[](ThemeCartridge& x) { x.waterEnabled = false; },
          +[](ThemeCartridge& x) { x.flipHorizontal = true; }}) {
        // Starting from a fresh copy makes each change alone responsible for the inequality.
        c = a;
        change(c);
        EXPECT_FALSE(a == c);
    }
}

TEST(ThemeCartridgeDerivations, PhotoBackdropPathsSkipEmptyNames) {
    const std::map<std::string, std::string> modes = {{"a", "photo:/pics/./Lake.png"},
                                                      {"b", "photo:"},
                                                      {"c", "scene"},
                                                      {"d", "photo:/pics/Cafe\u0301.png"}};
    // The order follows the map's keys. "./" is removed and the decomposed e with its accent comes
    // out composed, so one file has one spelling.
    EXPECT_EQ(photoBackdropURLs(modes), (std::vector<std::string>{"/pics/Lake.png", "/pics/Caf\u00E9.png"}));
}

TEST(ThemeUIControlsDefaults, WaterAndIndoorSets) {
    // The first flag selects water, the second indoor.
    const ThemeUIControls water = ThemeUIControls::defaults(true, false, AppLanguage::en);
    EXPECT_EQ(water.actionButtonIcon, "wind");
    EXPECT_EQ(water.presetTitle, "Lighting & Water Shimmer Mood");
    EXPECT_FALSE(water.showCelestialChannel);
    EXPECT_TRUE(water.showWaterLooper);
    EXPECT_TRUE(water.showWaveDrivesMusic);
    EXPECT_EQ(water.rainStyleLabels.size(), 3u);

    const ThemeUIControls indoor = ThemeUIControls::defaults(false, true, AppLanguage::en);
    EXPECT_EQ(indoor.actionButtonIcon, "cup.and.saucer.fill");
    EXPECT_EQ(indoor.presetTitle, "Window Glow & Bokeh Mood");
    EXPECT_TRUE(indoor.showCelestialChannel);
    EXPECT_TRUE(indoor.showRainChannel);
    EXPECT_FALSE(indoor.showWaterLooper);
    EXPECT_FALSE(indoor.showWaveDrivesMusic);
    EXPECT_NE(water, indoor);
}

} // namespace
