// The engine's stages as native Wayland clients of a headless sway: the compositor's background
// surfaces of each output, never windows, paced and halted by what the compositor shows.
#include "DesktopDelegateFixture.h"

#include "platform/WaylandStageShell.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/SwaySession.h"

#include <wayland-client.h>

#include <linux/input-event-codes.h>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <unistd.h>

namespace {

using desktop_test::StageDelegate;

constexpr const char* kTerminalAppId = "nimbrel-test-terminal";

class WaylandStageTest : public ::testing::Test {
protected:
    void SetUp() override {
        sway = test_support::swaySession();
        if (sway == nullptr) {
            GTEST_SKIP() << test_support::swaySessionFailure();
        }
        baseOutputs = sway->outputs();
        ASSERT_NO_FATAL_FAILURE(desktop_test::startStageDelegate(delegate));
        delegate->observeScreenChanges();
    }

    void TearDown() override {
        if (delegate) {
            delegate->tearDownStages();
            delegate.reset();
        }
        if (sway != nullptr) {
            for (const std::string& name : sway->outputs()) {
                if (std::find(baseOutputs.begin(), baseOutputs.end(), name) == baseOutputs.end()) {
                    sway->unplugOutput(name);
                }
            }
            for (const std::string& name : baseOutputs) {
                sway->message({"output", name, "dpms", "on"});
            }
            sway->message({"[app_id=\"" + std::string(kTerminalAppId) + "\"]", "kill"});
        }
    }

    bool tickUntil(const std::function<bool()>& condition, int deadlineMs = 30000) {
        return desktop_test::tickUntil(delegate.get(), condition, deadlineMs);
    }

    MetalStageController& stage() { return *delegate->stageSet().front(); }

    // A terminal, floating in the middle of the first output or fullscreen, mapped.
    qint64 startTerminal(bool fullscreen) {
        const std::string rule = fullscreen ? "fullscreen enable" : "floating enable";
        sway->message({"for_window [app_id=\"" + std::string(kTerminalAppId) + "\"] " + rule});
        const qint64 terminal = sway->startClient({"foot", "--app-id", kTerminalAppId});
        EXPECT_TRUE(tickUntil([&] {
            const std::vector<long> pids = sway->windowPids();
            return std::find(pids.begin(), pids.end(), terminal) != pids.end();
        })) << "the terminal's window did not appear";
        return terminal;
    }

    // Every output has exactly one stage, each on its own output's background surface.
    bool oneStagePerOutput() {
        std::multiset<std::string> stageOutputs;
        for (const auto& s : delegate->stageSet()) {
            if (!s->drawsIntoBackgroundSurface() || s->screen == nullptr ||
                !s->stageView->background()->configured()) {
                return false;
            }
            stageOutputs.insert(s->screen->name().toStdString());
        }
        const std::vector<std::string> names = sway->outputs();
        return stageOutputs == std::multiset<std::string>(names.begin(), names.end());
    }

    // The stage on the named output; none when it has none.
    MetalStageController* stageOn(const std::string& output) {
        for (const auto& s : delegate->stageSet()) {
            if (s->screen != nullptr && s->screen->name().toStdString() == output) {
                return s.get();
            }
        }
        return nullptr;
    }

    test_support::SwaySession* sway = nullptr;
    std::vector<std::string> baseOutputs;
    std::unique_ptr<StageDelegate> delegate;
};

// A pointer device of the test's own in the session: moves to points of the output layout and presses
// the left button, as a mouse would.
class VirtualPointer {
public:
    explicit VirtualPointer(const std::string& socket) {
        display_ = wl_display_connect(socket.c_str());
        if (display_ == nullptr) {
            return;
        }
        wl_registry* registry = wl_display_get_registry(display_);
        wl_registry_add_listener(registry, &listener, this);
        wl_display_roundtrip(display_);
        wl_registry_destroy(registry);
        if (manager_ != nullptr && seat_ != nullptr) {
            pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(manager_, seat_);
            wl_display_roundtrip(display_);
        }
    }
    ~VirtualPointer() {
        if (pointer_ != nullptr) {
            zwlr_virtual_pointer_v1_destroy(pointer_);
        }
        if (manager_ != nullptr) {
            zwlr_virtual_pointer_manager_v1_destroy(manager_);
        }
        if (seat_ != nullptr) {
            wl_seat_destroy(seat_);
        }
        if (display_ != nullptr) {
            wl_display_roundtrip(display_);
            wl_display_disconnect(display_);
        }
    }
    VirtualPointer(const VirtualPointer&) = delete;
    VirtualPointer& operator=(const VirtualPointer&) = delete;

