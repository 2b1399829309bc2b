#include "platform/DesktopPicturesKde.h"
#include "platform/DesktopPicturesXfce.h"
#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/ServiceWorker.h"
#include "platform/Session.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QJSEngine>
#include <QJsonDocument>
#include <QMutex>
#include <QMutexLocker>
#include <QObject>
#include <QSemaphore>
#include <QThread>
#include <QVariantMap>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

// The KDE and Xfce backends against fake desktop services on a session bus of the test's own (so
// that parallel tests can each own the services' names). The fakes run on their own thread and bus
// connection, record every call, and can be told to leave calls unanswered.

namespace platform {
// A Plasma screen as a failing check shows it.
inline void PrintTo(const PlasmaScreen& s, std::ostream* out) {
    *out << "screen " << s.number << " at " << s.geometry.x << "," << s.geometry.y << " " << s.geometry.width
         << "x" << s.geometry.height;
}
} // namespace platform

namespace {

// A dbus-daemon for this test process; DBUS_SESSION_BUS_ADDRESS points at it.
struct PrivateBus {
    pid_t pid = -1;
    std::string address;

    PrivateBus() {
        int out[2];
        if (::pipe(out) != 0) {
            return;
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        char program[] = "/usr/bin/dbus-daemon";
        char session[] = "--session";
        char nofork[] = "--nofork";
        char print[] = "--print-address=1";
        char* argv[] = {program, session, nofork, print, nullptr};
        posix_spawn(&pid, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n') {
            address.push_back(c);
        }
        ::close(out[0]);
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    ~PrivateBus() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Plasma's shell: runs the backend's scripts in a JavaScript engine over a model of desktop
// containments with their wallpaper plugin and configuration groups.
class FakePlasmaShell : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.PlasmaShell")

public:
    QMutex mutex;
    QString
        state; // JSON: [{id, screen, wallpaperPlugin, config: {"Wallpaper/org.kde.image/General": {...}}}]
    QStringList scripts;
    // The names knownWallpaperPlugins() lists (Plasma keys its list by the plugins' names); empty:
    // a shell without that function.
    QStringList knownPlugins;
    // screenGeometry(n): JSON [[x, y, width, height], ...] by Plasma's screen number.
    QString geometries = "[]";
    // What the scripting's applicationVersion says (the shell's own version).
    QString version = "5.27.5";
    bool hang = false;
    std::optional<QVariant> oddAnswer;
    // While set, calls wait for their answer until releaseHeld().
    bool hold = false;
    std::vector<QDBusMessage> held;

    // Answers the held calls as the shell would have, and answers the next ones at once. Lock held.
    void releaseHeld() {
        hold = false;
        for (const QDBusMessage& message : held) {
            const QString script = message.arguments().value(0).toString();
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop")
                .send(message.createReply(run(script)));
        }
        held.clear();
    }

public slots:
    QString evaluateScript(const QString& script, const QDBusMessage& message) {
        QMutexLocker lock(&mutex);
        scripts << script;
        if (hang) {
            message.setDelayedReply(true);
            return {};
        }
        if (hold) {
            message.setDelayedReply(true);
            held.push_back(message);
            return {};
        }
        if (oddAnswer) {
            message.setDelayedReply(true);
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop")
                .send(message.createReply(*oddAnswer));
            return {};
        }
        return run(script);
    }

private:
    QString run(const QString& script) {
        QJSEngine engine;
        const QString prelude = R"(
var __state = JSON.parse(__stateText);
var __out = "";
function print(text) { __out += String(text) + "\n"; }
function __wrap(c) {
  return {
    get id() { return c.id; },
    get screen() { return c.screen; },
    get wallpaperPlugin() { return c.wallpaperPlugin; },
    set wallpaperPlugin(v) { c.wallpaperPlugin = String(v); },
    currentConfigGroup: [],
    get configKeys() { return Object.keys(c.config[this.currentConfigGroup.join("/")] || {}); },
    // As KConfig: with a text default, the stored text (a list as its comma-joined text).
    readConfig: function(key, fallback) {
      var group = c.config[this.currentConfigGroup.join("/")] || {};
      if (!(key in group)) { return fallback; }
      var v = group[key];
      return typeof fallback === "string" ? (Array.isArray(v) ? v.join(",") : String(v)) : v;
    },
    writeConfig: function(key, value) {
      var name = this.currentConfigGroup.join("/");
      c.config[name] = c.config[name] || {};
      c.config[name][key] = value;
    }
  };
}
function desktops() { return __state.map(__wrap); }
function screenGeometry(n) {
  var g = JSON.parse(__geometriesText)[n] || [0, 0, 0, 0];
  return {x: g[0], y: g[1], width: g[2], height: g[3]};
}
function desktopById(id) {
  for (var i = 0; i < __state.length; i++) { if (__state[i].id === id) { return __wrap(__state[i]); } }
  return undefined;
}
)";
        engine.globalObject().setProperty("__stateText", state);
        engine.globalObject().setProperty("__geometriesText", geometries);
        engine.globalObject().setProperty("applicationVersion", version);
        if (!knownPlugins.isEmpty()) {
            QJSValue known = engine.newObject();
            for (const QString& name : knownPlugins) {
                known.setProperty(name, engine.newObject());
            }
            engine.globalObject().setProperty("__known", known);
            engine.evaluate("function knownWallpaperPlugins() { return __known; }");
        }
        const QJSValue result = engine.evaluate(prelude + script + "\n;JSON.stringify(__state);");
        if (result.isError()) {
            return "error: " + result.toString();
        }
        state = result.toString();
        return engine.globalObject().property("__out").toString();
    }
};

// logind's manager and the test's own session, on the session bus as in test mode.
class FakeLogindManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Manager")

public slots:
    QDBusObjectPath GetSession(const QString&) {
        return QDBusObjectPath("/org/freedesktop/login1/session/self");
    }
    QDBusObjectPath GetSessionByPID(uint) { return QDBusObjectPath("/org/freedesktop/login1/session/self"); }
};

class FakeLogindSession : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.login1.Session")
    Q_PROPERTY(bool LockedHint READ lockedHint)
    Q_PROPERTY(bool Active READ active)

public:
    std::atomic<bool> locked{false};
    bool lockedHint() const { return locked.load(); }
    bool active() const { return true; }
};

