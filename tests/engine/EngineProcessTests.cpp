// The engine as a program: its quit entries and its launcher, with the real executable.
#include "EngineShellTestSupport.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell_test::pumpUntil;
using shell_test::readFile;
using test_support::childrenNamed;
using test_support::engineRunning;
using test_support::startEngine;

fs::path logFile() {
    return test_support::engineLogFile();
}

std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++n;
    }
    return n;
}

TEST(EngineProcess, EveryQuitEntryCleansUpOnceAndExitsZero) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    auto center = platform::makeDBusNotificationCenter();
    ASSERT_TRUE(center);

    struct Entry {
        const char* what;
        std::function<void(QProcess&)> quit;
    };
    const auto signal = [](int number) {
        return [number](QProcess& engine) { test_support::signalProcess(engine.processId(), number); };
    };
    const std::vector<Entry> entries = {
        {"SIGTERM", signal(SIGTERM)},
        {"SIGINT", signal(SIGINT)},
        {"SIGHUP", signal(SIGHUP)},
        {"the studio's quitEngine",
         [&](QProcess&) {
             StudioIPCCommand command;
             command.action = "quitEngine";
             sendCommand(*center, command);
             center->flush();
         }},
    };
    for (const Entry& entry : entries) {
        SCOPED_TRACE(entry.what);
        fs::remove(logFile());
        auto engine = startEngine();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
        entry.quit(*engine);
        ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
        EXPECT_EQ(engine->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(engine->exitCode(), 0);
        EXPECT_EQ(count(readFile(logFile()), "] Quit cleanup done\n"), 1u);
    }
}

// The names in the engine's thread list; the main thread's is the program's.
std::vector<std::string> threadNames(qint64 pid) {
    std::vector<std::string> names;
    std::error_code error;
    const fs::path tasks = "/proc/" + std::to_string(pid) + "/task";
    for (const auto& task : fs::directory_iterator(tasks, error)) {
        if (task.path().filename() == std::to_string(pid)) {
            continue;
        }
        std::string name = readFile(task.path() / "comm");
        while (!name.empty() && name.back() == '\n') {
            name.pop_back();
        }
        if (!name.empty()) { // a thread that ended while being read
            names.push_back(std::move(name));
        }
    }
    return names;
}

TEST(EngineProcess, EveryThreadOfARunningEngineHasAName) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // Mesa's software renderer starts a pool of unnamed compute threads of its own; with no worker
    // threads it draws on the caller's, and what is left is what the engine starts.
    qputenv("LP_NUM_THREADS", "0");
    auto engine = startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
    const qint64 pid = engine->processId();
    const std::string program = readFile("/proc/" + std::to_string(pid) + "/comm");
    ASSERT_EQ(program, "Nimbrel\n");

    // A thread starts under the program's name and takes its own a moment later: wait until every
    // one has, with the stages drawing and the engine's queues started.
    std::vector<std::string> names;
    const auto allNamed = [&] {
        names = threadNames(pid);
        return std::find(names.begin(), names.end(), "Nimbrel") == names.end();
    };
    const bool named = pumpUntil(allNamed);
    std::string list;
    for (const std::string& n : names) {
        list += n + " ";
    }
    EXPECT_TRUE(named) << list;
    EXPECT_NE(std::find(names.begin(), names.end(), "Logger"), names.end()) << list;

    test_support::signalProcess(pid, SIGTERM);
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitCode(), 0);
}

