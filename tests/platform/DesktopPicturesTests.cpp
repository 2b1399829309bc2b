#include "platform/DesktopPictures.h"
#include "platform/DesktopPicturesFile.h"
#include "platform/DesktopPicturesGnome.h"
#include "platform/DesktopPicturesLxde.h"
#include "platform/DesktopPicturesPcmanfmQt.h"
#include "platform/DesktopPicturesSway.h"

#include "tests/platform/FakeSwaySocket.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/SwaySession.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <gio/gio.h>
#include <thread>

namespace fs = std::filesystem;
using json = nlohmann::json;

using test_support::scratch;
using test_support::slurp;
using test_support::spit;

namespace {

std::vector<json> logLines(const fs::path& file) {
    std::vector<json> lines;
    std::ifstream in(file.string() + ".log");
    for (std::string line; std::getline(in, line);) {
        lines.push_back(json::parse(line));
    }
    return lines;
}

} // namespace

TEST(DesktopPicturesFile, ScreensDefaultsSetsAndLogs) {
    const fs::path file = scratch("desktop.json");
    spit(file, R"({"default": "/home/u/sea.jpg", "HDMI-1": "/home/u/hill.jpg"})");
    platform::DesktopPicturesFile desktop(file, {"eDP-1", "HDMI-1"});

    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].identity, "eDP-1");
    EXPECT_EQ(screens[1].identity, "HDMI-1");
    EXPECT_EQ(desktop.picture(screens[0])->path, "/home/u/sea.jpg"); // no entry: the "default" picture
    EXPECT_EQ(desktop.picture(screens[1])->path, "/home/u/hill.jpg");

    ASSERT_TRUE(desktop.setPicture(screens[0], {"/x/staged.png", {}, {}}).ok);
    EXPECT_EQ(
        json::parse(slurp(file)),
        json({{"default", "/home/u/sea.jpg"}, {"HDMI-1", "/home/u/hill.jpg"}, {"eDP-1", "/x/staged.png"}}));
    EXPECT_EQ(logLines(file),
              std::vector<json>({{{"screen", "eDP-1"}, {"path", "/x/staged.png"}, {"result", "ok"}}}));

    // Without program screens, the file's keys are the screens; with none at all, "default" is one.
    EXPECT_EQ(platform::DesktopPicturesFile(file, {}).screens().size(), 2u);
    const fs::path empty = scratch("none.json");
    const auto only = platform::DesktopPicturesFile(empty, {}).screens();
    ASSERT_EQ(only.size(), 1u);
    EXPECT_EQ(only[0].identity, "default");
    EXPECT_FALSE(platform::DesktopPicturesFile(empty, {}).picture(only[0]));
}

TEST(DesktopPicturesFile, InjectedFailuresAndAnUnreadableFileChangeNothing) {
    const fs::path file = scratch("desktop.json");
    spit(file, R"({"default": "/home/u/sea.jpg"})");
    spit(file.string() + ".fail", "2\n");
    platform::DesktopPicturesFile desktop(file, {});
    const platform::DesktopScreen screen{"default", "default"};
    EXPECT_FALSE(desktop.setPicture(screen, {"/a.png", {}, {}}).ok);
    EXPECT_FALSE(desktop.setPicture(screen, {"/b.png", {}, {}}).ok);
    EXPECT_TRUE(desktop.setPicture(screen, {"/c.png", {}, {}}).ok);
    EXPECT_EQ(desktop.picture(screen)->path, "/c.png");
    const auto lines = logLines(file);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0]["result"], "injected failure");
    EXPECT_EQ(lines[2]["result"], "ok");

    spit(file, "not json");
    EXPECT_FALSE(desktop.setPicture(screen, {"/d.png", {}, {}}).ok);
    EXPECT_EQ(slurp(file), "not json");
}

TEST(DesktopPicturesLocations, UrisAndPaths) {
    EXPECT_EQ(platform::pathFromPictureLocation("file:///home/u/my%20sea.jpg"), "/home/u/my sea.jpg");
    EXPECT_EQ(platform::pathFromPictureLocation("/home/u/./sea.jpg"), "/home/u/sea.jpg");
    EXPECT_EQ(platform::pathFromPictureLocation("https://example.com/sea.jpg"), "");
    EXPECT_EQ(platform::pathFromPictureLocation("sea.jpg"), "");
    EXPECT_EQ(platform::pathFromPictureLocation(""), "");
    EXPECT_EQ(platform::fileUriFromPath("/home/u/my sea#1.jpg"), "file:///home/u/my%20sea%231.jpg");
    EXPECT_EQ(platform::fileUriFromPath("relative.jpg"), "");
    const fs::path odd = "/home/u/caf\xc3\xa9 & \"quotes\".png";
    EXPECT_EQ(platform::pathFromPictureLocation(platform::fileUriFromPath(odd)), odd);
}