class FakeXfconf : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.xfce.Xfconf")

public:
    QMutex mutex;
    QVariantMap properties; // of the channel "xfce4-desktop"
    QStringList calls;
    bool hang = false;
    // When set, GetAllProperties answers with this instead (a value of another D-Bus type).
    std::optional<QVariant> oddAnswer;

public slots:
    QVariantMap GetAllProperties(const QString& channel, const QString& base, const QDBusMessage& message) {
        QMutexLocker lock(&mutex);
        calls << "GetAllProperties " + channel + " " + base;
        if (hang) {
            message.setDelayedReply(true);
            return {};
        }
        if (oddAnswer) {
            message.setDelayedReply(true);
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop")
                .send(message.createReply(*oddAnswer));
            return {};
        }
        QVariantMap below;
        for (auto it = properties.cbegin(); it != properties.cend(); ++it) {
            if (channel == "xfce4-desktop" && it.key().startsWith(base + "/")) {
                below.insert(it.key(), it.value());
            }
        }
        return below;
    }
    void SetProperty(const QString& channel, const QString& property, const QDBusVariant& value) {
        QMutexLocker lock(&mutex);
        calls << "SetProperty " + channel + " " + property + " " + value.variant().toString() + " " +
                     value.variant().metaType().name();
        if (channel == "xfce4-desktop") {
            properties.insert(property, value.variant());
        }
    }
};

// The fakes' thread with its own connection to the private bus.
class ServiceThread : public QThread {
public:
    FakePlasmaShell* plasma = nullptr;
    FakeXfconf* xfconf = nullptr;
    FakeLogindSession* logindSession = nullptr;

    void run() override {
        QDBusConnection connection =
            QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-desktop");
        FakePlasmaShell shell;
        FakeXfconf conf;
        FakeLogindManager logind;
        FakeLogindSession session;
        connection.registerObject("/PlasmaShell", &shell, QDBusConnection::ExportAllSlots);
        connection.registerObject("/org/xfce/Xfconf", &conf, QDBusConnection::ExportAllSlots);
        connection.registerObject("/org/freedesktop/login1", &logind, QDBusConnection::ExportAllSlots);
        connection.registerObject("/org/freedesktop/login1/session/self", &session,
                                  QDBusConnection::ExportAllProperties);
        connection.registerService("org.kde.plasmashell");
        connection.registerService("org.xfce.Xfconf");
        connection.registerService("org.freedesktop.login1");
        plasma = &shell;
        xfconf = &conf;
        logindSession = &session;
        ready.release();
        exec();
        connection.unregisterService("org.kde.plasmashell");
        connection.unregisterService("org.xfce.Xfconf");
        connection.unregisterService("org.freedesktop.login1");
        plasma = nullptr;
        xfconf = nullptr;
        logindSession = nullptr;
    }
    QSemaphore ready;
};

