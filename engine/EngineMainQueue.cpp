#include "engine/EngineMainQueue.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

EngineMainQueue::EngineMainQueue() : context_(std::make_unique<QObject>()) {}

EngineMainQueue::~EngineMainQueue() = default; // the timers are children of the context

bool EngineMainQueue::isMainThread() const {
    return QThread::currentThread() == context_->thread();
}

AudioMainQueue::TaskId EngineMainQueue::postAfter(double delaySeconds, std::function<void()> task) {
    const TaskId id = ++nextId_;
    if (isMainThread()) {
        schedule(id, delaySeconds, std::move(task));
    } else {
        {
            std::lock_guard guard(crossThreadMutex_);
            inFlight_.insert(id);
        }
        QMetaObject::invokeMethod(
            context_.get(),
            [this, id, delaySeconds, task = std::move(task)]() mutable {
                schedule(id, delaySeconds, std::move(task));
            },
            Qt::QueuedConnection);
    }
    return id;
}

void EngineMainQueue::schedule(TaskId id, double delaySeconds, std::function<void()> task) {
    {
        std::lock_guard guard(crossThreadMutex_);
        inFlight_.erase(id);
        if (cancelledInFlight_.erase(id) > 0) {
            return;
        }
    }
    const double ms = std::isfinite(delaySeconds) ? std::clamp(delaySeconds, 0.0, 86400.0) * 1000.0 : 0.0;
    auto* timer = new QTimer(context_.get());
    timer->setSingleShot(true);
    timer->setTimerType(ms < 1000 ? Qt::PreciseTimer : Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, context_.get(), [this, id, timer, task = std::move(task)] {
        timers_.erase(id);
        timer->deleteLater();
        task();
    });
    timers_[id] = timer;
    timer->start(static_cast<int>(std::lround(ms)));
}

void EngineMainQueue::cancel(TaskId id) {
    const auto it = timers_.find(id);
    if (it != timers_.end()) {
        it->second->stop();
        it->second->deleteLater();
        timers_.erase(it);
        return;
    }
    std::lock_guard guard(crossThreadMutex_);
    if (inFlight_.count(id) > 0) {
        cancelledInFlight_.insert(id);
    }
}