TEST(EngineProcess, TheLauncherOpensTheStudioOfTheRunningEngine) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    // The test's X server has no tray: the engine runs on.
    fs::remove(logFile());
    auto engine = startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
    EXPECT_NE(readFile(logFile()).find("No system tray"), std::string::npos);
    EXPECT_TRUE(childrenNamed(engine->processId(), "NimbrelStudio").empty());

    // The launcher's command, with the program of the build.
    const std::string entry = readFile(NIMBREL_BUILD_DIR "/share/applications/com.nimbrel.studio.desktop");
    const auto execAt = entry.find("\nExec=Nimbrel ");
    ASSERT_NE(execAt, std::string::npos);
    const std::string options = entry.substr(execAt + 14, entry.find('\n', execAt + 1) - execAt - 14);
    // Its file list (%F) is empty when the launcher is started by itself.
    EXPECT_EQ(options, "--open-studio %F");
    auto launcher = startEngine({QStringLiteral("--open-studio")});
    ASSERT_TRUE(pumpUntil([&] { return launcher->state() == QProcess::NotRunning; }));
    EXPECT_EQ(launcher->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([&] { return childrenNamed(engine->processId(), "NimbrelStudio").size() == 1; }));

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitCode(), 0);
}

// SIGTERM while the studio runs: the studio ends before the engine does, and Qt never has to end
// a still running child for it.
TEST(EngineProcess, TheStudioEndsBeforeTheEngineOnSigterm) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    fs::remove(logFile());
    auto engine = startEngine({QStringLiteral("--open-studio")}, QProcess::MergedChannels);
    ASSERT_TRUE(engine->waitForStarted());
    std::string output;
    const auto read = [&] { output += engine->readAll().toStdString(); };
    ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
    std::vector<long> studio;
    ASSERT_TRUE(pumpUntil(
        [&] { return (studio = childrenNamed(engine->processId(), "NimbrelStudio")).size() == 1; }, 30000ms));

    ASSERT_GT(engine->processId(), 0) << "the engine runs";
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(pumpUntil([&] {
        read();
        return engine->state() == QProcess::NotRunning;
    }));
    EXPECT_TRUE(test_support::processEnded(studio.front()));
    read();
    EXPECT_EQ(engine->exitCode(), 0);
    EXPECT_EQ(output.find("Destroyed while process"), std::string::npos) << output;
}

// The active theme as the engine stored it.
std::string storedActiveTheme() {
    const auto defaults = platform::UserDefaults::openFile(
        platform::UserDefaults::applicationFile(platform::DefaultsDomain::engine));
    return defaults->stringValue("ActiveThemeIdPref").value_or("");
}

TEST(EngineProcess, ThemePacksOnTheCommandLineOpenInTheRunningEngine) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const fs::path packs = fs::path(std::getenv("HOME")) / "Downloads";
    engine_test::writeTheme(packs / "first pack", "first-pack");
    engine_test::writeTheme(packs / "second pack", "second-pack");

    // Named at the first start: opened once the launch is done.
    fs::remove(logFile());
    auto engine = startEngine({QString::fromStdString((packs / "first pack").string())});
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
    EXPECT_TRUE(pumpUntil([] { return storedActiveTheme() == "first-pack"; }, 30000ms));

    // Named at a second start: handed to the running engine, which opens it.
    auto second =
        startEngine({QStringLiteral("file://") + QString::fromStdString((packs / "second pack").string())});
    ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }));
    EXPECT_EQ(second->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([] { return storedActiveTheme() == "second-pack"; }, 30000ms));

    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitCode(), 0);
}

// The pond files the engine keeps in `folder` (its backups aside).
std::vector<fs::path> pondFiles(const fs::path& folder) {
    std::vector<fs::path> found;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        const std::string name = entry.path().filename().string();
        if (name.starts_with("koi_pond_") && name.ends_with(".json") &&
            name.find("backup") == std::string::npos) {
            found.push_back(entry.path());
        }
    }
    return found;
}

// Starts the engine, waits until it runs and has kept a pond, and ends it.
void runEngineOnce(const fs::path& pondFolder) {
    fs::remove(logFile());
    auto engine = startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
    EXPECT_TRUE(pumpUntil([&] { return !pondFiles(pondFolder).empty(); }, 30000ms));
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitCode(), 0);
}

// Replaces an application folder with a link to `target`, made with `mode`.
void linkFolder(const fs::path& folder, const fs::path& target, fs::perms mode) {
    fs::remove_all(folder);
    fs::create_directories(target);
    fs::permissions(target, mode);
    fs::create_directory_symlink(target, folder);
}

