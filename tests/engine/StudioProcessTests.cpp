#include "engine/StudioProcess.h"

#include "platform/Files.h"
#include "tests/support/EngineProcess.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// An executable file in the test's home with `content`.
fs::path executable(const std::string& name, const std::string& content) {
    const fs::path file = fs::path(std::getenv("HOME")) / name;
    std::ofstream(file) << content;
    fs::permissions(file, fs::perms::owner_all);
    return file;
}

class StudioChild : public ::testing::Test {
protected:
    int argc = 1;
    char name[13] = "engine_tests";
    char* argv[2] = {name, nullptr};
    QCoreApplication app{argc, argv};
};

TEST_F(StudioChild, StartsFromTheOverrideElseBesideTheEngine) {
    EXPECT_EQ(StudioProcess(fs::path("/opt/x/Studio")).executableURL(), fs::path("/opt/x/Studio"));
    EXPECT_EQ(StudioProcess(std::nullopt).executableURL(),
              platform::executablePath().parent_path() / "NimbrelStudio");
}

TEST_F(StudioChild, OneChildAtATimeUntilItHasEnded) {
    // A studio that tells its arguments and runs until it is terminated.
    const fs::path told = fs::path(std::getenv("HOME")) / "arguments";
    const fs::path studio =
        executable("studio", "#!/bin/sh\necho \"$@\" > '" + told.string() + "'\nexec sleep 600\n");
    StudioProcess process(studio);
    EXPECT_FALSE(process.child());
    process.setLaunchPending();
    EXPECT_TRUE(process.isLaunchPending());
    ASSERT_TRUE(process.start(process.executableURL(), true));
    EXPECT_FALSE(process.isLaunchPending());
    ASSERT_TRUE(test_support::pumpUntil([&] { return process.isRunning(); }));
    const QProcess* first = process.child();

    // A second start while it runs makes no second child.
    process.setLaunchPending();
    EXPECT_FALSE(process.start(process.executableURL(), false));
    EXPECT_FALSE(process.isLaunchPending());
    EXPECT_EQ(process.child(), first);
    ASSERT_TRUE(test_support::pumpUntil([&] {
        std::ifstream in(told);
        std::string line;
        return std::getline(in, line) &&
               line == "--parent-pid " + std::to_string(::getpid()) + " --open-pond";
    }));

    // Terminated, it is seen to end; then a start makes a new child.
    bool ended = false;
    process.whenEnded([&] { ended = true; });
    process.terminate();
    ASSERT_TRUE(test_support::pumpUntil([&] { return ended; }));
    EXPECT_FALSE(process.isRunning());
    ASSERT_TRUE(process.start(process.executableURL(), false));
    EXPECT_NE(process.child(), nullptr);
    ASSERT_TRUE(test_support::pumpUntil([&] { return process.isRunning(); }));
    process.terminate();
    ASSERT_TRUE(test_support::pumpUntil([&] { return !process.isRunning(); }));
}

TEST_F(StudioChild, AChildThatCantStartIsLetGo) {
    // Executable by its mode, but no program the system can run.
    StudioProcess process(executable("broken-studio", std::string("\x7f"
                                                                  "ELF\x01garbage",
                                                                  12)));
    ASSERT_TRUE(process.start(process.executableURL(), false));
    EXPECT_TRUE(test_support::pumpUntil([&] { return process.child() == nullptr; }));
    EXPECT_FALSE(process.isRunning());
    bool ended = false;
    process.whenEnded([&] { ended = true; });
    EXPECT_TRUE(ended) << "with no child, at once";
}

} // namespace
