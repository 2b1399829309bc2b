#pragma once

// What the Plasma desktop tests ask of Plasma's shell and read off the screen: its scripting, the
// desktop's wallpaper as the backend records it, the engine's frames for our plugin, and pictures
// compared within a tolerance; and the session's programs they start, on X11 and on Wayland alike.

#include "platform/DesktopPictures.h"
#include "platform/DesktopPicturesKde.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>

#include <algorithm>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace platform {
// A Plasma screen as a failing check shows it.
inline void PrintTo(const PlasmaScreen& s, std::ostream* out) {
    *out << "screen " << s.number << " at " << s.geometry.x << "," << s.geometry.y << " " << s.geometry.width
         << "x" << s.geometry.height;
}
} // namespace platform

namespace plasma_test {

namespace fs = std::filesystem;

// The KDE daemon of the installed Plasma (kded6 on Plasma 6, kded5 on Plasma 5.27), where the tray's
// StatusNotifierWatcher lives; empty when there is none.
inline QString kdedProgram() {
    for (const char* program : {"/usr/bin/kded6", "/usr/bin/kded5"}) {
        if (fs::exists(program)) {
            return program;
        }
    }
    return {};
}

// The session's Plasma major version, as Plasma's session start puts it in KDE_SESSION_VERSION.
inline const char* plasmaSessionVersion() {
    return kdedProgram().contains("kded6") ? "6" : "5";
}

inline std::optional<std::string> evaluate(const std::string& script) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << QString::fromStdString(script);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().first().toString().toStdString();
}

// The first desktop containment's wallpaper as the backend records it.
inline std::optional<platform::DesktopPicture> wallpaper() {
    platform::DesktopPicturesKde kde;
    const std::vector<platform::DesktopScreen> screens = kde.screens();
    if (screens.empty()) {
        return std::nullopt;
    }
    return kde.picture(screens.front());
}

inline std::string pluginOf(const std::optional<platform::DesktopPicture>& picture) {
    if (!picture) {
        return "(none)";
    }
    const auto found = picture->options.native.find("wallpaperPlugin");
    return found == picture->options.native.end() ? "(none)" : found->second;
}

inline std::string describe(const std::optional<platform::DesktopPicture>& picture) {
    if (!picture) {
        return "(no wallpaper)";
    }
    std::string text = "path " + picture->path.string();
    for (const auto& [key, value] : picture->options.native) {
        text += "; " + key + " = " + value;
    }
    return text;
}

// The share of pixels in `area` that differ by more than a small tolerance between two screens.
inline double changedShare(const QImage& a, const QImage& b, const QRect& area) {
    int changed = 0;
    int all = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            const int d =
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
            changed += d > 24 ? 1 : 0;
            ++all;
        }
    }
    return all == 0 ? 0 : static_cast<double>(changed) / all;
}

// The name of the newest frame file of a Plasma screen's frames folder; empty when there is none.
inline std::string newestFrame(int screen = 0) {
    std::error_code error;
    std::string newest;
    for (const auto& entry : fs::directory_iterator(platform::plasmaWallpaperFramesFolder(screen), error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("frame-") && name > newest) {
            newest = name;
        }
    }
    return newest;
}

inline bool near(QRgb pixel, QRgb expected) {
    return std::abs(qRed(pixel) - qRed(expected)) + std::abs(qGreen(pixel) - qGreen(expected)) +
               std::abs(qBlue(pixel) - qBlue(expected)) <=
           24;
}

// The newest frame of a Plasma screen as the plugin reads it; a null picture when there is none.
inline QImage newestFrameImage(int screen = 0) {
    const std::string name = newestFrame(screen);
    return name.empty() ? QImage()
                        : QImage(QString::fromStdString(
                              (platform::plasmaWallpaperFramesFolder(screen) / name).string()));
}

// A pale grey pixel: a file icon's page, its label, the clock's white figures.
inline bool pale(QRgb p) {
    const int low = std::min({qRed(p), qGreen(p), qBlue(p)});
    const int high = std::max({qRed(p), qGreen(p), qBlue(p)});
    return low > 200 && high - low < 30;
}

// The desktop's icons above the scene, wherever Plasma lays them out (a row, a few rows, columns):
// the boxes around the groups of pale pixels that the screen shows where the engine's frame has
// none, an icon's page and its label one group. Groups as wide or tall as a panel (half the screen
// or more) and specks smaller than an icon's page (the pointer) are not icons.
struct DesktopIcons {
    std::vector<QRect> boxes;
    int pixels = 0; // the pale pixels of the boxes' groups

