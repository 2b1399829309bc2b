#pragma once

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace test_support {

// A listening Unix socket at `path` that stands in for sway's IPC socket where sway itself can't give
// the case (answers sway never gives, a sway that never answers). `serve` gets each connection once
// it is accepted; the socket and the thread end with the object. Without `serve` no connection is
// ever accepted.
class FakeSwaySocket {
public:
    using Serve = std::function<void(int connection)>;

    FakeSwaySocket(const std::filesystem::path& path, Serve serve) : path_(path), serve_(std::move(serve)) {
        std::filesystem::remove(path_);
        listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, path_.c_str(), sizeof(address.sun_path) - 1);
        const bool listening =
            listener_ >= 0 &&
            ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
            ::listen(listener_, 4) == 0 && ::pipe2(stop_, O_CLOEXEC) == 0;
        if (listening && serve_) {
            thread_ = std::thread([this] { run(); });
        }
    }
    ~FakeSwaySocket() {
        if (stop_[1] >= 0) {
            const char byte = 0;
            static_cast<void>(::write(stop_[1], &byte, 1));
        }
        if (thread_.joinable()) {
            thread_.join();
        }
        for (int fd : {listener_, stop_[0], stop_[1]}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
        std::filesystem::remove(path_);
    }
    FakeSwaySocket(const FakeSwaySocket&) = delete;
    FakeSwaySocket& operator=(const FakeSwaySocket&) = delete;

    // One message read from a connection: its type and payload; none when the peer closed first.
    struct Message {
        std::uint32_t type = 0;
        std::string magic;
        std::string payload;
    };
    static std::optional<Message> read(int connection) {
        std::string header(14, '\0');
        if (!readAll(connection, header.data(), header.size())) {
            return std::nullopt;
        }
        Message message;
        message.magic = header.substr(0, 6);
        std::uint32_t size = 0;
        std::memcpy(&size, header.data() + 6, 4);
        std::memcpy(&message.type, header.data() + 10, 4);
        message.payload.resize(size);
        if (!readAll(connection, message.payload.data(), size)) {
            return std::nullopt;
        }
        return message;
    }
    // An answer in sway's form: `magic`, the length given (the payload's own unless told) and type.
    static std::string answer(std::uint32_t type, const std::string& payload,
                              std::optional<std::uint32_t> length = std::nullopt,
                              const std::string& magic = "i3-ipc") {
        const std::uint32_t header[2] = {length.value_or(static_cast<std::uint32_t>(payload.size())), type};
        return magic + std::string(reinterpret_cast<const char*>(header), sizeof(header)) + payload;
    }
    static void write(int connection, const std::string& bytes) {
        static_cast<void>(::send(connection, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Waits until the peer closes the connection or the socket ends.
    void awaitClose(int connection) const {
        pollfd entries[2] = {{connection, POLLIN, 0}, {stop_[0], POLLIN, 0}};
        char byte = 0;
        while (::poll(entries, 2, -1) > 0 && !(entries[1].revents & POLLIN) &&
               ::recv(connection, &byte, 1, 0) > 0) {
        }
    }

private:
    static bool readAll(int fd, char* data, std::size_t size) {
        std::size_t done = 0;
        while (done < size) {
            const ssize_t count = ::recv(fd, data + done, size - done, 0);
            if (count <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(count);
        }
        return true;
    }

    void run() {
        for (;;) {
            pollfd entries[2] = {{listener_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(entries, 2, -1) < 0 || (entries[1].revents & POLLIN)) {
                return;
            }
            const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) {
                continue;
            }
            serve_(connection);
            ::close(connection);
        }
    }

    std::filesystem::path path_;
    Serve serve_;
    int listener_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};

} // namespace test_support
