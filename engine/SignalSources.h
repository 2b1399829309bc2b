#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

class QSocketNotifier;

// Signals delivered to the event loop: a sigaction handler writes the signal's number to a pipe that a
// notifier on the main thread reads, so the handler's work runs as ordinary main-thread code.
class SignalSource final {
public:
    // Installs the handler for `signal` and calls `handler` on the main thread once per delivery
    // (deliveries that arrive together may be merged). None when the pipe or the handler can't be set
    // up. Main thread.
    static std::unique_ptr<SignalSource> create(int signal, std::function<void()> handler);
    ~SignalSource();
    SignalSource(const SignalSource&) = delete;
    SignalSource& operator=(const SignalSource&) = delete;

    int signalNumber() const { return signal_; }
    // Runs the handler; called by the pipe's reader.
    void deliver();

private:
    SignalSource(int signal, std::function<void()> handler);

    int signal_;
    std::function<void()> handler_;
};

// Starts `program` with `arguments` (the program path first), standard input, output and error on the
// null device, the default disposition of SIGTERM, SIGINT and SIGHUP and no blocked signals, whatever
// this process set for itself. The child's pid, or none.
std::optional<pid_t> spawnWithDefaultSignals(const std::string& program,
                                             const std::vector<std::string>& arguments);
