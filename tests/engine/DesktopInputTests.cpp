// The mouse on the desktop reaching the stage under it: the pointer moved and clicked through XTest
// (xdotool) on the test's X server, the engine's click monitor and cursor poll reading it as they do
// on a user's desktop.
#include "DesktopDelegateFixture.h"
#include "SessionPowerTestSupport.h"
#include "TrayTestSupport.h"

#include "engine/DesktopPointer.h"

#include "platform/Desktop.h"

#include <QDBusConnection>
#include <QDBusMessage>

#include <xcb/xcb.h>

#include <chrono>
#include <cmath>
#include <cstdlib>

namespace {

platform::PointerState pointerState(double x, double y, bool altKey = false) {
    platform::PointerState state;
    state.position = {x, y};
    state.altKey = altKey;
    return state;
}

using desktop_test::HeldServer;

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
    ASSERT_TRUE(delegate->desktopPointer().hasClickMonitor()) << "no XInput 2 on the X server";
    // y grows downward on the desktop and upward in the scene: 700 of 800 is 0.125 from the bottom.
    xdotool("mousemove 640 700");
    ASSERT_TRUE(tickUntil([&] { return pointerAt(0.5f, 0.125f); }));
    EXPECT_EQ(delegate->stageSet().activeDesktopStageIndex(), 0);
    EXPECT_NEAR(delegate->desktopPointer().cursorPollInterval(), 0.028, 1e-9);

    // The click monitor alone carries the press and the release (the poll is stopped here).
    delegate->desktopPointer().stopCursorTimer();
    int ripples = scene().rippleCursor;
    xdotool("mousemove 320 720 click 1");
    ASSERT_TRUE(tickUntil([&] { return scene().rippleCursor != ripples; }));
    EXPECT_TRUE(pointerAt(0.25f, 0.1f));
    ASSERT_TRUE(tickUntil([&] { return !delegate->desktopPointer().isPressDispatched(); })) << "no release";

    // And the poll alone catches a press the monitor missed.
    delegate->removeGlobalClickMonitor();
    delegate->updateDesktopCursorTimer();
    ripples = scene().rippleCursor;
    xdotool("mousemove 960 720 mousedown 1");
    ASSERT_TRUE(tickUntil([&] { return scene().rippleCursor != ripples; }));
    EXPECT_TRUE(pointerAt(0.75f, 0.1f));
    xdotool("mouseup 1");
    ASSERT_TRUE(tickUntil([&] { return !delegate->desktopPointer().isPressDispatched(); })) << "no release";

    // At rest the poll slows down.
    ASSERT_TRUE(
        tickUntil([&] { return std::abs(delegate->desktopPointer().cursorPollInterval() - 0.16) < 1e-9; }));
}

// The poll's reading lags the pointer by a query: one of a held button, asked before the release the
// click monitor tells of, must not come after it as a second press.
TEST_F(DesktopInput, AReadingFromBeforeAReleaseTheMonitorToldOfMakesNoSecondPress) {
    delegate->desktopPointer().stopCursorTimer();
    delegate->removeGlobalClickMonitor();
    const auto pollUntil = [&](const std::function<bool()>& condition) {
        return tickUntil([&] {
            delegate->desktopPointer().pollCursor();
            return condition();
        });
    };
    xdotool("mousemove 640 700 mousedown 1");
    // The press reached the scene (once the window at its point was known).
    ASSERT_TRUE(pollUntil([&] {
        return delegate->desktopPointer().isPressDispatched() && !delegate->desktopPointer().hasHeldEvents();
    }));
    // That poll left a query out while the button was held.
    xdotool("mouseup 1 mousemove 960 700");
    // The release as the monitor tells of it, with the pointer it read after it.
    delegate->desktopPointer().handleClick(platform::DesktopButtonEvent::leftUp, pointerState(960, 700));
    ASSERT_FALSE(delegate->desktopPointer().isPressDispatched());
    const int ripples = scene().rippleCursor;
    ASSERT_TRUE(pollUntil([&] { return pointerAt(0.75f, 0.125f); }));
    EXPECT_EQ(scene().rippleCursor, ripples);
    EXPECT_FALSE(delegate->desktopPointer().isPressDispatched());
    xdotool("mousemove 320 700");
    ASSERT_TRUE(pollUntil([&] { return pointerAt(0.25f, 0.125f); }));
    EXPECT_EQ(scene().rippleCursor, ripples);
    EXPECT_FALSE(delegate->desktopPointer().isPressDispatched());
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
        EXPECT_FALSE(delegate->desktopPointer().hasClickMonitor());
        EXPECT_FALSE(delegate->desktopPointer().isCursorTimerRunning());
        // What a late event or a last tick would bring goes nowhere.
        xdotool("mousemove 320 720");
        const int ripples = scene().rippleCursor;
        delegate->desktopPointer().handleClick(platform::DesktopButtonEvent::leftDown,
                                               pointerState(320, 720));
        delegate->desktopPointer().pollCursor();
        EXPECT_EQ(scene().rippleCursor, ripples);
        EXPECT_TRUE(pointerAt(0.5f, 0.125f));
        EXPECT_FALSE(delegate->desktopPointer().isPressDispatched());
        c.block(false);
        xdotool("mousemove 640 700");
        delegate->syncGlobalClickMonitor();
        delegate->updateDesktopCursorTimer();
        EXPECT_TRUE(delegate->desktopPointer().hasClickMonitor());
        EXPECT_TRUE(delegate->desktopPointer().isCursorTimerRunning());
    }
}

