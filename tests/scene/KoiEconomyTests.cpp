/*
 * Checks the pond's economy from outside: the pricing and label rules on hand-built fish, then
 * adopting, selling, locking, renaming and resetting on a running scene. Most scene tests change
 * public state, call one action and compare the return value, the banner and the coins, often with
 * what reached the disk as well. Disk checks have to wait for the scene's background writer before
 * they read. The last tests cover which scene may write a pond and when a failed save is tried
 * again.
 */
#include <gtest/gtest.h>

#include <set>

#include "shared/localization/AppLocaleStrings.h"
#include "shared/scene/KoiRules.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

// The fraction matters to the adoption ids: in tenths of a second this is 17000001234, and its
// last four digits are the 1234 expected in them.
constexpr double kNow = 1'700'000'123.45;

// Expected labels and banners come from the English table itself, so rewording a text there
// doesn't break the comparisons that use it.
app_locale::PondStrings texts() {
    return AppLocaleStrings::forLanguage(AppLanguage::en).pond;
}

// A scene that owns a pond file of its own (one id per test).
std::unique_ptr<SceneSimulation> ownPond(int requested = 7) {
    // The running test's name becomes part of the pond id, so tests don't read each other's files.
    // The fixed clock makes time-based ids repeatable.
    ThemeCartridge c = pondTheme();
    c.pondSaveId = std::string("econ-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    c.koiCount = requested;
    SceneEnvironment env = seededEnvironment(11);
    env.wallClockSeconds = [] { return kNow; };
    return std::make_unique<SceneSimulation>(c, false, true, std::move(env));
}

// Waiting first matters, because saves run in the background and an early read would find the
// previous file. Passing false keeps the check from writing. A missing or damaged file would come
// back as a starter pond of seven fish, so a count of seven alone doesn't prove a save.
KoiPondSaveData fileOf(const SceneSimulation& scene) {
    scene.waitForPondSaves();
    return KoiPondFile::loadPond(scene.cartridge.pondSaveId, false, kNow);
}

// Current and target size are set alike, so the fish has no growth outstanding.
KoiState fishOf(int code, float size, float potential, float meals, int generation) {
    KoiState f;
    f.signedVariant = static_cast<float>(code);
    f.sizeScale = f.targetSizeScale = size;
    f.geneticMax = potential;
    f.mealsEaten = meals;
    f.generation = generation;
    return f;
}

// A price of 0 in the table means that the row checks only the stage. The two rows with code 1 at
// size 1.2 differ only in potential, 1.2 against 0.9, and that alone changes the label from adult
// to swift adult. The expected prices are all multiples of five, which is how a base value of 18
// shows up as 20.
TEST(KoiValuation, SellPricesAndStages) {
    struct Case {
        int code;
        float size, potential, meals;
        int generation;
        int price;
        std::string_view stage;
    };
    const auto t = texts();
    const std::vector<Case> cases = {
        {1, 0.44f, 1.94f, 0, 1, 40, t.stageFry},
        {7, 0.6f, 2.0f, 0, 1, 165, t.stageJuvenile},
        {7, 2.12f, 2.12f, 100, 1, 1045, t.stagePondGuardian},
        {1, 1.2f, 1.2f, 30, 3, 250, t.stageAdult},
        {1, 1.2f, 0.9f, 30, 3, 0, t.stageSwiftAdult},
        {5, 0.9f, 0.9f, 0, 1, 0, t.stageJumboGoldfish},
        {5, 0.5f, 0.8f, 0, 1, 0, t.stageJuvenile},
        {2, 0.1f, 0.7f, 0, 1, 20, t.stageFry}, // no growth at all: the base value 18
    };
    for (const Case& c : cases) {
        KoiState f = fishOf(c.code, c.size, c.potential, c.meals, c.generation);
        if (c.price > 0) {
            EXPECT_EQ(koiSellPrice(f), c.price) << c.code << " " << c.size;
        }
        // The size is raised to 0.26 first, the smallest size the pond file decoder lets through.
        // It matters for the last row, whose 0.1 is below any size a loaded fish can have.
        EXPECT_EQ(koiLifeStageLabel(c.code, std::max(c.size, 0.26f), c.potential), c.stage)
            << c.code << " " << c.size;
    }
}

TEST(KoiRoster, EntriesAreLabelledAndLargestFirst) {
    auto scene = makeScene(pondTheme());
    const auto t = texts();
    // The fish are added in the order 0.4, 1.8, 1.1, so the expected order can't come from
    // insertion. This one also carries the edge values: 2.4 meals show as 2, a name of blanks
    // counts as no name, and a trust of 0.1599 is still shy.
    KoiState young = fishOf(1, 0.4f, 1.2f, 2.4f, 2);
    young.id = "young";
    young.parentId = "mum";
    young.customName = "   ";
    young.trust = 0.1599f;
    KoiState named = fishOf(6, 1.8f, 1.8f, 0, 1);
    named.id = "named";
    named.customName = "  Luna\n";
    named.trust = 0.72f;
    KoiState shop = fishOf(5, 1.1f, 1.0f, 0, 1);
    shop.id = "shop";
    shop.trust = 0.4f;
    scene->koiSchool = {young, named, shop};
    scene->koiCount = 3;

    const auto roster = scene->koiRosterEntries();
    ASSERT_EQ(roster.size(), 3u);
    EXPECT_EQ(roster[0].id, "named");
    EXPECT_EQ(roster[1].id, "shop");
    EXPECT_EQ(roster[2].id, "young");
    EXPECT_EQ(roster[0].displayTitle, std::string(t.speciesButterfly) + " “Luna”");
    EXPECT_EQ(roster[0].customName, "Luna");
    EXPECT_EQ(roster[0].trustLabel, t.trustDeepBond);
    // Both lengths checked here fit 34 cm per unit of size, rounded to the nearest: 1.8 gives 61.2
    // and so 61, and 0.4 gives 13.6 and so 14.
    EXPECT_EQ(roster[0].lengthCm, 61);
    EXPECT_EQ(roster[1].displayTitle, t.speciesRyukin);
    EXPECT_EQ(roster[1].trustLabel, t.trustFriendly);
    EXPECT_EQ(roster[2].displayTitle, t.speciesKohaku);
    EXPECT_EQ(roster[2].trustLabel, t.trustShy);
    EXPECT_EQ(roster[2].mealsCount, 2);
    EXPECT_EQ(roster[2].lengthCm, 14);
    // No fish called "mum" is in the school, so the flag doesn't need the parent to be present.
    // Clearing parentId turns it off.
    EXPECT_TRUE(roster[2].isFollowingParent);
    scene->koiSchool[0].parentId.reset();
    EXPECT_FALSE(scene->makeRosterEntry(scene->koiSchool[0]).isFollowingParent);
}

TEST(KoiShop, ThreeSpeciesWithTheirPrices) {
    const auto shop = SceneSimulation::pondShopSpecies();
    ASSERT_EQ(shop.size(), 3u);
    EXPECT_EQ(shop[0].speciesCode, 5);
    EXPECT_EQ(shop[0].priceCoins, 100);
    EXPECT_EQ(shop[1].priceCoins, 240);
    EXPECT_EQ(shop[2].priceCoins, 520);
    EXPECT_EQ(shop[2].maxCm, 64);
    EXPECT_EQ(shop[2].name, texts().shopSturgeonName);
}

TEST(KoiAdoption, CoinsCapacityAndIds) {
    auto scene = ownPond();
    ASSERT_EQ(scene->koiCount, 7);
    // Room for twelve lets all three adoptions below through (7 + 1 + 2 = 10), so that the first
    // refusal can only be about coins.
    scene->maxKoiCapacity = 12;
    std::vector<int> deltas;
    scene->onPondCoinsDelta = [&](int d) { deltas.push_back(d); };

    scene->pondCoins = 39;
    EXPECT_FALSE(scene->adoptKoi(2));
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerNotEnoughPearls(40, 39));
    EXPECT_EQ(scene->pondCoins, 39);
    EXPECT_EQ(scene->koiCount, 7);
    EXPECT_TRUE(deltas.empty());

    scene->pondCoins = 40;
    // Code 9 isn't a species to buy directly: the fry gets one of the codes 1 to 4, at the same 40
    // coins that code 2 was quoted above.
    ASSERT_TRUE(scene->adoptKoi(9));
    EXPECT_EQ(scene->pondCoins, 0);
    EXPECT_EQ(deltas, std::vector<int>{-40});
    EXPECT_EQ(scene->koiCount, 8);
    // A reference into the school, good only until the next adoption, which may move the fish in
    // memory.
    const KoiState& fry = scene->koiSchool.back();
    const int code = koiSpeciesCode(fry.signedVariant);
    EXPECT_GE(code, 1);
    EXPECT_LE(code, 4);
    // Searching backwards from position 0 can match only at the start, so this is a prefix check.
    // What follows the time digits is left open.
    EXPECT_EQ(fry.id.rfind("koi_adopt_" + std::to_string(code) + "_1234_", 0), 0u) << fry.id;
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerAdoptedWelcome(koiVarietyName(fry.signedVariant)));
    EXPECT_EQ(fileOf(*scene).fishes.size(), 8u);
    EXPECT_EQ(fileOf(*scene).pondCoins, 0);

    // Two sturgeons in the same tenth of a second still get ids of their own.
    scene->pondCoins = 1040;
    ASSERT_TRUE(scene->adoptKoi(7));
    ASSERT_TRUE(scene->adoptKoi(7));
    EXPECT_EQ(scene->pondCoins, 0);
    std::set<std::string> ids;
    for (const KoiState& f : scene->koiSchool) {
        ids.insert(f.id);
    }
    EXPECT_EQ(ids.size(), scene->koiSchool.size());
    EXPECT_EQ(scene->koiSchool.back().id.rfind("koi_adopt_7_1234_", 0), 0u);
    EXPECT_EQ(koiSpeciesCode(scene->koiSchool.back().signedVariant), 7);
    EXPECT_FLOAT_EQ(scene->koiSchool.back().trust, 0.36f);

    // The pond-wide count decides, not the stage's own.
    scene->pondCoins = 500;
    // The scene holds ten fish, below its limit of twelve, yet the count of twelve passed in fills
    // the pond. With 500 coins for a fish that costs 100, money isn't the reason.
    EXPECT_FALSE(scene->adoptKoi(5, 12));
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerPondFull(12));
    EXPECT_EQ(scene->pondCoins, 500);
    // Without a second argument the scene's own count is compared, so lowering the limit to that
    // count is enough for a refusal.
    scene->maxKoiCapacity = scene->koiCount;
    EXPECT_FALSE(scene->adoptKoi(5));
    EXPECT_EQ(scene->koiCount, scene->maxKoiCapacity);
}