class DesktopServices : public testing::Test {
protected:
    static void SetUpTestSuite() {
        bus = new PrivateBus;
        static int argc = 1;
        static char name[] = "desktop_services_tests";
        static char* argv[] = {name, nullptr};
        app = new QCoreApplication(argc, argv);
        services = new ServiceThread;
        services->start();
        services->ready.acquire();
    }
    static void TearDownTestSuite() {
        services->quit();
        services->wait();
        delete services;
        delete app;
        delete bus;
    }
    static nlohmann::json plasmaState() {
        QMutexLocker lock(&services->plasma->mutex);
        return nlohmann::json::parse(services->plasma->state.toStdString());
    }
    // The state as Plasma's files hold it: every setting as its text.
    static nlohmann::json asStored(nlohmann::json state) {
        for (auto& containment : state) {
            for (auto& [group, values] : containment["config"].items()) {
                for (auto& [key, value] : values.items()) {
                    if (value.is_array()) {
                        std::string joined;
                        for (const auto& item : value) {
                            joined += (joined.empty() ? "" : ",") + item.get<std::string>();
                        }
                        value = joined;
                    } else if (!value.is_string()) {
                        value = value.dump();
                    }
                }
            }
        }
        return state;
    }

    static inline PrivateBus* bus = nullptr;
    static inline QCoreApplication* app = nullptr;
    static inline ServiceThread* services = nullptr;
};

} // namespace

TEST_F(DesktopServices, KdeReadsAndSetsEveryContainmentThroughTheShellsScripting) {
    {
        QMutexLocker lock(&services->plasma->mutex);
        services->plasma->state = R"([
          {"id": 3, "screen": 0, "wallpaperPlugin": "org.kde.image",
           "config": {"Wallpaper/org.kde.image/General": {"Image": "file:///home/u/my%20sea.jpg", "FillMode": 1}}},
          {"id": 7, "screen": 1, "wallpaperPlugin": "org.kde.image",
           "config": {"Wallpaper/org.kde.image/General": {"Image": "/home/u/hill.png"}}},
          {"id": 9, "screen": -1, "wallpaperPlugin": "org.kde.image", "config": {}}])";
    }
    platform::DesktopPicturesKde kde;
    const auto screens = kde.screens();
    ASSERT_EQ(screens.size(), 2u); // the containment on no screen is not a place
    EXPECT_EQ(screens[0].identity, "containment-3");
    EXPECT_EQ(screens[0].screenIndex, 0);
    EXPECT_EQ(screens[1].screenIndex, 1);
    const auto first = kde.picture(screens[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/home/u/my sea.jpg");
    EXPECT_EQ(first->options.native.at("wallpaperPlugin"), "org.kde.image");
    EXPECT_EQ(first->options.native.at("FillMode"), "1");
    EXPECT_FALSE(first->options.allowClipping);

    // Ours: the image plugin, cropped; a path that could end a script literal stays a literal.
    const std::string tricky = "/home/u/x\");d.wallpaperPlugin=\"evil\";(\"\u2028.png";
    ASSERT_TRUE(kde.setPicture(screens[0], {tricky, {}, {}}).ok);
    auto set = kde.picture(screens[0]);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->path, tricky);
    EXPECT_EQ(set->options.native.at("wallpaperPlugin"), "org.kde.image");
    EXPECT_EQ(set->options.native.at("FillMode"), "2");

    // The user's again: the recorded plugin and fill mode come back.
    ASSERT_TRUE(kde.setPicture(screens[0], *first).ok);
    EXPECT_EQ(kde.picture(screens[0]), first);
    EXPECT_FALSE(kde.setPicture({"screen 4", "containment-44", 4}, *first).ok);
    QMutexLocker lock(&services->plasma->mutex);
    EXPECT_GE(services->plasma->scripts.size(), 6);
}

