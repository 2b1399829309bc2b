// The engine on LXDE's desktop (pcmanfm --desktop) and LXQt's (pcmanfm-qt --desktop) under openbox, in
// both start orders: the desktop shows the engine's still while it runs, over the whole screen after
// the screen changes size too, the user's wallpaper mode and picture are back exactly, in the file and
// on screen, after quit and after a kill, and the engine never makes the desktop's program open a
// window.
#include "DesktopScreenPicture.h"
#include "DesktopTestWindows.h"

#include "platform/DesktopPictures.h"
#include "platform/Folders.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/XvfbFramebuffer.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QImage>
#include <QProcess>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// One desktop: its program, its session's name, its settings file and the two keys there.
struct PcmanfmCase {
    std::string name;
    QStringList command;
    std::string currentDesktop;
    std::function<fs::path()> file;
    std::string group;
    std::string pictureKey;
    std::string modeKey;
    std::string userMode;
    bool desktopFirst = true;
};

void PrintTo(const PcmanfmCase& desktop, std::ostream* out) {
    *out << desktop.name;
}

// The wallpaper lines of the desktop's file, in a stable order.
std::string wallpaperSetting(const PcmanfmCase& desktop) {
    std::ifstream in(desktop.file());
    std::set<std::string> lines;
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(desktop.pictureKey + "=") || line.starts_with(desktop.modeKey + "=")) {
            lines.insert(line);
        }
    }
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return text;
}

// The picture the desktop's file names.
fs::path pictureSetting(const PcmanfmCase& desktop) {
    std::ifstream in(desktop.file());
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with(desktop.pictureKey + "=")) {
            return line.substr(desktop.pictureKey.size() + 1);
        }
    }
    return {};
}

std::string textProperty(xcb_connection_t* c, xcb_window_t window, xcb_atom_t property) {
    const auto cookie = xcb_get_property(c, 0, window, property, XCB_ATOM_ANY, 0, 1024);
    xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr);
    std::string text;
    if (reply != nullptr) {
        text.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                    static_cast<std::size_t>(xcb_get_property_value_length(reply)));
        free(reply);
    }
    return text;
}

// The program's windows that the window manager manages, but its desktop: folder windows and dialogs.
int programWindows(const std::string& program) {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clients = desktop_test::atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t type = desktop_test::atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = desktop_test::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    int count = 0;
    const auto cookie = xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_window_t));
        for (int i = 0; i < length; ++i) {
            const std::string wmClass = textProperty(c, windows[i], XCB_ATOM_WM_CLASS);
            const std::string types = textProperty(c, windows[i], type);
            const bool isDesktop = types.size() >= sizeof(xcb_atom_t) &&
                                   *reinterpret_cast<const xcb_atom_t*>(types.data()) == desktopType;
            if (wmClass.starts_with(program + '\0') && !isDesktop) {
                ++count;
            }
        }
        free(reply);
    }
    xcb_disconnect(c);
    return count;
}

// pcmanfm's desktop window is there.
bool desktopShown() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const xcb_atom_t clients = desktop_test::atom(c, "_NET_CLIENT_LIST");
    const xcb_atom_t type = desktop_test::atom(c, "_NET_WM_WINDOW_TYPE");
    const xcb_atom_t desktopType = desktop_test::atom(c, "_NET_WM_WINDOW_TYPE_DESKTOP");
    bool found = false;
    const auto cookie = xcb_get_property(c, 0, root, clients, XCB_ATOM_WINDOW, 0, 4096);
    if (xcb_get_property_reply_t* reply = xcb_get_property_reply(c, cookie, nullptr)) {
        const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        const int length = xcb_get_property_value_length(reply) / static_cast<int>(sizeof(xcb_window_t));
        for (int i = 0; i < length && !found; ++i) {
            const std::string types = textProperty(c, windows[i], type);
            found = types.size() >= sizeof(xcb_atom_t) &&
                    *reinterpret_cast<const xcb_atom_t*>(types.data()) == desktopType;
        }
        free(reply);
    }
    xcb_disconnect(c);
    return found;
}

// The size of the X screen now.
QSize xScreenSize() {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    QSize size;
    if (xcb_connection_has_error(c) == 0) {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        size = QSize(screen->width_in_pixels, screen->height_in_pixels);
    }
    xcb_disconnect(c);
    return size;
}

