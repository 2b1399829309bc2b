#pragma once

// The engine and the studio as a user meets them: the real programs of the build on an X server, a
// window manager, a tray and a session bus of the test's own (SystemTestMain.cpp), in the test's
// temporary home, with the desktop pictures kept in a file the test reads back. The test sees the
// link as any other process of the session does, and the desktop through the X server.

#include "platform/DesktopPictures.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"
#include "tests/support/EngineProcess.h"
#include "tests/support/XWindowTree.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace system_test {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::childrenNamed;
using test_support::processEnded;

// Runs the event loop until the condition holds or a minute has passed: the programs start and end
// on a loaded machine.
template <typename Condition> bool pumpUntil(Condition condition, std::chrono::seconds limit = 60s) {
    return test_support::pumpUntil(condition, limit);
}

inline StudioIPCCommand named(std::string action) {
    StudioIPCCommand command;
    command.action = std::move(action);
    return command;
}

// Everything the link carried that this process could verify, in order of arrival.
struct LinkTraffic {
    std::vector<StudioIPCCommand> commands;
    std::vector<platform::NotificationUserInfo> stateNotices;
    std::vector<StudioStateSnapshot> history;
    std::optional<StudioStateSnapshot> latest;
    int states = 0;
    // The number of states that had come when the last "requestState" was seen.
    int statesWhenLastAsked = 0;
    int focusRequests = 0;
    int quitNotices = 0;
    std::vector<StudioMusicProgress> progress;
    // The toasts' messages, and how many states had come when each arrived.
    std::vector<std::string> toasts;
    std::vector<int> statesBeforeToast;

    std::size_t countOf(const std::string& action) const {
        return static_cast<std::size_t>(std::count_if(
            commands.begin(), commands.end(), [&](const StudioIPCCommand& c) { return c.action == action; }));
    }
};