    bool ok() const { return pointer_ != nullptr; }
    void moveTo(int x, int y, int width, int height) {
        zwlr_virtual_pointer_v1_motion_absolute(
            pointer_, now(), static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y),
            static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height));
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_flush(display_);
    }
    void press(bool down) {
        zwlr_virtual_pointer_v1_button(pointer_, now(), BTN_LEFT,
                                       down ? WL_POINTER_BUTTON_STATE_PRESSED
                                            : WL_POINTER_BUTTON_STATE_RELEASED);
        zwlr_virtual_pointer_v1_frame(pointer_);
        wl_display_flush(display_);
    }

private:
    static std::uint32_t now() {
        return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now().time_since_epoch())
                                              .count());
    }
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto* self = static_cast<VirtualPointer*>(data);
        if (std::string(interface) == zwlr_virtual_pointer_manager_v1_interface.name) {
            self->manager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
                wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
        } else if (std::string(interface) == wl_seat_interface.name && self->seat_ == nullptr) {
            self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
        }
    }
    static void globalRemove(void*, wl_registry*, std::uint32_t) {}
    static constexpr wl_registry_listener listener{global, globalRemove};

    wl_display* display_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* manager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
};

// The share of pixels of a region that differ between two pictures by more than a small tolerance.
double changedShare(const QImage& a, const QImage& b, QRect region) {
    long changed = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        for (int x = region.left(); x <= region.right(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) >
                6) {
                ++changed;
            }
        }
    }
    return static_cast<double>(changed) / (((region.width() + 1) / 2) * ((region.height() + 1) / 2));
}

// The share of pixels of a region unlike its first one: near 0 for a plain colour, high for a picture.
double variedShare(const QImage& image, QRect region) {
    const QRgb first = image.pixel(region.topLeft());
    long varied = 0;
    for (int y = region.top(); y <= region.bottom(); y += 2) {
        for (int x = region.left(); x <= region.right(); x += 2) {
            const QRgb p = image.pixel(x, y);
            varied += std::abs(qRed(p) - qRed(first)) + std::abs(qGreen(p) - qGreen(first)) +
                                  std::abs(qBlue(p) - qBlue(first)) >
                              24
                          ? 1
                          : 0;
        }
    }
    return static_cast<double>(varied) / (((region.width() + 1) / 2) * ((region.height() + 1) / 2));
}

TEST_F(WaylandStageTest, StagesAreTheAnimatedBackgroundBehindWindowsAndNeverWindows) {
    ASSERT_TRUE(tickUntil([&] { return oneStagePerOutput(); }));
    ASSERT_TRUE(tickUntil([&] { return stage().framesSubmitted > 5; }));
    const qint64 terminal = startTerminal(false);
    ASSERT_GT(terminal, 0);

    const std::vector<long> pids = sway->windowPids();
    EXPECT_EQ(std::count(pids.begin(), pids.end(), static_cast<long>(::getpid())), 0)
        << "sway lists a window of the engine";

    const std::string output = sway->outputs().front();
    // Sway lists the terminal once it is mapped; it may still be placed as a floating window and draw
    // its first lines. The pictures start once it stays where it is and as it is.
    const auto terminalWindow = [&]() -> std::optional<test_support::SwaySession::Window> {
        const std::vector<test_support::SwaySession::Window> windows = sway->windows();
        const auto found = std::find_if(windows.begin(), windows.end(),
                                        [terminal](const auto& w) { return w.pid == terminal; });
        return found != windows.end() ? std::optional(*found) : std::nullopt;
    };
    const auto areaOf = [](const test_support::SwaySession::Window& w) {
        return QRect(w.x, w.y, w.width, w.height).adjusted(8, 40, -8, -8);
    };
    std::optional<test_support::SwaySession::Window> window;
    QImage first;
    ASSERT_TRUE(tickUntil(
        [&] {
            window = terminalWindow();
            const QImage a = sway->screenshot(output);
            const QImage b = sway->screenshot(output);
            const std::optional<test_support::SwaySession::Window> after = terminalWindow();
            if (!window || !after || areaOf(*window) != areaOf(*after) || a.isNull() ||
                a.size() != b.size()) {
                return false;
            }
            first = b;
            return changedShare(a, b, areaOf(*window)) < 0.01;
        },
        60000))
        << "the terminal does not settle, or the stage draws over it";
    const std::uint64_t frames = stage().framesSubmitted;
    ASSERT_TRUE(tickUntil([&] { return stage().framesSubmitted > frames + 20; }));
    const QImage second = sway->screenshot(output);
    ASSERT_EQ(first.size(), second.size());
    const std::optional<test_support::SwaySession::Window> later = terminalWindow();
    ASSERT_TRUE(later);
    EXPECT_EQ(areaOf(*later), areaOf(*window)) << "the terminal moved while the scene ran";

    // Beside the terminal the scene shows and moves; the terminal stays above it.
    const QRect terminalArea = areaOf(*window);
    ASSERT_GT(window->x, 64) << "the terminal leaves no room for the scene";
    const QRect scene(0, 0, window->x - 8, first.height());
    EXPECT_GT(variedShare(first, scene), 0.3) << "the scene does not show beside the terminal";
    EXPECT_GT(changedShare(first, second, scene), 0.01) << "the scene does not move";
    EXPECT_LT(changedShare(first, second, terminalArea), 0.01) << "the stage draws over the terminal";
}

