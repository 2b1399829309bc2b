#include "platform/WorkQueue.h"

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <utility>

namespace platform {

void nameCurrentThread(std::string_view name) {
    // The kernel keeps 15 bytes and the terminating zero.
    std::string shortName(name.substr(0, 15));
    pthread_setname_np(pthread_self(), shortName.c_str());
}

WorkQueue::WorkQueue(std::string_view name) : name_(name) {}

WorkQueue::~WorkQueue() {
    shutdown(Pending::run);
}

bool WorkQueue::post(std::function<void()> job) {
    {
        std::lock_guard guard(mutex_);
        if (stopping_) {
            return false;
        }
        if (count_ == ring_.size()) {
            std::vector<std::function<void()>> grown(std::max<std::size_t>(8, ring_.size() * 2));
            for (std::size_t i = 0; i < count_; ++i) {
                grown[i] = std::move(ring_[(head_ + i) % ring_.size()]);
            }
            ring_.swap(grown);
            head_ = 0;
        }
        ring_[(head_ + count_) % ring_.size()] = std::move(job);
        ++count_;
        ++posted_;
        startLocked();
    }
    wake_.notify_one();
    return true;
}

void WorkQueue::start() {
    std::lock_guard guard(mutex_);
    if (!stopping_) {
        startLocked();
    }
}

void WorkQueue::startLocked() {
    if (ring_.empty()) {
        ring_.resize(8);
    }
    if (!thread_.joinable()) {
        thread_ = std::thread([this] { run(); });
    }
}

std::vector<std::function<void()>> WorkQueue::takeAllLocked() {
    std::vector<std::function<void()>> taken;
    taken.reserve(count_);
    for (; count_ > 0; --count_) {
        taken.push_back(std::move(ring_[head_]));
        ring_[head_] = nullptr;
        head_ = (head_ + 1) % ring_.size();
    }
    done_ += taken.size();
    return taken;
}

std::size_t WorkQueue::cancelPending() {
    std::vector<std::function<void()>> dropped; // let go of outside the lock: a job may hold a poster
    {
        std::lock_guard guard(mutex_);
        dropped = takeAllLocked();
    }
    finished_.notify_all();
    return dropped.size();
}

void WorkQueue::shutdown(Pending pending) {
    std::thread ending;
    std::vector<std::function<void()>> dropped;
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
        if (pending == Pending::drop) {
            dropped = takeAllLocked();
        }
        ending = std::move(thread_);
    }
    dropped.clear();
    wake_.notify_all();
    finished_.notify_all();
    if (!ending.joinable()) {
        return;
    }
    if (ending.get_id() == std::this_thread::get_id()) {
        ending.detach(); // called from a job, against the rule: leave rather than join itself
        return;
    }
    ending.join();
}

void WorkQueue::waitUntilIdle() {
    if (isCurrent()) {
        return;
    }
    std::unique_lock guard(mutex_);
    const std::uint64_t target = posted_;
    finished_.wait(guard, [&] { return done_ >= target; });
}

bool WorkQueue::runAndWait(const std::function<void()>& job) {
    if (isCurrent()) {
        job();
        return true;
    }
    std::mutex doneMutex;
    std::condition_variable doneSignal;
    bool ran = false;
    bool settled = false;
    // Settles when the job lets go of it: after it ran, or when it was dropped before it started.
    class Settle {
    public:
        Settle(std::mutex& mutex, std::condition_variable& signal, bool& settled)
            : mutex_(mutex), signal_(signal), settled_(settled) {}
        Settle(const Settle&) = delete;
        Settle& operator=(const Settle&) = delete;
        ~Settle() {
            std::lock_guard guard(mutex_);
            settled_ = true;
            signal_.notify_one();
        }

    private:
        std::mutex& mutex_;
        std::condition_variable& signal_;
        bool& settled_;
    };
    auto settle = std::make_shared<Settle>(doneMutex, doneSignal, settled);
    const bool posted = post([&job, &ran, settle]() mutable {
        job();
        ran = true;
        settle.reset();
    });
    settle.reset();
    if (!posted) {
        return false;
    }
    std::unique_lock guard(doneMutex);
    doneSignal.wait(guard, [&] { return settled; });
    return ran;
}

void WorkQueue::run() {
    threadId_.store(std::this_thread::get_id(), std::memory_order_release);
    nameCurrentThread(name_);
    std::unique_lock guard(mutex_);
    for (;;) {
        wake_.wait(guard, [this] { return stopping_ || count_ > 0; });
        if (count_ == 0) {
            threadId_.store(std::thread::id(), std::memory_order_release); // the id may be reused
            return;
        }
        std::function<void()> job = std::move(ring_[head_]);
        ring_[head_] = nullptr;
        head_ = (head_ + 1) % ring_.size();
        --count_;
        guard.unlock();
        job();
        job = nullptr; // what the job holds goes before it counts as done
        guard.lock();
        ++done_;
        finished_.notify_all();
    }
}

} // namespace platform
