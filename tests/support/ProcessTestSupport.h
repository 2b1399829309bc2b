#pragma once

// Small helpers for tests that watch other processes: read a file they write, wait for a condition.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace test_support {

inline std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Polls `condition` until it holds or `limit` has passed; whether it holds.
template <typename Condition> bool waitFor(Condition condition, std::chrono::seconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        if (condition()) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return condition();
}

// Sends `signal` to the process `pid` when it names one; whether it was sent. A child that already
// ended or never started reads as id 0 or -1, where kill() would signal the whole test run.
inline bool signalProcess(long long pid, int signal) {
    return pid > 0 && ::kill(static_cast<pid_t>(pid), signal) == 0;
}

} // namespace test_support