// Plasma numbers its screens in an order of its own (the primary first, then as it first saw them):
// each of the engine's screens takes the number of Plasma's screen of its geometry, so that its frames
// go to the folder that screen's wallpaper shows.
TEST(PlasmaScreenNumbers, EachScreenTakesTheNumberOfPlasmasScreenOfItsGeometry) {
    using platform::PlasmaRect;
    const PlasmaRect left{0, 0, 1280, 800};
    const PlasmaRect right{1280, 0, 1024, 768};
    const PlasmaRect below{0, 800, 800, 600};
    struct Case {
        const char* name;
        std::vector<PlasmaRect> screens;
        std::vector<platform::PlasmaScreen> plasma;
        std::vector<int> numbers;
    };
    const std::vector<Case> cases = {
        {"the same order", {left, right}, {{0, left}, {1, right}}, {0, 1}},
        {"Plasma's other order", {left, right}, {{0, right}, {1, left}}, {1, 0}},
        {"Plasma's numbers with a gap", {left, right, below}, {{2, left}, {0, right}, {5, below}}, {2, 0, 5}},
        {"no shell", {left, right}, {}, {0, 1}},
        // Plasma's geometry off by a panel's strut or a rounding: the most overlap wins, once.
        {"near geometries", {left, right}, {{0, {1280, 0, 1024, 740}}, {1, {0, 30, 1280, 770}}}, {1, 0}},
        {"an exact match before a bigger overlap",
         {{0, 0, 2304, 800}, right},
         {{0, {0, 0, 1280, 800}}, {1, right}},
         {0, 1}},
        // A screen Plasma has no desktop on keeps its index where no other has it, else a free number.
        {"a screen Plasma doesn't know", {left, right, below}, {{0, right}, {1, left}}, {1, 0, 2}},
        {"its index taken", {left, right}, {{1, left}}, {1, 2}},
        // Geometries that disagree (a scale of Plasma's own): a Plasma screen no geometry matched.
        {"its index taken, a Plasma screen unmatched",
         {left, right},
         {{1, left}, {4, {5000, 0, 10, 10}}},
         {1, 4}},
        {"mirrored screens", {left, left}, {{0, left}}, {0, 1}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(platform::plasmaScreenNumbers(c.screens, c.plasma), c.numbers) << c.name;
    }
}

TEST_F(DesktopServices, KdeSaysThePlasmaScreenAndGeometryOfEachDesktop) {
    {
        QMutexLocker lock(&services->plasma->mutex);
        services->plasma->state = R"([
          {"id": 3, "screen": 1, "wallpaperPlugin": "org.kde.image", "config": {}},
          {"id": 7, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {}},
          {"id": 8, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {}},
          {"id": 9, "screen": -1, "wallpaperPlugin": "org.kde.image", "config": {}},
          {"id": 10, "screen": 2, "wallpaperPlugin": "org.kde.image", "config": {}}])";
        services->plasma->geometries = "[[1280, 0, 1024, 768], [0, 0, 1280, 800]]";
    }
    // Another activity's desktop on a screen counts once; a screen without a geometry is none.
    const std::vector<platform::PlasmaScreen> expected = {{1, {0, 0, 1280, 800}}, {0, {1280, 0, 1024, 768}}};
    EXPECT_EQ(platform::plasmaScreens(), expected);
    QMutexLocker lock(&services->plasma->mutex);
    services->plasma->geometries = "[]";
}

// Where each desktop's icons lie, as our plugin writes it among its settings: only desktops that show
// our plugin count, one a screen; a text that doesn't read as an area (or none yet) is no area.
TEST_F(DesktopServices, KdeSaysWhereOurPluginFoundTheIconsOfEachDesktop) {
    {
        QMutexLocker lock(&services->plasma->mutex);
        services->plasma->state = R"([
          {"id": 3, "screen": 0, "wallpaperPlugin": "com.nimbrel.wallpaper", "config": {
            "Wallpaper/com.nimbrel.wallpaper/General": {"IconArea": "1280 800;0 0 1276 125;0 125 232 125"}}},
          {"id": 4, "screen": 0, "wallpaperPlugin": "com.nimbrel.wallpaper", "config": {
            "Wallpaper/com.nimbrel.wallpaper/General": {"IconArea": "1280 800"}}},
          {"id": 5, "screen": 1, "wallpaperPlugin": "com.nimbrel.wallpaper", "config": {
            "Wallpaper/com.nimbrel.wallpaper/General": {"IconArea": "1024 768"}}},
          {"id": 6, "screen": 2, "wallpaperPlugin": "org.kde.image", "config": {
            "Wallpaper/com.nimbrel.wallpaper/General": {"IconArea": "800 600;0 0 10 10"}}},
          {"id": 7, "screen": 3, "wallpaperPlugin": "com.nimbrel.wallpaper", "config": {
            "Wallpaper/com.nimbrel.wallpaper/General": {"IconArea": "800 600;0 0 ten 10"}}},
          {"id": 8, "screen": 4, "wallpaperPlugin": "com.nimbrel.wallpaper", "config": {}}])";
    }
    const std::vector<platform::PlasmaIconArea> expected = {
        {0, 1280, 800, {{0, 0, 1276, 125}, {0, 125, 232, 125}}},
        {1, 1024, 768, {}},
    };
    EXPECT_EQ(platform::plasmaIconAreas(), expected);

    struct Case {
        const char* text;
        bool reads;
    };
    for (const Case& c : std::vector<Case>{{"1280 800", true},
                                           {"1280 800;-4 0 80 100;1200 700 80 100", true},
                                           {"", false},
                                           {"1280", false},
                                           {"0 800", false},
                                           {"1280 800;0 0 80", false},
                                           {"1280 800;0 0 0 100", false},
                                           {"1280 800;0 0 80 100;", false},
                                           {"1280 800;0 0 8.5 100", false},
                                           {"1280 800;0  0 80 100", false}}) {
        EXPECT_EQ(platform::parsePlasmaIconArea(c.text).has_value(), c.reads) << '"' << c.text << '"';
    }
}

