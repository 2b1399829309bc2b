// Sleep, wake, the session lock and the power source, told by stand-ins for logind, the screen saver
// and UPower on the test's session bus, with real stages on the test's X server.
#include "DesktopDelegateFixture.h"
#include "FakeSystemServices.h"
#include "TrayTestSupport.h"
#include "engine/DesktopPointer.h"

#include "platform/Power.h"
#include "platform/ServiceWorker.h"
#include "tests/support/MainThreadWatchdog.h"

#include <QMenu>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* sessionPath = "/org/freedesktop/login1/session/self";
constexpr const char* sessionInterface = "org.freedesktop.login1.Session";
constexpr const char* managerPath = "/org/freedesktop/login1";
constexpr const char* managerInterface = "org.freedesktop.login1.Manager";

class SessionAndPower : public desktop_test::DesktopDelegateTest {
protected:
    void SetUp() override {
        environment = engine_test::withTray(EngineEnvironment{});
        // The machine's heat is read from a thermal folder of the test's home, which a test fills.
        environment.thermalRoot = thermalFolder();
        environment.thermalPollInterval = 20ms;
        DesktopDelegateTest::SetUp();
        services = std::make_unique<FakeSystemServices>();
        delegate->observeSessionChanges();
        delegate->observePowerSource();
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
        delegate->forcedPondSaves = 0;
    }
    void TearDown() override {
        DesktopDelegateTest::TearDown();
        services.reset();
    }

    static fs::path thermalFolder() { return fs::path(std::getenv("HOME")) / "thermal"; }
    bool allStagesPaused() {
        return std::all_of(delegate->stageSet().begin(), delegate->stageSet().end(), [](const auto& stage) {
            return stage->externalPaused && stage->displayLink->isPaused();
        });
    }
    // The session locks and the machine wakes: it wakes to the lock screen, and everything stays dark.
    void wakeIntoTheLockScreen() {
        services->with([](auto& s) { return s.lockedHint = true; });
        services->emitSignal(managerPath, managerInterface, "PrepareForSleep", {false});
        ASSERT_TRUE(tickUntil([&] { return delegate->sessionPower().isSessionLocked(); }));
        EXPECT_TRUE(delegate->sessionPower().displayAsleep());
        EXPECT_TRUE(delegate->refreshes.empty());
        EXPECT_TRUE(allStagesPaused());
    }
    bool desktopInputOff() {
        return !delegate->desktopPointer().hasClickMonitor() &&
               !delegate->desktopPointer().isCursorTimerRunning();
    }

    std::unique_ptr<FakeSystemServices> services;
};

TEST_F(SessionAndPower, LockGoesDarkAndTheUnlockRefreshesTheStagesAtOnceAndTwiceLater) {
    ASSERT_TRUE(delegate->desktopPointer().hasClickMonitor()) << "no XInput 2 on the X server";
    ASSERT_TRUE(delegate->desktopPointer().isCursorTimerRunning());
    delegate->state().preventSleepMode = 2;
    delegate->updateDisplaySleepAssertion();
    ASSERT_NE(delegate->sessionPower().sleepAssertionID(), 0u);

    services->emitSignal(sessionPath, sessionInterface, "Lock");
    ASSERT_TRUE(tickUntil([&] {
        return delegate->sessionPower().isSessionLocked() && delegate->sessionPower().displayAsleep();
    }));
    EXPECT_EQ(delegate->forcedPondSaves, 1);
    EXPECT_EQ(delegate->sessionPower().sleepAssertionID(), 0u);
    platform::ServiceWorker::drainAll();
    EXPECT_EQ(services->with([](auto& s) { return s.calls.back(); }), "UnInhibit 7");
    EXPECT_TRUE(allStagesPaused());
    EXPECT_TRUE(desktopInputOff());
    // The tick does nothing while dark; a lock told twice repeats its steps.
    delegate->housekeepingTick();
    services->emitSignal(sessionPath, sessionInterface, "Lock");
    ASSERT_TRUE(tickUntil([&] { return delegate->forcedPondSaves == 2; }));
    EXPECT_TRUE(delegate->refreshes.empty());

    services->emitSignal(sessionPath, sessionInterface, "Unlock");
    ASSERT_TRUE(tickUntil([&] { return !delegate->sessionPower().displayAsleep(); }));
    EXPECT_FALSE(delegate->sessionPower().isSessionLocked());
    EXPECT_EQ(delegate->refreshes.size(), 1u);
    EXPECT_EQ(delegate->sessionPower().wakeRecoveryGeneration(), 1);
    EXPECT_TRUE(delegate->desktopPointer().hasClickMonitor());
    EXPECT_TRUE(delegate->desktopPointer().isCursorTimerRunning());
    ASSERT_TRUE(tickUntil([&] { return delegate->refreshes.size() == 3; }));
    // The sound engine runs, so none of the repeats restarts it.
    EXPECT_EQ(delegate->refreshes, (std::vector<bool>{false, false, false}));
    EXPECT_FALSE(stage().externalPaused);
    EXPECT_FALSE(stage().displayLink->isPaused());
    EXPECT_NE(delegate->sessionPower().sleepAssertionID(), 0u);
}

