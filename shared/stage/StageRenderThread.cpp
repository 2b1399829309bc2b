#include "shared/stage/StageRenderThread.h"
#include "platform/WorkQueue.h"

#include <QCoreApplication>
#include <QOpenGLContext>
#include <QOpenGLFunctions_4_3_Core>

#include <malloc.h>
#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <thread>
#include <vector>

#include "shared/stage/MetalSharedResources.h"

namespace {

// The threads that stages render on, kept for the next stage when one ends: stages come and go with
// every display change, and each new thread would take memory of its own (an allocator arena) that
// the process keeps.
class RenderThreadPool {
public:
    static RenderThreadPool& shared() {
        static RenderThreadPool* pool = new RenderThreadPool;
        return *pool;
    }

    void run(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
        if (idle_ == 0) {
            threads_.emplace_back([this] { serve(); });
        } else {
            --idle_;
        }
        wake_.notify_one();
    }

    // Ends the threads that wait for work and waits until they have ended; a thread still drawing
    // for a stage is left to it.
    void endIdleThreads() {
        std::vector<std::thread> ending;
        {
            std::unique_lock lock(mutex_);
            const std::size_t leaving = static_cast<std::size_t>(idle_);
            endingThreads_ = idle_;
            wake_.notify_all();
            ended_.wait(lock, [&] { return endedIds_.size() == leaving; });
            for (auto thread = threads_.begin(); thread != threads_.end();) {
                if (std::find(endedIds_.begin(), endedIds_.end(), thread->get_id()) != endedIds_.end()) {
                    ending.push_back(std::move(*thread));
                    thread = threads_.erase(thread);
                } else {
                    ++thread;
                }
            }
            endedIds_.clear();
        }
        for (std::thread& thread : ending) {
            thread.join();
        }
    }

private:
    void serve() {
        platform::nameCurrentThread(StageRenderThread::kThreadName);
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return !work_.empty() || endingThreads_ > 0; });
            if (work_.empty()) {
                --endingThreads_;
                --idle_;
                endedIds_.push_back(std::this_thread::get_id());
                ended_.notify_all();
                return;
            }
            std::function<void()> work = std::move(work_.front());
            work_.pop_front();
            lock.unlock();
            work();
            lock.lock();
            ++idle_;
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable ended_;
    std::deque<std::function<void()>> work_;
    std::vector<std::thread> threads_;
    std::vector<std::thread::id> endedIds_;
    int idle_ = 0;
    int endingThreads_ = 0;
};

} // namespace

void StageRenderThread::endIdleThreads() {
    RenderThreadPool::shared().endIdleThreads();
}

bool StageRenderThread::available() {
    return stagegl::threadsAvailable();
}

StageRenderThread::StageRenderThread(MetalSharedResources& resources, QPointer<QObject> context, Done done)
    : resources_(resources), context_(std::move(context)), done_(std::move(done)) {
    resources.endIdleRenderThreads = &StageRenderThread::endIdleThreads;
    RenderThreadPool::shared().run([this] {
        run();
        // What the stage's frames took from this thread's allocator goes back to the system.
        ::malloc_trim(0);
        std::lock_guard lock(mutex_);
        ended_ = true;
        idle_.notify_all();
    });
}

StageRenderThread::~StageRenderThread() {
    runOnThread([this] {
        // The renderer's objects go in a context of the group; then every context.
        if (renderer_ != nullptr && makeRendererCurrent()) {
            renderer_.reset();
        }
        for (MetalStageView* view : views_) {
            view->releaseOnRenderThread();
        }
        views_.clear();
        lastView_ = nullptr;
        // Without a context its names are left to the driver.
        static_cast<void>(renderer_.release());
    });
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return ended_; });
}

bool StageRenderThread::busy() const {
    std::lock_guard lock(mutex_);
    return pending_.has_value() || drawing_;
}

std::uint64_t StageRenderThread::framesDrawn() const {
    std::lock_guard lock(mutex_);
    return framesDrawn_;
}

std::uint64_t StageRenderThread::standInFramesDrawn() const {
    std::lock_guard lock(mutex_);
    return standInFramesDrawn_;
}

void StageRenderThread::dropStandIn() {
    // Never waits for the frame being drawn: a stand-in is drawn from a copy, which the thread hands
    // back once it finds the kept job gone.
    std::optional<StageRenderJob> kept;
    {
        std::lock_guard lock(mutex_);
        kept = std::move(standIn_);
        standIn_.reset();
        // Nor does the frame being drawn now become one once it is drawn,
        ++standInDrops_;
        // nor a frame handed over before the halt and not yet drawn stay to be drawn again.
        if (pending_) {
            pending_->standInInterval = 0;
        }
    }
}