// Every kind of Plasma wallpaper comes back exactly after ours: Plasma's default (the image plugin
// with no picture set), a picture, a slideshow and a plain colour, each with its plugin's settings.
TEST_F(DesktopServices, KdeGivesBackEveryKindOfWallpaperWithItsPluginsSettings) {
    const std::vector<std::pair<const char*, std::string>> wallpapers = {
        {"Plasma's default", R"({"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {}})"},
        {"a picture", R"({"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {
            "Wallpaper/org.kde.image/General": {"Image": "file:///home/u/sea.jpg", "FillMode": 6,
                                                "Blur": true, "Color": "10,20,30"}}})"},
        {"a slideshow", R"({"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.slideshow", "config": {
            "Wallpaper/org.kde.slideshow/General": {"SlidePaths": ["/home/u/Pictures/", "/srv/walls/"],
                                                    "SlideInterval": 600, "SlideshowMode": 2},
            "Wallpaper/org.kde.image/General": {"Image": "file:///home/u/old.jpg"}}})"},
        {"a colour", R"({"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.color", "config": {
            "Wallpaper/org.kde.color/General": {"Color": "#102030"}}})"},
    };
    platform::DesktopPicturesKde kde;
    const platform::DesktopScreen screen{"screen 0", "containment-1", 0};
    for (const auto& [kind, wallpaper] : wallpapers) {
        {
            QMutexLocker lock(&services->plasma->mutex);
            services->plasma->state = QString::fromStdString("[" + wallpaper + "]");
        }
        const nlohmann::json before = plasmaState();
        const auto users = kde.picture(screen);
        ASSERT_TRUE(users) << kind;
        EXPECT_EQ(users->path.empty(), std::string(kind) != "a picture") << kind;

        ASSERT_TRUE(kde.setPicture(screen, {"/home/u/.local/share/Nimbrel/still.png", {}, {}}).ok) << kind;
        EXPECT_EQ(plasmaState()[0]["wallpaperPlugin"], "org.kde.image") << kind;

        // As the restore gives it back: the recorded settings, and the picture file where there is one.
        platform::DesktopPicture back;
        back.path = users->path;
        back.options.native = users->options.native;
        ASSERT_TRUE(kde.setPicture(screen, back).ok) << kind;
        nlohmann::json expected = before;
        if (std::string(kind) == "Plasma's default") {
            // The keys ours wrote are Plasma's defaults again.
            expected[0]["config"]["Wallpaper/org.kde.image/General"] = {{"Image", ""}, {"FillMode", 2}};
        } else if (std::string(kind) == "a slideshow" || std::string(kind) == "a colour") {
            expected[0]["config"]["Wallpaper/org.kde.image/General"]["FillMode"] = 2;
            if (std::string(kind) == "a colour") {
                expected[0]["config"]["Wallpaper/org.kde.image/General"]["Image"] = "";
            }
        }
        EXPECT_EQ(asStored(plasmaState()), asStored(expected)) << kind;
        const auto again = kde.picture(screen);
        ASSERT_TRUE(again) << kind;
        EXPECT_EQ(again->path, users->path) << kind;
        EXPECT_EQ(again->options.native.at("wallpaperPlugin"), users->options.native.at("wallpaperPlugin"));
    }
    // Nothing recorded and no picture: refused, nothing changes.
    const nlohmann::json before = plasmaState();
    EXPECT_FALSE(kde.setPicture(screen, {}).ok);
    EXPECT_EQ(plasmaState(), before);
}

