// The engine in a sway session, run by the session's user with its watchdog: the desktop pictures sway
// shows, seen in screenshots of a headless sway (the stages draw on an X server of the test's own; the
// pictures go to sway), and the engine's status item in swaybar's tray.
#include "platform/DesktopPicturesSway.h"
#include "platform/UserDefaults.h"
#include "tests/stage/PrivateXServer.h"
#include "tests/support/ProcessTestSupport.h"
#include "tests/support/SwaySession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <algorithm>
#include <csignal>
#include <fstream>
#include <optional>
#include <sstream>
#include <tuple>

namespace {

using test_support::SessionUser;
using test_support::SessionUserBus;
using test_support::SwaySession;

const QColor mine(250, 20, 200);

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
}

// The small picture centred on sway's background: the middle shows it, the corner does not.
bool showsMineCentred(const QImage& shot) {
    return !shot.isNull() && near(shot.pixelColor(shot.width() / 2, shot.height() / 2), mine) &&
           !near(shot.pixelColor(2, 2), mine);
}

bool showsMineNowhere(const QImage& shot) {
    return !shot.isNull() && !near(shot.pixelColor(shot.width() / 2, shot.height() / 2), mine);
}

// The same picture in the same place: a grid of points over the screen agree.
bool sameScreen(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) {
        return false;
    }
    for (int y = 1; y < a.height(); y += a.height() / 16) {
        for (int x = 1; x < a.width(); x += a.width() / 16) {
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y))) {
                return false;
            }
        }
    }
    return true;
}

// Each test: an application of its own, and the session's user past the engine's first run.
class SwayDesktop : public ::testing::Test {
protected:
    SwayDesktop() {
        auto defaults = platform::UserDefaults::openFile(user.folder("config") / "Nimbrel" / "engine.json");
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->flush();
    }

    // The user's own picture, a small one of the colour the screenshots look for, at `picture`.
    static bool writeUsersPicture(const std::filesystem::path& picture) {
        std::filesystem::create_directories(picture.parent_path());
        QImage small(64, 48, QImage::Format_RGB32);
        small.fill(mine);
        return small.save(SessionUser::path(picture), picture.extension() == ".jpg" ? "JPG" : "PNG");
    }

    // A swaybar command for sway's configuration that runs swaybar on the session's bus at `address`.
    std::filesystem::path writeBarCommand(const QString& address) const {
        const std::filesystem::path barCommand = user.home() / "swaybar-on-bus";
        std::ofstream(barCommand) << "#!/bin/sh\nDBUS_SESSION_BUS_ADDRESS='" << address.toStdString()
                                  << "' exec swaybar \"$@\"\n";
        std::filesystem::permissions(
            barCommand, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                            std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                            std::filesystem::perms::others_exec);
        return barCommand;
    }

    int argc = 1;
    char name[19] = "sway_desktop_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
    SessionUser user;
};

TEST_F(SwayDesktop, TheUsersPictureIsBackAfterATermAndAfterAKill) {
    const std::filesystem::path picture = user.home() / "Pictures" / "my picture.png";
    ASSERT_TRUE(writeUsersPicture(picture));

    stagetest::PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    SessionUserBus bus(user);
    ASSERT_FALSE(bus.address().isEmpty());
    SwaySession sway(user, "output * bg " + picture.string() + " center\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    ASSERT_TRUE(
        test_support::waitFor([&] { return showsMineCentred(sway.screenshot()); }, std::chrono::seconds(20)))
        << "sway shows the user's picture: " << sway.log();
    const QImage original = sway.screenshot();

    QProcessEnvironment environment = sway.environment();
    // The stages stay on the X server; only the pictures are sway's.
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", QString::fromStdString(x.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("XDG_CURRENT_DESKTOP", "sway");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    std::unique_ptr<QProcess> engine;
    const auto startEngine = [&] {
        engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
        engine->setProcessChannelMode(QProcess::ForwardedChannels);
        engine->start();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(test_support::waitFor([&] { return showsMineNowhere(sway.screenshot()); },
                                          std::chrono::seconds(60)))
            << "the engine shows its still on sway's desktop";
    };

    ASSERT_NO_FATAL_FAILURE(startEngine());
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::waitFor([&] { return sameScreen(sway.screenshot(), original); },
                                      std::chrono::seconds(10)))
        << "after SIGTERM the picture is back, centred as before";

    ASSERT_NO_FATAL_FAILURE(startEngine());
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::waitFor([&] { return sameScreen(sway.screenshot(), original); },
                                      std::chrono::seconds(30)))
        << "after SIGKILL the watchdog puts the picture back";
}