void StageRenderThread::giveBack(std::optional<StageRenderJob> job) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!job || app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app, [finished = std::make_shared<StageRenderJob>(std::move(*job))]() mutable { finished.reset(); },
        Qt::QueuedConnection);
}

void StageRenderThread::keepForStandIn(const StageRenderJob& job, const StageRenderResult& result,
                                       bool dropped) {
    if (!job.frame) {
        return;
    }
    std::optional<StageRenderJob> old = std::move(standIn_);
    standIn_.reset();
    if (result.drawn && result.presented && job.standInInterval > 0 && !dropped) {
        standIn_ = job;
        standInSince_ = std::chrono::steady_clock::now();
        standInDue_ = standInDueAfter(standInSince_);
    }
    giveBack(std::move(old));
}

std::chrono::steady_clock::time_point
StageRenderThread::standInDueAfter(std::chrono::steady_clock::time_point from) const {
    return from + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                      std::chrono::duration<double>(standIn_->standInInterval * 1.5));
}

void StageRenderThread::postponeStandIn() {
    std::lock_guard lock(mutex_);
    if (standIn_) {
        standInDue_ = std::max(standInDue_, standInDueAfter(std::chrono::steady_clock::now()));
    }
}

void StageRenderThread::drawStandIn(std::unique_lock<std::mutex>& lock) {
    // A copy, which goes back to the main thread like every job: the main thread may drop the kept one
    // at any time, leaving the copy the last owner of its handles.
    StageRenderJob job = *standIn_;
    const auto now = std::chrono::steady_clock::now();
    const auto late = static_cast<float>(std::chrono::duration<double>(now - standInSince_).count());
    StageFrameRecords& records = job.frame->records;
    records.bg.timeAndFlags.x += late;
    records.particles.resAndTime.z += late;
    drawing_ = true;
    lock.unlock();
    const StageRenderResult result = draw(job);
    // The next stand-in waits at least twice as long as this one took: on a renderer slower than the
    // interval, back-to-back stand-ins would keep the thread busy whenever the main thread's tick
    // comes, and its real frames would never get in.
    const auto drawn = std::chrono::steady_clock::now();
    const auto interval = std::chrono::duration_cast<std::chrono::steady_clock::duration>(
        std::chrono::duration<double>(job.standInInterval));
    if (result.deviceLost) {
        // Told with the next job's result, which meets the same context.
        lock.lock();
        drawing_ = false;
        std::optional<StageRenderJob> kept = std::move(standIn_);
        standIn_.reset();
        idle_.notify_all();
        lock.unlock();
        giveBack(std::move(kept));
        giveBack(std::move(job));
        lock.lock();
        return;
    }
    lock.lock();
    drawing_ = false;
    // Not before what a postponement asked meanwhile.
    standInDue_ = std::max(standInDue_, drawn + std::max(interval, 2 * (drawn - now)));
    standInFramesDrawn_ += result.drawn ? 1 : 0;
    framesDrawn_ += result.drawn ? 1 : 0;
    idle_.notify_all();
    lock.unlock();
    giveBack(std::move(job));
    // A tick that found the thread busy with it steps its scene now. Nothing of the frame itself is
    // told: the main thread knows its picture already.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app,
            [context = context_, done = done_] {
                if (context && done) {
                    done(StageRenderResult{});
                }
            },
            Qt::QueuedConnection);
    }
    lock.lock();
}

void StageRenderThread::submit(StageRenderJob job) {
    if (job.view != nullptr) {
        job.view->prepareRenderContext(job.shareContext, job.deviceGeneration);
    }
    {
        std::lock_guard lock(mutex_);
        pending_ = std::move(job);
    }
    wake_.notify_all();
}

void StageRenderThread::waitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !drawing_ && !task_; });
}

void StageRenderThread::runOnThread(const std::function<void()>& task) {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] { return !pending_ && !drawing_ && !task_; });
    // The kept frame may name a view or a context the task lets go of: it goes first (and dies on
    // this thread, the main one).
    const std::optional<StageRenderJob> kept = std::move(standIn_);
    standIn_.reset();
    bool ran = false;
    task_ = [&task, &ran] {
        task();
        ran = true;
    };
    wake_.notify_all();
    idle_.wait(lock, [&] { return ran && !task_; });
}

void StageRenderThread::releaseView(MetalStageView& view) {
    runOnThread([this, &view] {
        if (views_.erase(&view) > 0) {
            view.releaseOnRenderThread();
        }
        if (lastView_ == &view) {
            lastView_ = nullptr;
        }
    });
}

