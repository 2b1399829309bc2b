#include "EngineTestSupport.h"
#include "FakeEngine.h"
#include "engine/StudioSnapshotBuilder.h"
#include "shared/localization/AppLocalization.h"

#include <gtest/gtest.h>

using engine_fake::FakeEngine;

namespace {

class StudioSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        engine_test::freshDefaults();
        AppLocalization::shared().setPreference("en", false);
    }
};

// The real delegate's backdrop entries, for screens of a test set and no stages.
std::vector<DisplayBackdropConfig> delegateBackdrops(AppDelegate& delegate) {
    return buildStudioStateSnapshot(delegate, false, std::nullopt).displayBackdrops;
}

TEST_F(StudioSnapshotTest, DisplayEntriesFollowTheScreens) {
    AppDelegate one(engine_test::environmentWith({engine_test::screen("Studio Display", 7, 1439.5, 0.4)}));
    const StudioStateSnapshot single = buildStudioStateSnapshot(one, false, std::nullopt);
    ASSERT_EQ(single.displays.size(), 1u);
    ASSERT_EQ(single.displayBackdrops.size(), 1u);
    const DisplayBackdropConfig& only = single.displayBackdrops[0];
    EXPECT_TRUE(only.isMain);
    EXPECT_EQ(only.mode, "same");
    EXPECT_EQ(only.displayKey, single.displays[0].key);
    EXPECT_EQ(only.pixelWidth, 1440);
    EXPECT_EQ(only.pixelHeight, 1);
    // No theme and no stored horizon: the 32-bit default widened.
    EXPECT_EQ(only.photoHorizonUv, static_cast<double>(0.46f));
    EXPECT_EQ(only.photoHorizonUv, 0.46000000834465027);
    EXPECT_FALSE(only.hasConnectedPond);

    AppDelegate two(engine_test::environmentWith({engine_test::screen("A", 1), engine_test::screen("B", 2)}));
    const auto both = delegateBackdrops(two);
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[1].mode, "auto_panorama");
    EXPECT_FALSE(both[1].isMain);
}

TEST_F(StudioSnapshotTest, PhotoModesNameThePhotoInCanonicalComposition) {
    AppDelegate delegate(
        engine_test::environmentWith({engine_test::screen("A", 1), engine_test::screen("B", 2)}));
    // "e" followed by a combining acute accent.
    delegate.state().displayBackdropModes["A"] = "photo:/store/Cafe\xCC\x81.jpg";
    delegate.state().displayBackdropModes["B"] = "theme:02-other";
    const auto configs = delegateBackdrops(delegate);
    EXPECT_EQ(configs[0].customPhotoPath, "/store/Cafe\xCC\x81.jpg");
    EXPECT_EQ(configs[0].customPhotoName, "Caf\xC3\xA9.jpg");
    EXPECT_EQ(configs[1].customPhotoPath, "");
    EXPECT_EQ(configs[1].customPhotoName, "");
}

TEST_F(StudioSnapshotTest, PondListsEachFishOnceLargestFirst) {
    FakeEngine engine;
    engine.makeStages(scenetest::pondTheme());
    SceneSimulation& left = engine.stage(0).simulation();
    SceneSimulation& right = engine.stage(1).simulation();
    ASSERT_GT(left.koiCount, 0);
    ASSERT_GT(right.koiCount, 0);
    // The right stage lists a fish of the left one too, with other values.
    KoiState twin = left.koiSchool.front();
    twin.customName = "right copy";
    right.koiSchool.push_back(twin);
    ++right.koiCount;
    left.koiSchool.front().customName = "left original";

    const PondStateSnapshot pond = buildStudioStateSnapshot(engine, false, std::nullopt).pond;
    EXPECT_TRUE(pond.available);
    EXPECT_EQ(pond.fishCount, static_cast<std::int64_t>(pond.fishes.size()));
    EXPECT_EQ(pond.fishes.size(), left.koiSchool.size() + right.koiSchool.size() - 1);
    int twins = 0;
    for (const PondFishItem& fish : pond.fishes) {
        if (fish.id == twin.id) {
            ++twins;
            EXPECT_EQ(fish.customName, "left original");
        }
    }
    EXPECT_EQ(twins, 1);
    EXPECT_TRUE(std::is_sorted(
        pond.fishes.begin(), pond.fishes.end(),
        [](const PondFishItem& a, const PondFishItem& b) { return a.sizeScale > b.sizeScale; }));
    EXPECT_EQ(pond.shopSpecies.size(), 3u);
    EXPECT_EQ(pond.pondCoins, engine.pond->sharedPondCoins);

    // The buttons' rules come with the pond: a poor pond adopts nothing, its fish still go.
    engine.pond->sharedPondCoins = 0;
    left.koiSchool.back().isLocked = true;
    const PondStateSnapshot poor = buildStudioStateSnapshot(engine, false, std::nullopt).pond;
    EXPECT_FALSE(poor.canAdoptStarterFry);
    for (const PondShopSpeciesItem& species : poor.shopSpecies) {
        EXPECT_FALSE(species.isAffordable) << species.speciesCode;
    }
    for (const PondFishItem& fish : poor.fishes) {
        EXPECT_EQ(fish.isReleasable, fish.id != left.koiSchool.back().id) << fish.id;
    }
    PondStateSnapshot ruled = poor;
    applyPondRules(ruled);
    EXPECT_EQ(poor, ruled);

    // The leftmost pond stage's banner stands in for an empty shared banner.
    engine.pond->sharedPondBanner.clear();
    engine.pond->pondStages().front()->simulation().pondStatusBanner = "left banner";
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).pond.statusBanner, "left banner");
    engine.pond->sharedPondBanner = "shared";
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).pond.statusBanner, "shared");
}