TEST_F(SessionAndPower, OnlyTheNewestWakeRunsItsDelayedSteps) {
    delegate->recoverAfterWake(false);
    delegate->recoverAfterWake(false);
    EXPECT_EQ(delegate->sessionPower().wakeRecoveryGeneration(), 2);
    EXPECT_EQ(delegate->refreshes.size(), 2u);
    // Timers fire in order: once the second wake's last step ran, the first wake's had their turn.
    ASSERT_TRUE(tickUntil([&] { return delegate->refreshes.size() >= 4; }));
    const double settled = AppDelegate::systemUptime();
    ASSERT_TRUE(tickUntil([&] { return AppDelegate::systemUptime() > settled + 0.3; }));
    EXPECT_EQ(delegate->refreshes.size(), 4u);

    // Steps of a wake that finds the displays asleep again do nothing.
    delegate->recoverAfterWake(false);
    delegate->handleScreensSleep();
    const double slept = AppDelegate::systemUptime();
    ASSERT_TRUE(tickUntil([&] { return AppDelegate::systemUptime() > slept + 2.5; }));
    EXPECT_EQ(delegate->refreshes.size(), 5u);
    EXPECT_TRUE(allStagesPaused());
}

TEST_F(SessionAndPower, SleepAndAWakeIntoTheLockScreenKeepEverythingDark) {
    services->emitSignal(managerPath, managerInterface, "PrepareForSleep", {true});
    ASSERT_TRUE(tickUntil([&] { return delegate->sessionPower().displayAsleep(); }));
    EXPECT_FALSE(delegate->sessionPower().isSessionLocked());
    EXPECT_EQ(delegate->forcedPondSaves, 1);
    EXPECT_TRUE(allStagesPaused());

    // The machine wakes to the lock screen: still dark until the unlock.
    ASSERT_NO_FATAL_FAILURE(wakeIntoTheLockScreen());
    EXPECT_TRUE(desktopInputOff());

    services->with([](auto& s) { return s.lockedHint = false; });
    services->emitSignal("/org/freedesktop/ScreenSaver", "org.freedesktop.ScreenSaver", "ActiveChanged",
                         {false});
    ASSERT_TRUE(tickUntil([&] {
        return !delegate->sessionPower().displayAsleep() && !delegate->sessionPower().isSessionLocked();
    }));
    EXPECT_FALSE(delegate->refreshes.empty());
    EXPECT_FALSE(stage().externalPaused);
}

TEST_F(SessionAndPower, AWakeWhileLogindStillAnswersTheSleepsQuestionWaitsForAFreshAnswer) {
    ASSERT_TRUE(tickUntil([&] { return !delegate->sessionPower().sessionLockQuestionPending(); }));
    services->with([](auto& s) { return s.replyDelayMs = 300; });
    const int readsBefore = services->with([](auto& s) { return s.lockedHintReads; });
    services->emitSignal(managerPath, managerInterface, "PrepareForSleep", {true});
    ASSERT_TRUE(tickUntil([&] { return delegate->sessionPower().displayAsleep(); }));
    ASSERT_TRUE(delegate->sessionPower().sessionLockQuestionPending());

    // logind has read "unlocked" for the sleep's question; the lock and the wake come before its answer.
    ASSERT_TRUE(
        tickUntil([&] { return services->with([](auto& s) { return s.lockedHintReads; }) > readsBefore; }));
    ASSERT_NO_FATAL_FAILURE(wakeIntoTheLockScreen());
}
TEST_F(SessionAndPower, TheHousekeepingTickFindsALockNothingAnnounced) {
    services->with([](auto& s) { return s.active = false; });
    // The tick asks logind on the service worker; the answer makes everything dark.
    delegate->housekeepingTick();
    ASSERT_TRUE(tickUntil([&] { return delegate->sessionPower().isSessionLocked(); }));
    EXPECT_TRUE(delegate->sessionPower().displayAsleep());
    EXPECT_EQ(delegate->forcedPondSaves, 1);
    EXPECT_TRUE(allStagesPaused());
}