    bool covers(QPoint point, int margin) const {
        return std::any_of(boxes.begin(), boxes.end(), [&](const QRect& box) {
            return box.adjusted(-margin, -margin, margin, margin).contains(point);
        });
    }
};

inline DesktopIcons desktopIcons(const QImage& screen, const QImage& frame) {
    DesktopIcons icons;
    if (screen.isNull() || screen.size() != frame.size()) {
        return icons;
    }
    // Pale pixels counted in cells (as tall as the gap between a page and its label); neighbouring
    // cells with some are one group.
    constexpr int kCell = 16;
    constexpr int kPixelsOfAPage = 300;
    const int columns = (screen.width() + kCell - 1) / kCell;
    const int rows = (screen.height() + kCell - 1) / kCell;
    std::vector<int> cells(static_cast<std::size_t>(columns * rows), 0);
    for (int y = 0; y < screen.height(); ++y) {
        for (int x = 0; x < screen.width(); ++x) {
            if (pale(screen.pixel(x, y)) && !pale(frame.pixel(x, y))) {
                ++cells[static_cast<std::size_t>((y / kCell) * columns + x / kCell)];
            }
        }
    }
    std::vector<bool> seen(cells.size(), false);
    for (std::size_t first = 0; first < cells.size(); ++first) {
        if (seen[first] || cells[first] < 2) {
            continue;
        }
        seen[first] = true;
        std::vector<std::size_t> group = {first};
        QRect box;
        int pixels = 0;
        for (std::size_t next = 0; next < group.size(); ++next) {
            const int cx = static_cast<int>(group[next]) % columns;
            const int cy = static_cast<int>(group[next]) / columns;
            box |= QRect(cx * kCell, cy * kCell, kCell, kCell);
            pixels += cells[group[next]];
            for (int dy = -1; dy <= 1; ++dy) {
                for (int dx = -1; dx <= 1; ++dx) {
                    const int nx = cx + dx;
                    const int ny = cy + dy;
                    const auto index = static_cast<std::size_t>(ny * columns + nx);
                    if (nx >= 0 && ny >= 0 && nx < columns && ny < rows && !seen[index] &&
                        cells[index] >= 2) {
                        seen[index] = true;
                        group.push_back(index);
                    }
                }
            }
        }
        if (pixels >= kPixelsOfAPage && box.width() < screen.width() / 2 &&
            box.height() < screen.height() / 2) {
            icons.boxes.push_back(box & screen.rect());
            icons.pixels += pixels;
        }
    }
    return icons;
}

// The pale pixels of the engine's frame in `area` (the clock's white figures; a few stars) that lie
// within `margin` of one of the desktop's icons; the whole frame without an area.
inline int framePixelsOverIcons(const QImage& frame, const DesktopIcons& icons, QRect area = {},
                                int margin = 8) {
    area = area.isNull() ? frame.rect() : area & frame.rect();
    int over = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            over += pale(frame.pixel(x, y)) && icons.covers({x, y}, margin) ? 1 : 0;
        }
    }
    return over;
}

// The rows the icons' boxes make: boxes whose tops lie within half an icon of each other are one.
inline int iconRows(const DesktopIcons& icons) {
    std::vector<int> tops;
    for (const QRect& box : icons.boxes) {
        tops.push_back(box.top());
    }
    std::sort(tops.begin(), tops.end());
    int rows = 0;
    for (std::size_t i = 0; i < tops.size(); ++i) {
        rows += i == 0 || tops[i] - tops[i - 1] > 40 ? 1 : 0;
    }
    return rows;
}

// More files on the desktop, `count` in all, short names so that Folder View's labels keep apart.
inline void putFilesOnTheDesktop(int count) {
    const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(10 + i) + ".txt";
        std::ofstream(desktop / name) << name << "\n";
    }
}

// With so many files on the desktop (put there before Plasma started) that Folder View lays them out
// in several rows, the scene's clock keeps clear of all of them (of the rows below the first too),
// and again once more files come while the engine runs; `screen` reads what the compositor painted.
// The clock lies in the left third of the screen; pale parts of the scene elsewhere (the moon) may
// well lie under an icon.
inline void expectTheClockClearOfEveryRowOfIcons(const std::function<QImage()>& screen) {
    for (const int files : {21, 40}) {
        putFilesOnTheDesktop(files);
        const int rowsAtLeast = files == 21 ? 2 : 3;
        DesktopIcons icons;
        int over = -1;
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                const QImage newest = newestFrameImage();
                icons = desktopIcons(screen(), newest);
                over = framePixelsOverIcons(newest, icons, QRect(0, 0, newest.width() / 3, newest.height()));
                return iconRows(icons) >= rowsAtLeast && over < 60;
            },
            std::chrono::seconds(90)))
            << "with " << files + 3 << " files: " << iconRows(icons) << " rows of icons, " << over
            << " pixels of the clock over them";
    }
}