// A picture of ours goes to Nimbrel's plugin where the shell has it, with the still and the
// screen's frames folder (which exists before the plugin looks at it), and reads back as that picture;
// a shell without our plugin shows it through the image plugin. Either way the user's wallpaper comes
// back exactly.
TEST_F(DesktopServices, KdeShowsOurPicturesThroughOurPluginWhereTheShellHasIt) {
    struct Case {
        const char* name;
        QStringList known;
        std::string plugin;
    };
    const std::vector<Case> cases = {
        {"our plugin installed", {"Image", "Nimbrel", "Slideshow"}, platform::kPlasmaWallpaperPlugin},
        {"our plugin missing", {"Image", "Slideshow"}, "org.kde.image"},
        {"a shell without the plugin list", {}, "org.kde.image"},
    };
    namespace fs = std::filesystem;
    ASSERT_FALSE(platform::plasmaWallpaperFramesFolder(0).empty()) << "the test has no runtime folder";
    const platform::DesktopScreen screen{"screen 0", "containment-1", 0};
    const fs::path still = "/home/u/.local/share/Nimbrel/still 1.png";
    for (const Case& c : cases) {
        {
            QMutexLocker lock(&services->plasma->mutex);
            services->plasma->knownPlugins = c.known;
            services->plasma->state =
                R"([{"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.slideshow", "config": {
                "Wallpaper/org.kde.slideshow/General": {"SlidePaths": ["/srv/walls/"], "SlideInterval": 600}}}])";
        }
        platform::DesktopPicturesKde kde;
        const auto users = kde.picture(screen);
        ASSERT_TRUE(users) << c.name;
        ASSERT_TRUE(kde.setPicture(screen, {still, {}, {}}).ok) << c.name;
        const nlohmann::json state = plasmaState();
        EXPECT_EQ(state[0]["wallpaperPlugin"], c.plugin) << c.name;
        if (c.plugin == platform::kPlasmaWallpaperPlugin) {
            const auto& ours = state[0]["config"]["Wallpaper/com.nimbrel.wallpaper/General"];
            EXPECT_EQ(ours["Still"], platform::fileUriFromPath(still)) << c.name;
            EXPECT_EQ(ours["Frames"], platform::fileUriFromPath(platform::plasmaWallpaperFramesFolder(0)))
                << c.name;
            EXPECT_TRUE(fs::is_directory(platform::plasmaWallpaperFramesFolder(0))) << c.name;
        }
        const auto shown = kde.picture(screen);
        ASSERT_TRUE(shown) << c.name;
        EXPECT_EQ(shown->path, still) << c.name;

        platform::DesktopPicture back;
        back.path = users->path;
        back.options.native = users->options.native;
        ASSERT_TRUE(kde.setPicture(screen, back).ok) << c.name;
        const auto again = kde.picture(screen);
        ASSERT_TRUE(again) << c.name;
        EXPECT_EQ(again->options.native.at("wallpaperPlugin"), "org.kde.slideshow") << c.name;
        EXPECT_EQ(again->options.native.at("pluginSettings"), users->options.native.at("pluginSettings"))
            << c.name;
    }
    QMutexLocker lock(&services->plasma->mutex);
    services->plasma->knownPlugins.clear();
}

// Plasma 5 and Plasma 6 each take a package form of their own: the one for the running shell's
// version goes into the user's Plasma wallpapers before our picture is set, replacing the other's;
// where the shell names no version the session's (KDE_SESSION_VERSION) counts; a version we have no
// package for installs nothing.
TEST_F(DesktopServices, KdeInstallsOurPluginInTheFormOfTheRunningPlasma) {
    namespace fs = std::filesystem;
    const fs::path packages = fs::path(std::getenv("HOME")) / "packages";
    for (const char* major : {"5", "6"}) {
        const fs::path ui =
            packages / ("plasma" + std::string(major)) / "com.nimbrel.wallpaper" / "contents" / "ui";
        fs::create_directories(ui);
        ASSERT_TRUE(platform::writeFileAtomically(ui / "main.qml", std::string("// Plasma ") + major + "\n"));
        ASSERT_TRUE(platform::writeFileAtomically(ui / "SceneView.qml", "// shared\n"));
    }
    const fs::path installed =
        platform::dataHomeDirectory() / "plasma" / "wallpapers" / "com.nimbrel.wallpaper";
    struct Case {
        const char* version;
        const char* session;             // KDE_SESSION_VERSION; nullptr: unset
        std::optional<std::string> main; // nullopt: nothing installed
    };
    // In this order: each package replaces the one installed before.
    const std::vector<Case> cases = {
        {"5.27.5", nullptr, "// Plasma 5\n"}, {"6.3.6", nullptr, "// Plasma 6\n"},
        {"5.27.11", "6", "// Plasma 5\n"},    {"", "6", "// Plasma 6\n"},
        {"unknown", "5", "// Plasma 5\n"},    {"7.0.1", nullptr, std::nullopt},
        {"", nullptr, std::nullopt},          {"unknown", "x", std::nullopt},
    };
    const platform::DesktopScreen screen{"screen 0", "containment-1", 0};
    for (const Case& c : cases) {
        if (!c.main) {
            std::error_code error;
            fs::remove_all(installed, error);
        }
        if (c.session != nullptr) {
            ::setenv("KDE_SESSION_VERSION", c.session, 1);
        } else {
            ::unsetenv("KDE_SESSION_VERSION");
        }
        {
            QMutexLocker lock(&services->plasma->mutex);
            services->plasma->version = c.version;
            services->plasma->state =
                R"([{"id": 1, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {}}])";
        }
        platform::DesktopPicturesKde kde(packages);
        EXPECT_TRUE(kde.setPicture(screen, {"/home/u/still.png", {}, {}}).ok)
            << c.version << " / " << (c.session ? c.session : "unset");
        const auto main = platform::readFileBytes(installed / "contents" / "ui" / "main.qml", 4096,
                                                  platform::FileOwner::anyone);
        EXPECT_EQ(main, c.main) << c.version << " / " << (c.session ? c.session : "unset");
        if (c.main) {
            EXPECT_TRUE(fs::exists(installed / "contents" / "ui" / "SceneView.qml"))
                << c.version << " / " << (c.session ? c.session : "unset");
        }
    }
    ::unsetenv("KDE_SESSION_VERSION");
    QMutexLocker lock(&services->plasma->mutex);
    services->plasma->version = "5.27.5";
}

