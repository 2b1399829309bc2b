// The engine on a real KDE Plasma desktop (5.27 or 6) on X11: plasmashell with its Folder View
// desktop and panel inside kwin_x11 with its compositor on, read from Xvfb's framebuffer file (what
// KWin painted). The scene shows as Plasma's own wallpaper through our plugin: it moves under the
// panel and the desktop's icons, a window opened above covers it, and after SIGTERM and after SIGKILL
// (the watchdog) the user's wallpaper plugin and its settings are back exactly, in both start orders.
// Behind a maximized or full-screen window the stage writes no frame (the X11 window list tells), nor
// while Plasma's screen locker (in ksmserver) has the screen locked.
// The scene's clock keeps clear of the desktop's icons, in every row of them.
#include "DesktopTestWindows.h"
#include "LogindStandIn.h"
#include "PlasmaTestSupport.h"

#include "platform/DesktopPictures.h"
#include "platform/DesktopPicturesKde.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/XvfbFramebuffer.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QImage>
#include <QProcess>
#include <QScreen>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace plasma_test;

constexpr const char* kPlasmaShell = "/usr/bin/plasmashell";

// The user's wallpaper before the engine starts: Plasma's default, or a script that sets another.
struct PlasmaCase {
    std::string name;
    std::string userWallpaperScript; // empty: Plasma's default as a new user has it
    // A setting the user's wallpaper plugin writes itself (the slideshow's current slide): Plasma 5's
    // writes it soon, and the user's wallpaper is recorded once it is there; Plasma 6's writes it when
    // it shows again, after the record.
    std::string settledKey;
    bool plasmaFirst = true;
};

void PrintTo(const PlasmaCase& c, std::ostream* out) {
    *out << c.name;
}

// A Plasma X11 session of the test's own: kwin_x11 and kded on the test's X server, plasmashell and
// the engine started by each case.
class PlasmaX11Session : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(kPlasmaShell)) {
            GTEST_SKIP() << "Plasma is not installed (Debian: plasma-workspace, plasma-desktop)";
        }
        enterPlasmaSession();
        ::setenv("XDG_SESSION_TYPE", "x11", 1);
        kwin = std::make_unique<desktop_test::WindowManager>(std::vector<std::string>{"kwin_x11"});
        ASSERT_TRUE(kwin->running()) << "kwin_x11 did not start";
        kded = startProgram({kdedProgram()});
    }

    void TearDown() override {
        for (std::unique_ptr<QProcess>* process : {&engine, &plasma, &ksmserver, &kded}) {
            stopProgram(*process);
        }
        logind.reset();
    }

    // A program of the X11 session, on the test's X server.
    static std::unique_ptr<QProcess> startProgram(const QStringList& command) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.remove("ORVANTA_TEST_MODE");
        return plasma_test::startProgram(command, environment);
    }

    static void stop(std::unique_ptr<QProcess>& process) { stopProgram(process); }

    void startPlasma() {
        plasma = startProgram({kPlasmaShell, "--no-respawn"});
        ASSERT_NO_FATAL_FAILURE(waitForPlasmaDesktop(*plasma));
    }

    void startEngine() {
        engine = test_support::startEngine();
        ASSERT_NO_FATAL_FAILURE(waitForEngine(*engine));
    }

    // Plasma's session manager, whose screen locker locks an X11 session, with logind's part in it
    // from the test's stand-in (its system bus).
    void startScreenLocker() {
        const QString bus = qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS");
        logind = std::make_unique<LogindStandIn>(bus);
        ASSERT_TRUE(logind->registered());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", bus);
        environment.remove("ORVANTA_TEST_MODE");
        ksmserver = plasma_test::startProgram({"/usr/bin/ksmserver"}, environment);
        ASSERT_TRUE(ksmserver->waitForStarted());
    }

    // Our plugin is the desktop's wallpaper and its screen's frames reach it.
    void waitForOurWallpaper() {
        ASSERT_NO_FATAL_FAILURE(waitForOurPlugin());
        const fs::path frames = platform::plasmaWallpaperFramesFolder(0);
        ASSERT_TRUE(test_support::pumpUntil(
            [&] {
                std::error_code error;
                return fs::exists(frames, error) && !fs::is_empty(frames, error);
            },
            std::chrono::seconds(60)))
            << "no frame reaches " << frames;
    }

    std::unique_ptr<desktop_test::WindowManager> kwin;
    std::unique_ptr<QProcess> kded;
    std::unique_ptr<LogindStandIn> logind;
    std::unique_ptr<QProcess> ksmserver;
    std::unique_ptr<QProcess> plasma;
    std::unique_ptr<QProcess> engine;
};

