// The stages on X11 desktops: each desktop's real window manager, compositing manager and icon
// program on the test's X server, started before or after the stages, checked from the X server's
// window tree and from what reaches the screen (Xvfb's framebuffer file: under a compositing manager
// only that shows what it painted).
#include "DesktopDelegateFixture.h"
#include "DesktopScreenPicture.h"
#include "engine/DesktopPointer.h"

#include "platform/DesktopPictures.h"
#include "platform/DesktopWindow.h"
#include "platform/Folders.h"
#include "platform/OtherDesktopWindow.h"
#include "shared/stage/MetalSharedResources.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/XvfbFramebuffer.h"

#include <QImage>
#include <QProcess>
#include <QUrl>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using desktop_test::atom;
using desktop_test::distanceFromCoveringPicture;
using desktop_test::StageDelegate;
using platform::OtherDesktopWindow;

struct DesktopCase {
    std::string name;
    std::vector<std::string> windowManager;
    QStringList desktop;     // the program that draws the desktop's icons; empty: none
    QStringList compositor;  // a compositing manager besides the window manager; empty: none
    bool composited = false; // a compositing manager runs (the window manager's own or `compositor`)
    OtherDesktopWindow other = OtherDesktopWindow::none; // what the desktop's window lets show
    std::function<void()> prepare = {}; // the desktop's settings as its session would give them; none: none
    bool desktopFirst = false;
    // The desktop lets the live scene show: no other desktop window, or one blended over the stage.
    bool sceneShows() const {
        return other == OtherDesktopWindow::none || other == OtherDesktopWindow::seeThrough;
    }
};

void PrintTo(const DesktopCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

// Runs `program` until the end of the test; its output is dropped.
std::unique_ptr<QProcess> run(const QStringList& command) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(command.front());
    process->setArguments(command.mid(1));
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return process;
}

bool runToEnd(const QStringList& command) {
    QProcess process;
    process.start(command.front(), command.mid(1));
    return process.waitForFinished(30000) && process.exitCode() == 0;
}

// The X server's view of the screen, on a connection of the test's own.
class Screen {
public:
    Screen() : c_(xcb_connect(nullptr, nullptr)) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        root_ = screen->root;
        width_ = screen->width_in_pixels;
        height_ = screen->height_in_pixels;
    }
    ~Screen() { xcb_disconnect(c_); }
    Screen(const Screen&) = delete;
    Screen& operator=(const Screen&) = delete;

    int width() const { return width_; }
    int height() const { return height_; }

    // The root's children, bottom first.
    std::vector<xcb_window_t> stack() {
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr);
        std::vector<xcb_window_t> children;
        if (tree != nullptr) {
            const xcb_window_t* first = xcb_query_tree_children(tree);
            children.assign(first, first + xcb_query_tree_children_length(tree));
        }
        std::free(tree);
        return children;
    }

    // The child of the root that holds `window`.
    xcb_window_t topLevel(xcb_window_t window) {
        for (int depth = 0; depth < 16; ++depth) {
            auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
            const xcb_window_t parent = tree != nullptr ? tree->parent : XCB_NONE;
            std::free(tree);
            if (parent == root_ || parent == XCB_NONE) {
                return window;
            }
            window = parent;
        }
        return window;
    }

    // The top level of the viewable screen-sized desktop-type window of another process: the
    // desktop's icon window; none while there is none.
    std::optional<xcb_window_t> desktopWindow() {
        const xcb_atom_t type = atom(c_, "_NET_WM_WINDOW_TYPE");
        const xcb_atom_t desktop = atom(c_, "_NET_WM_WINDOW_TYPE_DESKTOP");
        const xcb_atom_t pid = atom(c_, "_NET_WM_PID");
        std::optional<xcb_window_t> found;
        walk(root_, 0, [&](xcb_window_t window) {
            const std::vector<std::uint32_t> types = cardinals(window, type, XCB_ATOM_ATOM);
            const std::vector<std::uint32_t> owner = cardinals(window, pid, XCB_ATOM_CARDINAL);
            const bool other = owner.empty() || owner.front() != static_cast<std::uint32_t>(::getpid());
            if (!found && other && std::find(types.begin(), types.end(), desktop) != types.end() &&
                viewable(window) && coversScreen(window)) {
                found = topLevel(window);
            }
        });
        return found;
    }

    // The viewable unmanaged windows of a useful size (menus, tooltips), apart from `except`.
    int popups(const std::vector<xcb_window_t>& except) {
        int count = 0;
        for (xcb_window_t window : stack()) {
            auto* attributes =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
            auto* geometry = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
            if (attributes != nullptr && geometry != nullptr && attributes->override_redirect != 0 &&
                attributes->map_state == XCB_MAP_STATE_VIEWABLE && geometry->width >= 40 &&
                geometry->height >= 40 && std::find(except.begin(), except.end(), window) == except.end()) {
                ++count;
            }
            std::free(attributes);
            std::free(geometry);
        }
        return count;
    }

    // The root's child under the point.
    xcb_window_t childAt(int x, int y) {
        auto* reply = xcb_translate_coordinates_reply(c_,
                                                      xcb_translate_coordinates(c_, root_, root_,
                                                                                static_cast<std::int16_t>(x),
                                                                                static_cast<std::int16_t>(y)),
                                                      nullptr);
        const xcb_window_t child = reply != nullptr ? reply->child : XCB_NONE;
        std::free(reply);
        return child;
    }

    bool compositorRuns() {
        auto* reply = xcb_get_selection_owner_reply(
            c_, xcb_get_selection_owner(c_, atom(c_, "_NET_WM_CM_S0")), nullptr);
        const bool owned = reply != nullptr && reply->owner != XCB_NONE;
        std::free(reply);
        return owned;
    }

    // What reaches the screen: the framebuffer, as the server (or a compositing manager) drew it.
    QImage shot() { return test_support::screenFromFramebuffer(); }

    // Whether the window's top level is viewable.
    bool shown(xcb_window_t window) { return viewable(topLevel(window)); }