// Pictures whose names hold characters of sway's command syntax, one on each output: back exactly,
// each on its output, after SIGTERM and, through the watchdog, after SIGKILL.
TEST_F(SwayDesktop, PicturesNamedWithSwaysSyntaxAreBackExactly) {
    const std::filesystem::path folder = user.home() / "Pictures";
    // Each name as sway's command line takes it: every special character escaped.
    const std::vector<std::tuple<std::string, std::filesystem::path, std::string>> pictures = {
        {"HEADLESS-1", folder / "beach (1).jpg", "beach\\ \\(1\\).jpg"},
        {"HEADLESS-2", folder / "Tom's holiday.png", "Tom\\'s\\ holiday.png"},
    };
    for (const auto& [output, picture, escaped] : pictures) {
        ASSERT_TRUE(writeUsersPicture(picture));
    }
    stagetest::PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    SessionUserBus bus(user);
    ASSERT_FALSE(bus.address().isEmpty());
    SwaySession sway(user);
    ASSERT_TRUE(sway.running()) << sway.log();
    ASSERT_TRUE(sway.message({"create_output"}));
    for (const auto& [output, picture, escaped] : pictures) {
        ASSERT_TRUE(sway.message({"output", output, "bg", folder.string() + "/" + escaped, "center"}));
    }
    platform::DesktopPicturesSway desktop(sway.ipcSocket());
    const auto showsTheUsers = [&] {
        return std::all_of(pictures.begin(), pictures.end(), [&](const auto& entry) {
            const auto& [output, picture, escaped] = entry;
            const auto shown = desktop.picture({output, output, -1});
            return shown && shown->path == picture && shown->options.native.at("mode") == "center";
        });
    };
    ASSERT_TRUE(test_support::waitFor(showsTheUsers, std::chrono::seconds(20))) << sway.log();

    QProcessEnvironment environment = sway.environment();
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", QString::fromStdString(x.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("XDG_CURRENT_DESKTOP", "sway");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    const auto showsNoneOfTheUsers = [&] {
        return std::none_of(pictures.begin(), pictures.end(), [&](const auto& entry) {
            const auto& [output, picture, escaped] = entry;
            const auto shown = desktop.picture({output, output, -1});
            return !shown || shown->path == picture;
        });
    };
    for (const int signal : {SIGTERM, SIGKILL}) {
        auto engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
        engine->setProcessChannelMode(QProcess::ForwardedChannels);
        engine->start();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(test_support::waitFor(showsNoneOfTheUsers, std::chrono::seconds(60)))
            << "the engine shows its still on both outputs";
        test_support::signalProcess(engine->processId(), signal);
        ASSERT_TRUE(engine->waitForFinished(60000));
        EXPECT_TRUE(test_support::waitFor(showsTheUsers, std::chrono::seconds(30)))
            << "after signal " << signal << " both pictures are back under their own names";
    }
}

