// Coverage of the stages by other applications' windows, against real windows that openbox frames
// and stacks on the test's X server.
#include "DesktopDelegateFixture.h"

#include "engine/StageCoverage.h"
#include "platform/Desktop.h"

#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>

namespace {

using desktop_test::HeldServer;
using desktop_test::WindowSpec;

class WindowCoverage : public desktop_test::DesktopDelegateTest {};

const platform::DesktopWindowInfo* find(const std::vector<platform::DesktopWindowInfo>& list,
                                        xcb_window_t w) {
    const auto it = std::find_if(list.begin(), list.end(), [&](const platform::DesktopWindowInfo& info) {
        return info.windowNumber == w;
    });
    return it != list.end() ? &*it : nullptr;
}

TEST_F(WindowCoverage, TheWindowListHoldsWhatTheWindowManagerShowsOnThisWorkspace) {
    const xcb_window_t normal = client.open({.x = 100, .y = 100, .width = 400, .height = 300});
    const xcb_window_t faint = client.open({.x = 600, .y = 100, .width = 300, .height = 200, .opacity = 0.8});
    const xcb_window_t above = client.open({.x = 100, .y = 500, .width = 300, .height = 200, .above = true});
    const xcb_window_t below = client.open({.x = 600, .y = 500, .width = 300, .height = 200, .below = true});
    const xcb_window_t own = client.open(
        {.x = 950, .y = 100, .width = 300, .height = 250, .pid = static_cast<std::uint32_t>(::getpid())});
    const xcb_window_t elsewhere =
        client.open({.x = 950, .y = 500, .width = 300, .height = 200, .desktop = 1});
    ASSERT_TRUE(tickUntil([&] {
        return client.viewable(normal) && client.viewable(faint) && client.viewable(above) &&
               client.viewable(below) && client.viewable(own);
    }));

    std::optional<std::vector<platform::DesktopWindowInfo>> list;
    ASSERT_TRUE(tickUntil([&] {
        list = platform::copyOnScreenWindowList(1);
        return list && find(*list, normal) && find(*list, own);
    }));
    const auto* n = find(*list, normal);
    EXPECT_EQ(n->layer, platform::normalLayer);
    EXPECT_EQ(n->ownerPID, 4242);
    ASSERT_TRUE(n->bounds);
    // The bounds hold the frame the window manager drew around the client.
    const auto g = client.geometry(normal);
    EXPECT_LE(n->bounds->x, g[0]);
    EXPECT_LT(n->bounds->y, g[1]) << "no title bar in the bounds";
    EXPECT_GE(n->bounds->maxX(), g[0] + g[2]);
    EXPECT_GE(n->bounds->maxY(), g[1] + g[3]);
    ASSERT_TRUE(find(*list, faint) && find(*list, faint)->alpha);
    EXPECT_NEAR(*find(*list, faint)->alpha, 0.8, 0.01);
    EXPECT_EQ(find(*list, above)->layer, platform::floatingLayer);
    EXPECT_EQ(find(*list, below)->layer, platform::belowLayer);
    EXPECT_FALSE(find(*list, elsewhere)) << "a window of another workspace";
    for (const std::shared_ptr<MetalStageController>& s : delegate->stageSet()) {
        EXPECT_FALSE(find(*list, static_cast<xcb_window_t>(s->window->winId()))) << "a stage is listed";
    }

    const auto rects = opaqueWindowRects(*list, ::getpid());
    ASSERT_EQ(rects.size(), 1u);
    EXPECT_EQ(rects.front().x, n->bounds->x);

    // Hit tests: a normal and a floating window cover the desktop; one kept below and the bare
    // desktop (the stage) do not.
    const auto centre = [&](xcb_window_t w) {
        const auto r = client.geometry(w);
        return QPointF(r[0] + r[2] / 2.0, r[1] + r[3] / 2.0);
    };
    const auto covers = [&](QPointF p) {
        const auto answers = platform::windowsAtPoints({{p.x(), p.y()}}, 1);
        return answers && answers->size() == 1 &&
               delegate->coversDesktop(answers->front().hit, answers->front().layer);
    };
    EXPECT_TRUE(covers(centre(normal)));
    EXPECT_TRUE(covers(centre(above)));
    EXPECT_FALSE(covers(centre(below)));
    EXPECT_FALSE(covers(QPointF(1200, 780)));
    EXPECT_TRUE(delegate->stageSet().hasCachedWindowLayers());
}

TEST_F(WindowCoverage, CoveringWindowsThrottleThenHaltTheStageAndClosingThemResumesIt) {
    MetalStageController& s = stage();
    ASSERT_TRUE(tickUntil([&] { return s.framesSubmitted > 2; }));
    EXPECT_FALSE(s.isHalted());

    // About three quarters covered while that window's application is in front: throttled.
    const xcb_window_t large = client.open({.x = 0, .y = 0, .width = 1100, .height = 700});
    ASSERT_TRUE(tickUntil([&] { return s.backgroundThrottled; }));
    EXPECT_FALSE(s.windowCoveredByDesktopWindows);
    EXPECT_FLOAT_EQ(s.simulation->qualityDetail, 0.45f);
    EXPECT_FALSE(s.isHalted());

    // All but a strip at the bottom: fully covered, so the stage halts although it still shows.
    client.open({.x = 0, .y = 0, .width = 1280, .height = 780, .decorated = false});
    ASSERT_TRUE(tickUntil([&] { return s.windowFullyCoveredByDesktopWindows; }));
    EXPECT_TRUE(s.windowCoveredByDesktopWindows);
    EXPECT_FALSE(s.windowOccluded);
    EXPECT_TRUE(s.isHalted());
    EXPECT_TRUE(s.displayLink->isPaused());
    // Its pictures shrink once; after that it submits nothing.
    ASSERT_TRUE(tickUntil([&] { return s.didPurgeDrawablesWhileHalted && !s.pendingParkedRedraw; }));
    const std::uint64_t frames = s.framesSubmitted;
    const double evaluated = delegate->stageSet().lastCoverageEvalUptime();
    ASSERT_TRUE(tickUntil([&] {
        return delegate->stageSet().lastCoverageEvalUptime() > evaluated + 0.5 &&
               !delegate->stageSet().isEvaluatingWindowCoverage();
    }));
    EXPECT_EQ(s.framesSubmitted, frames);
    EXPECT_TRUE(s.windowFullyCoveredByDesktopWindows);

    client.closeAll();
    ASSERT_TRUE(
        tickUntil([&] { return !s.isHalted() && !s.backgroundThrottled && s.framesSubmitted > frames + 2; }));
    EXPECT_FALSE(s.windowCoveredByDesktopWindows);
    EXPECT_FLOAT_EQ(s.simulation->qualityDetail, 1.0f);
    (void)large;
}

TEST_F(WindowCoverage, WhilePausedAnEvaluationClearsCoverageInsteadOfMeasuring) {
    MetalStageController& s = stage();
    client.open({.x = 0, .y = 0, .width = 1280, .height = 780, .decorated = false});
    ASSERT_TRUE(tickUntil([&] { return s.windowFullyCoveredByDesktopWindows; }));
    delegate->sessionPower().setManualPaused(true);
    delegate->evaluateWindowCoverage();
    EXPECT_FALSE(s.windowCoveredByDesktopWindows);
    EXPECT_FALSE(s.windowFullyCoveredByDesktopWindows);
    // A query that was under way when the pause came is dropped when it ends.
    delegate->housekeepingTick();
    ASSERT_TRUE(tickUntil([&] { return !delegate->stageSet().isEvaluatingWindowCoverage(); }));
    EXPECT_FALSE(s.windowCoveredByDesktopWindows);
}

// While another client holds the X server (a grab), a query that waited for its answer would not
// return: the frontmost check gives what it knew, a verdict is applied from the hit tests made with
// its window list, and an evaluation started meanwhile gives the right answer once the server answers.
TEST_F(WindowCoverage, TheFrontmostCheckAndTheCoverageConfirmationNeverWaitOnTheXServer) {
    MetalStageController& s = stage();
    const xcb_window_t cover =
        client.open({.x = 0, .y = 0, .width = 1280, .height = 780, .decorated = false});
    ASSERT_TRUE(
        tickUntil([&] { return s.windowFullyCoveredByDesktopWindows && delegate->isOtherAppFrontmost(); }));
    ASSERT_TRUE(tickUntil([&] { return !delegate->stageSet().isEvaluatingWindowCoverage(); }));

    HeldServer server;
    ASSERT_TRUE(server.connected());
    bool frontWhileHeld = false;
    bool evaluatingWhileHeld = false;
    bool coveredByVerdict = false;
    ASSERT_TRUE(server.returnsWhileHeld([&] {
        // The holding client closes the window and leaves no window active, as the window manager would.
        xcb_connection_t* c = server.connection();
        xcb_destroy_window(c, cover);
        const xcb_window_t none = XCB_NONE;
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                            desktop_test::atom(c, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 32, 1, &none);
        delegate->evaluateWindowCoverage();
        for (int i = 0; i < 8; ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        }
        frontWhileHeld = delegate->isOtherAppFrontmost();
        evaluatingWhileHeld = delegate->stageSet().isEvaluatingWindowCoverage();
        // A verdict whose hit tests found a window at all five points: the stage is fully covered.
        StageCoverageResult verdict;
        verdict.covered[s.screenIndex] = true;
        verdict.fullyCovered[s.screenIndex] = true;
        verdict.confirmingHits[s.screenIndex] = 5;
        delegate->applyWindowCoverageResult(verdict);
        coveredByVerdict = s.windowFullyCoveredByDesktopWindows;
        delegate->evaluateWindowCoverage();
    })) << "the frontmost check or the coverage waited on the held server";
    EXPECT_TRUE(frontWhileHeld) << "not the application known before the server was held";
    EXPECT_TRUE(evaluatingWhileHeld) << "the evaluation ended without the server";
    EXPECT_TRUE(coveredByVerdict);

    ASSERT_TRUE(tickUntil([&] {
        return !delegate->isOtherAppFrontmost() && !s.windowCoveredByDesktopWindows &&
               !s.windowFullyCoveredByDesktopWindows && !s.isHalted();
    })) << "the stage stayed covered or another application in front after the window went";
}

// Which application is in front follows real activations by the window manager: another program's
// window, a real file manager's (PCManFM's folder window), and the other program's again (xdotool).
TEST_F(WindowCoverage, TheFrontmostApplicationFollowsTheWindowManagersActivations) {
    const xcb_window_t other = client.open({.x = 100, .y = 100, .width = 300, .height = 200});
    ASSERT_TRUE(tickUntil([&] { return client.viewable(other) && delegate->isOtherAppFrontmost(); }));
    EXPECT_FALSE(delegate->finderIsFrontmost());
    ASSERT_EQ(delegate->frontmostApplication()->pid, 4242);

    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QProcess fileManager;
    fileManager.setProgram(QStringLiteral("pcmanfm"));
    fileManager.setArguments({folder.path()});
    fileManager.setStandardOutputFile(QProcess::nullDevice());
    fileManager.setStandardErrorFile(QProcess::nullDevice());
    fileManager.start();
    ASSERT_TRUE(fileManager.waitForStarted());
    const bool fileManagerInFront = tickUntil([&] {
        const std::optional<platform::FrontmostApplication> app = delegate->frontmostApplication();
        return app && app->pid == fileManager.processId();
    });
    const std::optional<platform::FrontmostApplication> app = delegate->frontmostApplication();
    EXPECT_TRUE(fileManagerInFront) << "PCManFM's window never came to the front";
    EXPECT_TRUE(delegate->finderIsFrontmost()) << (app ? app->windowClass : std::string("no application"));
    EXPECT_FALSE(delegate->isOtherAppFrontmost());

    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(other)).c_str()), 0);
    EXPECT_TRUE(tickUntil([&] { return delegate->isOtherAppFrontmost() && !delegate->finderIsFrontmost(); }));

    fileManager.kill();
    fileManager.waitForFinished();
}

} // namespace
