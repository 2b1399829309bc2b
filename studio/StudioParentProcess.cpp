/*
 * Arms a one-time exit callback on a process and can ask that process to terminate; terminate()
 * depends on the watch and pid that a successful watch() stored.
 */
#include "studio/StudioParentProcess.h"

#include <csignal>
#include <unistd.h>

bool StudioParentProcess::watch(pid_t pid, QObject* context, std::function<void()> onExit) {
    if (pid <= 1 || watch_) {
        return false;
    }
    watch_ = platform::ProcessExitWatch::open(pid);
    if (!watch_) {
        return false;
    }
    pid_ = pid;
    // Shared with the lambda, so a notifier that activates again doesn't call onExit twice.
    auto fired = std::make_shared<bool>(false);
    QObject::connect(watch_->notifier(), &QSocketNotifier::activated, context, [fired, onExit] {
        if (!*fired) {
            *fired = true;
            onExit();
        }
    });
    return true;
}

bool StudioParentProcess::terminate() const {
    if (!watch_ || ::getppid() != pid_) {
        return false;
    }
    return watch_->sendSignal(SIGTERM);
}