// What `program` printed; empty when it failed.
QString output(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

bool succeeds(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(program, arguments);
    return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

// Resizes the X screen through RandR as a monitor change does: the connected output takes a mode of
// `size` (made where Xvfb has none of that size), the screen that size.
bool setScreenSize(QSize size) {
    const QStringList lines = output("xrandr", {"--query"}).split('\n');
    QString connected;
    QStringList modes;
    for (const QString& line : lines) {
        const QStringList words = line.split(' ', Qt::SkipEmptyParts);
        if (connected.isEmpty() && words.size() > 1 && words[1] == "connected") {
            connected = words[0];
        } else if (!connected.isEmpty() && line.startsWith(' ') && !words.isEmpty()) {
            modes.append(words[0]);
        }
    }
    if (connected.isEmpty()) {
        return false;
    }
    const int w = size.width();
    const int h = size.height();
    QString mode = QString("%1x%2").arg(w).arg(h);
    if (!modes.contains(mode)) {
        mode += "_test";
        if (!modes.contains(mode)) {
            const QStringList line = {mode, "60"};
            QStringList timings;
            for (const int value : {w, w + 48, w + 152, w + 304, h, h + 3, h + 7, h + 30}) {
                timings.append(QString::number(value));
            }
            if (!succeeds("xrandr", QStringList{"--newmode"} + line + timings) ||
                !succeeds("xrandr", {"--addmode", connected, mode})) {
                return false;
            }
        }
    }
    return succeeds("xrandr",
                    {"--output", connected, "--mode", mode, "--fb", QString("%1x%2").arg(w).arg(h)}) &&
           xScreenSize() == size;
}

class PcmanfmDesktop : public ::testing::TestWithParam<PcmanfmCase> {
protected:
    void SetUp() override { initialScreenSize = xScreenSize(); }

    void TearDown() override {
        for (QProcess* process : {engine.get(), pcmanfm.get()}) {
            if (process && process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(10000)) {
                    process->kill();
                    process->waitForFinished();
                }
            }
        }
        // The next case of this program meets the screen as Xvfb made it.
        if (xScreenSize() != initialScreenSize) {
            setScreenSize(initialScreenSize);
        }
    }

    void startPcmanfm() {
        pcmanfm = std::make_unique<QProcess>();
        pcmanfm->setProgram(GetParam().command.front());
        pcmanfm->setArguments(GetParam().command.mid(1));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "xcb");
        pcmanfm->setProcessEnvironment(environment);
        pcmanfm->setStandardOutputFile(QProcess::nullDevice());
        pcmanfm->setStandardErrorFile(QProcess::nullDevice());
        pcmanfm->start();
        ASSERT_TRUE(pcmanfm->waitForStarted());
        ASSERT_TRUE(test_support::pumpUntil(desktopShown, std::chrono::seconds(40)));
    }

    bool staged() { return wallpaperSetting(GetParam()).find("ActiveBackdrop") != std::string::npos; }

    // The engine runs and, unless told, the desktop's setting names its still.
    void startEngine(bool stillShows = true) {
        engine = test_support::startEngine();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(
            test_support::pumpUntil([&] { return test_support::engineRunning(); }, std::chrono::seconds(60)));
        if (stillShows) {
            ASSERT_TRUE(test_support::pumpUntil([&] { return staged(); }, std::chrono::seconds(30)))
                << "the engine shows its still on the desktop: " << wallpaperSetting(GetParam());
        }
    }

    // The desktop draws the still the engine set, over the whole screen.
    void expectTheStillShows() {
        const fs::path still = pictureSetting(GetParam());
        double distance = 255;
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                distance =
                    desktop_test::distanceFromCoveringPicture(test_support::screenFromFramebuffer(), still);
                return distance < 24;
            },
            std::chrono::seconds(30)))
            << "the desktop shows the still " << still << ": " << distance;
    }

    // After the screen took `size`, the desktop draws the still over the whole of it (the framebuffer
    // file keeps Xvfb's first size: the screen is its top left).
    void expectTheStillCovers(QSize size) {
        const auto screen = [size] {
            return test_support::screenFromFramebuffer().copy(QRect(QPoint(), size));
        };
        fs::path still;
        double distance = 255;
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                still = pictureSetting(GetParam());
                distance = desktop_test::largestTileDistanceFromCoveringPicture(screen(), still);
                return distance < 12;
            },
            std::chrono::seconds(30)))
            << "at " << size.width() << "x" << size.height() << " the desktop shows the still " << still
            << " over the screen: " << distance;
    }

    // And the user's own picture, a small one in the middle of the screen or its tiles.
    void expectTheUsersPictureShows(const char* after) {
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                return desktop_test::showsColourNearTheMiddle(test_support::screenFromFramebuffer(),
                                                              userColour);
            },
            std::chrono::seconds(30)))
            << "the desktop shows the user's picture again after " << after;
    }

    // The user's own picture, small and centred, in the desktop's file; `original` its wallpaper lines.
    void writeUsersPicture() {
        const PcmanfmCase& desktop = GetParam();
        ::setenv("XDG_CURRENT_DESKTOP", desktop.currentDesktop.c_str(), 1);
        ::unsetenv(platform::kDesktopPicturesFileVariable);
        const fs::path mine = fs::path(std::getenv("HOME")) / "Pictures" / "beach (1).png";
        fs::create_directories(mine.parent_path());
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(userColour);
        ASSERT_TRUE(picture.save(QString::fromStdString(mine.string())));
        fs::create_directories(desktop.file().parent_path());
        std::ofstream(desktop.file()) << "[" << desktop.group << "]\n"
                                      << desktop.modeKey << "=" << desktop.userMode << "\n"
                                      << desktop.pictureKey << "=" << mine.string() << "\n";
        original = wallpaperSetting(desktop);
        ASSERT_NE(original.find("beach (1).png"), std::string::npos) << original;
    }

    // The window manager, the desktop and the engine in the case's order, the still on screen.
    void startTheDesktopAndTheEngine() {
        windowManager = std::make_unique<desktop_test::WindowManager>();
        ASSERT_TRUE(windowManager->running());
        if (GetParam().desktopFirst) {
            ASSERT_NO_FATAL_FAILURE(startPcmanfm());
            ASSERT_NO_FATAL_FAILURE(startEngine());
        } else {
            ASSERT_NO_FATAL_FAILURE(startEngine());
            ASSERT_NO_FATAL_FAILURE(startPcmanfm());
        }
        ASSERT_FALSE(test_support::xvfbFramebufferFile().empty());
        expectTheStillShows();
    }

    std::string original;
    QSize initialScreenSize;

    static constexpr QColor userColour{40, 90, 160};
    std::unique_ptr<desktop_test::WindowManager> windowManager;
    std::unique_ptr<QProcess> pcmanfm;
    std::unique_ptr<QProcess> engine;
};