// An output unplugged while the engine runs: after quit its setting in sway is the user's picture
// again (sway keeps it for the output's return), as on the outputs still there.
TEST_F(SwayDesktop, AnOutputUnpluggedWhileTheEngineRunsGetsTheUsersPictureBack) {
    const std::filesystem::path picture = user.home() / "Pictures" / "my picture.png";
    ASSERT_TRUE(writeUsersPicture(picture));

    stagetest::PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    SessionUserBus bus(user);
    ASSERT_FALSE(bus.address().isEmpty());
    SwaySession sway(user, {}, SwaySession::Outputs::comeAndGo);
    ASSERT_TRUE(sway.running()) << sway.log();
    const SwaySession::NewOutput made = sway.createOutput();
    ASSERT_TRUE(made.name) << made.failure;
    const std::optional<std::string>& second = made.name;
    const std::vector<std::string> outputs = sway.outputs();
    ASSERT_EQ(outputs.size(), 2u);
    for (const std::string& output : outputs) {
        ASSERT_TRUE(sway.message({"output", output, "bg", "\"" + picture.string() + "\"", "center"}));
    }
    platform::DesktopPicturesSway desktop(sway.ipcSocket());
    const auto shows = [&](const std::string& output) {
        const auto shown = desktop.picture({output, output, -1});
        return shown && shown->path == picture;
    };
    ASSERT_TRUE(test_support::waitFor([&] { return shows(outputs[0]) && shows(outputs[1]); },
                                      std::chrono::seconds(20)));

    QProcessEnvironment environment = sway.environment();
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", QString::fromStdString(x.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("XDG_CURRENT_DESKTOP", "sway");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    auto engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
    engine->setProcessChannelMode(QProcess::ForwardedChannels);
    engine->start();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(test_support::waitFor([&] { return !shows(outputs[0]) && !shows(outputs[1]); },
                                      std::chrono::seconds(60)))
        << "the engine shows its still on both outputs";
    ASSERT_TRUE(sway.unplugOutput(*second));
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::waitFor([&] { return shows(outputs[0]); }, std::chrono::seconds(10)));
    EXPECT_TRUE(test_support::waitFor([&] { return shows(*second); }, std::chrono::seconds(10)))
        << "the unplugged output's setting is the user's picture again";
}

// dbus-send's literal answer to a call on the session's bus, asked as the session's user (the bus lets
// only its own user in); none when the call fails.
std::optional<std::string> askBus(const SessionUser& user, const QString& bus, const QStringList& call) {
    QProcessEnvironment environment = user.environment();
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus);
    const auto send = user.process(
        QStringList{"dbus-send", "--session", "--reply-timeout=3000", "--print-reply=literal"} + call,
        environment);
    send->start();
    if (!send->waitForFinished(10000) || send->exitStatus() != QProcess::NormalExit ||
        send->exitCode() != 0) {
        return std::nullopt;
    }
    return send->readAllStandardOutput().toStdString();
}

std::vector<std::string> words(const std::optional<std::string>& text) {
    std::vector<std::string> list;
    std::istringstream in(text.value_or(""));
    for (std::string word; in >> word;) {
        list.push_back(word);
    }
    return list;
}

// The process that owns a bus name; 0 when none does.
long ownerOf(const SessionUser& user, const QString& bus, const std::string& name) {
    const std::vector<std::string> reply = words(askBus(
        user, bus,
        {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
         "org.freedesktop.DBus.GetConnectionUnixProcessID", QString::fromStdString("string:" + name)}));
    return reply.size() == 2 ? std::stol(reply[1]) : 0;
}

std::optional<std::string> watcherOwner(const SessionUser& user, const QString& bus) {
    const std::vector<std::string> reply =
        words(askBus(user, bus,
                     {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus",
                      "org.freedesktop.DBus.GetNameOwner", "string:org.kde.StatusNotifierWatcher"}));
    return reply.size() == 1 ? std::optional(reply[0]) : std::nullopt;
}

// Whether a connection of the process offers a status item of the engine's ("nimbrel").
bool busHasItemOf(const SessionUser& user, const QString& bus, long pid) {
    const std::vector<std::string> names = words(
        askBus(user, bus,
               {"--dest=org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"}));
    return std::any_of(names.begin(), names.end(), [&](const std::string& name) {
        if (!name.starts_with(":") || ownerOf(user, bus, name) != pid) {
            return false;
        }
        const std::vector<std::string> id = words(askBus(
            user, bus,
            {QString::fromStdString("--dest=" + name), "/StatusNotifierItem",
             "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierItem", "string:Id"}));
        return id.size() == 2 && id[1] == "nimbrel";
    });
}

