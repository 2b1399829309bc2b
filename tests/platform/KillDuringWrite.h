#pragma once

#include "platform/Files.h"

#include <csignal>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

// Runs `write` in a child process that is killed (SIGKILL) right after `step` of its atomic write.
// True when the child died by that signal, so the write stopped exactly there.
namespace killtest {

inline platform::AtomicWriteStep& stepToDieAt() {
    static platform::AtomicWriteStep step = platform::AtomicWriteStep::renamed;
    return step;
}

inline bool killedDuringWrite(platform::AtomicWriteStep step, const std::function<void()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        stepToDieAt() = step;
        platform::setAtomicWriteStepHookForTesting([](platform::AtomicWriteStep reached) {
            if (reached == stepToDieAt()) {
                ::raise(SIGKILL);
            }
        });
        write();
        ::_exit(0);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

inline constexpr platform::AtomicWriteStep kEveryStep[] = {platform::AtomicWriteStep::temporaryWritten,
                                                           platform::AtomicWriteStep::temporaryFlushed,
                                                           platform::AtomicWriteStep::renamed};

} // namespace killtest