TEST_F(SessionAndPower, TheBatteryDropsEveryStageToEcoUnderABatteryPolicy) {
    const std::string chosen = delegate->state().qualityTier;
    ASSERT_NE(chosen, "eco");
    struct Case {
        std::int64_t policy;
        bool onBattery;
        const char* tier;
    };
    for (const Case& c : {Case{1, true, "eco"}, Case{1, false, nullptr}, Case{0, true, nullptr},
                          Case{0, false, nullptr}, Case{2, true, "eco"}, Case{2, false, nullptr}}) {
        SCOPED_TRACE(testing::Message()
                     << "policy " << c.policy << (c.onBattery ? " on battery" : " on mains"));
        delegate->state().batterySaverPolicy = c.policy;
        services->with([&](auto& s) { return s.onBattery = c.onBattery; });
        services->emitSignal("/org/freedesktop/UPower", "org.freedesktop.DBus.Properties",
                             "PropertiesChanged",
                             {QStringLiteral("org.freedesktop.UPower"),
                              QVariantMap{{"OnBattery", c.onBattery}}, QStringList{}});
        ASSERT_TRUE(tickUntil([&] { return delegate->state().runningOnBatteryPower == c.onBattery; }));
        EXPECT_EQ(stage().qualityTier, c.tier ? std::string(c.tier) : chosen);
    }
}

// The power-saver profile and the machine's heat (a temporary thermal folder) slow every stage down
// to its low-power pace and take its detail away, and let go of it when both have passed.
TEST_F(SessionAndPower, ThePowerSaverProfileOrAHotMachinePacesEveryStageDown) {
    const fs::path thermal = thermalFolder();
    const auto write = [&](const fs::path& file, const std::string& value) {
        fs::create_directories((thermal / file).parent_path());
        std::ofstream(thermal / file) << value << "\n";
    };
    write("thermal_zone0/temp", "45000");
    write("thermal_zone0/trip_point_0_type", "active");
    write("thermal_zone0/trip_point_0_temp", "40000");
    write("thermal_zone0/trip_point_1_type", "passive");
    write("thermal_zone0/trip_point_1_temp", "90000");
    write("cooling_device0/type", "Fan");
    write("cooling_device0/cur_state", "2");
    write("cooling_device1/type", "Processor");
    write("cooling_device1/cur_state", "0");
    EXPECT_FALSE(platform::thermalZonesHot(thermal)) << "a fan's trip point and a spinning fan";

    services->with([](auto& s) { return s.activeProfile = "power-saver"; });
    delegate->observeLowPowerOrHot();
    const auto paced = [&](bool low) {
        return delegate->sessionPower().isLowPowerOrHot() == low &&
               std::all_of(delegate->stageSet().begin(), delegate->stageSet().end(), [&](const auto& stage) {
                   const StageFrameRateRange range = stage->displayLink->preferredFrameRateRange();
                   return stage->isLowPowerOrHot == low && (stage->simulation->qualityDetail == 0) == low &&
                          (range.preferred == 24) == low;
               });
    };
    EXPECT_TRUE(tickUntil([&] { return paced(true); })) << "the profile at the start";

    const auto profile = [&](const char* name) {
        services->with([&](auto& s) { return s.activeProfile = name; });
        services->emitSignal("/net/hadess/PowerProfiles", "org.freedesktop.DBus.Properties",
                             "PropertiesChanged",
                             {QStringLiteral("net.hadess.PowerProfiles"),
                              QVariantMap{{"ActiveProfile", QString::fromLatin1(name)}}, QStringList{}});
    };
    profile("balanced");
    EXPECT_TRUE(tickUntil([&] { return paced(false); })) << "the profile changed";

    struct Case {
        const char* what;
        const char* file;
        const char* value;
        bool hot;
    };
    for (const Case& c : {Case{"a processor throttled", "cooling_device1/cur_state", "3", true},
                          Case{"no longer throttled", "cooling_device1/cur_state", "0", false},
                          Case{"a passive trip point passed", "thermal_zone0/temp", "91000", true},
                          Case{"cooled down", "thermal_zone0/temp", "60000", false}}) {
        SCOPED_TRACE(c.what);
        write(c.file, c.value);
        EXPECT_EQ(platform::thermalZonesHot(thermal), c.hot);
        EXPECT_TRUE(tickUntil([&] { return paced(c.hot); }));
    }
    profile("power-saver");
    EXPECT_TRUE(tickUntil([&] { return paced(true); })) << "the profile again";
}

} // namespace