private:
    template <typename Visit> void walk(xcb_window_t window, int depth, const Visit& visit) {
        visit(window);
        if (depth >= 3) {
            return;
        }
        auto* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, window), nullptr);
        if (tree == nullptr) {
            return;
        }
        const xcb_window_t* children = xcb_query_tree_children(tree);
        const std::vector<xcb_window_t> list(children, children + xcb_query_tree_children_length(tree));
        std::free(tree);
        for (xcb_window_t child : list) {
            walk(child, depth + 1, visit);
        }
    }

    std::vector<std::uint32_t> cardinals(xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
        auto* reply =
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, window, property, type, 0, 64), nullptr);
        std::vector<std::uint32_t> values;
        if (reply != nullptr && reply->format == 32 && reply->type == type) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return values;
    }

    bool viewable(xcb_window_t window) {
        auto* reply = xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr);
        const bool result = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return result;
    }

    bool coversScreen(xcb_window_t window) {
        auto* reply = xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr);
        const bool result = reply != nullptr && reply->width >= width_ && reply->height >= height_;
        std::free(reply);
        return result;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = XCB_NONE;
    int width_ = 0;
    int height_ = 0;
};

// The pixels that differ clearly between two pictures of the same size, within `area`.
QRect changedArea(const QImage& a, const QImage& b, QRect area, int* count = nullptr) {
    area &= a.rect();
    QRect changed;
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (std::abs(qRed(p[x]) - qRed(q[x])) + std::abs(qGreen(p[x]) - qGreen(q[x])) +
                    std::abs(qBlue(p[x]) - qBlue(q[x])) >
                48) {
                changed |= QRect(x, y, 1, 1);
                ++n;
            }
        }
    }
    if (count != nullptr) {
        *count = n;
    }
    return changed;
}

// Whether the pixel at `point` is `colour`, within a few steps of each channel.
bool showsColour(const QImage& shot, QPoint point, QRgb colour) {
    if (shot.isNull() || !shot.rect().contains(point)) {
        return false;
    }
    const QRgb p = shot.pixel(point);
    return std::abs(qRed(p) - qRed(colour)) + std::abs(qGreen(p) - qGreen(colour)) +
               std::abs(qBlue(p) - qBlue(colour)) <=
           24;
}

// A window of another application, as a terminal would be, and a panel: plain windows of one colour
// each, which the screen must show above the stage.
constexpr QRect terminalRect(800, 60, 400, 240);
constexpr QRgb terminalColour = 0xC83C8C;
constexpr QRect panelRect(0, 768, 1280, 32);
constexpr QRgb panelColour = 0x2E7D32;

