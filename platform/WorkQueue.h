#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

// A serial queue on one named thread of its own: jobs run one at a time, in the order they were
// posted, so a later job sees what an earlier one did. The thread starts with the first job and
// carries the queue's name, which the system's thread list shows (/proc/PID/task/*/comm, at most 15
// bytes). Thread-safe; posting only takes a short lock, never waits for a running job, and allocates
// nothing once the queue has held that many jobs before (for a job whose captures fit in
// std::function's own room, such as one pointer) and its thread runs.
namespace platform {

class WorkQueue {
public:
    // What `shutdown` does with the jobs that have not started yet.
    enum class Pending { run, drop };

    explicit WorkQueue(std::string_view name);
    // Runs the pending jobs, then ends the thread.
    ~WorkQueue();
    WorkQueue(const WorkQueue&) = delete;
    WorkQueue& operator=(const WorkQueue&) = delete;

    // Queues `job` behind every job posted before it; false (and the job dropped) once the queue
    // has been shut down.
    bool post(std::function<void()> job);

    // Starts the thread now, for a queue whose first post must not allocate.
    void start();

    // Drops the jobs that have not started yet; the running one finishes. Returns how many.
    std::size_t cancelPending();

    // Takes no more jobs, runs or drops the pending ones, and waits for the thread to end. Calling
    // it again does nothing. Never from one of the queue's own jobs.
    void shutdown(Pending pending);

    // Waits until every job posted before the call has run or was dropped: for quit, where the work
    // must be done before the process ends, and for tests. On the queue's own thread it returns at
    // once (the caller is the job being waited for).
    void waitUntilIdle();

    // Runs `job` on the queue after every job posted before it and waits for it. On the queue's own
    // thread it runs at once. False, and the job not run, once the queue has been shut down.
    bool runAndWait(const std::function<void()>& job);

    // True on the queue's thread, inside one of its jobs.
    bool isCurrent() const { return threadId_.load(std::memory_order_acquire) == std::this_thread::get_id(); }

    const std::string& name() const { return name_; }

private:
    void run();
    void startLocked();
    // Takes the waiting jobs out, for dropping outside the lock.
    std::vector<std::function<void()>> takeAllLocked();

    const std::string name_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable finished_;
    // The waiting jobs, a ring of `count_` from `head_` that only grows.
    std::vector<std::function<void()>> ring_;
    std::size_t head_ = 0;
    std::size_t count_ = 0;
    std::uint64_t posted_ = 0; // jobs taken
    std::uint64_t done_ = 0;   // jobs run or dropped
    bool stopping_ = false;
    std::thread thread_; // started by the first post
    std::atomic<std::thread::id> threadId_{};
};

// Gives the calling thread `name` in the system's thread list (cut to 15 bytes): for the threads
// that are not a WorkQueue's.
void nameCurrentThread(std::string_view name);

} // namespace platform