TEST_F(StudioSnapshotTest, NoPondStageSendsTheInitialPond) {
    FakeEngine engine;
    engine.makeStages(scenetest::dryTheme());
    EXPECT_EQ(buildStudioStateSnapshot(engine, false, std::nullopt).pond, PondStateSnapshot{});
    FakeEngine bare;
    const PondStateSnapshot pond = buildStudioStateSnapshot(bare, false, std::nullopt).pond;
    EXPECT_FALSE(pond.available);
    EXPECT_EQ(pond.pondCoins, 120);
    EXPECT_EQ(pond.maxCapacity, 22);
    EXPECT_TRUE(pond.shopSpecies.empty());
}

TEST_F(StudioSnapshotTest, MusicFlagsFollowTheCurrentEntry) {
    FakeEngine engine;
    MusicTrackItem builtin{"builtin:0", "Song", MusicTrackKind::builtinSynth, std::nullopt, std::nullopt, 60};
    MusicTrackItem file{"user:1", "File", MusicTrackKind::audioFile, "/m.mp3", std::nullopt, 60};
    struct Case {
        std::vector<MusicTrackItem> playlist;
        std::string current;
        bool melody, builtinPaused, playerPaused, expectPlaying, expectPaused;
    };
    const Case cases[] = {
        {{builtin, file}, "builtin:0", true, true, false, false, true},
        {{builtin, file}, "user:1", true, true, false, true, false},
        {{builtin, file}, "user:1", true, false, true, false, true},
        // An id outside the playlist: the first entry decides.
        {{builtin, file}, "gone", true, true, false, false, true},
        {{file, builtin}, "gone", true, true, false, true, false},
        {{}, "builtin:0", true, false, true, false, true},
        // The music switch off: neither, whatever the player does.
        {{builtin, file}, "builtin:0", false, true, true, false, false},
        {{builtin, file}, "user:1", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        engine.musicPlaylist = c.playlist;
        engine.currentTrackId = c.current;
        engine.melodyEnabled = c.melody;
        engine.builtinMelodyPaused = c.builtinPaused;
        engine.playerPausedManually = c.playerPaused;
        const StudioStateSnapshot s = buildStudioStateSnapshot(engine, false, std::nullopt);
        EXPECT_EQ(s.musicIsPlaying, c.expectPlaying) << c.current;
        EXPECT_EQ(s.musicIsPaused, c.expectPaused) << c.current;
    }
}

TEST_F(StudioSnapshotTest, SnapshotCarriesTheEngineStateAndRoundTrips) {
    FakeEngine engine;
    engine.makeStages(scenetest::pondTheme());
    engine.mixerConfig.masterVolume = 0.7;
    engine.autoSaverSeconds = 299.9;
    engine.lastUpdaterStatusOverride = "";
    engine.looper = {true, false, true, 5};
    const StudioStateSnapshot s = buildStudioStateSnapshot(engine, true, std::pair<double, double>(10.5, 20));
    EXPECT_EQ(s.mixer.masterVolume, 0.7);
    EXPECT_EQ(s.autoSaverSeconds, 299);
    // A value past any integer is limited before it is converted.
    for (const auto& [held, shown] :
         std::vector<std::pair<double, std::int64_t>>{{9.3e18, std::int64_t{1} << 53},
                                                      {-9.3e18, 0},
                                                      {std::nan(""), 0},
                                                      {1e300, std::int64_t{1} << 53}}) {
        FakeEngine other;
        other.autoSaverSeconds = held;
        EXPECT_EQ(buildStudioStateSnapshot(other, false, std::nullopt).autoSaverSeconds, shown) << held;
    }
    EXPECT_EQ(s.updateStatusText, "Up to date");
    EXPECT_EQ(s.looperEventCount, 5);
    EXPECT_TRUE(s.openPondTab);
    EXPECT_EQ(s.anchorX, 10.5);
    EXPECT_EQ(s.anchorY, 20.0);
    EXPECT_EQ(s.appLanguagePref, "en");
    EXPECT_TRUE(s.automaticUpdateChecks.has_value());
    EXPECT_TRUE(s.crashReportingEnabled.has_value());
    EXPECT_TRUE(s.audioResynthEnabled.has_value());
    EXPECT_TRUE(s.audioResynthSummary.has_value());
    const auto json = encodeStudioStateSnapshot(s);
    ASSERT_TRUE(json);
    EXPECT_EQ(decodeStudioStateSnapshot(*json), s);
    const StudioStateSnapshot usual = buildStudioStateSnapshot(engine, false, std::nullopt);
    EXPECT_FALSE(usual.anchorX.has_value());
    EXPECT_FALSE(usual.anchorY.has_value());
}

} // namespace