class IconDesktop : public ::testing::TestWithParam<DesktopCase> {
protected:
    void TearDown() override {
        if (delegate) {
            delegate->tearDownStages();
            delegate.reset();
        }
        client.reset();
        for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
            (*it)->terminate();
            (*it)->waitForFinished(5000);
        }
    }

    void startStages() {
        ASSERT_NO_FATAL_FAILURE(desktop_test::startStageDelegate(delegate));
        ASSERT_TRUE(tickUntil([&] { return stage().framesSubmitted > 0 || stage().isHalted(); }));
    }

    // The case's window manager and, where it has one, its compositing manager.
    void startWindowManager() {
        const DesktopCase& desktop = GetParam();
        windowManager = std::make_unique<desktop_test::WindowManager>(desktop.windowManager);
        ASSERT_TRUE(windowManager->running());
        if (!desktop.compositor.isEmpty()) {
            programs.push_back(run(desktop.compositor));
        }
        if (desktop.composited) {
            ASSERT_TRUE(tickUntil([&] { return screen.compositorRuns(); })) << "a compositing manager runs";
        }
    }

    void startDesktop() {
        // nemo leaves the desktop alone for root unless told otherwise.
        runToEnd({"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"});
        // A user's desktop folder is there (pcmanfm-qt creates none).
        fs::create_directories(fs::path(std::getenv("HOME")) / "Desktop");
        if (GetParam().prepare) {
            GetParam().prepare();
        }
        programs.push_back(run(GetParam().desktop));
        ASSERT_TRUE(programs.back()->waitForStarted());
        ASSERT_TRUE(tickUntil([&] { return screen.desktopWindow().has_value(); }, 40000))
            << "the desktop's window appears";
    }

    MetalStageController& stage() { return *delegate->stageSet().front(); }

    void pauseStages(bool paused) {
        delegate->sessionPower().setManualPaused(paused);
        for (const std::shared_ptr<MetalStageController>& s : delegate->stageSet()) {
            s->externalPaused = paused;
            s->updateHaltState();
        }
    }
    xcb_window_t stageWindow() { return static_cast<xcb_window_t>(stage().window->winId()); }

    bool tickUntil(const std::function<bool()>& condition, int deadlineMs = 30000) {
        return desktop_test::tickUntil(delegate.get(), condition, deadlineMs);
    }

    // The stage lies below the desktop's window in the stack.
    bool stageBelowDesktop() {
        const std::optional<xcb_window_t> desktop = screen.desktopWindow();
        const std::vector<xcb_window_t> stack = screen.stack();
        const auto own = std::find(stack.begin(), stack.end(), screen.topLevel(stageWindow()));
        return desktop && own != stack.end() && std::find(own, stack.end(), *desktop) != stack.end();
    }

    // The screen shows the terminal and the panel in their colours, where the window manager put them.
    bool windowsShow() {
        const QImage shot = screen.shot();
        const auto shows = [&](xcb_window_t window, QRgb colour) {
            const std::array<int, 4> g = client->geometry(window);
            const QRect rect(g[0], g[1], g[2], g[3]);
            return !rect.isEmpty() && showsColour(shot, rect.center(), colour) &&
                   showsColour(shot, rect.topLeft() + QPoint(8, 8), colour) &&
                   showsColour(shot, rect.bottomRight() - QPoint(8, 8), colour);
        };
        return shows(terminal, terminalColour) && shows(panel, panelColour);
    }

    // The screen once it has stopped changing where the icons go (left third), the stages paused so
    // that a scene showing through holds still.
    QImage steadyShot() {
        QImage last = screen.shot();
        QImage current;
        tickUntil(
            [&] {
                current = screen.shot();
                int changed = 0;
                changedArea(last, current, QRect(0, 0, screen.width() / 3, screen.height() - 40), &changed);
                last = current;
                return changed == 0;
            },
            10000);
        return current;
    }

    void click(int x, int y, int button) {
        runToEnd({"xdotool", "mousemove", QString::number(x), QString::number(y), "click",
                  QString::number(button)});
    }

    // The desktop's icons: three files on the desktop show at the left, the desktop's window lies under
    // them, a click selects the first and a right click on free space opens the desktop's menu.
    // Paused, without the clock, and drawn at the smaller size a halted stage draws at after a
    // moment: what shows through holds still. On a render thread each present follows the frame in
    // hand (the first one may take seconds: the driver builds the kernel as it first runs).
    void holdStill() {
        pauseStages(true);
        stage().finishFrames();
        stage().purgeDrawablesWhileHalted();
        stage().showClockInDesktop = false;
        stage().updateClock(true);
        stage().finishFrames();
    }

    void checkIcons(QRect& icons) {
        holdStill();
        const QRect iconColumn(0, 0, screen.width() / 3, screen.height() - 40);
        const QImage bare = steadyShot();
        for (const char* name : {"one.txt", "two.txt", "three.txt"}) {
            std::ofstream(fs::path(std::getenv("HOME")) / "Desktop" / name) << name;
        }
        ASSERT_TRUE(tickUntil([&] {
            int changed = 0;
            icons = changedArea(bare, screen.shot(), iconColumn, &changed);
            return changed > 600 && icons.height() > 150;
        })) << "three icons appear at the left";
        const QImage withIcons = steadyShot();
        icons = changedArea(bare, withIcons, iconColumn);
        const QPoint firstIcon(icons.center().x(), icons.top() + 24);
        EXPECT_EQ(screen.childAt(firstIcon.x(), firstIcon.y()), *screen.desktopWindow());

        click(firstIcon.x(), firstIcon.y(), 1);
        int selected = 0;
        EXPECT_TRUE(tickUntil([&] {
            changedArea(withIcons, screen.shot(), QRect(icons.left(), icons.top(), icons.width(), 60),
                        &selected);
            return selected > 100;
        })) << "the icon shows as selected";

        const int popupsBefore = screen.popups({});
        click(screen.width() * 2 / 3, screen.height() / 2, 3);
        EXPECT_TRUE(tickUntil([&] { return screen.popups({}) > popupsBefore; }))
            << "the desktop's menu opens";
        runToEnd({"xdotool", "key", "Escape"});
        pauseStages(false);
    }

    Screen screen;
    std::vector<std::unique_ptr<QProcess>> programs;
    std::unique_ptr<desktop_test::WindowManager> windowManager;
    std::unique_ptr<desktop_test::ClientWindows> client;
    xcb_window_t terminal = XCB_NONE;
    xcb_window_t panel = XCB_NONE;
    std::unique_ptr<StageDelegate> delegate;
};

