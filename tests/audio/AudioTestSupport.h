/*
 * Stands in for the application's main queue in audio tests and supplies a polling wait and a WAV
 * builder. ManualMainQueue moves its clock only in advance, so timed behaviour can be tested
 * without waiting; ThreadMainQueue runs the same kind of task list against the steady clock on its
 * own thread. Both guard the list with a mutex and release it while a task runs, so a task may
 * post or cancel others.
 */
#pragma once

#include "shared/audio/AudioMainQueue.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A main queue on virtual time: tasks run on the test's thread when the test advances the clock. Tasks
// may be posted from any thread (workers hand their results back this way).
class ManualMainQueue final : public AudioMainQueue {
public:
    TaskId postAfter(double delaySeconds, std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        // Ids start at 1, so 0 is never handed out. A negative delay counts as 0, which keeps due
        // times from lying before the clock.
        tasks_.push_back({now_ + std::max(delaySeconds, 0.0), ++nextId_, std::move(task)});
        return nextId_;
    }
    void cancel(TaskId id) override {
        std::lock_guard guard(mutex_);
        // An id that has already run or is unknown matches no task, so cancelling it does nothing.
        std::erase_if(tasks_, [id](const Task& t) { return t.id == id; });
    }
    bool isMainThread() const override { return std::this_thread::get_id() == owner_; }

    // Runs every task due within the next `seconds`, in the order of their times.
    void advance(double seconds) {
        double end = 0;
        {
            std::lock_guard guard(mutex_);
            // The end is fixed before any task runs, and tasks posted on the way count too. In
            // advance(1.0), a task at 0.3 that posts another 0.5 later sees it run at 0.8; one
            // posted 0.8 later is due at 1.1 and waits.
            end = now_ + seconds;
        }
        for (;;) {
            Task task;
            {
                std::lock_guard guard(mutex_);
                auto next = std::min_element(tasks_.begin(), tasks_.end(), [](const Task& a, const Task& b) {
                    // Tasks due at the same time run in the order they were posted.
                    return a.due < b.due || (a.due == b.due && a.id < b.id);
                });
                // The slack absorbs rounding: ten steps of 0.1 add up to slightly less than 1.0,
                // yet a task due at 1.0 must run.
                if (next == tasks_.end() || next->due > end + 1e-12) {
                    break;
                }
                task = std::move(*next);
                tasks_.erase(next);
                // The clock stands at the task's own time while it runs, so delays it posts count
                // from there and not from `end`.
                now_ = std::max(now_, task.due);
            }
            // Runs without the lock: the mutex isn't recursive, and the task may call postAfter,
            // cancel or now.
            task.run();
        }
        std::lock_guard guard(mutex_);
        now_ = end;
    }
    double now() const {
        std::lock_guard guard(mutex_);
        return now_;
    }
    std::size_t pendingCount() const {
        std::lock_guard guard(mutex_);
        return tasks_.size();
    }

private:
    struct Task {
        double due = 0;
        TaskId id = 0;
        std::function<void()> run;
    };
    mutable std::mutex mutex_;
    std::vector<Task> tasks_;
    TaskId nextId_ = 0;
    double now_ = 0;
    // The thread that constructs the queue counts as the main thread.
    std::thread::id owner_ = std::this_thread::get_id();
};

// A main queue on real time with a thread of its own, for tests against a real device.
class ThreadMainQueue final : public AudioMainQueue {
public:
    ThreadMainQueue() : thread_([this] { run(); }) {}
    ~ThreadMainQueue() override {
        {
            std::lock_guard guard(mutex_);
            // Set under the lock so that run can't miss it between its check and its wait. Tasks
            // still in the list are dropped unrun.
            stopping_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    TaskId postAfter(double delaySeconds, std::function<void()> task) override {
        std::lock_guard guard(mutex_);
        const auto due = std::chrono::steady_clock::now() +
                         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                             std::chrono::duration<double>(std::max(delaySeconds, 0.0)));
        tasks_.push_back({due, ++nextId_, std::move(task)});
        // The new task may be due before the one the thread sleeps for, so it has to choose again.
        wake_.notify_all();
        return nextId_;
    }
    void cancel(TaskId id) override {
        std::lock_guard guard(mutex_);
        std::erase_if(tasks_, [id](const Task& t) { return t.id == id; });
    }
    bool isMainThread() const override { return std::this_thread::get_id() == thread_.get_id(); }

    // Runs `f` on the queue's thread and waits for it.
    template <typename F> auto runSync(F f) -> decltype(f()) {
        std::packaged_task<decltype(f())()> job(std::move(f));
        auto result = job.get_future();
        // std::function needs a copyable callable and a packaged_task can only be moved, hence the
        // shared pointer.
        auto shared = std::make_shared<decltype(job)>(std::move(job));
        postAfter(0, [shared] { (*shared)(); });
        // Rethrows what `f` threw. Called on the queue's own thread, this would wait forever for a
        // job that can't start.
        return result.get();
    }

private:
    struct Task {
        std::chrono::steady_clock::time_point due;
        TaskId id;
        std::function<void()> run;
    };
    void run() {
        std::unique_lock guard(mutex_);
        while (!stopping_) {
            auto next = std::min_element(tasks_.begin(), tasks_.end(),
                                         [](const Task& a, const Task& b) { return a.due < b.due; });
            if (next == tasks_.end()) {
                wake_.wait(guard);
                continue;
            }
            if (next->due > std::chrono::steady_clock::now()) {
                // Waking proves nothing by itself: the loop looks again, as the list may have
                // changed or the wake-up may be spurious.
                wake_.wait_until(guard, next->due);
                continue;
            }
            Task task = std::move(*next);
            tasks_.erase(next);
            guard.unlock();
            task.run();
            guard.lock();
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<Task> tasks_;
    TaskId nextId_ = 0;
    bool stopping_ = false;
    // Declared last so that the mutex, the list and the flag exist before run starts to use them.
    std::thread thread_;
};

// Waits until `condition` holds or `seconds` have passed; returns whether it holds.
inline bool waitFor(const std::function<bool()>& condition, double seconds = 20) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // The condition is tested before the time, so it gets at least one try even with 0 seconds.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A 32-bit float WAV file of `channels` interleaved channels.
inline std::string floatWav(const std::vector<float>& interleaved, int channels, int rate) {
    auto u32 = [](std::string& s, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
        }
    };
    auto u16 = [](std::string& s, std::uint16_t v) {
        s.push_back(static_cast<char>(v & 0xff));
        s.push_back(static_cast<char>(v >> 8));
    };
    const auto dataBytes = static_cast<std::uint32_t>(interleaved.size() * 4);
    std::string s = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for WAVE, 24 for the format chunk and 8 for the
    // data header make 36.
    u32(s, 36 + dataBytes);
    s += "WAVEfmt ";
    u32(s, 16);
    u16(s, 3); // IEEE float
    u16(s, static_cast<std::uint16_t>(channels));
    u32(s, static_cast<std::uint32_t>(rate));
    // Bytes per second: stereo at 48000 gives 48000 * 2 * 4 = 384000. The next field is the bytes
    // per frame, here 8.
    u32(s, static_cast<std::uint32_t>(rate * channels * 4));
    u16(s, static_cast<std::uint16_t>(channels * 4));
    u16(s, 32);
    s += "data";
    u32(s, dataBytes);
    // The floats go out in the machine's byte order, which matches WAV on little-endian machines.
    s.append(reinterpret_cast<const char*>(interleaved.data()), dataBytes);
    return s;
}
