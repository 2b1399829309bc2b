#include "shared/stage/StageAssetBuilder.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <pthread.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include "shared/stage/StageGL.h"

bool StageAssetBuilder::available() {
    return stagegl::threadsAvailable();
}

StageAssetBuilder::StageAssetBuilder(MetalSharedResources& resources)
    : resources_(resources), life_(std::make_shared<StageAssetBuilder*>(this)) {
    context_.onContextWanted = [this] {
        { std::lock_guard lock(mutex_); }
        idle_.notify_all();
    };
}

StageAssetBuilder::~StageAssetBuilder() {
    stop();
    *life_ = nullptr;
}

void StageAssetBuilder::setShareContext(QOpenGLContext* share, std::uint64_t generation) {
    context_.setShareContext(share, generation, true);
}

void StageAssetBuilder::prepareContext() {
    bool idle = false;
    {
        std::lock_guard lock(mutex_);
        idle = !running_;
    }
    // A running thread builds with the context it has.
    if (idle) {
        context_.prepareContext();
    }
}

void StageAssetBuilder::build(MetalSharedResources::ThemeAssetLoad load, Done done) {
    prepareContext();
    std::lock_guard lock(mutex_);
    Job job;
    job.load = std::make_shared<MetalSharedResources::ThemeAssetLoad>(std::move(load));
    job.done = std::move(done);
    queue_.push_back(std::move(job));
    start();
}

StageAssetBuilder::Job* StageAssetBuilder::sameWarm(const ThemeGPUAssets& assets,
                                                    const StageFrameShape& shape) {
    const auto same = [&](const Job& job) {
        const ThemeGPUAssets* other = job.warmAssets.get();
        return other != nullptr && other->computePipeline == assets.computePipeline &&
               other->bgTexture == assets.bgTexture && other->skyAtlasTexture == assets.skyAtlasTexture &&
               other->waterAtlasTexture == assets.waterAtlasTexture &&
               other->underwaterAtlasTexture == assets.underwaterAtlasTexture &&
               other->isUsingCustomShaderPipeline == assets.isUsingCustomShaderPipeline &&
               job.shape.pixelWidth == shape.pixelWidth && job.shape.pixelHeight == shape.pixelHeight &&
               job.shape.viewAspect == shape.viewAspect;
    };
    if (current_ != nullptr && !current_->skipped && same(*current_)) {
        return current_;
    }
    for (Job& job : queue_) {
        if (same(job)) {
            return &job;
        }
    }
    return nullptr;
}

bool StageAssetBuilder::Job::stillWanted() const {
    return std::any_of(wanted.begin(), wanted.end(),
                       [](const std::function<bool()>& asks) { return asks == nullptr || asks(); });
}

void StageAssetBuilder::warm(ThemeGPUAssets assets, StageFrameShape shape, Warmed done,
                             std::function<bool()> wanted) {
    prepareContext();
    std::lock_guard lock(mutex_);
    if (Job* same = sameWarm(assets, shape)) {
        same->warmed.push_back(std::move(done));
        same->wanted.push_back(std::move(wanted));
        return;
    }
    Job job;
    job.warmAssets = std::make_shared<const ThemeGPUAssets>(std::move(assets));
    job.shape = shape;
    job.warmed.push_back(std::move(done));
    job.wanted.push_back(std::move(wanted));
    queue_.push_back(std::move(job));
    start();
}

void StageAssetBuilder::start() {
    if (!running_) {
        running_ = true;
        std::thread([this] { run(); }).detach();
    }
}

void StageAssetBuilder::waitIdle() {
    {
        std::unique_lock lock(mutex_);
        context_.waitServing(lock, idle_, [this] { return !running_; });
    }
    // The results on their way to this thread.
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (untold_ == 0) {
                return;
            }
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void StageAssetBuilder::stop() {
    std::deque<Job> dropped;
    {
        std::unique_lock lock(mutex_);
        dropped.swap(queue_);
        untold_ += static_cast<int>(dropped.size());
        stopping_ = true;
        context_.waitServing(lock, idle_, [this] { return !running_; });
        stopping_ = false;
        context_.forgetShareContext();
    }
    for (Job& job : dropped) {
        // Nothing built: the generation is gone too.
        if (job.load) {
            job.load->generation = 0;
        }
        tell(std::move(job));
    }
}

void StageAssetBuilder::run() {
    ::pthread_setname_np(::pthread_self(), kThreadName);
    // Frames first: the old scene draws on while the new one is built, with what the stages leave.
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
    std::unique_lock lock(mutex_);
    // A job queued while the context is let go is served too: the thread ends only with none left.
    do {
        while (!queue_.empty() && !stopping_) {
            Job job = std::move(queue_.front());
            queue_.pop_front();
            ++untold_; // counted down on the main thread, once told
            job.skipped = !job.load && !job.stillWanted();
            current_ = &job;
            lock.unlock();
            if (!job.skipped && makeCurrent()) {
                QOpenGLFunctions_4_3_Core* gl = stagegl::current();
                if (job.load) {
                    resources_.buildThemeAssets(*job.load);
                } else if (gl != nullptr && job.warmAssets->computePipeline != nullptr &&
                           job.warmAssets->computePipeline->generation == resources_.deviceGeneration() &&
                           !resources_.isDeviceLost()) {
                    job.built = warmSceneKernel(*gl, resources_, *job.warmAssets, job.shape);
                    job.backdropLevel = makeBackdropLevel(resources_, *job.warmAssets, job.shape);
                }
                // Complete for every context of the group before a stage binds them.
                if (gl != nullptr) {
                    gl->glFinish();
                }
                context_.doneCurrent();
            }
            // A build that could not run is done on the main thread, in the device's context.
            lock.lock();
            current_ = nullptr;
            lock.unlock();
            tell(std::move(job));
            lock.lock();
        }
        lock.unlock();
        releaseContext();
        lock.lock();
    } while (!queue_.empty() && !stopping_);
    running_ = false;
    idle_.notify_all();
}

void StageAssetBuilder::tell(Job job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [weak = std::weak_ptr<StageAssetBuilder*>(life_), queued = std::move(job)]() mutable {
            // The job's handles die here, on this thread: the queued call's last reference may drop
            // on the builder's thread, after the call.
            const Job job = std::move(queued);
            const auto token = weak.lock();
            StageAssetBuilder* builder = token ? *token : nullptr;
            if (builder == nullptr) {
                return;
            }
            if (!job.load) {
                {
                    std::lock_guard lock(builder->mutex_);
                    --builder->untold_;
                }
                for (const Warmed& warmed : job.warmed) {
                    warmed(job.backdropLevel, job.built);
                }
                return;
            }
            MetalSharedResources::ThemeAssetLoad& load = *job.load;
            if (!load.built && !load.hit && load.generation == builder->resources_.deviceGeneration() &&
                builder->resources_.makeCurrent() != nullptr) {
                builder->resources_.buildThemeAssets(load);
            }
            {
                std::lock_guard lock(builder->mutex_);
                --builder->untold_;
            }
            job.done(load);
        },
        Qt::QueuedConnection);
}

bool StageAssetBuilder::makeCurrent() {
    return context_.makeCurrent();
}

void StageAssetBuilder::releaseContext() {
    context_.releaseContext();
}
