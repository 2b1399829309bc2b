#pragma once

#include <cstdint>
#include <functional>

// The main thread's queue as the sound engine sees it: delayed tasks that run one at a time on the main
// thread. The engine backs it with its event loop; tests use a queue of their own.
class AudioMainQueue {
public:
    using TaskId = std::uint64_t;

    virtual ~AudioMainQueue() = default;
    // Runs `task` on the main thread once `delaySeconds` have passed (0: as soon as possible). Any thread.
    virtual TaskId postAfter(double delaySeconds, std::function<void()> task) = 0;
    // Drops a task that has not started; an unknown or finished id is ignored. Main thread.
    virtual void cancel(TaskId id) = 0;
    // True on the thread that runs the tasks.
    virtual bool isMainThread() const = 0;
};
