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

// The calls to desktop services that can wait, one worker per service: logind and the screen saver's
// lock state, the power services (UPower, the sleep inhibitors), the desktop (the desktop-picture
// backends, the wallpaper guard's file lock, the file manager's settings) and the shell's window
// watch (GNOME Shell's extension, KWin's scripting). A service that is slow to answer holds only the
// calls queued to it: the lock check doesn't wait behind a plasmashell script. On one worker jobs run
// one at a time, in the order they were posted, so a later job sees what an earlier one did. An answer
// comes back as a queued call on the main thread, and is dropped when its context object is gone by
// then. Thread-safe; the main thread and the render threads only post. The jobs run on a WorkQueue
// named after the worker.
namespace platform {

// The services that have a worker of their own.
enum class DesktopService {
    session, // logind's session and the screen saver's lock state
    power,   // UPower, the screen saver's and logind's inhibitors
    desktop, // the desktop's pictures and file manager, the wallpaper guard's file lock
    shell,   // GNOME Shell's extension, KWin's scripting
};

class ServiceWorker {
public:
    // The process's worker for `service`, started on first use.
    static ServiceWorker& of(DesktopService service);
    // Waits until every job posted so far to any service's worker has run: at quit and in tests.
    static void drainAll();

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