void StageRenderThread::releaseContexts() {
    runOnThread([this] {
        renderer_.reset();
        for (MetalStageView* view : views_) {
            view->releaseOnRenderThread();
        }
        views_.clear();
        lastView_ = nullptr;
    });
}

bool StageRenderThread::makeRendererCurrent() {
    if (lastView_ == nullptr) {
        return false;
    }
    bool reset = false;
    return lastView_->makeCurrentOnRenderThread(resources_.deviceGeneration(), reset);
}

void StageRenderThread::finish() {
    runOnThread([this] {
        if (renderer_ != nullptr && makeRendererCurrent()) {
            renderer_->finish();
            lastView_->doneCurrent();
        }
    });
}

QImage StageRenderThread::readPixels() {
    QImage image;
    runOnThread([this, &image] {
        if (renderer_ != nullptr && makeRendererCurrent()) {
            image = renderer_->readPixels();
            lastView_->doneCurrent();
        }
    });
    return image;
}

void StageRenderThread::run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        const auto ready = [this] { return stopping_ || pending_ || task_; };
        if (standIn_) {
            if (!wake_.wait_until(lock, standInDue_, ready)) {
                // A postponement may have moved the time on meanwhile.
                if (std::chrono::steady_clock::now() >= standInDue_) {
                    drawStandIn(lock);
                }
                continue;
            }
        } else {
            wake_.wait(lock, ready);
        }
        if (task_) {
            lock.unlock();
            task_();
            lock.lock();
            task_ = nullptr;
            idle_.notify_all();
            continue;
        }
        if (stopping_) {
            return;
        }
        StageRenderJob job = std::move(*pending_);
        pending_.reset();
        const std::uint64_t drops = standInDrops_;
        drawing_ = true;
        lock.unlock();
        const StageRenderResult result = draw(job);
        lock.lock();
        // Idle before the result is told: the main thread may hand over the next job at once.
        drawing_ = false;
        framesDrawn_ += result.drawn ? 1 : 0;
        keepForStandIn(job, result, standInDrops_ != drops);
        idle_.notify_all();
        lock.unlock();
        tell(std::move(job), result);
        lock.lock();
    }
}

StageRenderResult StageRenderThread::draw(StageRenderJob& job) {
    StageRenderResult result;
    MetalStageView* view = job.view;
    bool reset = false;
    // The view's context is this thread's from the first try on, whether or not its surface took it
    // (a background surface whose output went does not): this thread lets go of it.
    if (view != nullptr) {
        views_.insert(view);
    }
    if (view != nullptr && view->makeCurrentOnRenderThread(job.deviceGeneration, reset)) {
        lastView_ = view;
        if (renderer_ == nullptr || rendererGeneration_ != job.deviceGeneration) {
            // A renderer of a lost device holds only dead names: it forgets them.
            renderer_ = std::make_unique<StageRenderer>(resources_);
            rendererGeneration_ = job.deviceGeneration;
        }
        if (job.assets) {
            renderer_->setAssets(*job.assets);
        }
        if (job.frame) {
            result.drawn = renderer_->encodeFrame(job.frame->records.input(), job.frame->pixelWidth,
                                                  job.frame->pixelHeight);
            if (result.drawn && job.releaseIdleOutputs) {
                renderer_->releaseIdleOutputs();
            }
        }
        if (job.present) {
            const StageTexture last = renderer_->lastOutput();
            const bool still = last == nullptr && job.stillPicture != nullptr;
            result.presented = view->draw(still ? job.stillPicture : last, job.overlay, job.curtain,
                                          still ? job.stillSource : StageSourceRect{}, job.geometry);
            if (result.presented && result.drawn && resources_.framePresentedObserver) {
                resources_.framePresentedObserver(job.screenIndex);
            }
        }
        view->doneCurrent();
    }
    result.deviceLost = reset;
    return result;
}

void StageRenderThread::tell(StageRenderJob job, const StageRenderResult& result) {
    // The job's handles go back with the result and die on the main thread (the queued call's last
    // reference may drop on either thread, so the job is let go inside it).
    QCoreApplication* app = QCoreApplication::instance();
    if (app == nullptr) {
        return;
    }
    QMetaObject::invokeMethod(
        app,
        [context = context_, done = done_, finished = std::make_shared<StageRenderJob>(std::move(job)),
         result]() mutable {
            finished.reset();
            if (context && done) {
                done(result);
            }
        },
        Qt::QueuedConnection);
}