// A program of the test's Plasma session in the session's environment, its output dropped.
inline std::unique_ptr<QProcess> startProgram(const QStringList& command,
                                              const QProcessEnvironment& environment) {
    auto process = std::make_unique<QProcess>();
    process->setProgram(command.front());
    process->setArguments(command.mid(1));
    process->setProcessEnvironment(environment);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->start();
    return process;
}

// Ends a program of the session: asked to, then killed after 20 s.
inline void stopProgram(std::unique_ptr<QProcess>& process) {
    if (process && process->state() != QProcess::NotRunning) {
        process->terminate();
        if (!process->waitForFinished(20000)) {
            process->kill();
            process->waitForFinished();
        }
    }
    process.reset();
}

// This process and what it starts in a KDE session, the desktop's pictures Plasma's own (no file
// backend); three files on the desktop for Folder View's icons.
inline void enterPlasmaSession() {
    ::setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
    ::setenv("KDE_FULL_SESSION", "true", 1);
    ::setenv("KDE_SESSION_VERSION", plasmaSessionVersion(), 1);
    ::unsetenv(platform::kDesktopPicturesFileVariable);
    const fs::path desktop = fs::path(std::getenv("HOME")) / "Desktop";
    fs::create_directories(desktop);
    for (const char* name : {"notes.txt", "plan.txt", "list.txt"}) {
        std::ofstream(desktop / name) << name << "\n";
    }
}

// plasmashell up with its desktop containments (one a screen), their wallpaper readable, and the
// panel drawn. On a busy machine a containment is there a while before its screen and wallpaper are.
inline void waitForPlasmaDesktop(QProcess& plasma, int screens = 1) {
    ASSERT_TRUE(plasma.waitForStarted());
    ASSERT_TRUE(test_support::pumpUntil(
        [&] {
            const auto answer = evaluate("print(desktops().length)");
            return answer && *answer == std::to_string(screens) && wallpaper().has_value();
        },
        std::chrono::seconds(90)))
        << "plasmashell did not show its desktop";
}

// The engine started and running.
inline void waitForEngine(QProcess& engine) {
    ASSERT_TRUE(engine.waitForStarted());
    ASSERT_TRUE(
        test_support::pumpUntil([] { return test_support::engineRunning(); }, std::chrono::seconds(60)));
}

// Our plugin is the desktop's wallpaper.
inline void waitForOurPlugin() {
    ASSERT_TRUE(test_support::pumpUntil(
        [] { return pluginOf(wallpaper()) == platform::kPlasmaWallpaperPlugin; }, std::chrono::seconds(60)))
        << "the desktop's wallpaper is " << describe(wallpaper());
}

// In pixels, as the compositor painted them (`screen` reads them): the desktop shows the engine's
// newest frames within `shownWithin`, the panel along the bottom lies above them (see-through as
// Plasma makes it, but never the scene itself), and the scene moves.
inline void expectTheSceneUnderThePanel(const std::function<QImage()>& screen,
                                        std::chrono::seconds shownWithin) {
    const QRect scene(320, 200, 640, 360);
    const QRect panel(300, 772, 600, 20);
    QImage first;
    QImage frame;
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            first = screen();
            frame = newestFrameImage();
            return !first.isNull() && frame.size() == first.size() &&
                   changedShare(first, frame, scene) < 0.25;
        },
        shownWithin))
        << "Plasma's desktop does not show the engine's frames";
    ASSERT_FALSE(first.isNull());
    if (frame.size() == first.size()) {
        EXPECT_GT(changedShare(first, frame, panel), 0.5) << "the scene lies over Plasma's panel";
    }
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            const QImage later = screen();
            return !later.isNull() && changedShare(first, later, scene) > 0.05;
        },
        std::chrono::seconds(60)))
        << "the scene does not move on Plasma's desktop";
}

