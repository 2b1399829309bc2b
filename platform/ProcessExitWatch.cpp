#include "platform/ProcessExitWatch.h"

#include <cerrno>
#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

namespace platform {

bool processGone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

std::unique_ptr<ProcessExitWatch> ProcessExitWatch::open(pid_t pid) {
    if (pid <= 0) {
        errno = ESRCH;
        return nullptr;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return nullptr;
    }
    return std::unique_ptr<ProcessExitWatch>(new ProcessExitWatch(pidfd));
}

ProcessExitWatch::ProcessExitWatch(int pidfd)
    : pidfd_(pidfd), notifier_(std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read)) {}

ProcessExitWatch::~ProcessExitWatch() {
    notifier_.reset();
    ::close(pidfd_);
}

bool ProcessExitWatch::sendSignal(int signal) const {
    return ::syscall(SYS_pidfd_send_signal, pidfd_, signal, nullptr, 0) == 0;
}

} // namespace platform