TEST(KoiRelease, PriceBannerAndRenumbering) {
    auto scene = ownPond();
    ASSERT_EQ(scene->koiCount, 7);
    auto& school = scene->koiSchool;
    school[2].customName = "Luna";
    // Index 2 is about to be sold. Fish 0 and petal 5 point at it and must be cleared, while fish
    // 1 and petal 6 point at index 4, which moves down to 3. Without that renumbering they would
    // silently refer to another fish.
    school[0].rivalIdx = 2;
    school[0].mood = KoiMood::sparChase;
    school[1].rivalIdx = 4;
    scene->petalClaimedByKoi[5] = 2;
    scene->petalClaimedByKoi[6] = 4;
    school[2].targetPetalIdx = 5;
    scene->pondCoins = 10;
    // Price and id are copied now because the sale removes the fish they are read from.
    const int price = koiSellPrice(school[2]);
    const std::string id = school[2].id;
    int delta = 0;
    scene->onPondCoinsDelta = [&](int d) { delta += d; };

    ASSERT_TRUE(scene->releaseKoiForCoins(id));
    EXPECT_EQ(scene->koiCount, 6);
    EXPECT_FALSE(scene->indexOfKoi(id));
    EXPECT_EQ(scene->pondCoins, 10 + price);
    EXPECT_EQ(delta, price);
    EXPECT_EQ(scene->pondStatusBanner,
              "Rehomed “Luna” to a caring collector for +" + std::to_string(price) + " Pearls.");
    EXPECT_EQ(school[0].rivalIdx, -1);
    EXPECT_EQ(school[0].mood, KoiMood::calmGlide);
    EXPECT_EQ(school[1].rivalIdx, 3);
    EXPECT_EQ(scene->petalClaimedByKoi[5], -1);
    EXPECT_EQ(scene->petalClaimedByKoi[6], 3);
    // The drawing order must again hold each index from 0 to 5 once; a leftover 6 would point past
    // the end of the school.
    EXPECT_EQ(scene->koiSortOrder, (std::vector<int>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(fileOf(*scene).fishes.size(), 6u);

    const std::string plain = school[0].id;
    const float variant = school[0].signedVariant;
    ASSERT_TRUE(scene->releaseKoiForCoins(plain));
    EXPECT_EQ(scene->pondStatusBanner.find(koiVarietyName(variant)) != std::string::npos, true);
    EXPECT_FALSE(scene->releaseKoiForCoins("nobody"));
}

TEST(KoiRelease, LockedFishAndTheLastFish) {
    auto scene = ownPond();
    const std::string id = scene->koiSchool[0].id;
    scene->toggleKoiLock(id);
    EXPECT_TRUE(scene->koiSchool[0].isLocked);
    EXPECT_EQ(fileOf(*scene).fishes[0].isLocked, true);
    EXPECT_FALSE(scene->releaseKoiForCoins(id));
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerCannotSellLocked);
    scene->toggleKoiLock(id);
    EXPECT_FALSE(scene->koiSchool[0].isLocked);

    // Selling from the back keeps fish 0, the one unlocked above, as the last fish.
    while (scene->koiCount > 1) {
        ASSERT_TRUE(scene->releaseKoiForCoins(scene->koiSchool.back().id));
    }
    // Selling the last fish needs 40 coins already in hand, the price of the cheapest adoption
    // above. The sale's own proceeds don't count: 39 is refused, 40 goes through.
    scene->pondCoins = 39;
    EXPECT_FALSE(scene->releaseKoiForCoins(scene->koiSchool[0].id));
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerLastFishWarning);
    EXPECT_EQ(scene->koiCount, 1);

    scene->pondCoins = 40;
    const int price = koiSellPrice(scene->koiSchool[0]);
    ASSERT_TRUE(scene->releaseKoiForCoins(scene->koiSchool[0].id));
    EXPECT_EQ(scene->koiCount, 0);
    // The empty pond is stored and read back as it is: no fish, the coins kept, no backup.
    const auto stored = fileOf(*scene);
    EXPECT_TRUE(stored.fishes.empty());
    EXPECT_EQ(stored.pondCoins, 40 + price);
    EXPECT_FALSE(std::filesystem::exists(KoiPondFile::backupURL(scene->cartridge.pondSaveId)));
    const ThemeCartridge cart = scene->cartridge;
    // The first scene has to go before the next one opens, since a pond has one owner at a time.
    // That is why the cartridge is copied beforehand.
    scene.reset();
    SceneSimulation again(cart, false, true, seededEnvironment());
    EXPECT_EQ(again.koiCount, 0);
    EXPECT_EQ(again.pondCoins, 40 + price);
}