TEST_P(IconDesktop, WindowsAndIconsShowAboveTheStageAndTheSceneMovesOnlyWhereTheDesktopLetsIt) {
    const DesktopCase& desktop = GetParam();
    ASSERT_FALSE(test_support::xvfbFramebufferFile().empty());
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    const bool hasDesktop = !desktop.desktop.isEmpty();
    if (hasDesktop && desktop.desktopFirst) {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
    }
    ASSERT_NO_FATAL_FAILURE(startStages());
    if (hasDesktop && !desktop.desktopFirst) {
        ASSERT_NO_FATAL_FAILURE(startDesktop());
    }
    MetalStageController& s = stage();
    if (desktop.sceneShows()) {
        ASSERT_TRUE(tickUntil([&] {
            return screen.shown(stageWindow()) && (!hasDesktop || stageBelowDesktop());
        })) << "the stage shows, below the desktop's window";
    } else {
        // From the moment the stage takes its window off the screen it counts as hidden and halts,
        // before the X server or a reading of the window tree tells it so.
        bool drawableWhileTakenOff = false;
        ASSERT_TRUE(tickUntil([&] {
            drawableWhileTakenOff |= s.hiddenByOtherDesktop && (!s.isHidden() || !s.isHalted());
            return s.hiddenByOtherDesktop && !screen.shown(stageWindow());
        })) << "no stage window where the desktop's own window hides it (hidden by it: "
            << s.hiddenByOtherDesktop << ", window shown: " << screen.shown(stageWindow())
            << ", the desktop's window now: " << static_cast<int>(platform::readOtherDesktopWindow())
            << ", at the stage: " << static_cast<int>(platform::readOtherDesktopWindow(s.window->geometry()))
            << ")";
        EXPECT_FALSE(drawableWhileTakenOff)
            << "the stage halts as soon as it takes its window off the screen";
    }
    EXPECT_EQ(platform::readOtherDesktopWindow(), desktop.other) << "what the studio's notice tells";

    // Another application's window and a panel, opened on top, show on screen.
    client = std::make_unique<desktop_test::ClientWindows>();
    terminal = client->open({.x = terminalRect.x(),
                             .y = terminalRect.y(),
                             .width = terminalRect.width(),
                             .height = terminalRect.height(),
                             .background = terminalColour});
    panel = client->open({.x = panelRect.x(),
                          .y = panelRect.y(),
                          .width = panelRect.width(),
                          .height = panelRect.height(),
                          .decorated = false,
                          .background = panelColour,
                          .dock = true});
    EXPECT_TRUE(tickUntil([&] { return windowsShow(); })) << "the window and the panel show above the stage";

    QRect icons;
    if (hasDesktop) {
        ASSERT_NO_FATAL_FAILURE(checkIcons(icons));
    }

    if (desktop.sceneShows() && hasDesktop) {
        // The clock shows through beside the icons, right of their column: its pixels, found as what
        // changes when it appears, lie clear of the icons'.
        holdStill();
        const QImage noClock = steadyShot();
        s.showClockInDesktop = true;
        s.updateClock(true);
        s.finishFrames();
        QRect clock;
        EXPECT_TRUE(tickUntil([&] {
            int changed = 0;
            clock = changedArea(noClock, screen.shot(), QRect(0, 0, screen.width() / 2, screen.height() / 2),
                                &changed);
            return changed > 200;
        })) << "the clock shows";
        EXPECT_GT(clock.left(), icons.right()) << "the clock keeps clear of the icon column";
        pauseStages(false);
        EXPECT_TRUE(s.clockClearsDesktopIcons) << "the clock keeps clear of the icon column";
    }

    if (desktop.sceneShows()) {
        // The scene moves on screen below the window, away from the icons, and the window stays on top.
        EXPECT_TRUE(screen.shown(stageWindow()));
        const std::uint64_t frames = s.framesSubmitted;
        const QImage first = screen.shot();
        const QRect water(screen.width() / 2, terminalRect.bottom() + 20, screen.width() / 2,
                          panelRect.top() - terminalRect.bottom() - 40);
        int moved = 0;
        EXPECT_TRUE(tickUntil([&] {
            changedArea(first, screen.shot(), water, &moved);
            return s.framesSubmitted > frames + 10 && moved > 200;
        })) << "the live scene moves on screen ("
            << s.framesSubmitted - frames << " frames drawn, " << moved << " pixels changed)";
        EXPECT_TRUE(windowsShow()) << "the window and the panel still show above the moving scene";

        // A click on free desktop space reaches the scene: a ripple where it was.
        delegate->syncGlobalClickMonitor();
        ASSERT_TRUE(delegate->desktopPointer().hasClickMonitor()) << "no XInput 2 on the X server";
        const double clickedAt = s.simulation->simTimeSec;
        click(screen.width() * 2 / 3, screen.height() * 7 / 8, 1);
        EXPECT_TRUE(tickUntil([&] {
            const auto& ring = s.simulation->rippleRing;
            return std::any_of(ring.begin(), ring.end(), [&](const RippleSlot& r) {
                return r.startSimTime >= clickedAt && std::abs(r.nx - 2.0f / 3) < 0.02f &&
                       std::abs(r.ny - 0.125f) < 0.02f;
            });
        })) << "the click reaches the scene";
    } else {
        // The desktop's own window hides the screen: no stage window, and after its one small parked
        // frame, nothing for 10 s.
        ASSERT_TRUE(tickUntil([&] { return s.isHalted() && !s.pendingParkedRedraw; }));
        const std::uint64_t frames = s.framesSubmitted;
        QElapsedTimer clock;
        clock.start();
        tickUntil([&] { return clock.elapsed() >= 10000; }, 11000);
        EXPECT_EQ(s.framesSubmitted, frames) << "no frame while the desktop hides the stage";
        EXPECT_TRUE(s.isHalted());
        EXPECT_FALSE(screen.shown(stageWindow()));
        EXPECT_TRUE(windowsShow());
    }
}