// logind and the desktop's picture settings (xfconf) hold every answer until the test lets them go: the
// lock check (which asks logind twice) and a workspace change (which asks the desktop whether it still
// shows the staged pictures) wait on the service worker, so while the services hold their answers every
// stage keeps drawing and the tray menu, opened meanwhile, is on screen. A stage or the main thread held
// by a question would draw nothing, and open nothing, until the answer came, which it never does before
// the test has seen all that; a blocking call that gave up waiting would lose logind's answer, and with
// it the lock. The frames and the main thread's stalls are printed; bench/engine measures them.
TEST_F(SessionAndPower, SlowDesktopServicesHoldNeitherTheStagesNorTheMainThread) {
    ::setenv("XDG_CURRENT_DESKTOP", "XFCE", 1);
    trayOf(*delegate).makeStatusIcon();
    delegate->buildStatusMenu();
    ASSERT_TRUE(trayOf(*delegate).statusMenu());
    // Asked at the set-up and answered at once, before the services hold their answers.
    ASSERT_TRUE(tickUntil([&] { return !delegate->sessionPower().sessionLockQuestionPending(); }));
    auto& stages = delegate->stageSet();
    ASSERT_TRUE(tickUntil([&] {
        return std::all_of(stages.begin(), stages.end(),
                           [](const auto& stage) { return stage->framesSubmitted >= 3; });
    })) << "the stages do not draw";

    services->with([](auto& s) { return s.holdReplies = true; });
    test_support::MainThreadWatchdog watchdog;
    delegate->handleActiveSpaceChange();
    services->with([](auto& s) { return s.lockedHint = true; });
    delegate->housekeepingTick();
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(delegate->sessionPower().sessionLockQuestionPending());
    ASSERT_TRUE(tickUntil([&] { return !services->with([](auto& s) { return s.heldCalls.empty(); }); }))
        << "no service was asked";

    std::vector<std::uint64_t> framesHeld;
    for (const auto& stage : stages) {
        framesHeld.push_back(stage->framesSubmitted);
    }
    bool openedWhileHeld = false;
    QTimer::singleShot(0, [&] {
        trayOf(*delegate).statusMenu()->popup(QPoint(40, 40));
        openedWhileHeld = trayOf(*delegate).statusMenu()->isVisible() &&
                          delegate->sessionPower().sessionLockQuestionPending() &&
                          !delegate->sessionPower().isSessionLocked();
    });
    // A second's worth of frames at the low-power pace, from every stage.
    constexpr std::uint64_t kFramesWhileHeld = 24;
    const auto drewWhileHeld = [&] {
        for (std::size_t s = 0; s < stages.size(); ++s) {
            if (stages[s]->framesSubmitted < framesHeld[s] + kFramesWhileHeld) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(tickUntil([&] { return openedWhileHeld && drewWhileHeld(); }, 60000))
        << "the tray menu " << (openedWhileHeld ? "opened" : "did not open") << "; the stages drew "
        << (stages.front()->framesSubmitted - framesHeld.front())
        << " frames while the services held their answers";
    trayOf(*delegate).statusMenu()->hide();
    const auto held = services->with([](auto& s) { return s.heldCalls; });
    // The question gives logind its call's time limit, and no less; a machine slow enough that the
    // frames above took longer sees it end unanswered, and the next check asks again.
    const bool gaveUp = !delegate->sessionPower().sessionLockQuestionPending();
    EXPECT_TRUE(!gaveUp || std::chrono::steady_clock::now() - asked >=
                               std::chrono::milliseconds(platform::probeCallTimeoutMs))
        << "the lock check ended without logind";
    EXPECT_FALSE(delegate->sessionPower().isSessionLocked());
    for (std::size_t s = 0; s < stages.size(); ++s) {
        std::printf("stage %zu: %llu frames while the services held %zu answers (first: %s)\n", s,
                    static_cast<unsigned long long>(stages[s]->framesSubmitted - framesHeld[s]), held.size(),
                    held.empty() ? "none" : held.front().c_str());
    }

    // Let go, logind's answer (the session is locked) makes everything dark.
    services->releaseHeldReplies();
    if (gaveUp) {
        delegate->housekeepingTick();
    }
    EXPECT_TRUE(tickUntil([&] { return delegate->sessionPower().isSessionLocked(); }))
        << "logind's answer was lost";
    EXPECT_GE(services->with([](auto& s) { return s.lockedHintReads; }), 1);
    std::printf("main-thread stalls over 50 ms:\n%s", watchdog.report().c_str());
}
