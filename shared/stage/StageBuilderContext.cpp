#include "shared/stage/StageBuilderContext.h"

#include <QOffscreenSurface>
#include <QOpenGLContext>

#include "shared/stage/StageGL.h"

StageBuilderContext::StageBuilderContext() = default;

StageBuilderContext::~StageBuilderContext() = default;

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
    std::lock_guard lock(mutex_);
    share_ = nullptr;
}

std::uint64_t StageBuilderContext::shareGeneration() const {
    std::lock_guard lock(mutex_);
    return shareGeneration_;
}

bool StageBuilderContext::makeCurrent(const std::function<void()>& deviceGone) {
    QOpenGLContext* share = nullptr;
    std::uint64_t generation = 0;
    {
        std::lock_guard lock(mutex_);
        share = share_;
        generation = shareGeneration_;
    }
    if (context_ != nullptr && contextGeneration_ != generation) {
        if (deviceGone) {
            deviceGone();
        }
        context_.reset();
    }
    if (context_ == nullptr) {
        if (share == nullptr || surface_ == nullptr) {
            return false;
        }
        auto context = std::make_unique<QOpenGLContext>();
        context->setFormat(share->format());
        context->setShareContext(share);
        if (!context->create()) {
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