// The pointer alone, on a clock of the test's, told of presses as a compositor's background surface
// tells of them.
TEST(DesktopPointerPresses, AQuickSecondPressElsewhereOrAfterADragIsAMove) {
    double now = 0;
    bool fileManagerInFront = false;
    std::vector<std::pair<bool, std::string>> dispatched;
    DesktopPointer::Host host;
    host.blocked = [] { return false; };
    host.fromCompositor = [] { return true; };
    host.anyStageShown = [] { return true; };
    host.otherAppFrontmost = [] { return false; };
    host.fileManagerFrontmost = [&] { return fileManagerInFront; };
    host.scale = [] { return 1.0; };
    host.dispatch = [&](bool isDown, std::string_view kind, QPointF) {
        dispatched.emplace_back(isDown, kind);
    };
    host.cursorRests = [](QPointF) {};
    host.pointKnown = [](QPointF) { return true; };
    host.leftPressed = [](double) {};
    host.leftReleased = [] {};
    host.clock = [&] { return now; };
    DesktopPointer pointer(std::move(host), QPointF());

    using Kind = platform::BackgroundPointerEvent::Kind;
    struct Case {
        double x, y, at;
        // The press moves this far (in x) before its release.
        double drag;
        bool fileManagerInFront;
        const char* kind;
        bool isDown;
    };
    const std::vector<Case> cases = {
        {100, 100, 10.0, 0, false, "down", true},  {100, 100, 10.3, 0, false, "down", true}, // a double-click
        {120, 100, 10.6, 0, false, "move", true},  // 0.3 s later, 20 points away
        {120, 100, 11.1, 0, false, "down", true},  // 0.5 s later
        {300, 300, 12.0, 3, false, "down", true},  // moved less than a drag
        {300, 300, 12.2, 0, false, "down", true},  // so the next press on the spot is no quick one
        {300, 300, 13.0, 10, false, "down", true}, // a drag
        {300, 300, 13.2, 0, false, "move", true},  // right after the drag
        {500, 500, 14.0, 0, true, "down", false},  // with the file manager in front it selects icons
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y << " at " << c.at);
        now = c.at;
        fileManagerInFront = c.fileManagerInFront;
        dispatched.clear();
        pointer.handleBackgroundPointer(Kind::leftDown, QPointF(c.x, c.y));
        ASSERT_EQ(dispatched.size(), 1u);
        EXPECT_EQ(dispatched.front().second, c.kind);
        EXPECT_EQ(dispatched.front().first, c.isDown);
        EXPECT_TRUE(pointer.isPressDispatched());
        if (c.drag > 0) {
            pointer.handleBackgroundPointer(Kind::motion, QPointF(c.x + c.drag, c.y));
        }
        pointer.handleBackgroundPointer(Kind::leftUp, QPointF(c.x + c.drag, c.y));
        EXPECT_FALSE(pointer.isPressDispatched());
        EXPECT_EQ(dispatched.back(), (std::pair<bool, std::string>{false, "up"}));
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

// What lies at a point is read without waiting on the X server, so a press may come before the answer
// at its point: it waits for it, and on a window never reaches the scene, even when the answer before
// (at another point) was the open desktop.
TEST_F(DesktopInput, APressWaitsForTheWindowAtItsPointAndOnAWindowNeverReachesTheScene) {
    DesktopPointer& pointer = delegate->desktopPointer();
    pointer.stopCursorTimer();
    const xcb_window_t w = client.open({.x = 700, .y = 450, .width = 400, .height = 300});
    ASSERT_TRUE(tickUntil([&] { return client.viewable(w); }));
    ASSERT_TRUE(tickUntil([&] { return delegate->knownPointCoverage(QPointF(300, 600)) == false; }));
    ASSERT_TRUE(pointer.hasClickMonitor()) << "no XInput 2 on the X server";
    // A real click, told by the click monitor with the point it read; the cursor poll is stopped, so
    // only the click's events move the pointer's last point there.
    const auto click = [&](int x, int y) {
        xdotool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        return tickUntil([&] {
            return pointer.lastPoint() == QPointF(x, y) && !pointer.isPressDispatched() &&
                   !pointer.hasHeldEvents();
        });
    };

    const int ripples = scene().rippleCursor;
    ASSERT_TRUE(click(900, 600)) << "the press on the window was held for good";
    EXPECT_EQ(scene().rippleCursor, ripples) << "the press on the window reached the scene";
    EXPECT_FALSE(pointerAt(0.703125f, 0.25f));

    ASSERT_TRUE(click(300, 600)) << "the press on the desktop was held for good";
    EXPECT_TRUE(pointerAt(0.234375f, 0.25f)) << "the press on the desktop did not reach the scene";
}

// While another client holds the X server (a grab), a query that waited for its answer would not
// return: a click the monitor told of, and the saver's start and moves, are handled at once, and the
// click lands where it was made once the server answers again.
TEST_F(DesktopInput, ClicksAndTheSaverNeverWaitOnTheXServer) {
    DesktopPointer& pointer = delegate->desktopPointer();
    pointer.stopCursorTimer();
    xdotool("mousemove 640 700");
    ASSERT_TRUE(tickUntil([&] { return delegate->knownPointCoverage(QPointF(320, 720)) == false; }));
    const int ripples = scene().rippleCursor;
    HeldServer server;
    ASSERT_TRUE(server.connected());
    // With Alt held the press is the scene's whatever program is in front, so which one is in front
    // is not asked.
    ASSERT_TRUE(server.returnsWhileHeld([&] {
        pointer.handleClick(platform::DesktopButtonEvent::leftDown, pointerState(320, 720, true));
        pointer.handleClick(platform::DesktopButtonEvent::leftUp, pointerState(320, 720, true));
    })) << "the click waited on the held server";
    ASSERT_TRUE(tickUntil([&] { return scene().rippleCursor != ripples && !pointer.hasHeldEvents(); }))
        << "the click never reached the scene";
    EXPECT_TRUE(pointerAt(0.25f, 0.1f));
    EXPECT_FALSE(pointer.isPressDispatched());

    // The saver: its start point and the moves that may end it are read without a query.
    delegate->state().exitSaverOnClick = true;
    delegate->setScreenSaverActive(true);
    ASSERT_TRUE(delegate->state().isScreenSaverActive);
    delegate->saverInput().entered(AppDelegate::systemUptime() - 2, QPointF(600, 400));
    bool ended = true;
    QPointF start;
    ASSERT_TRUE(server.returnsWhileHeld([&] {
        start = pointer.latestPoint();
        ended = delegate->handleSaverMouseEvent(AppDelegate::SaverMouseEvent::moved, QPointF(610, 400));
    })) << "the saver waited on the held server";
    EXPECT_FALSE(ended) << "10 points ended the saver";
    EXPECT_TRUE(delegate->state().isScreenSaverActive);
    EXPECT_EQ(start, QPointF(320, 720)) << "not the click's point, the last one known";
    EXPECT_TRUE(delegate->handleSaverMouseEvent(AppDelegate::SaverMouseEvent::moved, QPointF(660, 400)));
    EXPECT_FALSE(delegate->state().isScreenSaverActive);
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
    EXPECT_FALSE(delegate->desktopPointer().hasClickMonitor());
    EXPECT_FALSE(delegate->desktopPointer().isCursorTimerRunning());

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
    EXPECT_TRUE(tick([&] { return !delegate->desktopPointer().isPressDispatched(); })) << "no release";

    shell.unregisterService("org.gnome.Shell");
    QDBusConnection::disconnectFromBus("gnome-shell");
    delegate->tearDownStages();
}

} // namespace
