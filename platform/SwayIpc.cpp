#include "platform/SwayIpc.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace platform {
namespace {

constexpr char kMagic[] = "i3-ipc";
constexpr std::size_t kMagicSize = sizeof(kMagic) - 1;
constexpr std::size_t kHeaderSize = kMagicSize + 2 * sizeof(std::uint32_t);

using Clock = std::chrono::steady_clock;

// A socket that closes with the object.
struct Socket {
    explicit Socket(int descriptor) : fd(descriptor) {}
    int fd = -1;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    ~Socket() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<decltype(left)>(left, 0, 1 << 30));
}

std::string systemFailure(const char* call) {
    return std::string(call) + ": " + std::strerror(errno);
}

// Waits until the socket is ready for `events`; why not before the deadline otherwise.
std::string await(int fd, short events, Clock::time_point deadline) {
    for (;;) {
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, remainingMs(deadline));
        if (ready > 0) {
            return {};
        }
        if (ready == 0) {
            return "sway did not answer in time";
        }
        if (errno != EINTR) {
            return systemFailure("poll");
        }
    }
}

std::string connectTo(int fd, const sockaddr_un& address, Clock::time_point deadline) {
    for (;;) {
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0) {
            return {};
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno == EINPROGRESS) {
            if (std::string failure = await(fd, POLLOUT, deadline); !failure.empty()) {
                return failure;
            }
            int error = 0;
            socklen_t size = sizeof(error);
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
                errno = error;
                return systemFailure("connect");
            }
            return {};
        }
        if (errno != EAGAIN) {
            return systemFailure("connect");
        }
        // The listener's queue is full (sway is busy): a moment later, within the deadline.
        if (remainingMs(deadline) == 0) {
            return "sway did not take the connection in time";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(remainingMs(deadline), 10)));
    }
}

std::string sendAll(int fd, const std::string& bytes, Clock::time_point deadline) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (std::string failure = await(fd, POLLOUT, deadline); !failure.empty()) {
            return failure;
        }
        const ssize_t count = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count < 0 && errno != EINTR && errno != EAGAIN) {
            return systemFailure("send");
        }
        sent += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    return {};
}

std::string receive(int fd, std::size_t size, std::string& bytes, Clock::time_point deadline) {
    bytes.resize(size);
    std::size_t received = 0;
    while (received < size) {
        if (std::string failure = await(fd, POLLIN, deadline); !failure.empty()) {
            return failure;
        }
        const ssize_t count = ::recv(fd, bytes.data() + received, size - received, 0);
        if (count == 0) {
            return "sway closed the connection before it answered";
        }
        if (count < 0 && errno != EINTR && errno != EAGAIN) {
            return systemFailure("recv");
        }
        received += count > 0 ? static_cast<std::size_t>(count) : 0;
    }
    return {};
}

} // namespace

SwayIpc::SwayIpc(std::string socket) : socket_(std::move(socket)) {
    if (socket_.empty()) {
        const char* variable = std::getenv("SWAYSOCK");
        socket_ = variable != nullptr ? variable : "";
    }
}

SwayIpc::Answer SwayIpc::request(Message type, const std::string& payload,
                                 std::chrono::milliseconds limit) const {
    const Clock::time_point deadline = Clock::now() + limit;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (socket_.empty()) {
        return {std::nullopt, "no IPC socket of sway's (SWAYSOCK is not set)"};
    }
    if (socket_.size() >= sizeof(address.sun_path)) {
        return {std::nullopt, "sway's IPC socket path is too long: " + socket_};
    }
    if (payload.size() > kMaximumAnswer) {
        return {std::nullopt, "the message is too long for sway"};
    }
    std::memcpy(address.sun_path, socket_.c_str(), socket_.size() + 1);
    const Socket socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (socket.fd < 0) {
        return {std::nullopt, systemFailure("socket")};
    }
    if (std::string failure = connectTo(socket.fd, address, deadline); !failure.empty()) {
        return {std::nullopt, "connecting to " + socket_ + ": " + failure};
    }
    std::string message(kMagic, kMagicSize);
    const std::uint32_t header[2] = {static_cast<std::uint32_t>(payload.size()),
                                     static_cast<std::uint32_t>(type)};
    message.append(reinterpret_cast<const char*>(header), sizeof(header));
    message += payload;
    if (std::string failure = sendAll(socket.fd, message, deadline); !failure.empty()) {
        return {std::nullopt, failure};
    }
    std::string answerHeader;
    if (std::string failure = receive(socket.fd, kHeaderSize, answerHeader, deadline); !failure.empty()) {
        return {std::nullopt, failure};
    }
    if (answerHeader.compare(0, kMagicSize, kMagic) != 0) {
        return {std::nullopt, "the answer does not start with \"i3-ipc\": not sway's IPC socket"};
    }
    std::uint32_t answerSize = 0;
    std::uint32_t answerType = 0;
    std::memcpy(&answerSize, answerHeader.data() + kMagicSize, sizeof(answerSize));
    std::memcpy(&answerType, answerHeader.data() + kMagicSize + sizeof(answerSize), sizeof(answerType));
    if (answerType != static_cast<std::uint32_t>(type)) {
        return {std::nullopt, "sway answered another message (type " + std::to_string(answerType) + ")"};
    }
    if (answerSize > kMaximumAnswer) {
        return {std::nullopt, "sway's answer is too long (" + std::to_string(answerSize) + " bytes)"};
    }
    std::string answer;
    if (std::string failure = receive(socket.fd, answerSize, answer, deadline); !failure.empty()) {
        return {std::nullopt, failure};
    }
    return {std::move(answer), {}};
}

} // namespace platform