TEST(DesktopPicturesGnome, RoundTripsThroughGSettings) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    platform::DesktopPicturesGnome gnome;
    if (!gnome.available()) {
        GTEST_SKIP() << "org.gnome.desktop.background is not installed";
    }
    const auto screens = gnome.screens();
    ASSERT_EQ(screens.size(), 1u);

    platform::DesktopPicture light{"/home/u/my sea.jpg", "/home/u/night.jpg", {}};
    light.options.native["picture-options"] = "spanned";
    ASSERT_TRUE(gnome.setPicture(screens[0], light).ok);
    const auto read = gnome.picture(screens[0]);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->path, light.path);
    EXPECT_EQ(read->darkPath, light.darkPath);
    EXPECT_EQ(read->options.native.at("picture-options"), "spanned");

    // The scaling decides when no desktop option is recorded, or the recorded one is unknown; no dark
    // picture means the same picture in both styles.
    const std::vector<std::tuple<platform::PictureScaling, bool, std::string, const char*>> cases = {
        {platform::PictureScaling::proportionallyUpOrDown, true, "", "zoom"},
        {platform::PictureScaling::proportionallyUpOrDown, false, "", "scaled"},
        {platform::PictureScaling::axesIndependently, true, "", "stretched"},
        {platform::PictureScaling::none, true, "no-such-option", "centered"},
    };
    for (const auto& [scaling, clipping, native, expected] : cases) {
        platform::DesktopPicture picture{"/home/u/sea.png", {}, {scaling, clipping, {}}};
        if (!native.empty()) {
            picture.options.native["picture-options"] = native;
        }
        ASSERT_TRUE(gnome.setPicture(screens[0], picture).ok);
        const auto back = gnome.picture(screens[0]);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->options.native.at("picture-options"), expected);
        EXPECT_EQ(back->options.scaling, scaling);
        EXPECT_EQ(back->darkPath, picture.path);
    }
    EXPECT_FALSE(gnome.setPicture(screens[0], {"relative.png", {}, {}}).ok);
    EXPECT_FALSE(gnome.setPicture({"x", "other"}, light).ok);
}