// The window manager held up while the stages start beside a desktop whose window hides them: it
// handles a stage's map request only after the stage has hidden its window again, and maps the window
// all the same. The stage takes it off the screen again, and the desktop's icons show.
class WindowManagerHeldUp : public IconDesktop {};

TEST_P(WindowManagerHeldUp, AStageHiddenBeforeItsWindowWasTakenInStaysOffTheScreen) {
    ASSERT_NO_FATAL_FAILURE(startWindowManager());
    ASSERT_NO_FATAL_FAILURE(startDesktop());
    {
        struct Held {
            pid_t pid;
            ~Held() { ::kill(pid, SIGCONT); }
        } held{windowManager->pid()};
        ASSERT_EQ(::kill(held.pid, SIGSTOP), 0);
        ASSERT_NO_FATAL_FAILURE(desktop_test::startStageDelegate(delegate));
        ASSERT_TRUE(tickUntil([&] { return stage().hiddenByOtherDesktop && !stage().window->isVisible(); }))
            << "the stage hides its window where the desktop's own window hides it";
    }
    ASSERT_TRUE(windowManager->caughtUp()) << "the window manager goes on";
    EXPECT_TRUE(tickUntil([&] { return !screen.shown(stageWindow()); }))
        << "the stage's window stays on the screen, over the desktop's";
    EXPECT_TRUE(stage().hiddenByOtherDesktop);
    QRect icons;
    ASSERT_NO_FATAL_FAILURE(checkIcons(icons));
    EXPECT_FALSE(screen.shown(stageWindow()));
}

