#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include "platform/WorkQueue.h"

#include <functional>
#include <memory>
#include <string_view>
#include <utility>

// One thread for the calls to desktop services that can wait: logind, the screen saver and its
// inhibitor, UPower, the desktop-picture backends and the wallpaper guard's file lock. Jobs run one
// at a time, in the order they were posted, so a later job sees what an earlier one did. An answer
// comes back as a queued call on the main thread, and is dropped when its context object is gone by
// then. Thread-safe; the main thread and the render threads only post. The jobs run on a WorkQueue
// named after the worker.
namespace platform {

class ServiceWorker {
public:
    // The process's worker ("ServiceWorker"), started on first use.
    static ServiceWorker& shared();

    // `name` names the worker's thread in the system's thread list.
    explicit ServiceWorker(std::string_view name);
    // Runs the jobs posted so far, then ends the thread.
    ~ServiceWorker() = default;
    ServiceWorker(const ServiceWorker&) = delete;
    ServiceWorker& operator=(const ServiceWorker&) = delete;

    // Runs `job` on the worker.
    void post(std::function<void()> job) { queue_.post(std::move(job)); }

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
    void runAndWait(const std::function<void()>& job) { queue_.runAndWait(job); }
    // Waits until every job posted so far has run.
    void drain() { queue_.waitUntilIdle(); }

    bool isWorkerThread() const { return queue_.isCurrent(); }

private:
    WorkQueue queue_;
};

} // namespace platform