TEST(KoiPondActions, RenameSummonAndReset) {
    auto scene = ownPond();
    const std::string id = scene->koiSchool[0].id;
    // Blanks are trimmed before the cut, so the 20 letters lose only their last four and keep 16.
    scene->renameKoi(id, "  Abcdefghijklmnopqrst ");
    EXPECT_EQ(scene->koiSchool[0].customName, "Abcdefghijklmnop");
    EXPECT_EQ(fileOf(*scene).fishes[0].customName, "Abcdefghijklmnop");
    scene->renameKoi(id, "   ");
    EXPECT_EQ(scene->koiSchool[0].customName, "");

    scene->koiSchool[0].u = 0.9f;
    scene->pondStatusBanner = "kept";
    scene->summonKoi(id);
    EXPECT_GE(scene->koiSchool[0].goalU, 0.56f);
    EXPECT_LE(scene->koiSchool[0].goalU, 0.68f);
    EXPECT_FLOAT_EQ(scene->koiSchool[0].targetSubmerge, 0.16f);
    EXPECT_EQ(scene->koiSchool[0].mood, KoiMood::dashBurst);
    EXPECT_EQ(scene->pondStatusBanner, "kept");

    scene->pondCoins = 3;
    scene->totalUserFeedsCount = 9;
    // Food in the water gives the reset something to clear; otherwise the pellet check below would
    // hold without it.
    scene->dropFoodPellets();
    scene->resetPond();
    EXPECT_EQ(scene->koiCount, 7);
    EXPECT_EQ(scene->pondCoins, 120);
    EXPECT_EQ(scene->totalUserFeedsCount, 0);
    EXPECT_FALSE(scene->hasActivePellets);
    EXPECT_EQ(scene->pondStatusBanner, texts().bannerResetStarter);
}