// The user's wallpaper: a picture of Plasma's own.
const std::string pictureWallpaperScript =
    "var d = desktops()[0];\n"
    "d.wallpaperPlugin = \"org.kde.image\";\n"
    "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
    "d.writeConfig(\"Image\", \"file:///usr/share/wallpapers/Next/contents/images/"
    "1920x1080.png\");\n"
    "d.writeConfig(\"FillMode\", 1);\n";

class PlasmaDesktop : public PlasmaX11Session, public ::testing::WithParamInterface<PlasmaCase> {};

TEST_P(PlasmaDesktop, TheSceneIsPlasmasWallpaperAndTheUsersComesBack) {
    const PlasmaCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    if (!c.userWallpaperScript.empty()) {
        ASSERT_TRUE(evaluate(c.userWallpaperScript));
    }
    if (!c.settledKey.empty() && std::string(plasmaSessionVersion()) == "5") {
        ASSERT_TRUE(test_support::pumpUntil(
            [&] {
                const auto now = wallpaper();
                if (!now || !now->options.native.contains("pluginSettings")) {
                    return false;
                }
                return now->options.native.at("pluginSettings").find("\"" + c.settledKey + "\"") !=
                       std::string::npos;
            },
            std::chrono::seconds(30)))
            << describe(wallpaper());
    }
    const std::optional<platform::DesktopPicture> users = wallpaper();
    ASSERT_TRUE(users);
    if (!c.plasmaFirst) {
        // Plasma keeps the setting for its next start, after the engine's.
        stop(plasma);
    }
    ASSERT_NO_FATAL_FAILURE(startEngine());
    if (!plasma) {
        ASSERT_NO_FATAL_FAILURE(startPlasma());
    }
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    // Plasma says its screen's number and geometry, by which the engine names the screen's frames.
    const QRect primary = QGuiApplication::primaryScreen()->geometry();
    const std::vector<platform::PlasmaScreen> plasmaScreens = {
        {0, {double(primary.x()), double(primary.y()), double(primary.width()), double(primary.height())}}};
    EXPECT_EQ(platform::plasmaScreens(), plasmaScreens);

    ASSERT_NO_FATAL_FAILURE(
        expectTheSceneUnderThePanel(test_support::screenFromFramebuffer, std::chrono::seconds(60)));

    // Folder View's icons of the three files lie above the scene, wherever Plasma lays them out: their
    // pale pages show where the engine's frame has none.
    plasma_test::DesktopIcons icons;
    QImage newest;
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            newest = newestFrameImage();
            icons = desktopIcons(test_support::screenFromFramebuffer(), newest);
            return icons.pixels > 1500;
        },
        std::chrono::seconds(60)))
        << "the desktop's icons do not show above the scene (" << icons.pixels << " pixels of their pages)";
    // The scene's clock keeps clear of them: its white figures lie elsewhere (a few stars may not).
    if (icons.pixels > 1500) {
        EXPECT_LT(framePixelsOverIcons(newest, icons), 60) << "the clock lies over the desktop's icons";
    }

    // A window opened above the desktop covers the scene.
    desktop_test::ClientWindows windows;
    windows.open({.x = 200, .y = 150, .width = 400, .height = 300, .background = 0x30C060});
    const QPoint inside(400, 300);
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            const QImage screen = test_support::screenFromFramebuffer();
            return !screen.isNull() && near(screen.pixel(inside), qRgb(0x30, 0xC0, 0x60));
        },
        std::chrono::seconds(30)))
        << "a window above the desktop does not cover the scene";
    // And keeps covering it while new frames come.
    for (int frame = 0; frame < 3; ++frame) {
        const std::string shown = newestFrame();
        EXPECT_TRUE(
            test_support::pumpUntil([&] { return newestFrame() != shown; }, std::chrono::seconds(30)));
        const QImage screen = test_support::screenFromFramebuffer();
        EXPECT_TRUE(near(screen.pixel(inside), qRgb(0x30, 0xC0, 0x60))) << "the scene shows over the window";
    }

    expectTheUsersWallpaperBack(
        engine, *users,
        [&] {
            ASSERT_NO_FATAL_FAILURE(startEngine());
            ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
        },
        c.settledKey);
}

