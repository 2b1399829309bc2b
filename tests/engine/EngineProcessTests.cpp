// The engine as a program: its quit entries and its launcher, with the real executable.
#include "EngineShellTestSupport.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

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

} // namespace
