#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// A client of sway's IPC socket. Each message goes as "i3-ipc", its payload's length and its type
// (both 32 bits, the machine's byte order), then the payload (JSON or a command); sway answers in
// the same form with the message's type. Every request has a connection of its own and gives up at
// its deadline. It blocks the calling thread: call it on a worker.
namespace platform {

class SwayIpc {
public:
    enum class Message : std::uint32_t {
        runCommand = 0,
        getWorkspaces = 1,
        getOutputs = 3,
        getTree = 4,
        getBarConfig = 6,
        getVersion = 7,
    };

    // sway's answer, or why none came.
    struct Answer {
        std::optional<std::string> payload;
        std::string failure;
    };

    // The largest answer taken (a big tree is some megabytes).
    static constexpr std::uint32_t kMaximumAnswer = 64u << 20;

    // `socket`: the IPC socket's path; empty takes $SWAYSOCK.
    explicit SwayIpc(std::string socket = {});
    const std::string& socket() const { return socket_; }

    // Sends one message and waits for the answer as long as `limit`.
    Answer request(Message type, const std::string& payload, std::chrono::milliseconds limit) const;

private:
    std::string socket_;
};

} // namespace platform
