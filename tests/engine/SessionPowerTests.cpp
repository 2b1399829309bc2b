// The run state's service alone: its questions to logind (a stand-in on the test's session bus) and
// the display-sleep inhibition it holds.
#include "EngineShellTestSupport.h"
#include "FakeSystemServices.h"

#include "engine/AppDelegate.h"
#include "engine/SessionPower.h"
#include "platform/ServiceWorker.h"

#include <string>
#include <vector>

namespace {

using shell_test::pumpUntil;

int lockedHintReads(FakeSystemServices& services) {
    return services.with([](auto& s) { return s.lockedHintReads; });
}

// Waiters that come while a question is out share its answer, and one that needs a newer answer gets a
// question of its own, asked after the first: logind is read once for each, and the waiters hear in
// the order of the questions.
TEST(SessionPower, OneQuestionToLogindServesEveryWaiterThatComesWhileItIsOut) {
    FakeSystemServices services;
    services.with([](auto& s) { return s.lockedHint = true; });
    SessionPower power(AppDelegate::systemUptime());
    const int before = lockedHintReads(services);
    std::vector<std::string> heard;
    const auto waiter = [&](std::string name) {
        return [&heard, name](bool locked) { heard.push_back(name + (locked ? " locked" : " unlocked")); };
    };
    // No answer is handed over before the main thread's next turn.
    power.askSessionLock(waiter("first"));
    power.askSessionLock(waiter("joined"));
    power.askSessionLock(waiter("fresh"), true);
    power.askSessionLock(waiter("joined again"));
    EXPECT_TRUE(power.sessionLockQuestionPending());
    EXPECT_FALSE(power.isSessionScreenLocked());
    ASSERT_TRUE(pumpUntil([&] { return heard.size() == 4; }));
    EXPECT_EQ(heard, (std::vector<std::string>{"first locked", "joined locked", "joined again locked",
                                               "fresh locked"}));
    EXPECT_EQ(lockedHintReads(services) - before, 2);
    EXPECT_FALSE(power.sessionLockQuestionPending());
    EXPECT_TRUE(power.isSessionScreenLocked());

    // The unlock that logind tells is the answer until it is asked again; asked, it says locked.
    power.sessionUnlockTold();
    EXPECT_FALSE(power.isSessionScreenLocked());
    EXPECT_FALSE(power.isSessionLocked());
    power.askSessionLock(waiter("later"), true);
    ASSERT_TRUE(pumpUntil([&] { return heard.size() == 5; }));
    EXPECT_EQ(heard.back(), "later locked");
    EXPECT_EQ(lockedHintReads(services) - before, 3);
    EXPECT_TRUE(power.isSessionScreenLocked());
    EXPECT_FALSE(power.isSessionLocked()) << "an answer alone locks nothing: the engine decides";
}

// A service that is gone before logind's answer hands it to no one.
TEST(SessionPower, AnAnswerThatComesAfterTheServiceIsGoneReachesNoWaiter) {
    FakeSystemServices services;
    services.with([](auto& s) { return s.replyDelayMs = 100; });
    bool heard = false;
    {
        SessionPower power(AppDelegate::systemUptime());
        power.askSessionLock([&](bool) { heard = true; });
        ASSERT_TRUE(pumpUntil([&] { return services.with([](auto& s) { return s.answered; }) > 0; }));
    }
    platform::ServiceWorker::drainAll();
    QCoreApplication::processEvents();
    EXPECT_FALSE(heard);
}

// The inhibition is held only while wanted and neither paused, asleep nor locked; it is asked for once
// however often it is wanted, and let go of at once when any of them comes.
TEST(SessionPower, HoldsTheDisplaySleepInhibitionOnlyWhileTheRunStateAllowsIt) {
    FakeSystemServices services;
    SessionPower power(AppDelegate::systemUptime());
    const auto calls = [&] {
        platform::ServiceWorker::drainAll();
        return services.with([](auto& s) { return s.calls; });
    };
    struct Case {
        const char* what;
        std::function<void()> change;
        bool wanted;
        bool held;
    };
    const std::vector<Case> cases = {
        {"wanted", [] {}, true, true},
        {"wanted again", [] {}, true, true},
        {"paused", [&] { power.setManualPaused(true); }, true, false},
        {"resumed", [&] { power.setManualPaused(false); }, true, true},
        {"asleep", [&] { power.displaysWentDark(); }, true, false},
        {"awake", [&] { power.displaysWoke(AppDelegate::systemUptime()); }, true, true},
        {"locked", [&] { power.sessionLockTold(); }, true, false},
        {"unlocked", [&] { power.sessionUnlockTold(); }, true, true},
        {"no longer wanted", [] {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        power.updateDisplaySleepAssertion(c.wanted);
        EXPECT_EQ(power.sleepAssertionID() != 0, c.held);
        calls();
        QCoreApplication::processEvents();
        EXPECT_EQ(power.sleepAssertionID() != 0, c.held) << "a granted inhibition keeps its id";
    }
    EXPECT_EQ(calls(), (std::vector<std::string>{"Inhibit 7", "UnInhibit 7", "Inhibit 8", "UnInhibit 8",
                                                 "Inhibit 9", "UnInhibit 9", "Inhibit 10", "UnInhibit 10"}));
}

// Only the newest wake's delayed steps run, and none once the displays slept or the session locked
// again; each wake counts as the last one from its uptime on.
TEST(SessionPower, OnlyTheNewestWakeWithNoSleepOrLockSinceIsCurrent) {
    SessionPower power(10);
    EXPECT_EQ(power.lastWakeUptime(), 10);
    power.displaysWentDark();
    const std::int64_t first = power.beginWakeRecovery(20);
    EXPECT_FALSE(power.displayAsleep());
    EXPECT_EQ(power.lastWakeUptime(), 20);
    EXPECT_TRUE(power.wakeRecoveryIsCurrent(first));
    const std::int64_t second = power.beginWakeRecovery(30);
    EXPECT_FALSE(power.wakeRecoveryIsCurrent(first));
    EXPECT_TRUE(power.wakeRecoveryIsCurrent(second));
    power.sessionLockFound();
    EXPECT_FALSE(power.wakeRecoveryIsCurrent(second));
    power.sessionUnlockTold();
    EXPECT_TRUE(power.wakeRecoveryIsCurrent(second));
    power.displaysWentDark();
    EXPECT_FALSE(power.wakeRecoveryIsCurrent(second));
    // A screen that reports itself awake is a wake, but starts no delayed steps of its own.
    power.displaysWoke(40);
    EXPECT_EQ(power.lastWakeUptime(), 40);
    EXPECT_EQ(power.wakeRecoveryGeneration(), second);
    EXPECT_TRUE(power.wakeRecoveryIsCurrent(second));
}

} // namespace