TEST_F(DesktopServices, XfceReadsAndSetsEveryMonitorAndWorkspace) {
    {
        QMutexLocker lock(&services->xfconf->mutex);
        services->xfconf->properties = {
            {"/backdrop/screen0/monitorHDMI-1/workspace0/last-image", "/home/u/sea.jpg"},
            {"/backdrop/screen0/monitorHDMI-1/workspace0/image-style", 3},
            {"/backdrop/screen0/monitorHDMI-1/workspace1/last-image", "/home/u/hill.jpg"},
            {"/backdrop/screen0/monitoreDP-1/workspace0/color-style", 0},
            {"/backdrop/single-workspace-mode", true},
        };
        services->xfconf->calls.clear();
    }
    platform::DesktopPicturesXfce xfce;
    const auto screens = xfce.screens();
    ASSERT_EQ(screens.size(), 3u);
    EXPECT_EQ(screens[0].name, "HDMI-1");
    EXPECT_EQ(screens[0].identity, "/backdrop/screen0/monitorHDMI-1/workspace0");
    EXPECT_EQ(screens[2].name, "eDP-1");
    const auto first = xfce.picture(screens[0]);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->path, "/home/u/sea.jpg");
    EXPECT_EQ(first->options.native.at("image-style"), "3");
    EXPECT_EQ(first->options.scaling, platform::PictureScaling::axesIndependently);
    EXPECT_FALSE(xfce.picture(screens[2])); // a workspace without a picture

    ASSERT_TRUE(xfce.setPicture(screens[2], {"/x/staged.png", {}, {}}).ok);
    EXPECT_EQ(xfce.picture(screens[2])->path, "/x/staged.png");
    EXPECT_EQ(xfce.picture(screens[2])->options.native.at("image-style"), "5");
    ASSERT_TRUE(xfce.setPicture(screens[0], *first).ok);
    EXPECT_EQ(xfce.picture(screens[0]), first);
    EXPECT_FALSE(xfce.setPicture({"x", "/backdrop/screen0/../../etc", -1}, *first).ok);

    QMutexLocker lock(&services->xfconf->mutex);
    EXPECT_TRUE(services->xfconf->calls.contains(
        "SetProperty xfce4-desktop /backdrop/screen0/monitoreDP-1/workspace0/last-image /x/staged.png "
        "QString"));
    EXPECT_TRUE(services->xfconf->calls.contains(
        "SetProperty xfce4-desktop /backdrop/screen0/monitoreDP-1/workspace0/image-style 5 int"));
}

namespace {

// A D-Bus dictionary of the given key and value types, with one entry.
template <typename Key, typename Value> QVariant dictionary(const Key& key, const Value& value) {
    QDBusArgument argument;
    argument.beginMap(QMetaType::fromType<Key>(), QMetaType::fromType<Value>());
    argument.beginMapEntry();
    argument << key << value;
    argument.endMapEntry();
    argument.endMap();
    return QVariant::fromValue(argument);
}

} // namespace

