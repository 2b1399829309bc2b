#include "shared/stage/StageBuilderContext.h"

#include <QObject>
#include <QOffscreenSurface>
#include <QOpenGLContext>

#include <utility>

#include "shared/stage/StageGL.h"

StageBuilderContext::StageBuilderContext() : mainThread_(std::make_unique<QObject>()) {}

StageBuilderContext::~StageBuilderContext() {
    mainThread_.reset();
}

void StageBuilderContext::setShareContext(QOpenGLContext* share, std::uint64_t generation, bool withSurface) {
    if (withSurface && surface_ == nullptr && share != nullptr) {
        surface_ = std::make_unique<QOffscreenSurface>();
        surface_->setFormat(share->format());
        surface_->create();
        stagegl::whenNativeSurfaceGoes(*surface_, [this] { std::lock_guard lock(currentMutex_); });
    }
    std::lock_guard lock(mutex_);
    share_ = share;
    shareGeneration_ = generation;
}

void StageBuilderContext::forgetShareContext() {
    std::unique_ptr<QOpenGLContext> unused;
    {
        std::lock_guard lock(mutex_);
        share_ = nullptr;
        unused = std::move(preparedContext_);
        wanted_ = false;
    }
    prepared_.notify_all();
}

std::uint64_t StageBuilderContext::shareGeneration() const {
    std::lock_guard lock(mutex_);
    return shareGeneration_;
}

bool StageBuilderContext::contextWanted() const {
    std::lock_guard lock(mutex_);
    return wanted_;
}

void StageBuilderContext::prepareContext() {
    QOpenGLContext* share = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        if (share_ == nullptr || surface_ == nullptr ||
            (preparedContext_ != nullptr && preparedGeneration_ == shareGeneration_)) {
            wanted_ = false;
            prepared_.notify_all();
            return;
        }
        share = share_;
        generation = shareGeneration_;
    }
    std::unique_ptr<QOpenGLContext> context = stagegl::makeContextForThread(share->format(), share);
    {
        std::lock_guard lock(mutex_);
        if (context != nullptr && share_ == share && shareGeneration_ == generation) {
            // One of an older generation goes here, on the main thread.
            std::swap(preparedContext_, context);
            preparedGeneration_ = generation;
        }
        wanted_ = false;
    }
    prepared_.notify_all();
}

void StageBuilderContext::waitServing(std::unique_lock<std::mutex>& lock, std::condition_variable& idle,
                                      const std::function<bool()>& done) {
    while (!done()) {
        if (contextWanted()) {
            lock.unlock();
            prepareContext();
            lock.lock();
            continue;
        }
        idle.wait(lock, [&] { return done() || contextWanted(); });
    }
}

std::unique_ptr<QOpenGLContext> StageBuilderContext::takePreparedContext(std::uint64_t generation) {
    std::unique_lock lock(mutex_);
    bool asked = false;
    for (;;) {
        if (share_ == nullptr || shareGeneration_ != generation) {
            return nullptr;
        }
        if (preparedContext_ != nullptr && preparedGeneration_ == generation) {
            return std::move(preparedContext_);
        }
        if (asked && !wanted_) {
            return nullptr; // the main thread could make none
        }
        if (!asked) {
            asked = true;
            wanted_ = true;
            QMetaObject::invokeMethod(
                mainThread_.get(), [this] { prepareContext(); }, Qt::QueuedConnection);
            lock.unlock();
            if (onContextWanted) {
                onContextWanted();
            }
            lock.lock();
            continue;
        }
        prepared_.wait(lock);
    }
}

bool StageBuilderContext::makeCurrent(const std::function<void()>& deviceGone) {
    std::uint64_t generation = 0;
    bool shared = false;
    {
        std::lock_guard lock(mutex_);
        shared = share_ != nullptr;
        generation = shareGeneration_;
    }
    if (context_ != nullptr && contextGeneration_ != generation) {
        if (deviceGone) {
            deviceGone();
        }
        context_.reset();
    }
    if (context_ == nullptr) {
        if (!shared || surface_ == nullptr) {
            return false;
        }
        std::unique_ptr<QOpenGLContext> context = takePreparedContext(generation);
        if (context == nullptr || !stagegl::adoptContext(*context)) {
            return false;
        }
        context_ = std::move(context);
        contextGeneration_ = generation;
    }
    currentMutex_.lock();
    if (!context_->makeCurrent(surface_.get())) {
        currentMutex_.unlock();
        return false;
    }
    return true;
}

void StageBuilderContext::doneCurrent() {
    context_->doneCurrent();
    currentMutex_.unlock();
}

void StageBuilderContext::releaseContext() {
    context_.reset();
}
