#pragma once

#include "shared/audio/AudioMainQueue.h"

#include <QObject>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>

class QTimer;

// The sound engine's main queue on the engine's event loop: each task is a single-shot timer on the
// thread that made the queue. Tasks posted from other threads reach that thread through the loop; a
// task still pending when the queue goes is dropped.
class EngineMainQueue final : public AudioMainQueue {
public:
    EngineMainQueue();
    ~EngineMainQueue() override;
    EngineMainQueue(const EngineMainQueue&) = delete;
    EngineMainQueue& operator=(const EngineMainQueue&) = delete;

    TaskId postAfter(double delaySeconds, std::function<void()> task) override;
    void cancel(TaskId id) override;
    bool isMainThread() const override;

private:
    void schedule(TaskId id, double delaySeconds, std::function<void()> task);

    std::unique_ptr<QObject> context_;
    std::atomic<TaskId> nextId_{0};
    std::map<TaskId, QTimer*> timers_;
    // Tasks posted from other threads that have not reached the main thread yet, and those of them
    // cancelled meanwhile.
    std::mutex crossThreadMutex_;
    std::set<TaskId> inFlight_;
    std::set<TaskId> cancelledInFlight_;
};