// Whether the tray's watcher holds an item ("service/path") of the process.
bool trayHoldsItemOf(const SessionUser& user, const QString& bus, long pid) {
    const std::vector<std::string> items =
        words(askBus(user, bus,
                     {"--dest=org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                      "org.freedesktop.DBus.Properties.Get", "string:org.kde.StatusNotifierWatcher",
                      "string:RegisteredStatusNotifierItems"}));
    return std::any_of(items.begin(), items.end(), [&](const std::string& item) {
        const std::size_t slash = item.find('/');
        return slash != std::string::npos && slash > 0 && ownerOf(user, bus, item.substr(0, slash)) == pid;
    });
}

// swaybar's tray takes the engine's item from a bar that starts after the engine, again after the bar
// restarts (sway reloads its configuration), and from an engine that starts with the bar there.
TEST_F(SwayDesktop, SwaybarsTrayTakesTheEnginesItem) {
    SessionUserBus bus(user);
    ASSERT_FALSE(bus.address().isEmpty());
    // sway starts swaybar, on the session's bus, once the bar is in its configuration.
    const std::filesystem::path barCommand = writeBarCommand(bus.address());
    const std::filesystem::path barConfig = user.home() / "bar.config";
    std::ofstream(barConfig).flush();
    SwaySession sway(user, "include " + barConfig.string() + "\n");
    ASSERT_TRUE(sway.running()) << sway.log();

    QProcessEnvironment environment = sway.environment();
    environment.insert("QT_QPA_PLATFORM", "wayland");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("XDG_CURRENT_DESKTOP", "sway");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    const auto startEngine = [&] {
        auto engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
        engine->setProcessChannelMode(QProcess::ForwardedChannels);
        engine->start();
        engine->waitForStarted();
        return engine;
    };
    const auto inTray = [&](const QProcess& engine) {
        return test_support::waitFor([&] { return trayHoldsItemOf(user, bus.address(), engine.processId()); },
                                     std::chrono::seconds(60));
    };

    std::unique_ptr<QProcess> engine = startEngine();
    ASSERT_TRUE(test_support::waitFor([&] { return busHasItemOf(user, bus.address(), engine->processId()); },
                                      std::chrono::seconds(60)))
        << "the engine's status item is not on the bus";
    std::ofstream(barConfig) << "bar {\n  swaybar_command " << barCommand.string()
                             << "\n  tray_output *\n}\n";
    user.handOver();
    ASSERT_TRUE(sway.message({"reload"}));
    EXPECT_TRUE(inTray(*engine)) << "the tray of a bar that started later lacks the engine's item: "
                                 << sway.log();

    const std::optional<std::string> watcher = watcherOwner(user, bus.address());
    ASSERT_TRUE(watcher) << "swaybar's watcher is not on the bus: " << sway.log();
    ASSERT_TRUE(sway.message({"reload"}));
    ASSERT_TRUE(test_support::waitFor(
        [&] {
            const std::optional<std::string> now = watcherOwner(user, bus.address());
            return now && *now != *watcher;
        },
        std::chrono::seconds(30)))
        << "the bar did not restart";
    EXPECT_TRUE(inTray(*engine)) << "the restarted bar's tray lacks the engine's item";

    engine->terminate();
    ASSERT_TRUE(engine->waitForFinished(60000));
    engine = startEngine();
    EXPECT_TRUE(inTray(*engine)) << "the tray lacks the item of an engine that started after the bar";
    engine->terminate();
    EXPECT_TRUE(engine->waitForFinished(60000));
}