// Another program's window over the whole screen that becomes a desktop window only once it is mapped,
// with no window manager to restack it then: no stacking change tells of that, and the stage finds it
// when it reads the window tree again.
TEST(OtherDesktopWindowTypedLate, HidesTheStageOnceItIsADesktopWindowAndLetsItShowWhenItGoes) {
    std::unique_ptr<StageDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(desktop_test::startStageDelegate(delegate));
    MetalStageController& s = *delegate->stageSet().front();
    const auto tickUntil = [&](const std::function<bool()>& condition) {
        return desktop_test::tickUntil(delegate.get(), condition, 30000);
    };
    ASSERT_TRUE(tickUntil([&] { return s.framesSubmitted > 0 && s.window->isVisible(); }));
    // The stage's next reading of the window tree, as it records it for the stages to come.
    MetalSharedResources& shared = *MetalSharedResources::shared();
    const auto nextReading = [&] {
        shared.otherDesktopByArea.clear();
        return tickUntil([&] { return !shared.otherDesktopByArea.empty(); });
    };

    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t white = screen->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, screen->width_in_pixels,
                      screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                      XCB_CW_BACK_PIXEL, &white);
    xcb_map_window(c, window);
    xcb_flush(c);
    // One reading may have been asked before the window was mapped; the one after it was asked since.
    ASSERT_TRUE(nextReading());
    ASSERT_TRUE(nextReading()) << "the stage reads the window tree again";
    EXPECT_FALSE(s.hiddenByOtherDesktop) << "a plain window is no desktop window";

    const xcb_atom_t desktopType = atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32,
                        1, &desktopType);
    xcb_flush(c);
    EXPECT_TRUE(tickUntil([&] { return s.hiddenByOtherDesktop && !s.window->isVisible(); }))
        << "the stage stays on the screen below another program's desktop window";

    xcb_destroy_window(c, window);
    xcb_flush(c);
    EXPECT_TRUE(tickUntil([&] { return !s.hiddenByOtherDesktop && s.window->isVisible(); }))
        << "the stage shows again once the desktop window is gone";
    xcb_disconnect(c);
    delegate->tearDownStages();
}

const std::vector<std::string> openbox = {"openbox", "--sm-disable"};
// xfwm4 composites, as Xfce ships it.
const std::vector<std::string> xfwm = {"xfwm4", "--sm-client-disable"};
const std::vector<std::string> marco = {"marco", "--composite", "--sm-disable"};
const std::vector<std::string> kwin = {"kwin_x11"};

std::vector<DesktopCase> cases() {
    const QStringList xfdesktop = {"xfdesktop", "--disable-wm-check"};
    const QStringList pcmanfm = {"pcmanfm", "--desktop"};
    const QStringList pcmanfmQt = {"pcmanfm-qt", "--desktop", "--profile=lxqt"};
    const QStringList caja = {"caja", "--force-desktop", "--no-default-window"};
    const QStringList nemo = {"nemo-desktop"};
    const std::vector<DesktopCase> desktops = {
        {"Xfce", xfwm, xfdesktop, {}, true, OtherDesktopWindow::opaque},
        {"Lxde", openbox, pcmanfm, {}, false, OtherDesktopWindow::opaque},
        {"Lxqt",
         openbox,
         pcmanfmQt,
         {},
         false,
         OtherDesktopWindow::opaque,
         [] {
             // LXQt's session gives pcmanfm-qt its icon theme (breeze, as it ships); Qt alone gives none.
             const fs::path file = platform::configHomeDirectory() / "pcmanfm-qt" / "lxqt" / "settings.conf";
             fs::create_directories(file.parent_path());
             std::ofstream(file) << "[System]\nFallbackIconThemeName=breeze\n";
         }},
        {"Mate", marco, caja, {}, true, OtherDesktopWindow::opaque},
        {"CinnamonWithoutCompositor", openbox, nemo, {}, false, OtherDesktopWindow::unblended},
        {"CinnamonComposited", openbox, nemo, {"xcompmgr"}, true, OtherDesktopWindow::seeThrough},
    };
    std::vector<DesktopCase> all;
    for (bool desktopFirst : {true, false}) {
        for (DesktopCase c : desktops) {
            c.desktopFirst = desktopFirst;
            c.name += desktopFirst ? "DesktopFirst" : "StagesFirst";
            all.push_back(c);
        }
    }
    // Compositing window managers without a program that draws icons: the stage is the desktop.
    all.push_back({"XfwmCompositor", xfwm, {}, {}, true, OtherDesktopWindow::none});
    all.push_back({"MarcoCompositor", marco, {}, {}, true, OtherDesktopWindow::none});
    all.push_back({"KWinCompositor", kwin, {}, {}, true, OtherDesktopWindow::none});
    return all;
}

INSTANTIATE_TEST_SUITE_P(Desktops, IconDesktop, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) { return info.param.name; });