TEST(DesktopPicturesGnome, MateKeepsAPlainPathAndCinnamonAUri) {
    ::setenv("GSETTINGS_BACKEND", "memory", 1);
    for (const platform::GSettingsBackground& where :
         {platform::kMateBackground, platform::kCinnamonBackground}) {
        platform::DesktopPicturesGnome desktop(where);
        if (!desktop.available()) {
            continue;
        }
        EXPECT_EQ(desktop.backendName(), where.backend);
        const auto screens = desktop.screens();
        ASSERT_EQ(screens.size(), 1u);
        EXPECT_EQ(screens[0].identity, where.schema);
        platform::DesktopPicture picture{"/home/u/my sea.jpg", {}, {}};
        picture.options.native["picture-options"] = "centered";
        ASSERT_TRUE(desktop.setPicture(screens[0], picture).ok) << where.backend;

        GSettings* settings = g_settings_new(where.schema);
        gchar* stored = g_settings_get_string(settings, where.pictureKey);
        EXPECT_EQ(std::string(stored), where.pathKey ? "/home/u/my sea.jpg" : "file:///home/u/my%20sea.jpg");
        g_free(stored);
        g_object_unref(settings);
        const auto back = desktop.picture(screens[0]);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->path, picture.path);
        EXPECT_TRUE(back->darkPath.empty());
        EXPECT_EQ(back->options.native.at("picture-options"), "centered");
        EXPECT_EQ(back->options.scaling, platform::PictureScaling::none);
        EXPECT_FALSE(desktop.setPicture(screens[0], {"relative.png", {}, {}}).ok);

        // A path that is not UTF-8: a URI carries its bytes; a plain path can't be stored and is
        // refused, without GLib's complaints (made fatal here) and without changing the setting.
        const fs::path latin1 = "/home/u/\xe9t\xe9 \xe0 la mer.jpg";
        const GLogLevelFlags fatal = g_log_set_always_fatal(
            static_cast<GLogLevelFlags>(G_LOG_FATAL_MASK | G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        const bool setLatin1 = desktop.setPicture(screens[0], {latin1, {}, {}}).ok;
        g_log_set_always_fatal(fatal);
        EXPECT_EQ(setLatin1, !where.pathKey) << where.backend;
        EXPECT_EQ(desktop.picture(screens[0])->path, where.pathKey ? picture.path : latin1) << where.backend;

        // No picture gives the keys back to their defaults, as the user had them before any change.
        ASSERT_TRUE(desktop.setPicture(screens[0], {}).ok) << where.backend;
        settings = g_settings_new(where.schema);
        for (const char* key : {where.pictureKey, "picture-options"}) {
            GVariant* user = g_settings_get_user_value(settings, key);
            EXPECT_EQ(user, nullptr) << where.backend << " " << key;
            if (user != nullptr) {
                g_variant_unref(user);
            }
        }
        g_object_unref(settings);
    }
}

// Without a running pcmanfm desktop the backend writes pcmanfm's file, keeping its other settings.
TEST(DesktopPicturesLxde, ReadsAndWritesTheProfilesDesktopFile) {
    ::setenv("XDG_CONFIG_HOME", scratch("config").c_str(), 1);
    ::unsetenv("DISPLAY");
    platform::DesktopPicturesLxde lxde("LXDE");
    const fs::path file = lxde.configFile();
    EXPECT_EQ(file, scratch("config") / "pcmanfm" / "LXDE" / "desktop-items-0.conf");
    const auto screens = lxde.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_FALSE(lxde.picture(screens[0])) << "no file yet";

    fs::create_directories(file.parent_path());
    spit(file, "[*]\nwallpaper_mode=color\nwallpaper=/home/u/old.png\ndesktop_bg=#102030\n");
    const auto colour = lxde.picture(screens[0]);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->path.empty()) << "a plain colour shows no picture";
    EXPECT_EQ(colour->options.native.at("wallpaper"), "/home/u/old.png") << "and keeps the one set";

    const std::vector<std::tuple<platform::PictureScaling, bool, std::string, std::string>> cases = {
        {platform::PictureScaling::proportionallyUpOrDown, true, "", "crop"},
        {platform::PictureScaling::proportionallyUpOrDown, false, "", "fit"},
        {platform::PictureScaling::axesIndependently, true, "", "stretch"},
        {platform::PictureScaling::none, true, "tile", "tile"},
        {platform::PictureScaling::none, true, "no-such-mode", "center"},
    };
    for (const auto& [scaling, clipping, native, expected] : cases) {
        platform::DesktopPicture picture{"/home/u/my sea.png", {}, {scaling, clipping, {}}};
        if (!native.empty()) {
            picture.options.native["wallpaper_mode"] = native;
        }
        ASSERT_TRUE(lxde.setPicture(screens[0], picture).ok);
        const auto back = lxde.picture(screens[0]);
        ASSERT_TRUE(back);
        EXPECT_EQ(back->path, picture.path);
        EXPECT_EQ(back->options.native.at("wallpaper_mode"), expected);
        EXPECT_EQ(back->options.scaling, scaling);
    }
    EXPECT_NE(slurp(file).find("desktop_bg=#102030"), std::string::npos);
    EXPECT_FALSE(lxde.setPicture(screens[0], {"relative.png", {}, {}}).ok);
    // No picture as recorded: the plain colour again, with the picture it kept set.
    ASSERT_TRUE(lxde.setPicture(screens[0], {{}, {}, colour->options}).ok);
    EXPECT_EQ(lxde.picture(screens[0]), colour);
    EXPECT_NE(slurp(file).find("wallpaper_mode=color"), std::string::npos);

    // File names are bytes: one that is not UTF-8 (as pcmanfm writes it) is read and written as it is.
    spit(file, "[*]\nwallpaper_mode=fit\nwallpaper=/home/u/\xe9t\xe9 \\\\ plage.png\n"); // "\\" escapes "\"
    const auto raw = lxde.picture(screens[0]);
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->path, "/home/u/\xe9t\xe9 \\ plage.png");
    ASSERT_TRUE(lxde.setPicture(screens[0], {"/x/staged.png", {}, {}}).ok);
    ASSERT_TRUE(lxde.setPicture(screens[0], *raw).ok);
    EXPECT_EQ(lxde.picture(screens[0]), raw);
    EXPECT_FALSE(lxde.setPicture({"x", "other"}, {"/a.png", {}, {}}).ok);
    EXPECT_EQ(platform::DesktopPicturesLxde("../escape").configFile().parent_path().filename(), "default");
}