TEST_P(PcmanfmDesktop, TheUsersModeAndPictureAreBackAndNoWindowOpens) {
    const PcmanfmCase& desktop = GetParam();
    const std::string program = desktop.command.front().toStdString();
    ASSERT_NO_FATAL_FAILURE(writeUsersPicture());
    ASSERT_NO_FATAL_FAILURE(startTheDesktopAndTheEngine());
    EXPECT_EQ(programWindows(program), 0);

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil([&] { return wallpaperSetting(desktop) == original; },
                                        std::chrono::seconds(10)))
        << "after SIGTERM: " << wallpaperSetting(desktop) << test_support::readFile(desktop.file());
    expectTheUsersPictureShows("SIGTERM");
    EXPECT_EQ(programWindows(program), 0);

    ASSERT_NO_FATAL_FAILURE(startEngine());
    expectTheStillShows();
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil([&] { return wallpaperSetting(desktop) == original; },
                                        std::chrono::seconds(30)))
        << "after SIGKILL the watchdog restores: " << wallpaperSetting(desktop);
    expectTheUsersPictureShows("SIGKILL");
    EXPECT_EQ(programWindows(program), 0);
}

// The screen changes size while the engine runs (a monitor plugged in or out, a new resolution): the
// still covers the new screen, smaller or larger, and the user's picture comes back at quit.
TEST_P(PcmanfmDesktop, TheStillCoversTheScreenAfterItsSizeChanges) {
    const PcmanfmCase& desktop = GetParam();
    ASSERT_NO_FATAL_FAILURE(writeUsersPicture());
    ASSERT_NO_FATAL_FAILURE(startTheDesktopAndTheEngine());
    ASSERT_TRUE(initialScreenSize.isValid());
    for (const QSize size : {QSize(1024, 768), initialScreenSize}) {
        ASSERT_TRUE(setScreenSize(size)) << size.width() << "x" << size.height();
        expectTheStillCovers(size);
    }
    EXPECT_EQ(programWindows(desktop.command.front().toStdString()), 0);

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil([&] { return wallpaperSetting(desktop) == original; },
                                        std::chrono::seconds(10)))
        << "after SIGTERM: " << wallpaperSetting(desktop);
    expectTheUsersPictureShows("SIGTERM");
}

// A desktop of a plain colour keeps it: pcmanfm-qt can't be given its colour back while it runs, so
// the engine leaves it alone, on screen and in the file, while it runs and after it quits.
class PcmanfmColourDesktop : public PcmanfmDesktop {};

