#include "studio/StudioParentProcess.h"

#include <csignal>
#include <sys/syscall.h>
#include <unistd.h>

StudioParentProcess::~StudioParentProcess() {
    notifier_.reset();
    if (pidfd_ >= 0) {
        ::close(pidfd_);
    }
}

bool StudioParentProcess::watch(pid_t pid, QObject* context, std::function<void()> onExit) {
    if (pid <= 1 || pidfd_ >= 0) {
        return false;
    }
    const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (pidfd < 0) {
        return false;
    }
    pid_ = pid;
    pidfd_ = pidfd;
    // A pidfd reads as ready once its process has ended, also when that happened before this line.
    notifier_ = std::make_unique<QSocketNotifier>(pidfd, QSocketNotifier::Read);
    auto fired = std::make_shared<bool>(false);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, context, [fired, onExit] {
        if (!*fired) {
            *fired = true;
            onExit();
        }
    });
    return true;
}

bool StudioParentProcess::terminate() const {
    if (pidfd_ < 0 || ::getppid() != pid_) {
        return false;
    }
    return ::syscall(SYS_pidfd_send_signal, pidfd_, SIGTERM, nullptr, 0) == 0;
}