// How far the tray's end of swaybar (at the bottom, its right fifth, where no workspace button or
// status text is) departs from the bar's own colour: the most luminance, 0 to 255, that enough of its
// pixels (an icon's worth) differ from the bar's median by. Only grey pixels count: the icon is drawn
// in one grey ink, and swaybar's red placeholder for an item without a usable icon stands out from a
// light bar as well.
int trayContrast(const QImage& shot) {
    if (shot.isNull()) {
        return 0;
    }
    const QImage image = shot.convertToFormat(QImage::Format_RGB32);
    const int right = image.width() - 1;
    const QRgb bar = image.pixel(right, image.height() - 1);
    int top = image.height() - 1;
    while (top > 0 && image.pixel(right, top - 1) == bar) {
        --top;
    }
    std::vector<int> luminance;
    for (int y = top; y < image.height(); ++y) {
        for (int x = image.width() * 4 / 5; x < image.width(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            const int spread = std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) -
                               std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)});
            luminance.push_back(spread <= 48 ? qGray(pixel) : qGray(bar));
        }
    }
    if (luminance.empty() || image.height() - top > image.height() / 4) {
        return 0;
    }
    std::vector<int> sorted = luminance;
    std::nth_element(sorted.begin(), sorted.begin() + sorted.size() / 2, sorted.end());
    const int median = sorted[sorted.size() / 2];
    std::vector<int> away;
    for (const int value : luminance) {
        away.push_back(std::abs(value - median));
    }
    // An icon of a few pixels' strokes at least: the 24th largest difference.
    constexpr std::size_t iconPixels = 24;
    if (away.size() < iconPixels) {
        return 0;
    }
    std::nth_element(away.begin(), away.begin() + (iconPixels - 1), away.end(), std::greater<int>());
    return away[iconPixels - 1];
}

// The engine's icon in swaybar's tray stands out from the bar: swaybar's default black bar, a light
// bar of the user's with dark text, and a light bar whose text is left at swaybar's white (the icon
// then dark, not white on light).
TEST_F(SwayDesktop, TheTrayIconStandsOutFromTheBar) {
    struct Bar {
        const char* name;
        std::string colours; // the bar's colors block, empty for swaybar's own
    };
    const std::vector<Bar> bars = {
        {"swaybar's default", ""},
        {"light with dark text", "  colors {\n    background #e8e4d0\n    statusline #303030\n  }\n"},
        {"light with white text", "  colors {\n    background #f4f4f4\n  }\n"},
    };
    for (const Bar& bar : bars) {
        SCOPED_TRACE(bar.name);
        SessionUserBus bus(user);
        ASSERT_FALSE(bus.address().isEmpty());
        const std::filesystem::path barCommand = writeBarCommand(bus.address());
        SwaySession sway(user, "bar {\n  swaybar_command " + barCommand.string() + "\n  tray_output *\n" +
                                   bar.colours + "}\n");
        ASSERT_TRUE(sway.running()) << sway.log();
        ASSERT_TRUE(test_support::waitFor([&] { return watcherOwner(user, bus.address()).has_value(); },
                                          std::chrono::seconds(60)))
            << "swaybar's watcher is not on the bus: " << sway.log();
        // Before the engine: the tray's end of the bar is the bar's colour alone. The icon must stand
        // half the luminance scale apart from the bar.
        constexpr int contrast = 128;
        EXPECT_LT(trayContrast(sway.screenshot()), contrast) << "the empty bar already shows something there";

        QProcessEnvironment environment = sway.environment();
        environment.insert("QT_QPA_PLATFORM", "wayland");
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("XDG_CURRENT_DESKTOP", "sway");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        auto engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
        engine->setProcessChannelMode(QProcess::ForwardedChannels);
        engine->start();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(
            test_support::waitFor([&] { return trayHoldsItemOf(user, bus.address(), engine->processId()); },
                                  std::chrono::seconds(60)))
            << "the tray lacks the engine's item";
        int seen = 0;
        EXPECT_TRUE(test_support::waitFor(
            [&] {
                seen = trayContrast(sway.screenshot());
                return seen >= contrast;
            },
            std::chrono::seconds(60)))
            << "the tray icon differs from the bar by " << seen << " of 255 in luminance, below " << contrast;
        engine->terminate();
        EXPECT_TRUE(engine->waitForFinished(60000));
    }
}

} // namespace
