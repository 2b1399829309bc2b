// The mouse on the desktop reaching the stage under it: the pointer moved and clicked through XTest
// (xdotool) on the test's X server, the engine's click monitor and cursor poll reading it as they do
// on a user's desktop.
#include "DesktopDelegateFixture.h"
#include "SessionPowerTestSupport.h"
#include "TrayTestSupport.h"

#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <cmath>

namespace {

class DesktopInput : public desktop_test::DesktopDelegateTest {
protected:
    void SetUp() override {
        // The status menu's opening and closing come from the program's tray frontend.
        environment = engine_test::withTray(std::move(environment));
        DesktopDelegateTest::SetUp();
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
    }

    static void xdotool(const std::string& arguments) {
        ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
    }

    SceneSimulation& scene() { return *stage().simulation; }
    bool pointerAt(float nx, float ny) {
        return scene().pointerInsideStage && std::abs(scene().rawMouse.x - nx) < 0.01f &&
               std::abs(scene().rawMouse.y - ny) < 0.01f;
    }
};

TEST_F(DesktopInput, ClicksSentWithXTestReachTheStageUnderThePointerAsRipples) {
    ASSERT_TRUE(delegateFields(*delegate).globalClickMonitor) << "no XInput 2 on the X server";
    // y grows downward on the desktop and upward in the scene: 700 of 800 is 0.125 from the bottom.
    xdotool("mousemove 640 700");
    ASSERT_TRUE(tickUntil([&] { return pointerAt(0.5f, 0.125f); }));
    EXPECT_EQ(delegate->stageSet().activeDesktopStageIndex(), 0);
    EXPECT_NEAR(delegateFields(*delegate).currentCursorPollInterval, 0.028, 1e-9);

    // The click monitor alone carries the press and the release (the poll is stopped here).
    delegateFields(*delegate).desktopCursorTimer.reset();
    int ripples = scene().rippleCursor;
    xdotool("mousemove 320 720 click 1");
    ASSERT_TRUE(tickUntil([&] { return scene().rippleCursor != ripples; }));
    EXPECT_TRUE(pointerAt(0.25f, 0.1f));
    ASSERT_TRUE(tickUntil([&] { return !delegateFields(*delegate).dispatchedDesktopMouseDown; }))
        << "no release";

    // And the poll alone catches a press the monitor missed.
    delegate->removeGlobalClickMonitor();
    delegate->updateDesktopCursorTimer();
    ripples = scene().rippleCursor;
    xdotool("mousemove 960 720 mousedown 1");
    ASSERT_TRUE(tickUntil([&] { return scene().rippleCursor != ripples; }));
    EXPECT_TRUE(pointerAt(0.75f, 0.1f));
    xdotool("mouseup 1");
    ASSERT_TRUE(tickUntil([&] { return !delegateFields(*delegate).dispatchedDesktopMouseDown; }))
        << "no release";

    // At rest the poll slows down.
    ASSERT_TRUE(tickUntil(
        [&] { return std::abs(delegateFields(*delegate).currentCursorPollInterval - 0.16) < 1e-9; }));
}

// The poll's reading lags the pointer by a query: one of a held button, asked before the release the
// click monitor tells of, must not come after it as a second press.
TEST_F(DesktopInput, AReadingFromBeforeAReleaseTheMonitorToldOfMakesNoSecondPress) {
    delegateFields(*delegate).desktopCursorTimer.reset();
    delegate->removeGlobalClickMonitor();
    const auto pollUntil = [&](const std::function<bool()>& condition) {
        return tickUntil([&] {
            delegate->pollDesktopCursor();
            return condition();
        });
    };
    xdotool("mousemove 640 700 mousedown 1");
    ASSERT_TRUE(pollUntil([&] { return delegateFields(*delegate).dispatchedDesktopMouseDown; }));
    // That poll left a query out while the button was held.
    xdotool("mouseup 1 mousemove 960 700");
    delegate->handleGlobalDesktopClick(platform::DesktopButtonEvent::leftUp);
    ASSERT_FALSE(delegateFields(*delegate).dispatchedDesktopMouseDown);
    const int ripples = scene().rippleCursor;
    ASSERT_TRUE(pollUntil([&] { return pointerAt(0.75f, 0.125f); }));
    EXPECT_EQ(scene().rippleCursor, ripples);
    EXPECT_FALSE(delegateFields(*delegate).dispatchedDesktopMouseDown);
    xdotool("mousemove 320 700");
    ASSERT_TRUE(pollUntil([&] { return pointerAt(0.25f, 0.125f); }));
    EXPECT_EQ(scene().rippleCursor, ripples);
    EXPECT_FALSE(delegateFields(*delegate).dispatchedDesktopMouseDown);
}

TEST_F(DesktopInput, NothingReachesAStageWhileInteractionIsBlocked) {
    xdotool("mousemove 640 700");
    ASSERT_TRUE(tickUntil([&] { return pointerAt(0.5f, 0.125f); }));
    struct Case {
        const char* what;
        std::function<void(bool)> block;
    };
    for (const Case& c :
         {Case{"status menu open",
               [&](bool on) { on ? delegate->statusMenuWillOpen() : delegate->statusMenuDidClose(); }},
          Case{"in the saver", [&](bool on) { delegate->state().isScreenSaverActive = on; }},
          Case{"paused", [&](bool on) { delegate->sessionPower().setManualPaused(on); }},
          Case{"asleep", [&](bool on) { engine_test::setDisplaysAsleep(delegate->sessionPower(), on); }},
          Case{"locked", [&](bool on) { engine_test::setSessionLocked(delegate->sessionPower(), on); }}}) {
        SCOPED_TRACE(c.what);
        c.block(true);
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
        EXPECT_FALSE(delegateFields(*delegate).globalClickMonitor);
        EXPECT_FALSE(delegateFields(*delegate).desktopCursorTimer);
        // What a late event or a last tick would bring goes nowhere.
        xdotool("mousemove 320 720");
        const int ripples = scene().rippleCursor;
        delegate->handleGlobalDesktopClick(platform::DesktopButtonEvent::leftDown);
        delegate->pollDesktopCursor();
        EXPECT_EQ(scene().rippleCursor, ripples);
        EXPECT_TRUE(pointerAt(0.5f, 0.125f));
        EXPECT_FALSE(delegateFields(*delegate).dispatchedDesktopMouseDown);
        c.block(false);
        xdotool("mousemove 640 700");
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
        EXPECT_TRUE(delegateFields(*delegate).globalClickMonitor);
        EXPECT_TRUE(delegateFields(*delegate).desktopCursorTimer);
    }
}

TEST_F(DesktopInput, AQuickSecondPressElsewhereOrAfterADragIsAMove) {
    struct Case {
        double x, y, at;
        bool afterDrag;
        const char* kind;
    };
    const std::vector<Case> cases = {
        {100, 100, 10.0, false, "down"}, {100, 100, 10.3, false, "down"}, // a double-click on one spot
        {120, 100, 10.6, false, "move"},                                  // 0.3 s later, 20 points away
        {120, 100, 11.1, false, "down"},                                  // 0.5 s later
        {300, 300, 12.0, false, "down"}, {300, 300, 12.2, true, "move"},  // right after a drag
    };
    for (const Case& c : cases) {
        delegateFields(*delegate).prevDesktopPressWasDrag = c.afterDrag;
        const auto [isDown, kind] = delegate->trackDesktopClick(QPointF(c.x, c.y), c.at, false);
        EXPECT_EQ(kind, c.kind) << c.x << "," << c.y << " at " << c.at;
        EXPECT_TRUE(isDown) << "no file manager is in front";
    }
}

TEST_F(DesktopInput, TheTopBandAndOtherWindowsEndTheStagesPointer) {
    delegate->dispatchDesktopMouseEvent(false, "move", QPointF(640, 400));
    EXPECT_TRUE(pointerAt(0.5f, 0.5f));
    EXPECT_EQ(delegate->stageSet().activeDesktopStageIndex(), 0);
    delegate->dispatchDesktopMouseEvent(false, "move", QPointF(640, 10));
    EXPECT_FALSE(scene().pointerInsideStage) << "no leave in the top band";
    EXPECT_FALSE(delegate->stageSet().activeDesktopStageIndex());
    delegate->dispatchDesktopMouseEvent(false, "move", QPointF(5000, 400));
    EXPECT_FALSE(delegate->stageSet().activeDesktopStageIndex()) << "a point on no screen";

    // A window that opens under the resting cursor: the next poll sends "leave".
    xdotool("mousemove 900 600");
    ASSERT_TRUE(tickUntil([&] { return scene().pointerInsideStage; }));
    const xcb_window_t w = client.open({.x = 700, .y = 450, .width = 400, .height = 300});
    ASSERT_TRUE(tickUntil([&] { return client.viewable(w); }));
    ASSERT_TRUE(tickUntil([&] { return !scene().pointerInsideStage; }));
    EXPECT_FALSE(delegate->stageSet().activeDesktopStageIndex());
    // Over the window nothing reaches the stage, once the point test sees the window there.
    ASSERT_TRUE(tickUntil([&] { return delegate->isPointCovered(QPointF(900, 600)); }));
    delegate->dispatchDesktopMouseEvent(true, "down", QPointF(900, 600));
    EXPECT_FALSE(scene().pointerInsideStage);
}

// In GNOME Shell the shell tells of the pointer over its desktop background (our extension's Pointer
// signal, from the owner of org.gnome.Shell): the press reaches the stage where the shell says, not
// where the X server (the shell's Xwayland, which sees the pointer only over X11 windows) puts it, and
// no X11 click monitor or cursor poll runs.
TEST(GnomeShellDesktopInput, TheShellsPointerReachesTheStageAndTheXServersDoesNot) {
    std::unique_ptr<desktop_test::StageDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(
        desktop_test::startStageDelegate(delegate, platform::StageSurface::gnomeShellExtension));
    const auto tick = [&](const std::function<bool()>& condition) {
        return desktop_test::tickUntil(delegate.get(), condition, 30000);
    };
    SceneSimulation& scene = *delegate->stageSet().front()->simulation;
    const auto pointerAt = [&](float nx, float ny) {
        return scene.pointerInsideStage && std::abs(scene.rawMouse.x - nx) < 0.01f &&
               std::abs(scene.rawMouse.y - ny) < 0.01f;
    };
    delegate->syncGlobalClickMonitor();
    delegate->updateDesktopCursorTimer();
    EXPECT_FALSE(delegateFields(*delegate).globalClickMonitor);
    EXPECT_FALSE(delegateFields(*delegate).desktopCursorTimer);

    QDBusConnection shell = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "gnome-shell");
    ASSERT_TRUE(shell.isConnected());
    ASSERT_TRUE(shell.registerService("org.gnome.Shell"));
    const auto tell = [&](const char* kind, double x, double y) {
        QDBusMessage signal = QDBusMessage::createSignal("/com/nimbrel/StageBackground",
                                                         "com.nimbrel.StageBackground", "Pointer");
        signal << QString::fromLatin1(kind) << x << y;
        shell.send(signal);
    };
    ASSERT_EQ(std::system("xdotool mousemove 100 100"), 0);
    // Told until the engine listens (it finds the shell's name first).
    ASSERT_TRUE(tick([&] {
        tell("motion", 960, 600);
        return pointerAt(0.75f, 0.25f);
    })) << "the shell's pointer never reached the stage";
    const int ripples = scene.rippleCursor;
    tell("leftDown", 960, 600);
    ASSERT_TRUE(tick([&] { return scene.rippleCursor != ripples; })) << "the press made no ripple";
    EXPECT_TRUE(pointerAt(0.75f, 0.25f)) << "the press is where the shell said";
    tell("leftUp", 960, 600);
    EXPECT_TRUE(tick([&] { return !delegateFields(*delegate).dispatchedDesktopMouseDown; })) << "no release";

    shell.unregisterService("org.gnome.Shell");
    QDBusConnection::disconnectFromBus("gnome-shell");
    delegate->tearDownStages();
}

} // namespace
