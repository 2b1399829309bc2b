#include "EngineShellTestSupport.h"
#include "FakeSystemServices.h"
#include "SessionPowerTestSupport.h"

#include <algorithm>

#include "platform/Power.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

namespace {

using namespace shell_test;
namespace fs = std::filesystem;

struct Heard {
    std::vector<StudioFocusRequest> focus;
    std::vector<StudioStateSnapshot> states;
    int quits = 0;
};

std::unique_ptr<platform::NotificationCenter> listen(Heard& heard) {
    auto center = platform::makeDBusNotificationCenter();
    center->observe("com.nimbrel.studio.ipc.focus.v1", [&](const platform::NotificationUserInfo& info) {
        if (auto request = decodeFocusRequest(info)) {
            heard.focus.push_back(*request);
        }
    });
    center->observe("com.nimbrel.studio.ipc.state.v1", [&](const platform::NotificationUserInfo& info) {
        if (auto state = decodeStateNotification(info)) {
            heard.states.push_back(*state);
        }
    });
    center->observe("com.nimbrel.studio.ipc.quit.v1", [&](const platform::NotificationUserInfo& info) {
        heard.quits += verifyQuitNotice(info) ? 1 : 0;
    });
    return center;
}

TEST(EngineShellStudio, StartsOneChildBringsItForwardAndClosesIt) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    Heard heard;
    auto center = listen(heard);

    // Without a child nothing is published.
    delegate->publishStateIfStudioRunning();
    delegate->openStudio(true);
    ASSERT_TRUE(pumpUntil([] { return !fakeStudioLines().empty(); }));
    const std::string pid = std::to_string(::getpid());
    EXPECT_EQ(fakeStudioLines().front(), "started --parent-pid " + pid + " --open-pond");
    const auto onDisk = loadDiskSnapshot();
    ASSERT_TRUE(onDisk);
    EXPECT_TRUE(onDisk->openPondTab);
    EXPECT_TRUE(onDisk->anchorX && onDisk->anchorY);

    // While it runs: no second child, the state and one focus request with the pond flag (other states,
    // such as one the stages publish as they come up, may arrive around it).
    delegate->openStudio(true);
    ASSERT_TRUE(pumpUntil([&] {
        return !heard.focus.empty() && std::any_of(heard.states.begin(), heard.states.end(),
                                                   [](const auto& state) { return state.openPondTab; });
    }));
    EXPECT_TRUE(heard.focus.front().pond);
    heard.states.clear();
    delegate->publishStateIfStudioRunning();
    ASSERT_TRUE(pumpUntil([&] { return !heard.states.empty(); }));
    EXPECT_FALSE(heard.states.front().openPondTab);
    EXPECT_FALSE(heard.states.front().anchorX);
    EXPECT_EQ(fakeStudioLines().size(), 1u);

    // The fake studio ignores the quit notice, so the 180 ms termination ends it.
    delegate->closeStudioShortcut();
    EXPECT_TRUE(pumpUntil([&] { return heard.quits == 1; }));
    EXPECT_TRUE(pumpUntil([&] { return !delegate->isStudioRunning(); }));
    EXPECT_EQ(fakeStudioLines().back(), "terminated");

    // After it ended, the next request starts a new child.
    delegate->openStudioWindow();
    ASSERT_TRUE(pumpUntil([] { return fakeStudioLines().size() == 3; }));
    EXPECT_EQ(fakeStudioLines().back(), "started --parent-pid " + pid);
    delegate->performQuitCleanup();
}

TEST(EngineShellStudio, AMissingStudioOnlyRewritesTheSnapshot) {
    engine_test::freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    auto delegate = makeDelegate({"Nimbrel"}, fs::path(std::getenv("HOME")) / "no-such-studio");
    delegate->applicationDidFinishLaunching();
    delegate->state().activeThemeId = "marker-theme";
    delegate->openStudio(false);
    EXPECT_FALSE(delegate->studioProcess().child());
    waitForSnapshotDiskWrites();
    const auto onDisk = loadDiskSnapshot();
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(onDisk->activeThemeId, "marker-theme");
    delegate->closeStudioShortcut();
    delegate->performQuitCleanup();
}