TEST_F(WaylandStageTest, OutputsAddedAndRemovedKeepOneStagePerOutput) {
    ASSERT_TRUE(tickUntil([&] { return oneStagePerOutput(); }));
    for (int round = 0; round < 10; ++round) {
        const test_support::SwaySession::NewOutput made[2] = {sway->createOutput(), sway->createOutput()};
        ASSERT_TRUE(made[0].name) << "round " << round << ": " << made[0].failure;
        ASSERT_TRUE(made[1].name) << "round " << round << ": " << made[1].failure;
        const std::string& a = *made[0].name;
        const std::string& b = *made[1].name;
        ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 3 && oneStagePerOutput(); }))
            << "round " << round << ": " << delegate->stageSet().size() << " stages for 3 outputs, screens "
            << QGuiApplication::screens().size() << " refreshes " << delegate->refreshes.size();
        ASSERT_TRUE(sway->unplugOutput(a)) << "round " << round << ": " << a << " stays";
        ASSERT_TRUE(sway->unplugOutput(b)) << "round " << round << ": " << b << " stays";
        ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 1 && oneStagePerOutput(); }))
            << "round " << round << ": " << delegate->stageSet().size() << " stages for 1 output";
    }
    const std::uint64_t frames = stage().framesSubmitted;
    EXPECT_TRUE(tickUntil([&] { return stage().framesSubmitted > frames + 5; }))
        << "the stage left draws no more";

    // A fullscreen window on an output that goes: no output that comes after it counts as covered
    // (Qt's proxy of a new output may take the gone one's memory).
    const test_support::SwaySession::NewOutput coveredOutput = sway->createOutput();
    ASSERT_TRUE(coveredOutput.name) << coveredOutput.failure;
    const std::optional<std::string>& covered = coveredOutput.name;
    ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 2 && oneStagePerOutput(); }));
    ASSERT_TRUE(sway->message({"focus", "output", *covered}));
    startTerminal(true);
    ASSERT_TRUE(tickUntil([&] {
        MetalStageController* s = stageOn(*covered);
        return s != nullptr && s->isHalted();
    })) << "the stage goes on behind a fullscreen window";
    ASSERT_TRUE(sway->unplugOutput(*covered));
    ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 1 && oneStagePerOutput(); }));
    platform::WaylandStageShell& shell = *platform::WaylandStageShell::shared();
    std::set<wl_output*> current;
    for (QScreen* screen : QGuiApplication::screens()) {
        current.insert(platform::WaylandStageShell::outputOf(*screen));
    }
    for (const platform::ForeignToplevel& window : shell.toplevels()) {
        for (wl_output* output : window.outputs) {
            EXPECT_EQ(current.count(output), 1u) << "a window still lists an output that went";
        }
    }
    for (int round = 0; round < 3; ++round) {
        const test_support::SwaySession::NewOutput addedOutput = sway->createOutput();
        ASSERT_TRUE(addedOutput.name) << "round " << round << ": " << addedOutput.failure;
        const std::optional<std::string>& added = addedOutput.name;
        ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 2 && oneStagePerOutput(); }));
        MetalStageController* s = stageOn(*added);
        ASSERT_NE(s, nullptr);
        EXPECT_FALSE(shell.hasFullscreenWindow(*s->screen))
            << "round " << round << ": the new output counts the gone one's fullscreen window";
        const std::uint64_t before = s->framesSubmitted;
        EXPECT_TRUE(tickUntil([&] { return s->framesSubmitted > before + 5; }))
            << "round " << round << ": the new output's stage does not draw";
        ASSERT_TRUE(sway->unplugOutput(*added));
        ASSERT_TRUE(tickUntil([&] { return delegate->stageSet().size() == 1 && oneStagePerOutput(); }));
    }
}

