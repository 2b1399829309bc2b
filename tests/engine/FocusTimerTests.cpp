#include "EngineShellTestSupport.h"
#include "SessionPowerTestSupport.h"

#include "engine/FocusTimer.h"
#include "engine/SoundDirector.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalStageController.h"

#include <cstdio>

namespace {

using namespace shell_test;

const std::string completed = "Focus session complete · Take a moment to rest your eyes";

std::string badge(std::int64_t seconds) {
    char text[32];
    std::snprintf(text, sizeof text, "FOCUS %02lld:%02lld", static_cast<long long>(seconds / 60),
                  static_cast<long long>(seconds % 60));
    return text;
}

class FocusTimer : public ::testing::Test {
protected:
    void SetUp() override {
        auto defaults = engine_test::freshDefaults();
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->set("AppLanguagePref", "en");
        engine_test::writeTheme(ThemeCartridge::userThemesFolder() / "lake", "lake");
        // Stages need real screens: the test's X server has one.
        EngineEnvironment environment;
        environment.focusTimerClock = [this] { return now; };
        environment.screens = platform::makeQtScreens();
        environment.notifications = platform::makeDBusNotificationCenter();
        environment.launchArguments = {"Nimbrel"};
        environment.studioExecutable = fakeStudioExecutable();
        delegate = std::make_unique<AppDelegate>(std::move(environment));
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override { delegate->performQuitCleanup(); }

    std::vector<std::string> badges() const {
        std::vector<std::string> texts;
        for (const auto& stage : delegate->stageSet()) {
            texts.push_back(stage->focusTimerBadgeText);
        }
        return texts;
    }
    std::vector<std::string> banners() const {
        std::vector<std::string> texts;
        for (const auto& stage : delegate->stageSet()) {
            // The overlay pads the banner's text with spaces.
            texts.push_back(stage->overlay.bannerVisible()
                                ? QString::fromStdString(stage->overlay.bannerText()).trimmed().toStdString()
                                : "");
        }
        return texts;
    }
    std::uint64_t chimes() const {
        return delegate->soundDirector().audioSynth().publishedState().activityEpoch;
    }

    double now = 5000;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(FocusTimer, CountsDownEverySecondThenCelebratesOnEveryStage) {
    ASSERT_EQ(delegate->stageSet().size(), 1u);
    delegate->startFocusTimer(25);
    EXPECT_EQ(delegate->state().focusTimerTotalSeconds, 1500);
    EXPECT_EQ(delegate->focusRemainingSeconds(), 1500);
    EXPECT_EQ(badges(), (std::vector<std::string>{"FOCUS 25:00"}));
    EXPECT_EQ(banners(), (std::vector<std::string>{"25-minute focus timer started"}));
    ASSERT_TRUE(delegate->focusTimer().tickTimer());
    EXPECT_EQ(delegate->focusTimer().tickTimer()->interval(), 1000);

    for (std::int64_t left = 1499; left >= 1; --left) {
        now += 1;
        delegate->focusTimer().tick();
        ASSERT_EQ(badges(), (std::vector<std::string>{badge(left)})) << left;
    }
    EXPECT_EQ(badge(1499), "FOCUS 24:59");
    EXPECT_EQ(badges().front(), "FOCUS 00:01");

    const std::uint64_t chimesBefore = chimes();
    now += 1;
    delegate->focusTimer().tick();
    EXPECT_EQ(badges(), (std::vector<std::string>{""}));
    EXPECT_EQ(delegate->state().focusTimerTotalSeconds, 0);
    EXPECT_EQ(delegate->focusTimer().endUptime(), 0);
    EXPECT_FALSE(delegate->focusTimer().tickTimer());
    EXPECT_EQ(banners(), (std::vector<std::string>{completed}));
    for (const auto& stage : delegate->stageSet()) {
        EXPECT_GT(stage->simulation->windGust, 0);
        EXPECT_GT(stage->simulation->moonPulseAmp, 0);
    }
    EXPECT_EQ(chimes(), chimesBefore + 1);

    // Further ticks of an idle timer change nothing.
    delegate->focusTimer().tick();
    EXPECT_EQ(chimes(), chimesBefore + 1);
}

TEST_F(FocusTimer, StartsBelowOneMinuteStopAndLongOnesAreHeldToADay) {
    struct Case {
        std::int64_t minutes;
        std::int64_t total;
        std::string shown;
    };
    const Case cases[] = {{0, 0, ""},
                          {-5, 0, ""},
                          {1, 60, "FOCUS 01:00"},
                          {120, 7200, "FOCUS 120:00"},
                          {1440, 86400, "FOCUS 1440:00"},
                          {1441, 86400, "FOCUS 1440:00"},
                          {std::numeric_limits<std::int64_t>::max(), 86400, "FOCUS 1440:00"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(test.minutes);
        delegate->startFocusTimer(25);
        const QTimer* ticking = delegate->focusTimer().tickTimer();
        for (const auto& stage : delegate->stageSet()) {
            stage->overlay.setBanner(std::nullopt);
        }
        const std::uint64_t chimesBefore = chimes();
        delegate->startFocusTimer(test.minutes);
        EXPECT_EQ(delegate->state().focusTimerTotalSeconds, test.total);
        EXPECT_EQ(badges(), (std::vector<std::string>{test.shown}));
        EXPECT_EQ(chimes(), chimesBefore);
        if (test.total == 0) {
            // A plain stop: no toast, no tick timer.
            EXPECT_EQ(banners(), (std::vector<std::string>{""}));
            EXPECT_FALSE(delegate->focusTimer().tickTimer());
        } else {
            // A restart keeps the one tick timer and shows the toast again.
            EXPECT_EQ(delegate->focusTimer().tickTimer(), ticking);
            EXPECT_NE(banners().front(), "");
        }
    }
}

TEST_F(FocusTimer, TheChimeKeepsToTheSoundPolicy) {
    struct Case {
        const char* name;
        std::function<void(AppDelegate&)> set;
        bool chimes;
    };
    const std::vector<Case> cases = {
        {"sound on", [](AppDelegate&) {}, true},
        {"celestial channel off", [](AppDelegate& d) { d.state().mixerConfig.celestialEnabled = false; },
         true},
        {"sound switched off", [](AppDelegate& d) { d.state().soundEnabled = false; }, false},
        {"no sound on battery",
         [](AppDelegate& d) {
             d.state().runningOnBatteryPower = true;
             d.state().batterySaverPolicy = 2;
         },
         false},
        {"display asleep", [](AppDelegate& d) { engine_test::setDisplaysAsleep(d.sessionPower(), true); },
         false},
        {"session locked", [](AppDelegate& d) { engine_test::setSessionLocked(d.sessionPower(), true); },
         false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        delegate->state().soundEnabled = true;
        delegate->state().runningOnBatteryPower = false;
        engine_test::setDisplaysAsleep(delegate->sessionPower(), false);
        engine_test::setSessionLocked(delegate->sessionPower(), false);
        delegate->state().mixerConfig.celestialEnabled = true;
        test.set(*delegate);
        delegate->syncAudioEngine();
        delegate->startFocusTimer(1);
        now += 60;
        const std::uint64_t before = chimes();
        delegate->focusTimer().tick();
        EXPECT_EQ(delegate->state().focusTimerTotalSeconds, 0);
        EXPECT_EQ(chimes(), before + (test.chimes ? 1 : 0));
    }
}

} // namespace