TEST_P(PcmanfmColourDesktop, APlainColourStaysOnScreenAndInTheFile) {
    const PcmanfmCase& desktop = GetParam();
    ::setenv("XDG_CURRENT_DESKTOP", desktop.currentDesktop.c_str(), 1);
    ::unsetenv(platform::kDesktopPicturesFileVariable);
    fs::create_directories(desktop.file().parent_path());
    std::ofstream(desktop.file()) << "[Desktop]\nBgColor=#285aa0\nWallpaperMode=none\n"
                                  << "Wallpaper=" << (fs::path(std::getenv("HOME")) / "old.png").string()
                                  << "\n";
    const std::string original = wallpaperSetting(desktop);
    const fs::path stagedFolder = platform::supportDirectory() / "WallpaperSessionBackup" / "ActiveBackdrop";
    const auto stillStaged = [&] {
        std::error_code error;
        return fs::exists(stagedFolder, error) && !fs::is_empty(stagedFolder, error);
    };
    const auto colourKept = [&] {
        return desktop_test::showsColourNearTheMiddle(test_support::screenFromFramebuffer(), userColour) &&
               wallpaperSetting(desktop) == original;
    };

    windowManager = std::make_unique<desktop_test::WindowManager>();
    ASSERT_TRUE(windowManager->running());
    if (desktop.desktopFirst) {
        ASSERT_NO_FATAL_FAILURE(startPcmanfm());
    }
    ASSERT_NO_FATAL_FAILURE(startEngine(false));
    // The engine stages its still before it offers it to the desktop, in the same step.
    ASSERT_TRUE(test_support::pumpUntil(stillStaged, std::chrono::seconds(30)));
    if (!desktop.desktopFirst) {
        ASSERT_NO_FATAL_FAILURE(startPcmanfm());
    }
    ASSERT_TRUE(test_support::pumpUntil(colourKept, std::chrono::seconds(30)))
        << "the desktop shows its colour: " << wallpaperSetting(desktop);
    bool kept = true;
    QElapsedTimer clock;
    clock.start();
    test_support::pumpUntil(
        [&] {
            kept = kept && colourKept();
            return !kept || clock.elapsed() >= 5000;
        },
        std::chrono::seconds(30));
    EXPECT_TRUE(kept) << "the colour stays while the engine runs: " << wallpaperSetting(desktop);

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil(colourKept, std::chrono::seconds(10)))
        << "after SIGTERM: " << wallpaperSetting(desktop);
    EXPECT_EQ(programWindows(desktop.command.front().toStdString()), 0);
}

std::vector<PcmanfmCase> pcmanfmCases() {
    const std::vector<PcmanfmCase> desktops = {
        {"Lxde",
         {"pcmanfm", "--desktop", "--profile", "LXDE"},
         "LXDE",
         [] { return platform::configHomeDirectory() / "pcmanfm" / "LXDE" / "desktop-items-0.conf"; },
         "*",
         "wallpaper",
         "wallpaper_mode",
         "tile"},
        {"Lxqt",
         {"pcmanfm-qt", "--desktop", "--profile=lxqt"},
         "LXQt",
         [] { return platform::configHomeDirectory() / "pcmanfm-qt" / "lxqt" / "settings.conf"; },
         "Desktop",
         "Wallpaper",
         "WallpaperMode",
         "center"},
    };
    std::vector<PcmanfmCase> all;
    for (const bool desktopFirst : {true, false}) {
        for (PcmanfmCase c : desktops) {
            c.desktopFirst = desktopFirst;
            c.name += desktopFirst ? "DesktopFirst" : "EngineFirst";
            all.push_back(c);
        }
    }
    return all;
}

INSTANTIATE_TEST_SUITE_P(Desktops, PcmanfmDesktop, ::testing::ValuesIn(pcmanfmCases()),
                         [](const ::testing::TestParamInfo<PcmanfmCase>& info) { return info.param.name; });

std::vector<PcmanfmCase> lxqtCases() {
    std::vector<PcmanfmCase> lxqt;
    for (const PcmanfmCase& c : pcmanfmCases()) {
        if (c.currentDesktop == "LXQt") {
            lxqt.push_back(c);
        }
    }
    return lxqt;
}

INSTANTIATE_TEST_SUITE_P(Desktops, PcmanfmColourDesktop, ::testing::ValuesIn(lxqtCases()),
                         [](const ::testing::TestParamInfo<PcmanfmCase>& info) { return info.param.name; });

} // namespace