// An older or foreign service that answers with other types than the desktop's: nothing is read
// from such an answer, and the backend reports no places and no pictures instead of crashing.
TEST_F(DesktopServices, AnswersOfAnotherTypeReadAsNoAnswer) {
    const QString place = "/backdrop/screen0/monitorHDMI-1/workspace0/last-image";
    const std::vector<std::pair<const char*, QVariant>> xfconfAnswers = {
        {"a{ss}", dictionary(place, QString("/home/u/sea.jpg"))},
        {"a{si}", dictionary(place, 7)},
        {"a{ia{sv}}", dictionary(0, QVariantMap{{place, QString("/home/u/sea.jpg")}})},
        {"s", QVariant(QString("/home/u/sea.jpg"))},
        {"as", QVariant(QStringList{place})},
        {"i", QVariant(5)},
    };
    for (const auto& [signature, answer] : xfconfAnswers) {
        {
            QMutexLocker lock(&services->xfconf->mutex);
            services->xfconf->oddAnswer = answer;
        }
        platform::DesktopPicturesXfce xfce;
        EXPECT_TRUE(xfce.screens().empty()) << signature;
        EXPECT_FALSE(xfce.picture({"HDMI-1", "/backdrop/screen0/monitorHDMI-1/workspace0", -1})) << signature;
    }
    {
        QMutexLocker lock(&services->xfconf->mutex);
        services->xfconf->oddAnswer.reset();
    }

    const std::vector<std::pair<const char*, QVariant>> plasmaAnswers = {
        {"i", QVariant(3)},
        {"as", QVariant(QStringList{"[{\"id\": 3, \"screen\": 0}]"})},
        {"a{sv}", QVariant(QVariantMap{{"id", 3}})},
    };
    for (const auto& [signature, answer] : plasmaAnswers) {
        {
            QMutexLocker lock(&services->plasma->mutex);
            services->plasma->oddAnswer = answer;
        }
        platform::DesktopPicturesKde kde;
        EXPECT_TRUE(kde.screens().empty()) << signature;
        EXPECT_FALSE(kde.setPicture({"screen 0", "containment-3", 0}, {"/x.png", {}, {}}).ok) << signature;
    }
    QMutexLocker lock(&services->plasma->mutex);
    services->plasma->oddAnswer.reset();
}

// A service that never answers: every call gives up after its timeout and reports the failure.
TEST_F(DesktopServices, AHungServiceCantHoldTheCaller) {
    {
        QMutexLocker a(&services->plasma->mutex);
        QMutexLocker b(&services->xfconf->mutex);
        services->plasma->hang = true;
        services->xfconf->hang = true;
    }
    platform::DesktopPicturesKde kde;
    platform::DesktopPicturesXfce xfce;
    EXPECT_TRUE(kde.screens().empty());
    EXPECT_FALSE(kde.setPicture({"screen 0", "containment-3", 0}, {"/x.png", {}, {}}).ok);
    EXPECT_TRUE(xfce.screens().empty());
    QMutexLocker a(&services->plasma->mutex);
    QMutexLocker b(&services->xfconf->mutex);
    services->plasma->hang = false;
    services->xfconf->hang = false;
}

// The lock check asks logind while a plasmashell script still waits for its answer: the session's
// worker answers it at once; only the desktop's worker waits for the shell. The shell's reply is held
// until the lock's answer is in.
TEST_F(DesktopServices, TheLockCheckIsAnsweredWhileTheDesktopShellHoldsItsReply) {
    ::setenv("ORVANTA_TEST_MODE", "1", 1); // logind on the session bus
    {
        QMutexLocker lock(&services->plasma->mutex);
        services->plasma->state =
            R"([{"id": 3, "screen": 0, "wallpaperPlugin": "org.kde.image", "config": {}}])";
        services->plasma->hold = true;
    }
    services->logindSession->locked = true;
    const auto pumpUntil = [](const std::function<bool()>& done) {
        return test_support::pumpUntil(done, std::chrono::seconds(60));
    };
    QObject context;
    std::vector<std::string> answers;
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<std::size_t>(
            &context, [] { return platform::DesktopPicturesKde().screens().size(); },
            [&](std::size_t screens) { answers.push_back("screens " + std::to_string(screens)); });
    ASSERT_TRUE(pumpUntil([&] {
        QMutexLocker lock(&services->plasma->mutex);
        return !services->plasma->held.empty();
    }));

    platform::askSessionScreenLocked(&context,
                                     [&](bool locked) { answers.push_back(locked ? "locked" : "unlocked"); });
    ASSERT_TRUE(pumpUntil([&] { return !answers.empty(); }));
    EXPECT_EQ(answers, std::vector<std::string>{"locked"});

    {
        QMutexLocker lock(&services->plasma->mutex);
        services->plasma->releaseHeld();
    }
    ASSERT_TRUE(pumpUntil([&] { return answers.size() == 2; }));
    EXPECT_EQ(answers.back(), "screens 1");
    services->logindSession->locked = false;
}

#include "DesktopServicesTests.moc"