// The data and settings folders linked into a synced folder, as a dotfile manager links them.
TEST(EngineProcess, LinkedDataAndSettingsFoldersKeepThePondAndTheSettingsAcrossARestart) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const fs::path synced = fs::path(std::getenv("HOME")) / "Sync";
    const fs::path data = synced / "data";
    const fs::path settings = synced / "settings";
    linkFolder(fs::path(std::getenv("XDG_DATA_HOME")) / "Nimbrel", data, fs::perms::owner_all);
    linkFolder(fs::path(std::getenv("XDG_CONFIG_HOME")) / "Nimbrel", settings,
               fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                   fs::perms::others_exec);

    runEngineOnce(data);
    const std::vector<fs::path> ponds = pondFiles(data);
    ASSERT_FALSE(ponds.empty());
    const std::string pond = readFile(ponds.front());
    // Settings the engine itself stores on its first start.
    EXPECT_NE(readFile(settings / "engine.json").find("\"GlobalMasterVolumePref\""), std::string::npos);

    // A setting the engine stores, then a second start: the same pond and the setting are read back.
    auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
    defaults->set("LinkedFolderMark", std::string("kept"));
    defaults->flush();
    runEngineOnce(data);
    EXPECT_EQ(readFile(ponds.front()), pond);
    EXPECT_NE(readFile(settings / "engine.json").find("\"LinkedFolderMark\""), std::string::npos);
    EXPECT_EQ(readFile(logFile()).find("Folder "), std::string::npos) << readFile(logFile());
}

// A link that is not the user's own link to a folder only the user may write in is refused, and the
// log says why; nothing is saved through it.
TEST(EngineProcess, LinkedFoldersOthersCouldChangeAreRefusedWithTheirReason) {
    int argc = 1;
    char name[] = "engine_shell_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    const fs::path dataLink = fs::path(std::getenv("XDG_DATA_HOME")) / "Nimbrel";
    const fs::path shared = fs::path(std::getenv("HOME")) / "shared";
    struct Case {
        const char* what;
        fs::perms mode;
        bool linkOfAnotherUser;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"a folder anyone may write in", fs::perms::all, false, "a folder others may write in"},
        {"a folder its group may write in", fs::perms::owner_all | fs::perms::group_all, false,
         "a folder others may write in"},
        {"a link of another user", fs::perms::owner_all, true, "a link of another user"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        linkFolder(dataLink, shared, c.mode);
        if (c.linkOfAnotherUser) {
            if (::geteuid() != 0) {
                continue; // only root can give a link to another user
            }
            ASSERT_EQ(::lchown(dataLink.c_str(), 65534, 65534), 0);
        }
        fs::remove(logFile());
        auto engine = startEngine();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(pumpUntil(engineRunning, 30000ms));
        // The log names the link; the folder it points to is below the home, so the log hides its name.
        const std::string expected = "Folder " + dataLink.string() + " is ";
        const auto noted = [&] {
            const std::string log = readFile(logFile());
            const auto at = log.find(expected);
            return at == std::string::npos ? std::string() : log.substr(at, log.find('\n', at) - at);
        };
        EXPECT_TRUE(pumpUntil([&] { return noted().find(c.reason) != std::string::npos; }))
            << readFile(logFile());
        test_support::signalProcess(engine->processId(), SIGTERM);
        ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
        EXPECT_EQ(count(readFile(logFile()), expected), 1u) << readFile(logFile());
        EXPECT_NE(noted().find(": nothing is saved in it"), std::string::npos) << noted();
        // Neither a file nor a subfolder is made through the link.
        std::string made;
        for (const auto& entry : fs::recursive_directory_iterator(shared)) {
            made += entry.path().string() + "\n";
        }
        EXPECT_EQ(made, "");
        fs::remove(dataLink);
        fs::remove_all(shared);
    }
}

} // namespace