// Without a running pcmanfm-qt desktop the backend writes its settings.conf, keeping the other
// settings (a new user's file starts from the one pcmanfm-qt ships); ours keeps the user's mode and
// leaves a plain colour alone, and the user's setting comes back exactly.
TEST(DesktopPicturesPcmanfmQt, ReadsAndWritesTheProfilesSettings) {
    ::setenv("XDG_CONFIG_HOME", scratch("config").c_str(), 1);
    ::setenv("XDG_CONFIG_DIRS", scratch("system").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::setenv("XDG_CURRENT_DESKTOP", "LXQt", 1);
    platform::DesktopPicturesPcmanfmQt lxqt;
    EXPECT_EQ(lxqt.backendName(), "lxqt");
    EXPECT_EQ(lxqt.settingsFile(), scratch("config") / "pcmanfm-qt" / "lxqt" / "settings.conf");
    const auto screens = lxqt.screens();
    ASSERT_EQ(screens.size(), 1u);
    EXPECT_FALSE(lxqt.picture(screens[0])) << "no file yet";
    EXPECT_FALSE(lxqt.fittedPictureSize(screens[0])) << "no X server";
    EXPECT_FALSE(lxqt.setPicture(screens[0], {"/x/active_backdrop_0.png", {}, {}}).ok)
        << "without settings pcmanfm-qt shows a colour, which stays";
    EXPECT_FALSE(fs::exists(lxqt.settingsFile()));

    // A new user's: the system's settings, from which ours starts the user's file.
    spit(scratch("system") / "pcmanfm-qt" / "lxqt" / "settings.conf",
         "[Desktop]\nDesktopShortcuts=Home, Trash\nWallpaper=/usr/share/lxqt/wallpapers/a.png\n"
         "WallpaperMode=fit\n");
    const auto system = lxqt.picture(screens[0]);
    ASSERT_TRUE(system);
    EXPECT_EQ(system->path, "/usr/share/lxqt/wallpapers/a.png");
    EXPECT_EQ(system->options.native.at("WallpaperMode"), "fit");
    ASSERT_TRUE(lxqt.setPicture(screens[0], {"/x/active_backdrop_0.png", {}, {}}).ok);
    EXPECT_NE(slurp(lxqt.settingsFile()).find("DesktopShortcuts=Home, Trash"), std::string::npos);
    EXPECT_EQ(lxqt.picture(screens[0])->options.native.at("WallpaperMode"), "fit");

    const fs::path file = lxqt.settingsFile();
    spit(file, "[Desktop]\nBgColor=#102030\nWallpaper=/home/u/beach (1).png\nWallpaperMode=center\n\n"
               "[Behavior]\nSingleClick=true\n");
    const auto users = lxqt.picture(screens[0]);
    ASSERT_TRUE(users);
    EXPECT_EQ(users->path, "/home/u/beach (1).png");
    EXPECT_EQ(users->options.scaling, platform::PictureScaling::none);
    ASSERT_TRUE(lxqt.setPicture(screens[0], {"/x/active_backdrop_0.png", {}, {}}).ok);
    const auto ours = lxqt.picture(screens[0]);
    ASSERT_TRUE(ours);
    EXPECT_EQ(ours->path, "/x/active_backdrop_0.png");
    EXPECT_EQ(ours->options.native.at("WallpaperMode"), "center") << "the user's mode stays";
    ASSERT_TRUE(lxqt.setPicture(screens[0], *users).ok);
    EXPECT_EQ(lxqt.picture(screens[0]), users);
    EXPECT_NE(slurp(file).find("BgColor=#102030"), std::string::npos);
    EXPECT_NE(slurp(file).find("SingleClick=true"), std::string::npos);

    // A plain colour: no picture, and the picture it keeps set comes back with it.
    spit(file, "[Desktop]\nWallpaper=/home/u/old.png\nWallpaperMode=none\n");
    const auto colour = lxqt.picture(screens[0]);
    ASSERT_TRUE(colour);
    EXPECT_TRUE(colour->path.empty());
    EXPECT_FALSE(lxqt.setPicture(screens[0], {"/x/active_backdrop_0.png", {}, {}}).ok)
        << "a running desktop could not be given the colour back";
    EXPECT_EQ(lxqt.picture(screens[0]), colour);
    ASSERT_TRUE(lxqt.setPicture(screens[0], {{}, {}, colour->options}).ok);
    EXPECT_EQ(lxqt.picture(screens[0]), colour);
    EXPECT_FALSE(lxqt.setPicture(screens[0], {"relative.png", {}, {}}).ok);
    EXPECT_FALSE(lxqt.setPicture({"x", "other"}, {"/a.png", {}, {}}).ok);
    ::unsetenv("XDG_CONFIG_DIRS");
}

TEST(DesktopPicturesSway, ReadsSwaybgsArguments) {
    using platform::SwaybgOutput;
    const std::vector<std::pair<std::vector<std::string>, std::vector<SwaybgOutput>>> cases = {
        {{"-o", "*", "-i", "/p/a b.png", "-m", "fill"}, {{"*", "/p/a b.png", "fill", ""}}},
        {{"-o", "*", "-c", "#102030", "-o", "HEADLESS-1", "-i", "/b.jpg", "-m", "center", "-c", "#000000"},
         {{"*", "", "", "#102030"}, {"HEADLESS-1", "/b.jpg", "center", "#000000"}}},
        {{"--output", "DP-1", "--image", "/c.png", "--mode", "tile"}, {{"DP-1", "/c.png", "tile", ""}}},
        // Nothing before the first output, an unknown option ends the reading, a dangling one is dropped.
        {{"-i", "/a.png", "-o", "X"}, {}},
        {{"-o", "X", "-i", "/a.png", "--weird", "1", "-o", "Y"}, {{"X", "/a.png", "", ""}}},
        {{"-o", "X", "-i"}, {{"X", "", "", ""}}},
    };
    for (const auto& [arguments, expected] : cases) {
        EXPECT_EQ(platform::parseSwaybgArguments(arguments), expected) << arguments.size();
    }
}

TEST(DesktopPicturesSway, EscapesEveryCharacterThatSwaysCommandLineWouldChange) {
    const std::vector<std::pair<std::string, std::string>> words = {
        {"/a/b-c_d.e+f@g:h=i%j.JPG", "/a/b-c_d.e+f@g:h=i%j.JPG"},
        {"/home/ü/Bilder/Meer ñ.png", "/home/ü/Bilder/Meer\\ ñ.png"},
        {"/h/beach (1).jpg", "/h/beach\\ \\(1\\).jpg"},
        {"/h/Tom's holiday.png", "/h/Tom\\'s\\ holiday.png"},
        {"/a/b  c.png", "/a/b\\ \\ c.png"},
        {"/a/x;exec rm,y.png", "/a/x\\;exec\\ rm\\,y.png"},
        {"/a/$(id)`id`$HOME.png", "/a/\\$\\(id\\)\\`id\\`\\$HOME.png"},
        {"/a/~[#&]*?{}\"\\.png", "/a/\\~\\[\\#\\&\\]\\*\\?\\{\\}\\\"\\\\.png"},
        {"/a/trailing.png ", "/a/trailing.png\\ "},
    };
    for (const auto& [path, word] : words) {
        EXPECT_EQ(platform::swayCommandWord(path), word) << path;
    }
    for (const char* refused : {"relative.png", "", "/a/b\nc.png", "/a/b\tc.png", "/a/b\\$c.png"}) {
        EXPECT_FALSE(platform::swayCommandWord(refused)) << refused;
    }
}

// A socket whose answers have other JSON types than sway's, or that never answers: read as no
// outputs, no picture and a refused setting that says why, never an exception or a hang.
TEST(DesktopPicturesSway, AnswersOfAnotherTypeOrNoneReadAsNoAnswer) {
    const fs::path socket = scratch("odd-sway") / "sway-ipc.sock";
    fs::create_directories(socket.parent_path());
    const std::vector<std::optional<std::string>> answers = {
        R"([{"name": 5, "active": "yes"}, {"name": ["HEADLESS-1"], "active": true}])",
        R"([{"name": "HEADLESS-1", "active": 1, "make": 3, "model": null, "serial": {}}])",
        R"([{"success": "true", "error": 7}])", R"({"name": "HEADLESS-1"})", R"("HEADLESS-1")",
        "[null, 1, \"x\"]",
        // Two results for the one command that was sent.
        R"([{"success": true}, {"success": true}])",
        std::nullopt, // no answer at all
    };
    for (const std::optional<std::string>& answer : answers) {
        std::optional<test_support::FakeSwaySocket> peer;
        peer.emplace(socket, [&answer, &peer](int connection) {
            if (const auto message = test_support::FakeSwaySocket::read(connection); message && answer) {
                test_support::FakeSwaySocket::write(
                    connection, test_support::FakeSwaySocket::answer(message->type, *answer));
            }
            peer->awaitClose(connection);
        });
        const std::string shown = answer.value_or("no answer");
        platform::DesktopPicturesSway sway(socket.string(), std::chrono::milliseconds(300));
        EXPECT_TRUE(sway.screens().empty()) << shown;
        EXPECT_FALSE(sway.picture({"HEADLESS-1", "HEADLESS-1", -1})) << shown;
        const platform::SetPictureResult set =
            sway.setPicture({"HEADLESS-1", "HEADLESS-1", -1}, {"/a.png", {}, {}});
        EXPECT_FALSE(set.ok) << shown;
        EXPECT_FALSE(set.error.empty()) << shown;
        if (!answer) {
            EXPECT_NE(set.error.find("did not answer"), std::string::npos) << set.error;
        }
    }
}

// swaybar's colours from sway's answer to get_bar_config: "#RRGGBBAA" as sway writes them, the plain
// form, sway's defaults for a colour left out, and no answer for anything else.
TEST(DesktopPicturesSway, ReadsTheBarsColours) {
    struct Case {
        std::string answer;
        std::optional<std::pair<std::uint32_t, std::uint32_t>> colours; // background, statusline
    };
    const std::vector<Case> cases = {
        {R"({"id": "bar-0", "colors": {"background": "#000000ff", "statusline": "#ffffffff"}})",
         std::pair{0x000000u, 0xffffffu}},
        {R"({"id": "bar-0", "colors": {"background": "#E8E4D0CC", "statusline": "#202020ff"}})",
         std::pair{0xe8e4d0u, 0x202020u}},
        {R"({"colors": {"background": "#f0f0f0"}})", std::pair{0xf0f0f0u, 0xffffffu}},
        {R"({"colors": {}})", std::pair{0x000000u, 0xffffffu}},
        {R"({"colors": {"background": "white"}})", std::nullopt},
        {R"({"colors": {"background": "#12345"}})", std::nullopt},
        {R"({"colors": {"background": "#zz0000"}})", std::nullopt},
        {R"({"colors": {"background": 5}})", std::pair{0x000000u, 0xffffffu}},
        {R"({"colors": "#ffffff"})", std::nullopt},
        {R"({"id": "bar-0"})", std::nullopt},
        {R"(["bar-0"])", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        const auto read = platform::parseSwayBarColours(c.answer);
        ASSERT_EQ(read.has_value(), c.colours.has_value()) << c.answer;
        if (read) {
            EXPECT_EQ(read->background, c.colours->first) << c.answer;
            EXPECT_EQ(read->statusline, c.colours->second) << c.answer;
        }
    }
}

// A real headless sway: the outputs it has, the picture each one shows, and setting one.
// sway starts its swaybg only once its outputs are up, later still on a loaded machine: a reading
// made in that moment, as an engine started with the session makes it, is the user's picture, not
// none. The session's swaybg here starts only after the test's word (which it looks for twice a
// second), given just as the reading begins.
TEST(DesktopPicturesSway, AReadingBeforeSwaybgHasStartedWaitsForIt) {
    test_support::SessionUser user;
    const fs::path home = user.home();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(QString::fromStdString((home / "a.png").string()), "PNG"));
    const fs::path go = home / "go";
    const fs::path held = home / "held-swaybg";
    std::ofstream(held) << "#!/bin/sh\nwhile [ ! -e '" << go.string()
                        << "' ]; do sleep 0.5; done\nexec swaybg \"$@\"\n";
    fs::permissions(held, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                              fs::perms::others_read | fs::perms::others_exec);
    test_support::SwaySession sway(user, "swaybg_command " + held.string() + "\noutput * bg " +
                                             (home / "a.png").string() + " center\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    platform::DesktopPicturesSway desktop(sway.ipcSocket(), std::chrono::seconds(60));
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 1u);

    std::thread word([&] { std::ofstream(go) << ""; });
    const auto shown = desktop.picture(screens[0]);
    word.join();
    ASSERT_TRUE(shown) << "the user's picture read as none before swaybg was up";
    EXPECT_EQ(shown->path, home / "a.png");
    EXPECT_EQ(shown->options.native.at("mode"), "center");
}

TEST(DesktopPicturesSway, RoundTripsThroughARunningSway) {
    test_support::SessionUser user;
    const fs::path home = user.home();
    const std::vector<std::string> unusual = {"beach (1).jpg",
                                              "Tom's holiday.png",
                                              "x$(touch marker).png",
                                              "two  spaces, #1 & [~] {a,b} *.png",
                                              "q\"uo\\te $HOME.png",
                                              "a;b.png",
                                              "x; output * bg #ff0000 solid_color.png",
                                              "back\\slash\\.png",
                                              "'single' \"double\".png",
                                              "Meer ñ 海.png"};
    std::vector<std::string> names = {"a.png", "b.png"};
    names.insert(names.end(), unusual.begin(), unusual.end());
    for (const std::string& name : names) {
        QImage image(8, 8, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        ASSERT_TRUE(image.save(QString::fromStdString((home / name).string()), "PNG"));
    }
    test_support::SwaySession sway(user, "output * bg " + (home / "a.png").string() + " center\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    platform::DesktopPicturesSway desktop(sway.ipcSocket(), std::chrono::seconds(60));
    EXPECT_EQ(desktop.backendName(), "sway");
    ASSERT_TRUE(sway.message({"create_output"}));
    const auto screens = desktop.screens();
    ASSERT_EQ(screens.size(), 2u);
    EXPECT_EQ(screens[0].identity, "HEADLESS-1");

    for (const auto& screen : screens) {
        const auto shown = desktop.picture(screen);
        ASSERT_TRUE(shown) << screen.name;
        EXPECT_EQ(shown->path, home / "a.png");
        EXPECT_EQ(shown->options.native.at("mode"), "center");
        EXPECT_EQ(shown->options.scaling, platform::PictureScaling::none);
    }
    platform::DesktopPicture b{home / "b.png", {}, {}};
    b.options.native["colour"] = "#102030";
    ASSERT_TRUE(desktop.setPicture(screens[1], b).ok);
    const auto second = desktop.picture(screens[1]);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->path, home / "b.png");
    EXPECT_EQ(second->options.native.at("mode"), "fill");
    EXPECT_EQ(second->options.native.at("colour"), "#102030");
    EXPECT_EQ(desktop.picture(screens[0])->path, home / "a.png") << "the other output keeps its picture";

    // Names with the characters of sway's command syntax reach swaybg exactly, and nothing in them runs.
    for (const std::string& name : unusual) {
        ASSERT_TRUE(desktop.setPicture(screens[0], {home / name, {}, {}}).ok) << name;
        const auto shown = desktop.picture(screens[0]);
        ASSERT_TRUE(shown) << name;
        EXPECT_EQ(shown->path, home / name);
    }
    EXPECT_FALSE(fs::exists(home / "marker"));
    ASSERT_TRUE(desktop.setPicture(screens[0], {home / "a.png", {}, {{}, {}, {{"mode", "center"}}}}).ok);

    // Refused: a path sway's command line can't carry, one sway can't open, a relative one and an
    // output the backend does not know.
    EXPECT_FALSE(desktop.setPicture(screens[0], {home / "line\nbreak.png", {}, {}}).ok);
    EXPECT_FALSE(desktop.setPicture(screens[0], {home / "missing.png", {}, {}}).ok);
    EXPECT_FALSE(desktop.setPicture(screens[0], {"b.png", {}, {}}).ok);
    EXPECT_FALSE(desktop.setPicture({"x", "HEADLESS-9;exit"}, {home / "b.png", {}, {}}).ok);
    EXPECT_EQ(desktop.picture(screens[0])->path, home / "a.png");

    // No picture: sway's plain black.
    ASSERT_TRUE(desktop.setPicture(screens[0], {}).ok);
    EXPECT_FALSE(desktop.picture(screens[0]));
}