TEST_F(WaylandStageTest, FullscreenWindowStopsFramesUntilItLeaves) {
    ASSERT_TRUE(tickUntil([&] { return stage().framesSubmitted > 5; }));
    startTerminal(true);
    ASSERT_TRUE(tickUntil([&] { return stage().isHalted(); }))
        << "the stage goes on behind a fullscreen window";
    // A halted stage shrinks its pictures with one small frame, then draws no more.
    ASSERT_TRUE(tickUntil([&] { return stage().didPurgeDrawablesWhileHalted; }));

    std::uint64_t frames = stage().framesSubmitted;
    EXPECT_FALSE(tickUntil([&] { return stage().framesSubmitted != frames; }, 10000))
        << stage().framesSubmitted - frames << " frames behind a fullscreen window";

    // On a workspace the output does not show, the window hides nothing.
    ASSERT_TRUE(sway->message({"workspace", "nimbrel-empty"}));
    EXPECT_TRUE(tickUntil([&] { return stage().framesSubmitted > frames + 5; }))
        << "the stage stays halted behind a fullscreen window on another workspace";
    ASSERT_TRUE(sway->message({"workspace", "back_and_forth"}));
    EXPECT_TRUE(tickUntil([&] { return stage().isHalted(); })) << "the window's workspace shows again";

    // Out of fullscreen the window floats over part of the output, so that the background shows
    // around it: tiled, it would cover the whole output, and a compositor that answers frames only
    // for what it shows (sway 1.10) would rightly keep the stage halted.
    frames = stage().framesSubmitted;
    sway->message({"[app_id=\"" + std::string(kTerminalAppId) + "\"]",
                   "fullscreen disable, floating enable, resize set 640 400"});
    EXPECT_TRUE(tickUntil([&] { return stage().framesSubmitted > frames + 5; }))
        << "the stage did not come back: " << stage().framesSubmitted - frames << " frames, halted "
        << stage().isHalted() << ", occluded " << stage().windowOccluded << ", frames withheld "
        << stage().framesWithheld() << ", fullscreen window "
        << platform::WaylandStageShell::shared()->hasFullscreenWindow(*stage().screen);
}

TEST_F(WaylandStageTest, PointerOnTheBackgroundReachesTheScene) {
    ASSERT_TRUE(tickUntil([&] { return oneStagePerOutput() && stage().framesSubmitted > 3; }));
    VirtualPointer pointer(sway->waylandSocket());
    ASSERT_TRUE(pointer.ok()) << "sway offers no virtual pointer";
    const QRect frame = stage().screen->geometry();
    SceneSimulation& scene = *stage().simulation;

    // Three quarters across and down the output: the scene counts y from the bottom edge.
    int nudge = 0;
    ASSERT_TRUE(tickUntil([&] {
        nudge = 1 - nudge;
        pointer.moveTo(frame.width() * 3 / 4 + nudge, frame.height() * 3 / 4, frame.width(), frame.height());
        return scene.pointerInsideStage && std::abs(scene.rawMouse.x - 0.75f) < 0.01f;
    })) << "the scene never heard the pointer";
    EXPECT_NEAR(scene.rawMouse.y, 0.25f, 0.01f);

    pointer.press(true);
    EXPECT_TRUE(tickUntil([&] { return scene.isPointerDown; })) << "the press did not reach the scene";
    pointer.press(false);
    EXPECT_TRUE(tickUntil([&] { return !scene.isPointerDown; })) << "the release did not reach the scene";
}

// The engine program itself in the Wayland session: it runs on Qt's Wayland platform, its stage is
// the output's background and sway lists no window of it.
TEST(WaylandEngine, RunsAsANativeClientWithItsStageOnTheBackground) {
    test_support::SwaySession* sway = test_support::swaySession();
    if (sway == nullptr) {
        GTEST_SKIP() << test_support::swaySessionFailure();
    }
    const std::string output = sway->outputs().front();
    const QImage before = sway->screenshot(output);
    ASSERT_FALSE(before.isNull());
    const std::unique_ptr<QProcess> engine = test_support::startEngine();
    ASSERT_TRUE(test_support::pumpUntil([] { return test_support::engineRunning(); }))
        << test_support::readFile(test_support::engineLogFile());
    const QRect whole(0, 0, before.width(), before.height());
    ASSERT_TRUE(test_support::pumpUntil([&] {
        const QImage running = sway->screenshot(output);
        return !running.isNull() && variedShare(running, whole) > 0.3;
    })) << "the engine's scene never showed on the output";
    EXPECT_LT(variedShare(before, whole), 0.1);
    const std::vector<long> pids = sway->windowPids();
    EXPECT_EQ(std::count(pids.begin(), pids.end(), static_cast<long>(engine->processId())), 0)
        << "sway lists a window of the engine";
    engine->terminate();
    EXPECT_TRUE(engine->waitForFinished(30000));
}

} // namespace
