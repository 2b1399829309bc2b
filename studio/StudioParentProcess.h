#pragma once

#include "platform/ProcessExitWatch.h"

#include <QObject>

#include <functional>
#include <memory>
#include <sys/types.h>

// The engine that started the studio, held through a pidfd opened at start: the studio ends when it
// ends, and Quit may ask it to terminate. Main thread.
class StudioParentProcess final {
public:
    StudioParentProcess() = default;
    StudioParentProcess(const StudioParentProcess&) = delete;
    StudioParentProcess& operator=(const StudioParentProcess&) = delete;

    // Watches `pid` (> 1). `onExit` runs once on the main thread when the process ends, also when it
    // had ended before the watch was armed. False when `pid` names no process (nothing is watched
    // then) or the kernel offers no pidfd.
    bool watch(pid_t pid, QObject* context, std::function<void()> onExit);

    // Sends SIGTERM to the watched process, through its pidfd so that a reused pid can't take the
    // signal, and only while that process is this process's own parent: a "--parent-pid" naming any
    // other process is never signalled. True when the signal was sent.
    bool terminate() const;

    bool isWatching() const { return watch_ != nullptr; }

private:
    pid_t pid_ = 0;
    std::unique_ptr<platform::ProcessExitWatch> watch_;
};
