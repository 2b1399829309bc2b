#include "engine/SignalSources.h"

#include <QObject>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <map>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace {

// The one pipe from the handlers to the main thread; a handler may only touch plain file descriptors.
int signalPipe[2] = {-1, -1};

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t written = ::write(signalPipe[1], &byte, 1);
    errno = savedErrno;
}

// The sources by signal, and the notifier that reads the pipe for all of them (main thread only).
struct Dispatch {
    std::map<int, SignalSource*> sources;
    std::unique_ptr<QSocketNotifier> notifier;
};

Dispatch& dispatch() {
    static Dispatch d;
    return d;
}

bool ensurePipe() {
    if (signalPipe[0] >= 0) {
        return true;
    }
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        signalPipe[0] = signalPipe[1] = -1;
        return false;
    }
    auto& d = dispatch();
    d.notifier = std::make_unique<QSocketNotifier>(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(d.notifier.get(), &QSocketNotifier::activated, [] {
        std::array<unsigned char, 64> buffer{};
        std::vector<int> arrived;
        for (;;) {
            const ssize_t n = ::read(signalPipe[0], buffer.data(), buffer.size());
            if (n <= 0) {
                break;
            }
            for (ssize_t i = 0; i < n; ++i) {
                if (std::find(arrived.begin(), arrived.end(), buffer[i]) == arrived.end()) {
                    arrived.push_back(buffer[i]);
                }
            }
        }
        for (int signal : arrived) {
            // A handler may end the process or remove sources; look each one up afresh.
            const auto found = dispatch().sources.find(signal);
            if (found != dispatch().sources.end()) {
                found->second->deliver();
            }
        }
    });
    return true;
}

} // namespace

std::unique_ptr<SignalSource> SignalSource::create(int signal, std::function<void()> handler) {
    if (signal <= 0 || signal > 255 || !ensurePipe()) {
        return nullptr;
    }
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    if (::sigaction(signal, &action, nullptr) != 0) {
        return nullptr;
    }
    std::unique_ptr<SignalSource> source(new SignalSource(signal, std::move(handler)));
    dispatch().sources[signal] = source.get();
    return source;
}

SignalSource::SignalSource(int signal, std::function<void()> handler)
    : signal_(signal), handler_(std::move(handler)) {}

void SignalSource::deliver() {
    if (handler_) {
        handler_();
    }
}

SignalSource::~SignalSource() {
    auto& d = dispatch();
    if (const auto found = d.sources.find(signal_); found != d.sources.end() && found->second == this) {
        d.sources.erase(found);
        ::signal(signal_, SIG_DFL);
    }
}

std::optional<pid_t> spawnWithDefaultSignals(const std::string& program,
                                             const std::vector<std::string>& arguments) {
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
    if (posix_spawnattr_init(&attributes) != 0) {
        return std::nullopt;
    }
    if (posix_spawn_file_actions_init(&actions) != 0) {
        posix_spawnattr_destroy(&attributes);
        return std::nullopt;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    for (int fd : {0, 1, 2}) {
        posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int result = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (result != 0) {
        return std::nullopt;
    }
    return pid;
}
