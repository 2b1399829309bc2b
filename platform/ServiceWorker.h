#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// One thread for the calls to desktop services that can wait: logind, the screen saver and its
// inhibitor, UPower, the desktop-picture backends and the wallpaper guard's file lock. Jobs run one
// at a time, in the order they were posted, so a later job sees what an earlier one did. An answer
// comes back as a queued call on the main thread, and is dropped when its context object is gone by
// then. Thread-safe; the main thread and the render threads only post.
namespace platform {

class ServiceWorker {
public:
    // The process's worker, started on first use.
    static ServiceWorker& shared();

    ServiceWorker();
    ~ServiceWorker();
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    // Runs `job` on the worker.
    void post(std::function<void()> job);

    // Runs `job` on the worker, then `reply` with its result on the main thread.
    // Without an application no answer can come back, and the job does not run.
    template <typename Result>
    void call(QObject* context, std::function<Result()> job, std::function<void(Result)> reply) {
        if (QCoreApplication::instance() == nullptr) {
            return;
        }
        QPointer<QObject> target(context);
        post([target, job = std::move(job), reply = std::move(reply)]() mutable {
            auto result = std::make_shared<Result>(job());
            deliver(target, [result, reply = std::move(reply)] {
                if (reply) {
                    reply(std::move(*result));
                }
            });
        });
    }

    // Runs `done` on the main thread, from any thread, unless `context` (a main-thread object) is gone
    // by then; the context is looked at on the main thread only. Nothing runs without an application.
    template <typename Context>
    static void deliver(const QPointer<Context>& context, std::function<void()> done) {
        QCoreApplication* app = QCoreApplication::instance();
        if (app == nullptr) {
            return;
        }
        QMetaObject::invokeMethod(
            app,
            [context, done = std::move(done)] {
                if (context && done) {
                    done();
                }
            },
            Qt::QueuedConnection);
    }

    // Runs `job` on the worker after every job posted before it, and waits for it: for quit, where
    // the answer must be there before the process ends, and for tests. On the worker it runs at once.
    void runAndWait(const std::function<void()>& job);
    // Waits until every job posted so far has run.
    void drain() {
        runAndWait([] {});
    }

    bool isWorkerThread() const { return std::this_thread::get_id() == thread_.get_id(); }

private:
    void run();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace platform
