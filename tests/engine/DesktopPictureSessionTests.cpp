#include "engine/DesktopPictureSession.h"
#include "engine/WallpaperSessionGuard.h"
#include "tests/engine/MemoryDesktop.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace fs = std::filesystem;
using test_support::spit;

namespace {

fs::path home() {
    return fs::path(std::getenv("HOME"));
}

std::string testName() {
    return testing::UnitTest::GetInstance()->current_test_info()->name();
}

platform::ScreenInfo screenOn(const std::string& connector) {
    platform::ScreenInfo screen;
    screen.connector = connector;
    return screen;
}

struct Place {
    std::string name;
    int screenIndex = -1;
};

// A plan for two screens on connectors `connectors`, each with a still of its own (named 0_a and
// 1_b), staged on a desktop with `places`: the staged name each place shows, "" for none.
struct PlacementCase {
    const char* what;
    std::vector<std::string> connectors;
    std::vector<Place> places;
    std::vector<int> numbers;
    bool allScreens = false;
    std::vector<std::string> shown;
};

} // namespace

// Each place of the desktop shows the still of the screen it names: by connector, else by the
// desktop's own number of the screen, else the first screen's on a desktop with one place.
TEST(DesktopPictureSessionStage, EachPlaceShowsItsScreensStill) {
    const std::vector<PlacementCase> cases = {
        {"places named by connector, listed the other way round",
         {"DP-1", "HDMI-1"},
         {{"HDMI-1"}, {"DP-1"}},
         {},
         false,
         {"1_b", "0_a"}},
        {"a connector the desktop does not name goes by number",
         {"DP-1", "HDMI-1"},
         {{"Monitor 0", 0}, {"Monitor 1", 1}},
         {},
         false,
         {"0_a", "1_b"}},
        {"the desktop's numbers of the screens",
         {"DP-1", "HDMI-1"},
         {{"Monitor 0", 0}, {"Monitor 1", 1}},
         {1, 0},
         false,
         {"1_b", "0_a"}},
        {"fewer numbers than screens: the rest by index",
         {"DP-1", "HDMI-1"},
         {{"Monitor 0", 0}, {"Monitor 1", 1}},
         {0},
         false,
         {"0_a", "1_b"}},
        {"one place for every monitor shows the first screen's",
         {"DP-1", "HDMI-1"},
         {{"Desktop"}},
         {},
         false,
         {"0_a"}},
        {"one picture for all places, keyed by the place's index",
         {"DP-1"},
         {{"HDMI-1"}, {"DP-1"}},
         {},
         true,
         {"0_t", "1_t"}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const PlacementCase& test = cases[c];
        SCOPED_TRACE(test.what);
        const fs::path folder = home() / testName() / std::to_string(c);
        const fs::path a = folder / "a.png";
        const fs::path b = folder / "b.png";
        spit(a, "still a");
        spit(b, "still b");
        auto desktop = std::make_shared<MemoryDesktop>();
        for (std::size_t p = 0; p < test.places.size(); ++p) {
            desktop->screenList.push_back(
                {test.places[p].name, "place" + std::to_string(p), test.places[p].screenIndex});
        }
        WallpaperSessionGuard guard(desktop, folder / "support");

        DesktopPicturePlan plan;
        plan.themeId = "t";
        if (test.allScreens) {
            plan.allScreens = true;
            plan.allScreensPicture = a;
        } else {
            plan.entries = {{screenOn(test.connectors[0]), "0_a", a},
                            {screenOn(test.connectors[1]), "1_b", b}};
            plan.fallbackPicture = a;
            plan.fallbackName = "t";
        }
        DesktopPictureSession::stage(guard, plan, test.numbers);

        ASSERT_EQ(test.shown.size(), test.places.size());
        for (std::size_t p = 0; p < test.places.size(); ++p) {
            const std::string expected =
                test.shown[p].empty()
                    ? std::string()
                    : (guard.activeBackdropDir() / ("active_backdrop_" + test.shown[p] + ".png")).string();
            EXPECT_EQ(desktop->shown("place" + std::to_string(p)), expected) << "place " << p;
        }
        EXPECT_TRUE(DesktopPictureSession::stagedPicturesStillShown(guard));
        // The user puts a picture of their own on a place: the staged ones are no longer all shown.
        desktop->pictures["place0"] = platform::DesktopPicture{folder / "a.png", {}, {}};
        EXPECT_FALSE(DesktopPictureSession::stagedPicturesStillShown(guard));
    }
}

// The clean quit is marked once, and its restore gives the user's pictures back and ends the session.
TEST(DesktopPictureSessionQuit, RestoresTheUsersPicturesOnce) {
    const fs::path folder = home() / testName();
    const fs::path mine = folder / "mine.jpg";
    const fs::path still = folder / "still.png";
    spit(mine, "the user's own picture");
    spit(still, "the theme's still");
    auto desktop = std::make_shared<MemoryDesktop>();
    desktop->addScreen("DP-1", "dp1", mine.string());
    WallpaperSessionGuard guard(desktop, folder / "support");
    DesktopPictureSession session(&guard);
    EXPECT_EQ(&session.guard(), &guard);

    DesktopPicturePlan plan;
    plan.themeId = "t";
    plan.allScreens = true;
    plan.allScreensPicture = still;
    DesktopPictureSession::stage(guard, plan, {});
    ASSERT_NE(desktop->shown("dp1"), mine.string());
    ASSERT_TRUE(fs::exists(guard.sessionFlagFile()));

    EXPECT_FALSE(session.didCleanlyRestoreOnQuit());
    EXPECT_TRUE(session.beginCleanQuit());
    EXPECT_TRUE(session.didCleanlyRestoreOnQuit());
    EXPECT_FALSE(session.beginCleanQuit()) << "the quit runs once";
    session.restorePicturesAndStopWatchdog();
    EXPECT_EQ(desktop->shown("dp1"), mine.string());
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
    EXPECT_EQ(session.wallpaperWatchdogProcess(), nullptr);
}
