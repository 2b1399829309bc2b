/*
 * Runs one pond across several screens without opening a window. The fixture writes a pond file,
 * builds headless stages and a SharedPond over them, and configureSharedPond() then loads the
 * file, deals the fish to the screens and installs the callbacks through which a scene reports
 * coins, feeds and births. Changes flow from a scene to the pond's totals, from there to the other
 * scenes, and on a save into the file. Tests read that file back through readPond(), which waits
 * for pending writes first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <set>

#include "shared/scene/SharedPond.h"
#include "tests/scene/SceneTestSupport.h"

using namespace scenetest;

namespace {

// One size serves both as the stages' view size and for the manual steps, so edges computed in a
// test match those the pond sees.
constexpr float kW = 1920, kH = 1080;

// A stage without a window: a scene, its screen place and its visibility.
class HeadlessStage final : public PondStage {
public:
    // The scene is built directly because makeScene would empty its school. A seed per stage keeps
    // runs repeatable while the screens differ.
    HeadlessStage(const ThemeCartridge& c, int screen, double centerX, std::uint64_t seed)
        : scene_(std::make_unique<SceneSimulation>(c, false, true, seededEnvironment(seed))), screen_(screen),
          center_(centerX) {}
    SceneSimulation& simulation() override { return *scene_; }
    int screenIndex() const override { return screen_; }
    double screenCenterX() const override { return center_; }
    bool isPictureHidden() const override { return hidden; }
    SceneFloat2 viewSize() const override { return {kW, kH}; }
    // Public so that a test can hide a screen before the pond is configured.
    bool hidden = false;

private:
    std::unique_ptr<SceneSimulation> scene_;
    int screen_;
    double center_;
};

class SharedPondTest : public ::testing::Test {
protected:
    ThemeCartridge cart() const {
        ThemeCartridge c = pondTheme();
        // The running test's name goes into the save id, so every test works on a file of its own.
        c.pondSaveId =
            std::string("shared-") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        c.koiCount = 22;
        return c;
    }

    // Must run before configureSharedPond(), which reads the file. A failed ASSERT here leaves
    // only this helper, not the calling test.
    void writePond(const std::vector<KoiSavedFish>& fishes, int coins = 300) {
        KoiPondSaveData data;
        data.pondCoins = coins;
        data.fishes = fishes;
        ASSERT_TRUE(KoiPondFile::writePondData(KoiPondFile::encode(data),
                                               KoiPondFile::pondSaveURL(cart().pondSaveId)));
    }

    KoiPondSaveData readPond() const {
        // Writes may still be queued in the pond or in a scene. Loading before they land would
        // show an older file.
        if (pond) {
            pond->waitForSaves();
        }
        for (const auto& stage : stages) {
            stage->simulation().waitForPondSaves();
        }
        return KoiPondFile::loadPond(cart().pondSaveId, false, 1e9);
    }

    // Screens are listed out of left-to-right order on purpose.
    void makeStages(const std::vector<double>& centers) {
        for (std::size_t i = 0; i < centers.size(); ++i) {
            stages.push_back(
                std::make_unique<HeadlessStage>(cart(), static_cast<int>(i), centers[i], 20 + i));
        }
        pond = std::make_unique<SharedPond>(
            [this] {
                // The list is built anew from the fixture on each call, so a test that clears
                // stages changes what the pond sees next. The pointers do not own the stages.
                std::vector<PondStage*> out;
                for (auto& s : stages) {
                    out.push_back(s.get());
                }
                return out;
            },
            [this]() -> std::optional<ThemeCartridge> {
                ThemeCartridge c = cart();
                // Only the pond's view of the active theme changes; cart() and readPond() keep the
                // original id.
                if (!activePondId.empty()) {
                    c.pondSaveId = activePondId;
                }
                return c;
            });
    }

    // The slot counts screens from left to right as pondStages() orders them, not in the order
    // they were created.
    std::vector<float> sizesOn(int slot) {
        std::vector<float> out;
        for (const KoiState& f : pond->pondStages()[static_cast<std::size_t>(slot)]->simulation().koiSchool) {
            out.push_back(f.targetSizeScale);
        }
        return out;
    }

    std::vector<std::unique_ptr<HeadlessStage>> stages;
    // Declared after stages so that it is destroyed first and never outlives the screens it points
    // to.
    std::unique_ptr<SharedPond> pond;
    // Set when the active theme has moved on to another pond.
    std::string activePondId;
};

KoiSavedFish fish(std::string id, float size) {
    KoiSavedFish f;
    f.id = std::move(id);
    f.sizeScale = size;
    f.geneticMax = 2.15f;
    f.bornAt = 1e9;
    return f;
}

// The ids follow the order of the list, so f0 is the first size given, not the largest fish.
std::vector<KoiSavedFish> sized(const std::vector<float>& sizes) {
    std::vector<KoiSavedFish> out;
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        out.push_back(fish("f" + std::to_string(i), sizes[i]));
    }
    return out;
}

TEST_F(SharedPondTest, SerpentineDealOverTwoScreens) {
    writePond(sized({0.8f, 2.0f, 1.0f, 1.8f, 0.9f, 1.5f, 1.2f}));
    // The stage created first stands on the right, so the left slot must report screen index 1.
    makeStages({2880, 960});
    pond->configureSharedPond();
    ASSERT_EQ(pond->pondStages().size(), 2u);
    EXPECT_EQ(pond->pondStages()[0]->screenIndex(), 1);
    // By size the fish are 2.0, 1.8, 1.5, 1.2, 1.0, 0.9, 0.8, and the slots run 0, 1, 1, 0, 0, 1,
    // 1. Turning round at each end keeps one screen from getting the larger fish of every pair.
    EXPECT_EQ(sizesOn(0), (std::vector<float>{2.0f, 1.2f, 1.0f}));
    EXPECT_EQ(sizesOn(1), (std::vector<float>{1.8f, 1.5f, 0.9f, 0.8f}));
    EXPECT_EQ(pond->sharedPondCoins, 300);
    for (auto* stage : pond->pondStages()) {
        EXPECT_TRUE(stage->simulation().isCoordinatedMultiStagePond);
        EXPECT_EQ(stage->simulation().pondCoins, 300);
    }
    // Portals exist only toward a neighbour: the left screen has one on its right side and none at
    // the outer edge.
    EXPECT_FALSE(pond->pondStages()[0]->simulation().hasLeftPondPortal);
    EXPECT_TRUE(pond->pondStages()[0]->simulation().hasRightPondPortal);
    EXPECT_TRUE(pond->pondStages()[1]->simulation().hasLeftPondPortal);
}

TEST_F(SharedPondTest, LockedFishKeepTheirScreenAndYoungFishFollowTheirParent) {
    auto fishes = sized({2.0f, 1.8f, 1.5f, 1.2f});
    fishes[0].isLocked = true;
    // The lock sends f0 to screen 1 although its place in the order would give 0. It still uses up
    // that place, so f1 keeps the second one.
    fishes[0].preferredScreenSlot = 1;
    KoiSavedFish baby = fish("baby", 0.4f);
    baby.parentId = "f1";
    KoiSavedFish orphan = fish("orphan", 0.4f);
    // No fish has this id, so the orphan cannot follow a parent and is placed by the rotation.
    orphan.parentId = "gone";
    fishes.push_back(baby);
    fishes.push_back(orphan);
    writePond(fishes);
    makeStages({0, 1920, 3840});
    pond->configureSharedPond();
    auto on = [&](int slot, const char* id) {
        return pond->pondStages()[static_cast<std::size_t>(slot)]->simulation().indexOfKoi(id).has_value();
    };
    EXPECT_TRUE(on(1, "f0"));
    // The serpentine picks 0, 1, 2, 2 by position; the locked fish took its own screen instead of 0.
    EXPECT_TRUE(on(1, "f1"));
    EXPECT_TRUE(on(1, "baby"));
    EXPECT_TRUE(on(2, "f2"));
    EXPECT_TRUE(on(2, "f3"));
    EXPECT_TRUE(on(0, "orphan")); // three fish advanced the rotation: 3 mod 3
}

TEST_F(SharedPondTest, AnEmptyScreenIsFilledFromTheFullest) {
    // Four locked fish fill screen 0. The other two hold places 4 and 5 of the serpentine 0, 1, 2,
    // 2, 1, 0 and go to screens 1 and 0. Screen 2 would stay empty, so it gets a fish from screen
    // 0.
    auto fishes = sized({2.0f, 1.9f, 1.8f, 1.7f, 1.6f, 1.5f});
    for (int i = 0; i < 4; ++i) {
        fishes[static_cast<std::size_t>(i)].isLocked = true;
        fishes[static_cast<std::size_t>(i)].preferredScreenSlot = 0;
    }
    writePond(fishes);
    makeStages({0, 1920, 3840});
    pond->configureSharedPond();
    for (int slot = 0; slot < 3; ++slot) {
        EXPECT_GE(pond->pondStages()[static_cast<std::size_t>(slot)]->simulation().koiCount, 1) << slot;
    }
    // The total shows that the fish was moved, not copied.
    EXPECT_EQ(SharedPond::totalKoiCount(0, pond->pondStages()), 6);
}

TEST_F(SharedPondTest, FishAboveTheCapacityAreParkedAndAllAreSaved) {
    std::vector<float> sizes;
    for (int i = 0; i < 30; ++i) {
        sizes.push_back(0.6f + 0.01f * static_cast<float>(i));
    }
    writePond(sized(sizes));
    makeStages({0, 1920});
    pond->configureSharedPond();
    // Capacity is the theme's koiCount of 22. The remaining 8 are kept aside without swimming, yet
    // they still count as fish of the pond.
    EXPECT_EQ(SharedPond::totalKoiCount(0, pond->pondStages()), 22);
    EXPECT_EQ(pond->parkedPondFishes.size(), 8u);
    EXPECT_EQ(pond->pondFishCount(), 30);

    pond->saveSharedPond(true);
    const auto saved = readPond();
    ASSERT_EQ(saved.fishes.size(), 28u);
    // Swimming fish come first in the file and carry the slot of their screen.
    for (std::size_t i = 0; i < 22; ++i) {
        EXPECT_TRUE(saved.fishes[i].preferredScreenSlot.has_value()) << i;
    }
    // The cut follows the order of the file, not size: f22 is larger than f0, yet it is the first
    // one left out.
    EXPECT_EQ(saved.fishes[22].id, "f22");
}

TEST_F(SharedPondTest, CountersBirthsAndSaves) {
    writePond(sized({1.0f, 1.1f, 1.2f, 1.3f}), 50);
    makeStages({0, 1920});
    pond->configureSharedPond();
    SceneSimulation& left = pond->pondStages()[0]->simulation();
    SceneSimulation& right = pond->pondStages()[1]->simulation();

    // Nothing dirty: an unforced save writes nothing.
    const auto file = KoiPondFile::pondSaveURL(cart().pondSaveId);
    // With the file gone, its mere existence after a save tells whether anything was written.
    std::filesystem::remove(file);
    pond->saveSharedPond(false);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Calls the handler the pond installed, as the scene would. The new total of 55 must also
    // reach the other screen.
    left.onPondCoinsDelta(5);
    EXPECT_EQ(pond->sharedPondCoins, 55);
    EXPECT_EQ(right.pondCoins, 55);
    // A feed on one screen raises the shared count through its callback and marks the pond dirty,
    // which is what lets the unforced save below write.
    left.dropFoodPellets();
    EXPECT_EQ(pond->sharedPondUserFeeds, 1);
    EXPECT_EQ(right.totalUserFeedsCount, 1);
    EXPECT_TRUE(pond->sharedPondDirty);
    pond->saveSharedPond(false);
    EXPECT_FALSE(pond->sharedPondDirty);
    EXPECT_FALSE(left.koiSaveDirty);
    EXPECT_EQ(readPond().pondCoins, 55);
    EXPECT_EQ(readPond().totalUserFeeds, 1);

    // Capacity 22 with 4 fish: a birth is granted; at capacity it is refused and nothing counts.
    EXPECT_EQ(left.onPondBirthRequested(), 1);
    EXPECT_EQ(right.totalPondBirthsCount, 1);
    // The pond still holds its four fish, so a capacity of 4 makes it full.
    pond->sharedPondCapacity = 4;
    EXPECT_FALSE(left.onPondBirthRequested());
    EXPECT_EQ(pond->sharedPondBirths, 1);

    // An adoption on one screen spends the pond's coins.
    left.pondCoins = 100;
    ASSERT_TRUE(left.adoptKoi(5, pond->pondFishCount()));
    EXPECT_EQ(pond->sharedPondCoins, 0);
    EXPECT_EQ(readPond().fishes.size(), 5u);
}

TEST_F(SharedPondTest, ReleasingTheLastFishOfThePondIsStored) {
    writePond(sized({1.0f}), 60);
    makeStages({0});
    pond->configureSharedPond();
    SceneSimulation& scene = pond->pondStages()[0]->simulation();
    // The screen still stands with an empty school, so the empty pond is a real result and must be
    // stored. A save with no screens at all leaves the file as it is instead.
    ASSERT_TRUE(scene.releaseKoiForCoins("f0"));
    const auto saved = readPond();
    EXPECT_TRUE(saved.fishes.empty());
    EXPECT_EQ(saved.pondCoins, pond->sharedPondCoins);
    // Releasing a fish pays coins on top of the 60 in the file.
    EXPECT_GT(pond->sharedPondCoins, 60);
}

TEST_F(SharedPondTest, ASaveWithoutTheScreensOfThePondKeepsItsFish) {
    writePond(sized({1.0f, 1.1f, 1.2f}), 80);
    makeStages({0, 1920});
    pond->configureSharedPond();

    // The active theme has switched to another pond while the old screens still stand: the save
    // still writes the old screens' fish into the old pond's file.
    activePondId = "another-pond";
    pond->saveSharedPond(true);
    // Checks the old pond's file, since readPond() goes by cart() and not by activePondId.
    EXPECT_EQ(readPond().fishes.size(), 3u);

    // The screens are gone: a forced save has no fish to write and leaves the file alone.
    stages.clear();
    pond->saveSharedPond(true);
    const auto kept = readPond();
    EXPECT_EQ(kept.fishes.size(), 3u);
    EXPECT_EQ(kept.pondCoins, 80);
}

TEST_F(SharedPondTest, AFishAdoptedIntoAnEmptyPondIsSaved) {
    writePond({}, 100);
    makeStages({0});
    pond->configureSharedPond();
    SceneSimulation& scene = stages[0]->simulation();
    ASSERT_EQ(scene.koiCount, 0);
    // A screen without fish is not listed among the pond's stages, so the scene is reached through
    // the fixture. Its callbacks must be installed all the same, or the adoption would not be
    // saved.
    EXPECT_TRUE(pond->pondStages().empty());
    ASSERT_TRUE(scene.adoptKoi(1, pond->pondFishCount()));
    // The adoption costs 40 of the 100 coins.
    EXPECT_EQ(pond->sharedPondCoins, 60);
    const auto saved = readPond();
    ASSERT_EQ(saved.fishes.size(), 1u);
    EXPECT_EQ(saved.pondCoins, 60);
}

TEST_F(SharedPondTest, AResetDealsOutSevenStarterFish) {
    writePond(sized({1.0f, 1.1f, 1.2f, 1.3f}), 999);
    makeStages({0, 1920});
    pond->configureSharedPond();
    // The old four fish and 999 coins give way to the starter pond, in the scenes and in the file.
    pond->resetSharedPond();
    EXPECT_EQ(SharedPond::totalKoiCount(0, pond->pondStages()), 7);
    EXPECT_EQ(pond->sharedPondCoins, 120);
    EXPECT_EQ(readPond().fishes.size(), 7u);
    EXPECT_FALSE(pond->pondStages()[1]->simulation().pondStatusBanner.empty());
    EXPECT_EQ(pond->pondStages()[1]->simulation().pondStatusBanner, pond->sharedPondBanner);
}

// The writer reads and resets the file, its replies queued as the engine's main thread gets them: a
// save queued before a reset lands before the starter pond, and the saves the scenes make while the
// reset is on its way, still of the old fish, never overwrite it.
TEST_F(SharedPondTest, AResetOnTheWriterIsNeverOverwrittenByASaveOfTheOldFish) {
    writePond(sized({1.0f, 1.1f, 1.2f, 1.3f}), 999);
    makeStages({0, 1920});
    std::mutex mutex;
    std::vector<std::function<void()>> replies;
    // With a poster set, the writer hands its results over as functions to run later. The lock is
    // needed because a reply can arrive from another thread than the test's.
    pond->setReplyPoster([&](std::function<void()> reply) {
        std::lock_guard guard(mutex);
        replies.push_back(std::move(reply));
    });
    // Waits until the writer has finished, so its replies are in the list, then runs them on the
    // test's thread.
    const auto runReplies = [&] {
        pond->waitForSaves();
        std::vector<std::function<void()>> due;
        {
            std::lock_guard guard(mutex);
            // The list is emptied under the lock but run outside it. A reply that posts another
            // one would otherwise block on the same mutex.
            due.swap(replies);
        }
        for (auto& reply : due) {
            reply();
        }
        return due.size();
    };
    const auto fishIds = [](const std::vector<KoiSavedFish>& fishes) {
        std::set<std::string> ids;
        for (const KoiSavedFish& f : fishes) {
            ids.insert(f.id);
        }
        return ids;
    };
    const auto swimmingIds = [&] {
        std::set<std::string> ids;
        for (PondStage* stage : pond->pondStages()) {
            for (const KoiState& f : stage->simulation().koiSchool) {
                ids.insert(f.id);
            }
        }
        return ids;
    };

    pond->configureSharedPond();
    // Until the reply has run, the fish are not dealt and the pond still counts as being
    // configured.
    EXPECT_TRUE(pond->isConfiguring());
    ASSERT_EQ(runReplies(), 1u);
    ASSERT_EQ(swimmingIds(), (std::set<std::string>{"f0", "f1", "f2", "f3"}));

    pond->sharedPondCoins = 500;
    // This save of the old fish is queued ahead of the reset, so the starter pond lands on top of
    // it.
    pond->saveSharedPond(true);
    std::optional<bool> written;
    pond->resetSharedPond([&](bool ok) { written = ok; });
    // The scenes still hold the old fish until the reply runs. Neither this forced save nor the
    // dirty one below may reach the file after the reset.
    pond->saveSharedPond(true);
    stages[0]->simulation().koiSaveDirty = true;
    pond->saveSharedPond(false);
    // Waits for the writer but runs no reply, so the file already holds the starter pond while the
    // scenes and the callback have not heard of it.
    const KoiPondSaveData reset = readPond();
    EXPECT_EQ(reset.fishes.size(), 7u);
    EXPECT_EQ(reset.pondCoins, 120);
    EXPECT_FALSE(written) << "finished before its reply";

    ASSERT_EQ(runReplies(), 1u);
    EXPECT_EQ(written, std::optional<bool>(true));
    EXPECT_FALSE(pond->isConfiguring());
    // The scenes take over the very fish that were written, with the same ids, not a second
    // starter set.
    EXPECT_EQ(swimmingIds(), fishIds(reset.fishes));
    EXPECT_EQ(pond->sharedPondCoins, 120);
    EXPECT_EQ(pond->pondStages()[0]->simulation().pondStatusBanner, pond->sharedPondBanner);
    // Saving works again after the reply, now with the new fish.
    pond->sharedPondCoins = 130;
    pond->saveSharedPond(true);
    const KoiPondSaveData after = readPond();
    EXPECT_EQ(fishIds(after.fishes), fishIds(reset.fishes));
    EXPECT_EQ(after.pondCoins, 130);
}

TEST_F(SharedPondTest, NoPortalTowardAHiddenNeighbour) {
    writePond(sized({1.0f, 1.1f, 1.2f, 1.3f}));
    makeStages({0, 1920});
    stages[1]->hidden = true;
    pond->configureSharedPond();
    EXPECT_FALSE(stages[0]->simulation().hasRightPondPortal);
    // The rule is one-sided: the hidden screen keeps its portal toward the visible one, so its
    // fish can still leave.
    EXPECT_TRUE(stages[1]->simulation().hasLeftPondPortal);
}

TEST_F(SharedPondTest, AFishCrossesFromOneScreenToItsNeighbour) {
    writePond(sized({1.0f, 1.1f, 1.2f, 1.3f, 0.9f, 0.8f}));
    makeStages({0, 1920});
    pond->configureSharedPond();
    SceneSimulation& left = stages[0]->simulation();
    SceneSimulation& right = stages[1]->simulation();
    const int before = left.koiCount + right.koiCount;
    // One step on each screen gives both scenes a view before edges and positions are used.
    left.step(1.0f / 60, kW, kH);
    right.step(1.0f / 60, kW, kH);

    // A pellet on the right screen draws the two rightmost idle fish of the left one to the shared edge.
    pond->attractNeighbourKoi(1);
    const CoverUvMapping view = left.coverMapping(kW, kH);
    // The visible edge is centre plus half the scale, here 0.5 + 0.496 = 0.996 in picture
    // coordinates.
    const float rightU = view.center.x + view.scale.x / 2;
    std::vector<float> us;
    for (const KoiState& f : left.koiSchool) {
        us.push_back(f.u);
    }
    // Sorted from right to left, us[1] is the second rightmost fish. The deal puts three fish on
    // this screen, so the index exists and one fish is left unsteered.
    std::sort(us.rbegin(), us.rend());
    int steered = 0;
    for (const KoiState& f : left.koiSchool) {
        // A goal beyond the visible edge marks a fish as sent toward the neighbour.
        if (f.goalU > rightU) {
            ++steered;
            EXPECT_GE(f.u, us[1]);
        }
    }
    EXPECT_EQ(steered, 2);

    // One of them close to the edge, calm and heading out.
    KoiState& runner = left.koiSchool[0];
    runner.u = rightU - 0.02f;
    runner.heading = 1.5708f;
    runner.angVel = 0;
    // The goal lies outside the picture and its timer covers the 20 s of the loop. The long kick
    // and eating timers keep other behaviour from turning the fish away.
    runner.goalU = rightU + 0.2f;
    runner.goalTimer = 20;
    runner.kickTimer = 100;
    runner.mood = KoiMood::calmGlide;
    runner.eatCooldown = 100;
    // The id is copied because runner refers into the left school, which changes when the fish
    // leaves; runner must not be used after the loop.
    const std::string crossed = runner.id;
    for (int frame = 0; frame < 60 * 20 && left.indexOfKoi(crossed); ++frame) {
        left.step(1.0f / 60, kW, kH);
        // Both screens step together, as the arrival takes place on the right one.
        right.step(1.0f / 60, kW, kH);
    }
    ASSERT_FALSE(left.indexOfKoi(crossed));
    ASSERT_TRUE(right.indexOfKoi(crossed));
    // The fish must be on exactly one screen, with neither a loss nor a double.
    EXPECT_EQ(left.koiCount + right.koiCount, before);
    EXPECT_GE(left.koiCount, 1);
    EXPECT_TRUE(pond->sharedPondDirty);
    const KoiState& arrived = right.koiSchool[static_cast<std::size_t>(*right.indexOfKoi(crossed))];
    const CoverUvMapping m = right.coverMapping(kW, kH);
    // It comes in on the left half, the side that borders the screen it left.
    EXPECT_LT(arrived.u, m.center.x);
    pond->saveSharedPond(false);
    const auto saved = readPond();
    auto it = std::find_if(saved.fishes.begin(), saved.fishes.end(),
                           [&](const auto& f) { return f.id == crossed; });
    ASSERT_NE(it, saved.fishes.end());
    // The new screen is stored with the fish, so the crossing survives a reload.
    EXPECT_EQ(it->preferredScreenSlot, 1);
}

TEST_F(SharedPondTest, HandlersDoNothingOnceThePondIsGone) {
    writePond(sized({1.0f, 1.1f}));
    makeStages({0, 1920});
    pond->configureSharedPond();
    SceneSimulation& left = stages[0]->simulation();
    // The scenes outlive the pond here and still hold its callbacks. These have to notice that it
    // is gone and answer with a refusal or 0 instead of touching it.
    pond.reset();
    left.onPondCoinsDelta(5);
    EXPECT_FALSE(left.onPondBirthRequested());
    EXPECT_EQ(left.externalParentPortalLookup("f0"), 0);
}

} // namespace