// Behind a maximized window and a full-screen one the stage writes no frame, and draws again once
// the window is gone.
TEST_F(PlasmaX11Session, ACoveringWindowHaltsTheStage) {
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    expectNoFrameBehindACoveringWindow([](const QStringList& command) { return startProgram(command); },
                                       test_support::screenFromFramebuffer);
}

// While Plasma's screen is locked the stage writes no frame; after the unlock the scene shows again,
// and the user's own wallpaper still comes back after SIGTERM and SIGKILL.
TEST_F(PlasmaX11Session, TheLockedScreenHaltsTheStageUntilTheUnlock) {
    ASSERT_NO_FATAL_FAILURE(startScreenLocker());
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_TRUE(evaluate(pictureWallpaperScript));
    const std::optional<platform::DesktopPicture> users = wallpaper();
    ASSERT_TRUE(users);
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    ASSERT_NO_FATAL_FAILURE(
        expectNoFrameWhileLocked([&] { logind->sendUnlock(); }, test_support::screenFromFramebuffer));
    expectTheUsersWallpaperBack(engine, *users, [&] {
        ASSERT_NO_FATAL_FAILURE(startEngine());
        ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    });
}

// With the desktop's icons in several rows the scene's clock keeps clear of all of them.
TEST_F(PlasmaX11Session, TheClockKeepsClearOfEveryRowOfIcons) {
    putFilesOnTheDesktop(21);
    ASSERT_NO_FATAL_FAILURE(startPlasma());
    ASSERT_NO_FATAL_FAILURE(startEngine());
    ASSERT_NO_FATAL_FAILURE(waitForOurWallpaper());
    expectTheClockClearOfEveryRowOfIcons(test_support::screenFromFramebuffer);
}

std::vector<PlasmaCase> plasmaCases() {
    const std::string slideshow =
        "var d = desktops()[0];\n"
        "d.wallpaperPlugin = \"org.kde.slideshow\";\n"
        "d.currentConfigGroup = [\"Wallpaper\", \"org.kde.slideshow\", \"General\"];\n"
        "d.writeConfig(\"SlidePaths\", \"/usr/share/wallpapers/\");\n"
        "d.writeConfig(\"SlideInterval\", 600);\n";
    return {
        {"PlasmasDefaultPlasmaFirst", "", "", true},
        {"PlasmasDefaultEngineFirst", "", "", false},
        {"PicturePlasmaFirst", pictureWallpaperScript, "", true},
        {"SlideshowEngineFirst", slideshow, "Image", false},
    };
}

INSTANTIATE_TEST_SUITE_P(Wallpapers, PlasmaDesktop, ::testing::ValuesIn(plasmaCases()),
                         [](const ::testing::TestParamInfo<PlasmaCase>& info) { return info.param.name; });

} // namespace