// Sixteen letters, each carrying 12,000 combining acute accents: 384 KB that count as 16 characters.
std::string markedName() {
    std::string name;
    for (char letter = 'A'; letter < 'A' + 16; ++letter) {
        name += letter;
        for (int i = 0; i < 12000; ++i) {
            name += "\xCC\x81";
        }
    }
    return name;
}

TEST(KoiPondActions, ANameOfManyCombiningMarksIsBoundedInBytesAndThePondSurvives) {
    auto scene = ownPond();
    std::vector<std::string> ids;
    for (const KoiState& fish : scene->koiSchool) {
        ids.push_back(fish.id);
    }
    const std::string name = markedName();
    for (const std::string& id : ids) {
        scene->renameKoi(id, name);
    }
    // One marked letter is 1 + 2 × 12,000 = 24,001 bytes, more than the bound by itself. The cut
    // therefore falls inside the first character and keeps the letter with its first marks.
    EXPECT_LE(scene->koiSchool[0].customName.size(), KoiPondFile::maxNameBytes);
    EXPECT_EQ(scene->koiSchool[0].customName.substr(0, 3), "A\xCC\x81");
    scene->waitForPondSaves();
    const auto file = KoiPondFile::pondSaveURL(scene->cartridge.pondSaveId);
    EXPECT_LE(std::filesystem::file_size(file), KoiPondFile::maxPondFileBytes);
    // The next load finds the same fish, not a starter pond.
    const KoiPondSaveData loaded = fileOf(*scene);
    ASSERT_EQ(loaded.fishes.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_EQ(loaded.fishes[i].id, ids[i]);
        EXPECT_EQ(loaded.fishes[i].customName, scene->koiSchool[0].customName);
    }
}