// Whether the stage writes no frame for 10 s, counted from the last one it writes, within a minute;
// `newest` is the last frame seen before, and the newest one afterwards.
inline bool noFrameForTenSeconds(std::string& newest) {
    QElapsedTimer quiet;
    quiet.start();
    return test_support::pumpUntil(
        [&] {
            if (const std::string now = newestFrame(); now != newest) {
                newest = now;
                quiet.restart();
            }
            return quiet.elapsed() >= 10000;
        },
        std::chrono::seconds(60));
}

// Behind a maximized window of another program (Plasma's panel still showing), and behind it made
// full-screen, the stage of its screen writes no frame for 10 s; frames come again once the window is
// gone. `start` starts a program in the session (a solid window of the tests' own, maximized and made
// full-screen through its input); `screen` reads what the compositor painted. The frames the engine
// still writes before it hears of the window don't count: the 10 s run from the last of them, within a
// minute.
inline void
expectNoFrameBehindACoveringWindow(const std::function<std::unique_ptr<QProcess>(const QStringList&)>& start,
                                   const std::function<QImage()>& screen) {
    ASSERT_TRUE(test_support::pumpUntil([] { return !newestFrame().empty(); }, std::chrono::seconds(60)))
        << "no frame reaches our plugin";
    std::unique_ptr<QProcess> window = start({NIMBREL_BUILD_DIR "/bin/gnome_test_window", "#30c060", "200",
                                              "150", "400", "300", "Covering window"});
    ASSERT_TRUE(window->waitForStarted());
    const QRgb green = qRgb(0x30, 0xC0, 0x60);
    const auto shows = [&](const QImage& shown, const QPoint& p) {
        return !shown.isNull() && shown.rect().contains(p) && near(shown.pixel(p), green);
    };
    // Shown first, where it asked or where the compositor put it (KWin centres a Wayland client's window).
    // The pointer rests in the middle of the screen.
    ASSERT_TRUE(test_support::pumpUntil(
        [&] {
            const QImage shown = screen();
            return shows(shown, {400, 300}) || shows(shown, {600, 360});
        },
        std::chrono::seconds(60)))
        << "the window does not show";

    struct Step {
        const char* command;
        std::vector<QPoint> covered;   // the window shows there
        std::vector<QPoint> uncovered; // and not there
    };
    // Maximized it leaves the panel along the bottom (its title bar along the top); full-screen it
    // covers all.
    const std::vector<QPoint> desktop = {{600, 360}, {20, 60}, {1260, 60}, {20, 700}, {1260, 700}};
    const std::vector<QPoint> panel = {{640, 790}, {1260, 790}};
    std::vector<QPoint> whole = desktop;
    whole.insert(whole.end(), panel.begin(), panel.end());
    whole.insert(whole.end(), {{20, 10}, {1260, 10}});
    std::string newest = newestFrame();
    for (const Step& step : {Step{"maximized", desktop, panel}, Step{"fullscreen", whole, {}}}) {
        window->write(std::string(step.command).append("\n").c_str());
        EXPECT_TRUE(test_support::pumpUntil(
            [&] {
                const QImage shown = screen();
                return std::all_of(step.covered.begin(), step.covered.end(),
                                   [&](const QPoint& p) { return shows(shown, p); }) &&
                       std::none_of(step.uncovered.begin(), step.uncovered.end(),
                                    [&](const QPoint& p) { return shows(shown, p); });
            },
            std::chrono::seconds(60)))
            << "the window does not show " << step.command;
        EXPECT_TRUE(noFrameForTenSeconds(newest)) << "the stage goes on writing frames behind a "
                                                  << step.command << " window (the newest " << newest << ")";
    }

    stopProgram(window);
    EXPECT_TRUE(test_support::pumpUntil([&] { return newestFrame() != newest; }, std::chrono::seconds(60)))
        << "no frame comes once the covering window is gone";
}

// Plasma's screen locker (kscreenlocker, in ksmserver on X11 and in kwin_wayland on Wayland) through
// its org.freedesktop.ScreenSaver service: whether the screen is locked; none when the locker doesn't
// answer.
inline std::optional<bool> screenLocked() {
    const QDBusMessage reply = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/ScreenSaver",
                                       "org.freedesktop.ScreenSaver", "GetActive"),
        QDBus::Block, 10000);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        return std::nullopt;
    }
    return reply.arguments().first().toBool();
}

