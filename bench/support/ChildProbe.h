#pragma once

// Runs this benchmark program again as a child with one probe argument and collects what the child
// prints, for benchmarks that time a whole process from its start (first frames).

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <string>

extern char** environ;

namespace benchprobe {

inline double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

struct ChildOutput {
    double spawnedAtSeconds = 0; // monotonic time just before the child was started
    std::string text;            // everything the child wrote to its standard output
};

// Starts "<this program> <flag> <mode>", waits for it to end and returns its output; none when it
// can't be started.
inline std::optional<ChildOutput> runSelf(const char* flag, const std::string& mode) {
    char self[4096] = {};
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    int out[2];
    if (n <= 0 || ::pipe(out) != 0) {
        return std::nullopt;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string flagText = flag;
    std::string modeText = mode;
    char* argv[] = {self, flagText.data(), modeText.data(), nullptr};
    pid_t pid = 0;
    ChildOutput output;
    output.spawnedAtSeconds = monotonicSeconds();
    const int spawned = ::posix_spawn(&pid, self, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }
    char buffer[256];
    ssize_t got = 0;
    while ((got = ::read(out[0], buffer, sizeof buffer)) > 0) {
        output.text.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return output;
}

} // namespace benchprobe
