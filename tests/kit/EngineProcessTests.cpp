#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

using test_support::readFile;
using test_support::waitFor;

// Starts the engine outside test mode, so that its log lands in the temporary XDG state folder.
pid_t startEngine() {
    std::vector<std::string> env;
    for (char** entry = environ; *entry; ++entry) {
        if (!std::string_view(*entry).starts_with("ORVANTA_TEST_MODE=")) {
            env.emplace_back(*entry);
        }
    }
    std::vector<char*> envp;
    for (auto& entry : env) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    std::string program = NIMBREL_BUILD_DIR "/bin/Nimbrel";
    char* argv[] = {program.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) {
        return -1;
    }
    return pid;
}

} // namespace

TEST(EngineProcess, QuitsCleanlyOnTerminationSignals) {
    const fs::path log = fs::path(std::getenv("XDG_STATE_HOME")) / "Nimbrel" / "logs" / "nimbrel.log";
    for (int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(strsignal(signal));
        fs::remove(log);
        const pid_t pid = startEngine();
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(
            waitFor([&] { return readFile(log).find("] Engine running\n") != std::string::npos; }, 30s))
            << readFile(log);
        ASSERT_TRUE(test_support::signalProcess(pid, signal));
        int status = 0;
        ASSERT_TRUE(waitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 30s));
        EXPECT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        const std::string text = readFile(log);
        EXPECT_TRUE(text.starts_with("[")) << text;
        EXPECT_NE(text.find("=== Nimbrel Started: v"), std::string::npos);
        EXPECT_NE(text.find("] Quit requested by signal\n"), std::string::npos);
        EXPECT_TRUE(text.ends_with("] Engine stopped\n")) << text;
    }
}