// While Plasma's screen is locked (its locker asked to, as its "Lock Session" does) the stage writes no
// frame for 10 s; `unlock` ends the lock (as logind's unlock would), and then frames come again and the
// desktop shows them under the panel, our plugin still the wallpaper. `screen` reads what the compositor
// painted. As behind a covering window, the frames written before the engine hears of the lock don't
// count.
inline void expectNoFrameWhileLocked(const std::function<void()>& unlock,
                                     const std::function<QImage()>& screen) {
    ASSERT_TRUE(test_support::pumpUntil([] { return !newestFrame().empty(); }, std::chrono::seconds(60)))
        << "no frame reaches our plugin";
    ASSERT_TRUE(test_support::pumpUntil([] { return screenLocked().has_value(); }, std::chrono::seconds(60)))
        << "Plasma's screen locker does not answer on org.freedesktop.ScreenSaver";
    const QDBusMessage lock = QDBusConnection::sessionBus().call(
        QDBusMessage::createMethodCall("org.freedesktop.ScreenSaver", "/ScreenSaver",
                                       "org.freedesktop.ScreenSaver", "Lock"),
        QDBus::Block, 30000);
    ASSERT_EQ(lock.type(), QDBusMessage::ReplyMessage) << lock.errorMessage().toStdString();
    ASSERT_TRUE(test_support::pumpUntil([] { return screenLocked() == true; }, std::chrono::seconds(60)))
        << "the screen does not lock";
    // The locker's screen, not the scene, is what the compositor shows.
    const QRect scene(320, 200, 640, 360);
    EXPECT_TRUE(test_support::pumpUntil(
        [&] {
            const QImage shown = screen();
            const QImage frame = newestFrameImage();
            return !shown.isNull() && frame.size() == shown.size() && changedShare(shown, frame, scene) > 0.5;
        },
        std::chrono::seconds(60)))
        << "the scene still shows on the locked screen";

    std::string newest = newestFrame();
    EXPECT_TRUE(noFrameForTenSeconds(newest))
        << "the stage goes on writing frames while the screen is locked (the newest " << newest << ")";

    unlock();
    ASSERT_TRUE(test_support::pumpUntil([] { return screenLocked() == false; }, std::chrono::seconds(60)))
        << "the screen does not unlock";
    EXPECT_TRUE(test_support::pumpUntil([&] { return newestFrame() != newest; }, std::chrono::seconds(60)))
        << "no frame comes after the unlock";
    EXPECT_EQ(pluginOf(wallpaper()), platform::kPlasmaWallpaperPlugin)
        << "after the unlock the desktop's wallpaper is " << describe(wallpaper());
    expectTheSceneUnderThePanel(screen, std::chrono::seconds(60));
}

// The user's wallpaper settings are back: all as recorded, but for a key the user's plugin writes
// itself (the slideshow's current slide) that it had not written yet when the engine recorded them.
inline bool sameSettings(const platform::DesktopPicture& now, const platform::DesktopPicture& users,
                         const std::string& ownKey) {
    if (now.options.native == users.options.native) {
        return true;
    }
    auto shown = now.options.native;
    const auto recorded = users.options.native.find("pluginSettings");
    const auto found = shown.find("pluginSettings");
    if (ownKey.empty() || recorded == users.options.native.end() || found == shown.end()) {
        return false;
    }
    nlohmann::json settings = nlohmann::json::parse(found->second, nullptr, false);
    const nlohmann::json before = nlohmann::json::parse(recorded->second, nullptr, false);
    if (!settings.is_object() || !before.is_object() || before.contains(ownKey)) {
        return false;
    }
    settings.erase(ownKey);
    shown.erase("pluginSettings");
    auto wanted = users.options.native;
    wanted.erase("pluginSettings");
    return settings == before && shown == wanted;
}

// The user's wallpaper plugin and its settings come back after the engine's SIGTERM, and, through the
// watchdog, after its SIGKILL; `restart` starts the engine again in between and waits for our
// wallpaper.
inline void expectTheUsersWallpaperBack(std::unique_ptr<QProcess>& engine,
                                        const platform::DesktopPicture& users,
                                        const std::function<void()>& restart,
                                        const std::string& ownKey = {}) {
    const auto back = [&] {
        const auto now = wallpaper();
        return now && now->path == users.path && sameSettings(*now, users, ownKey);
    };
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil(back, std::chrono::seconds(20)))
        << "after SIGTERM: " << describe(wallpaper()) << "\nthe user's: " << describe(users);

    ASSERT_NO_FATAL_FAILURE(restart());
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::pumpUntil(back, std::chrono::seconds(40)))
        << "after SIGKILL: " << describe(wallpaper()) << "\nthe user's: " << describe(users);
}

} // namespace plasma_test