// The desktops whose window hides the stages, started first.
std::vector<DesktopCase> hidingDesktops() {
    std::vector<DesktopCase> hiding;
    for (const DesktopCase& c : cases()) {
        if (c.desktopFirst && !c.desktop.isEmpty() && !c.sceneShows()) {
            hiding.push_back(c);
        }
    }
    return hiding;
}

INSTANTIATE_TEST_SUITE_P(Desktops, WindowManagerHeldUp, ::testing::ValuesIn(hidingDesktops()),
                         [](const ::testing::TestParamInfo<DesktopCase>& info) { return info.param.name; });

// The user's own picture setting of a desktop: set and read back by that desktop's own tools.
struct PictureSetting {
    std::string name;
    std::vector<std::string> windowManager;
    QStringList desktop;
    QString currentDesktop;                                  // XDG_CURRENT_DESKTOP
    std::function<void(const fs::path& picture)> setPicture; // before the desktop starts
    std::function<std::string()> read;                       // the setting as the desktop keeps it
    std::function<std::string()> shownFile;                  // the picture file the setting names
};

void PrintTo(const PictureSetting& setting, std::ostream* out) {
    *out << setting.name;
}

std::string output(const QStringList& command) {
    QProcess process;
    process.start(command.front(), command.mid(1));
    process.waitForFinished(30000);
    return process.readAllStandardOutput().toStdString();
}

std::function<void(const fs::path&)> gsettingsSet(const QString& schema, const QString& key, bool uri) {
    return [=](const fs::path& picture) {
        const QString value = uri ? QUrl::fromLocalFile(QString::fromStdString(picture.string())).toString()
                                  : QString::fromStdString(picture.string());
        ASSERT_TRUE(runToEnd({"gsettings", "set", schema, key, value}));
        ASSERT_TRUE(runToEnd({"gsettings", "set", schema, "picture-options", "centered"}));
    };
}

// The file a GSettings picture key names (a path or a file URI).
std::function<std::string()> gsettingsFile(const QString& schema, const QString& key) {
    return [=] {
        QString value = QString::fromStdString(output({"gsettings", "get", schema, key})).trimmed();
        if (value.size() >= 2 && value.startsWith('\'') && value.endsWith('\'')) {
            value = value.mid(1, value.size() - 2);
        }
        return value.startsWith("file://") ? QUrl(value).toLocalFile().toStdString() : value.toStdString();
    };
}

std::function<std::string()> gsettingsRead(const QString& schema, const QString& key) {
    return [=] {
        return output({"gsettings", "get", schema, key}) +
               output({"gsettings", "get", schema, "picture-options"});
    };
}

fs::path pcmanfmFile() {
    return platform::configHomeDirectory() / "pcmanfm" / "default" / "desktop-items-0.conf";
}

class DesktopPictureRestore : public ::testing::TestWithParam<PictureSetting> {
protected:
    void TearDown() override {
        if (engine && engine->state() != QProcess::NotRunning) {
            engine->kill();
            engine->waitForFinished();
        }
        for (auto it = programs.rbegin(); it != programs.rend(); ++it) {
            (*it)->terminate();
            (*it)->waitForFinished(5000);
        }
    }

    bool staged() { return GetParam().read().find("ActiveBackdrop") != std::string::npos; }

    void startEngine() {
        engine = test_support::startEngine();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(
            test_support::pumpUntil([&] { return test_support::engineRunning(); }, std::chrono::seconds(60)));
        ASSERT_TRUE(test_support::pumpUntil([&] { return staged(); }, std::chrono::seconds(30)))
            << "the engine shows its still on the desktop: " << GetParam().read();
    }

    std::unique_ptr<desktop_test::WindowManager> windowManager;
    std::vector<std::unique_ptr<QProcess>> programs;
    std::unique_ptr<QProcess> engine;
};

