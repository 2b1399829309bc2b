#pragma once

#include <QSocketNotifier>

#include <memory>
#include <sys/types.h>

namespace platform {

// True when `pid` names no process any more.
bool processGone(pid_t pid);

// Another process held through a pidfd, so that a process that later takes over its pid never
// stands in for it. The notifier reads as ready once the process has ended, also when it ended
// before the watch was opened. Main thread, like the notifier.
class ProcessExitWatch final {
public:
    // The watch of `pid`, or null with errno set: ESRCH when no such process runs, another value
    // when the kernel offers no pidfd.
    static std::unique_ptr<ProcessExitWatch> open(pid_t pid);

    ~ProcessExitWatch();
    ProcessExitWatch(const ProcessExitWatch&) = delete;
    ProcessExitWatch& operator=(const ProcessExitWatch&) = delete;

    QSocketNotifier* notifier() const { return notifier_.get(); }

    // Sends `signal` to the watched process through its pidfd. True when it was sent.
    bool sendSignal(int signal) const;

private:
    explicit ProcessExitWatch(int pidfd);

    int pidfd_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace platform
