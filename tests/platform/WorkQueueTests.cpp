#include "platform/WorkQueue.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::WorkQueue;

// A job that holds the queue until the test opens the gate, and tells when it has started.
struct Gate {
    std::promise<void> started;
    std::promise<void> open;
    std::shared_future<void> opened = open.get_future().share();

    std::function<void()> job() {
        return [this] {
            started.set_value();
            opened.wait();
        };
    }
};

// Counts the jobs whose captures were let go of: a job that ran or was dropped lets go of them.
struct Releases {
    std::mutex mutex;
    std::condition_variable changed;
    int count = 0;

    std::shared_ptr<int> token() {
        return std::shared_ptr<int>(new int(0), [this](int* p) {
            delete p;
            std::lock_guard guard(mutex);
            ++count;
            changed.notify_all();
        });
    }
    void waitFor(int expected) {
        std::unique_lock guard(mutex);
        changed.wait(guard, [&] { return count >= expected; });
    }
};

std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

TEST(WorkQueueTests, JobsRunInPostedOrderOnOneThreadOfTheQueue) {
    WorkQueue queue("order");
    std::vector<int> seen;
    std::vector<std::thread::id> threads;
    std::vector<bool> current;
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(queue.post([&, i] {
            seen.push_back(i);
            threads.push_back(std::this_thread::get_id());
            current.push_back(queue.isCurrent());
        }));
    }
    queue.waitUntilIdle();

    ASSERT_EQ(seen.size(), 200u);
    for (int i = 0; i < 200; ++i) {
        EXPECT_EQ(seen[i], i);
        EXPECT_EQ(threads[i], threads[0]);
        EXPECT_TRUE(current[i]);
    }
    EXPECT_NE(threads[0], std::this_thread::get_id());
    EXPECT_FALSE(queue.isCurrent());
}

TEST(WorkQueueTests, CancelDropsTheWaitingJobsAndLetsTheRunningOneFinish) {
    WorkQueue queue("cancel");
    Gate gate;
    Releases releases;
    std::vector<int> ran;
    queue.post(gate.job());
    gate.started.get_future().wait();
    for (int i = 0; i < 5; ++i) {
        queue.post([&ran, i, token = releases.token()] { ran.push_back(i); });
    }

    EXPECT_EQ(queue.cancelPending(), 5u);
    releases.waitFor(5); // dropped, not kept until the queue ends
    gate.open.set_value();
    queue.waitUntilIdle();
    EXPECT_TRUE(ran.empty());

    // The queue goes on taking jobs after a cancel.
    ASSERT_TRUE(queue.post([&ran] { ran.push_back(9); }));
    queue.waitUntilIdle();
    EXPECT_EQ(ran, std::vector<int>{9});
}

TEST(WorkQueueTests, ShutdownWithPendingJobsRunsOrDropsThemAndRefusesNewOnes) {
    struct Case {
        WorkQueue::Pending pending;
        std::vector<int> expected;
    };
    const Case cases[] = {
        {WorkQueue::Pending::run, {0, 1, 2}},
        {WorkQueue::Pending::drop, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pending == WorkQueue::Pending::run ? "run" : "drop");
        WorkQueue queue("shutdown");
        Gate gate;
        Releases releases;
        std::vector<int> ran;
        queue.post(gate.job());
        gate.started.get_future().wait();
        for (int i = 0; i < 3; ++i) {
            queue.post([&ran, i, token = releases.token()] { ran.push_back(i); });
        }

        std::thread stopper([&] { queue.shutdown(c.pending); });
        if (c.pending == WorkQueue::Pending::drop) {
            releases.waitFor(3); // dropped while the first job still runs
        }
        gate.open.set_value();
        stopper.join();

        EXPECT_EQ(ran, c.expected);
        EXPECT_EQ(releases.count, 3);
        EXPECT_FALSE(queue.post([&ran] { ran.push_back(99); }));
        queue.shutdown(c.pending); // a second call does nothing
        queue.waitUntilIdle();     // and waiting on a stopped queue returns
        EXPECT_EQ(ran, c.expected);
    }
}

TEST(WorkQueueTests, TheQuitWaitReturnsOnceEveryEarlierJobHasRun) {
    // From another thread: the wait covers the jobs posted before it, also the one held at the gate.
    {
        WorkQueue queue("wait");
        Gate gate;
        std::vector<int> ran;
        queue.post(gate.job());
        for (int i = 0; i < 3; ++i) {
            queue.post([&ran, i] { ran.push_back(i); });
        }
        gate.started.get_future().wait();
        std::thread opener([&] { gate.open.set_value(); });
        queue.waitUntilIdle();
        EXPECT_EQ(ran, (std::vector<int>{0, 1, 2}));
        opener.join();
    }
    // From one of its own jobs: the wait returns and runAndWait runs at once, instead of waiting
    // for the very job that waits.
    {
        WorkQueue queue("wait-inside");
        std::vector<std::string> steps;
        queue.post([&] {
            queue.waitUntilIdle();
            steps.push_back("waited");
            queue.runAndWait([&] { steps.push_back("inline"); });
            steps.push_back("after");
        });
        EXPECT_TRUE(queue.runAndWait([&] { steps.push_back("last"); }));
        EXPECT_EQ(steps, (std::vector<std::string>{"waited", "inline", "after", "last"}));
    }
    // The destructor is the quit of a queue that holds jobs: it runs them before it returns.
    {
        std::vector<int> ran;
        Gate gate;
        {
            WorkQueue queue("dtor");
            queue.post(gate.job());
            queue.post([&ran] { ran.push_back(1); });
            gate.started.get_future().wait();
            gate.open.set_value();
        }
        EXPECT_EQ(ran, std::vector<int>{1});
    }
    // runAndWait on a stopped queue does not run the job.
    {
        WorkQueue queue("stopped");
        queue.shutdown(WorkQueue::Pending::run);
        bool ran = false;
        EXPECT_FALSE(queue.runAndWait([&] { ran = true; }));
        EXPECT_FALSE(ran);
    }
}

TEST(WorkQueueTests, TheThreadCarriesTheQueueNameInTheSystemThreadList) {
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"PondWriter", "PondWriter"},
        {"ServiceWorkerQueueLong", "ServiceWorkerQu"}, // the kernel keeps 15 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WorkQueue queue(c.name);
        pid_t tid = 0;
        queue.runAndWait([&] { tid = gettid(); });
        ASSERT_NE(tid, getpid());
        EXPECT_EQ(readText("/proc/self/task/" + std::to_string(tid) + "/comm"), c.shown);

        std::vector<std::string> names;
        for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
            names.push_back(readText(task.path() / "comm"));
        }
        EXPECT_NE(std::find(names.begin(), names.end(), c.shown), names.end());
    }
}

TEST(WorkQueueTests, NoThreadRunsBeforeTheFirstJob) {
    const auto taskCount = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                             std::filesystem::directory_iterator());
    };
    const auto before = taskCount();
    {
        WorkQueue idle("idle");
        EXPECT_EQ(taskCount(), before);
    }
    WorkQueue used("used");
    used.runAndWait([] {});
    EXPECT_EQ(taskCount(), before + 1);
}

} // namespace