TEST(EngineShellPower, HoldsOneInhibitionWhileTheSceneIsMeantToBeSeen) {
    FakeSystemServices services;
    auto delegate = makeDelegate();
    // The services are called on the service worker: what it was asked so far.
    const auto calls = [&] {
        platform::ServiceWorker::drainAll();
        return services.with([](auto& s) { return s.calls; });
    };

    struct Case {
        const char* what;
        std::int64_t mode;
        bool paused, asleep, locked, saver;
        bool held;
    };
    const std::vector<Case> cases = {
        {"always", 2, false, false, false, false, true},
        {"always, again: the same one", 2, false, false, false, false, true},
        {"always, paused", 2, true, false, false, false, false},
        {"always, resumed", 2, false, false, false, false, true},
        {"in the saver, mode switched while held", 1, false, false, false, true, true},
        {"in the saver, saver ended", 1, false, false, false, false, false},
        {"never", 0, false, false, false, true, false},
        {"displays asleep", 2, false, true, false, false, false},
        {"session locked", 2, false, false, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        delegate->state().preventSleepMode = c.mode;
        delegate->sessionPower().setManualPaused(c.paused);
        engine_test::setDisplaysAsleep(delegate->sessionPower(), c.asleep);
        engine_test::setSessionLocked(delegate->sessionPower(), c.locked);
        delegate->state().isScreenSaverActive = c.saver;
        delegate->updateDisplaySleepAssertion();
        EXPECT_EQ(delegate->sessionPower().sleepAssertionID() != 0, c.held);
        // A granted inhibition keeps its id once the answer is back.
        calls();
        QCoreApplication::processEvents();
        EXPECT_EQ(delegate->sessionPower().sleepAssertionID() != 0, c.held);
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"Inhibit 7", "UnInhibit 7", "Inhibit 8", "UnInhibit 8"}));

    // The pause item releases it, resuming takes a new one.
    delegate->sessionPower().setManualPaused(false);
    engine_test::setSessionLocked(delegate->sessionPower(), false);
    engine_test::setDisplaysAsleep(delegate->sessionPower(), false);
    delegate->updateDisplaySleepAssertion();
    delegate->togglePause();
    EXPECT_EQ(delegate->sessionPower().sleepAssertionID(), 0u);
    EXPECT_EQ(calls().back(), "UnInhibit 9");
}

TEST(EngineShellPower, ReadsTheBatteryAndTheSessionLockFromTheirServices) {
    {
        // Without the services: false, never a failure.
        EXPECT_FALSE(platform::isSessionScreenLocked());
        platform::DisplaySleepInhibitor inhibitor;
        QObject context;
        std::vector<std::uint32_t> refused;
        const std::uint32_t id =
            inhibitor.inhibit("Nimbrel", "test", &context, [&](std::uint32_t r) { refused.push_back(r); });
        EXPECT_NE(id, 0u);
        EXPECT_TRUE(pumpUntil([&] { return !refused.empty(); }));
        EXPECT_EQ(refused, std::vector<std::uint32_t>{id});

        // Without services the delegate's inhibition ends up refused, and the next call asks again.
        auto delegate = makeDelegate();
        delegate->state().preventSleepMode = 2;
        delegate->updateDisplaySleepAssertion();
        EXPECT_TRUE(pumpUntil([&] { return delegate->sessionPower().sleepAssertionID() == 0; }));
    }
    FakeSystemServices services;
    EXPECT_FALSE(platform::isOnBatteryPower());
    services.with([](auto& s) { return s.onBattery = true; });
    EXPECT_TRUE(platform::isOnBatteryPower());

    struct Case {
        bool lockedHint, active, locked;
    };
    for (const Case& c : {Case{false, true, false}, Case{true, true, true}, Case{false, false, true}}) {
        services.with([&](auto& s) {
            s.lockedHint = c.lockedHint;
            return s.active = c.active;
        });
        EXPECT_EQ(platform::isSessionScreenLocked(), c.locked) << c.lockedHint << c.active;
    }
}

TEST(EngineShellPower, ReadsThePowerSuppliesInSysfs) {
    const fs::path root = fs::path(std::getenv("HOME")) / "power_supply";
    const auto supply = [&](const std::string& name, std::map<std::string, std::string> values) {
        for (const auto& [file, value] : values) {
            engine_test::writeFile(root / name / file, value + "\n");
        }
    };
    EXPECT_FALSE(platform::batteryProvidesPowerFromSysfs(root));
    supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}});
    EXPECT_EQ(platform::batteryProvidesPowerFromSysfs(root), true);
    supply("AC", {{"type", "Mains"}, {"online", "1"}});
    EXPECT_EQ(platform::batteryProvidesPowerFromSysfs(root), false);
    supply("AC", {{"online", "0"}});
    EXPECT_EQ(platform::batteryProvidesPowerFromSysfs(root), true);
    supply("BAT0", {{"status", "Full"}});
    EXPECT_EQ(platform::batteryProvidesPowerFromSysfs(root), false);
}

} // namespace