TEST(KoiPondOwnership, ASecondSceneOfTheSamePondDoesNotWrite) {
    auto owner = ownPond();
    ASSERT_TRUE(owner->ownsPondFile());
    SceneEnvironment env = seededEnvironment(3);
    SceneSimulation second(owner->cartridge, false, true, std::move(env));
    EXPECT_FALSE(second.ownsPondFile());
    const std::string before = KoiPondFile::encode(fileOf(*owner));
    second.renameKoi(second.koiSchool[0].id, "Other");
    EXPECT_EQ(KoiPondFile::encode(fileOf(*owner)), before);
    owner->renameKoi(owner->koiSchool[0].id, "Mine");
    EXPECT_EQ(fileOf(*owner).fishes[0].customName, "Mine");
}

TEST(KoiPondSave, AFailedWriteWaitsForTheNextAutosaveInterval) {
    auto scene = ownPond();
    // A folder in the file's place: every rename over it fails.
    const auto file = KoiPondFile::pondSaveURL(scene->cartridge.pondSaveId);
    // The path must be free before a directory can take it. A file can't be renamed over a
    // directory, so the write fails at its final step.
    std::filesystem::remove(file);
    std::filesystem::create_directory(file);
    // The writer idle first: while it still swaps an earlier save, this autosave would be skipped for a
    // retry on the next frame instead of failing on disk.
    scene->waitForPondSaves();
    scene->koiSaveDirty = true;
    // Moving the last autosave ten seconds back makes the next one due on the very next step.
    scene->lastKoiAutoSaveSimTime = scene->simTimeSec - 10;
    scene->step(1.0f / 60, 1920, 1080);
    const double attempt = scene->lastKoiAutoSaveSimTime;
    EXPECT_DOUBLE_EQ(attempt, scene->simTimeSec);
    // The writer's failure reaches the scene on the next frame: the pond is dirty again.
    scene->waitForPondSaves();
    scene->step(1.0f / 60, 1920, 1080);
    EXPECT_TRUE(scene->koiSaveDirty);
    // The failed attempt still restarts the interval. Without that, a dirty pond would hit the
    // disk again on every frame.
    for (int i = 0; i < 300; ++i) { // 5 s
        scene->step(1.0f / 60, 1920, 1080);
        ASSERT_DOUBLE_EQ(scene->lastKoiAutoSaveSimTime, attempt);
    }
    std::filesystem::remove(file);
    // Up to two more seconds, so the retry has to come between about five and seven seconds after
    // the failed attempt. The loop ends as soon as the pond is clean.
    for (int i = 0; i < 120 && scene->koiSaveDirty; ++i) {
        scene->step(1.0f / 60, 1920, 1080);
    }
    EXPECT_FALSE(scene->koiSaveDirty);
    EXPECT_EQ(fileOf(*scene).fishes.size(), 7u);
}

} // namespace