class DesktopSession : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(x.windowManagerRuns() && x.trayHasOwner()) << "openbox and trayer run on the display";
        center = platform::makeDBusNotificationCenter();
        ASSERT_TRUE(center);
        center->observe(kStudioIPCCommandNotification, [this](const platform::NotificationUserInfo& info) {
            // A spilled command's file is the engine's to read (and remove), not a bystander's.
            if (info.count("spillFile")) {
                return;
            }
            if (std::optional<StudioIPCCommand> command = receiveCommand(info)) {
                if (command->action == "requestState") {
                    link.statesWhenLastAsked = link.states;
                }
                link.commands.push_back(*command);
            }
        });
        center->observe(kStudioIPCStateNotification, [this](const platform::NotificationUserInfo& info) {
            if (std::optional<StudioStateSnapshot> snapshot = decodeStateNotification(info)) {
                link.stateNotices.push_back(info);
                link.history.push_back(*snapshot);
                link.latest = std::move(snapshot);
                ++link.states;
            }
        });
        center->observe(kStudioIPCFocusNotification, [this](const platform::NotificationUserInfo& info) {
            link.focusRequests += decodeFocusRequest(info).has_value();
        });
        center->observe(kStudioIPCQuitNotification, [this](const platform::NotificationUserInfo& info) {
            link.quitNotices += verifyQuitNotice(info);
        });
        center->observe(kStudioIPCMusicProgressNotification,
                        [this](const platform::NotificationUserInfo& info) {
                            if (std::optional<StudioMusicProgress> progress = decodeMusicProgress(info)) {
                                link.progress.push_back(*progress);
                            }
                        });
        center->observe(kStudioIPCToastNotification, [this](const platform::NotificationUserInfo& info) {
            if (std::optional<std::string> message = decodeToastNotice(info)) {
                link.toasts.push_back(*message);
                link.statesBeforeToast.push_back(link.states);
            }
        });
        // The user's own picture on the desktop, as a file backend keeps it.
        QImage picture(32, 24, QImage::Format_RGB32);
        picture.fill(QColor(40, 90, 160));
        fs::create_directories(userPicture().parent_path());
        ASSERT_TRUE(picture.save(QString::fromStdString(userPicture().string())));
        std::ofstream(desktopFile()) << nlohmann::json({{"default", userPicture().string()}}).dump();
    }

    void TearDown() override {
        if (engine && engine->state() != QProcess::NotRunning) {
            test_support::signalProcess(engine->processId(), SIGTERM);
            if (!pumpUntil([&] { return engine->state() == QProcess::NotRunning; })) {
                engine->kill();
                engine->waitForFinished();
            }
        }
    }

    static fs::path home() { return std::getenv("HOME"); }
    static fs::path desktopFile() { return home() / "desktop.json"; }
    static fs::path userPicture() { return home() / "Pictures" / "mine.png"; }

    // The environment the programs run in: the test's own, outside test mode (so the engine keeps its
    // log in the state folder and starts its watchdog), with the desktop pictures in the test's file.
    static QProcessEnvironment programEnvironment() {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ORVANTA_TEST_MODE"));
        environment.insert(QString::fromUtf8(platform::kDesktopPicturesFileVariable),
                           QString::fromStdString(desktopFile().string()));
        return environment;
    }

    std::unique_ptr<QProcess> startProgram(const QString& name, const QStringList& arguments) const {
        auto process = std::make_unique<QProcess>();
        process->setProcessEnvironment(programEnvironment());
        const QString program = programFolder + QLatin1Char('/') + name;
        process->setProgram(programLauncher.isEmpty() ? program : programLauncher.front());
        process->setArguments(programLauncher.isEmpty()
                                  ? arguments
                                  : programLauncher.mid(1) + QStringList{program} + arguments);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        return process;
    }

    // Starts the engine and waits until its launch has finished. Past the first run unless `firstRun`.
    void startEngine(const QStringList& arguments = {}, bool firstRun = false) {
        if (!firstRun) {
            auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
            defaults->set("NimbrelFirstRunOnboardedV1", true);
            defaults->flush();
        }
        const std::size_t launchesBefore = launchesLogged();
        studioRequestsBefore = studioRequests();
        engine = startProgram(QStringLiteral("Nimbrel"), arguments);
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(pumpUntil([&] { return launchesLogged() > launchesBefore; }))
            << "the engine finished launching";
    }

    // How many launches the engine's log records.
    static std::size_t launchesLogged() { return occurrences("] Engine running\n"); }
    static std::size_t occurrences(const std::string& line) {
        const std::string log = test_support::readFile(test_support::engineLogFile());
        std::size_t count = 0;
        for (auto at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) {
            ++count;
        }
        return count;
    }

    std::uint32_t enginePid() const { return static_cast<std::uint32_t>(engine->processId()); }

    // The engine's running child named `name`; -1 while there is none.
    long childNamed(const std::string& name) const {
        for (long child : childrenNamed(engine->processId(), name)) {
            if (!processEnded(child)) {
                return child;
            }
        }
        return -1;
    }
    long studioPid() const { return childNamed("NimbrelStudio"); }
    // The engine's watchdog (a copy of the engine).
    long watchdogPid() const { return childNamed("Nimbrel"); }

    // The studio's window, once the window manager manages it and shows it.
    std::optional<xcb_window_t> studioWindow() {
        const long pid = studioPid();
        if (pid <= 0) {
            return std::nullopt;
        }
        const std::vector<xcb_window_t> windows = x.managedWindowsOf(static_cast<std::uint32_t>(pid));
        return windows.empty() ? std::nullopt : std::optional<xcb_window_t>(windows.front());
    }

    // The "requestState" commands seen that this test did not send (at least as many as there were).
    std::size_t studioRequests() const {
        const std::size_t seen = link.countOf("requestState");
        return seen - std::min(seen, requestsSent);
    }

    // Waits for the studio started since the engine's start or the last openStudio(): its window
    // shown and its first request for the state answered.
    ::testing::AssertionResult studioOpens() {
        if (!pumpUntil([&] { return studioWindow().has_value(); })) {
            return ::testing::AssertionFailure() << "no studio window";
        }
        if (!pumpUntil([&] {
                return studioRequests() > studioRequestsBefore && link.states > link.statesWhenLastAsked;
            })) {
            return ::testing::AssertionFailure() << "the studio's request for the state was not answered";
        }
        return ::testing::AssertionSuccess();
    }

    // Opens the studio from the engine, as the tray's item does, and waits for it.
    ::testing::AssertionResult openStudio() {
        studioRequestsBefore = studioRequests();
        send(named("openStudio"));
        return studioOpens();
    }

    void send(const StudioIPCCommand& command) {
        requestsSent += command.action == "requestState";
        sendCommand(*center, command);
        center->flush();
    }

    // The state after `command`. The engine takes commands in order, so the first state that shows
    // a marker sent after it (a saver delay no scenario uses, too long to ever start the saver) shows
    // everything the command did; a state the engine publishes by itself meanwhile can't be mistaken
    // for it.
    StudioStateSnapshot stateAfter(const StudioIPCCommand& command) {
        send(command);
        StudioIPCCommand marker = named("setSaverSeconds");
        marker.intValue = 1'000'000 + ++markersSent;
        send(marker);
        EXPECT_TRUE(
            pumpUntil([&] { return link.latest && link.latest->autoSaverSeconds == *marker.intValue; }));
        return link.latest.value_or(StudioStateSnapshot{});
    }

    // Makes `window` the active window through the window manager, then presses `keys` in it.
    static bool pressKeysIn(xcb_window_t window, const std::string& keys) {
        const std::string id = std::to_string(window);
        return std::system(
                   ("xdotool windowactivate --sync " + id + " && xdotool key --clearmodifiers " + keys)
                       .c_str()) == 0;
    }

    // The picture the desktop shows now.
    static std::string desktopShows() {
        std::ifstream in(desktopFile());
        const auto mapping = nlohmann::json::parse(in, nullptr, false);
        return mapping.is_object() && mapping.contains("default") && mapping["default"].is_string()
                   ? mapping["default"].get<std::string>()
                   : "";
    }
    static bool userPictureShown() { return desktopShows() == userPicture().string(); }
    // The calls that gave the user's picture back.
    static std::size_t restores() {
        std::size_t count = 0;
        std::ifstream in(desktopFile().string() + ".log");
        for (std::string line; std::getline(in, line);) {
            const auto entry = nlohmann::json::parse(line, nullptr, false);
            count += entry.is_object() && entry["path"] == userPicture().string() && entry["result"] == "ok";
        }
        return count;
    }

    // Where the programs are, and the command that runs them from there (none: they run as they are).
    QString programFolder = QStringLiteral(NIMBREL_BUILD_DIR "/bin");
    QStringList programLauncher;

    test_support::XWindowTree x;
    std::unique_ptr<platform::NotificationCenter> center;
    LinkTraffic link;
    std::unique_ptr<QProcess> engine;
    std::size_t requestsSent = 0;
    std::int64_t markersSent = 0;
    std::size_t studioRequestsBefore = 0;
};

} // namespace system_test