TEST_P(DesktopPictureRestore, TheUsersPictureIsBackAfterATermAndAfterAKill) {
    const PictureSetting& desktop = GetParam();
    ::setenv("XDG_CURRENT_DESKTOP", desktop.currentDesktop.toUtf8().constData(), 1);
    ::unsetenv(platform::kDesktopPicturesFileVariable);
    const fs::path mine = fs::path(std::getenv("HOME")) / "Pictures" / "mine.png";
    fs::create_directories(mine.parent_path());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(QColor(40, 90, 160));
    ASSERT_TRUE(picture.save(QString::fromStdString(mine.string())));
    ASSERT_NO_FATAL_FAILURE(desktop.setPicture(mine));
    const std::string original = desktop.read();
    ASSERT_NE(original.find("mine.png"), std::string::npos) << original;

    windowManager = std::make_unique<desktop_test::WindowManager>(desktop.windowManager);
    ASSERT_TRUE(windowManager->running());
    runToEnd({"gsettings", "set", "org.nemo.preferences", "treat-root-as-normal", "true"});
    programs.push_back(run(desktop.desktop));
    Screen screen;
    ASSERT_TRUE(test_support::pumpUntil([&] { return screen.desktopWindow().has_value(); },
                                        std::chrono::seconds(40)));

    ASSERT_NO_FATAL_FAILURE(startEngine());
    if (desktop.shownFile) {
        // The desktop draws the engine's still as its own picture.
        const fs::path still = desktop.shownFile();
        double distance = 255;
        EXPECT_TRUE(test_support::pumpUntil(
            [&] { return (distance = distanceFromCoveringPicture(screen.shot(), still)) < 24; },
            std::chrono::seconds(30)))
            << "the desktop shows the still " << still << ": " << distance;
    }
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    // The desktop may write its settings a moment after it took the picture.
    EXPECT_TRUE(test_support::pumpUntil([&] { return desktop.read() == original; }, std::chrono::seconds(10)))
        << "after SIGTERM: " << desktop.read();
    if (desktop.shownFile) {
        // And the user's own picture again.
        EXPECT_TRUE(test_support::pumpUntil(
            [&] { return desktop_test::showsColourNearTheMiddle(screen.shot(), QColor(40, 90, 160)); },
            std::chrono::seconds(30)))
            << "the desktop shows the user's picture";
    }

    ASSERT_NO_FATAL_FAILURE(startEngine());
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil([&] { return desktop.read() == original; }, std::chrono::seconds(30)))
        << "after SIGKILL the watchdog restores: " << desktop.read();
}

// Xfce keeps a picture per monitor and workspace; the X server's one output is named "screen".
const QString xfceImage = "/backdrop/screen0/monitorscreen/workspace0/last-image";
const QString xfceStyle = "/backdrop/screen0/monitorscreen/workspace0/image-style";

std::vector<PictureSetting> pictureSettings() {
    return {
        {"Xfce",
         xfwm,
         {"xfdesktop", "--disable-wm-check"},
         "XFCE",
         [](const fs::path& picture) {
             ASSERT_TRUE(runToEnd({"xfconf-query", "-c", "xfce4-desktop", "-p", xfceImage, "-n", "-t",
                                   "string", "-s", QString::fromStdString(picture.string())}));
             ASSERT_TRUE(runToEnd(
                 {"xfconf-query", "-c", "xfce4-desktop", "-p", xfceStyle, "-n", "-t", "int", "-s", "1"}));
         },
         [] {
             return output({"xfconf-query", "-c", "xfce4-desktop", "-p", xfceImage}) +
                    output({"xfconf-query", "-c", "xfce4-desktop", "-p", xfceStyle});
         },
         {}},
        {"Mate",
         openbox,
         {"caja", "--force-desktop", "--no-default-window"},
         "MATE",
         gsettingsSet("org.mate.background", "picture-filename", false),
         gsettingsRead("org.mate.background", "picture-filename"),
         gsettingsFile("org.mate.background", "picture-filename")},
        {"Cinnamon",
         openbox,
         {"nemo-desktop"},
         "X-Cinnamon",
         gsettingsSet("org.cinnamon.desktop.background", "picture-uri", true),
         gsettingsRead("org.cinnamon.desktop.background", "picture-uri"),
         {}},
        {"Lxde",
         openbox,
         {"pcmanfm", "--desktop"},
         "LXDE",
         [](const fs::path& picture) {
             fs::create_directories(pcmanfmFile().parent_path());
             std::ofstream(pcmanfmFile())
                 << "[*]\nwallpaper_mode=center\nwallpaper=" << picture.string() << "\nwallpaper_common=1\n";
         },
         [] {
             std::ifstream in(pcmanfmFile());
             std::set<std::string> lines;
             for (std::string line; std::getline(in, line);) {
                 if (line.starts_with("wallpaper=") || line.starts_with("wallpaper_mode=")) {
                     lines.insert(line);
                 }
             }
             std::string text;
             for (const std::string& line : lines) {
                 text += line + "\n";
             }
             return text;
         },
         {}},
    };
}

INSTANTIATE_TEST_SUITE_P(Desktops, DesktopPictureRestore, ::testing::ValuesIn(pictureSettings()),
                         [](const ::testing::TestParamInfo<PictureSetting>& info) {
                             return info.param.name;
                         });

} // namespace
