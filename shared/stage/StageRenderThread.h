#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "shared/scene/BgUniforms.h"
#include "shared/scene/KoiInstanceGPU.h"
#include "shared/scene/ParticleInstanceGPU.h"
#include "shared/scene/ParticleUniforms.h"
#include "shared/stage/MetalStageView.h"
#include "shared/stage/StageRenderer.h"
#include "shared/stage/ThemeGPUAssets.h"

class MetalSharedResources;
class QOpenGLContext;

// One frame of a stage for its render thread: the scene's records as the main thread stepped them
// (copied, so the scene steps on meanwhile), the theme's assets they are drawn with, and what goes on
// the window. The handles it holds go back to the main thread with the job and die there.
struct StageRenderJob {
    struct Frame {
        StageFrameRecords records;
        int pixelWidth = 0;
        int pixelHeight = 0;
    };

    MetalStageView* view = nullptr; // the window's view to draw into; main thread's, alive till done
    int screenIndex = 0;            // the stage's screen
    std::uint64_t deviceGeneration = 0;
    QOpenGLContext* shareContext = nullptr; // the device's context of that generation
    std::optional<Frame> frame;             // none: show the last picture again
    std::optional<ThemeGPUAssets> assets;
    bool releaseIdleOutputs = false; // after the frame, let go of the other slot's picture
    bool present = false;            // the window is on screen
    // With a frame: while no job follows within this many seconds (the main thread is late with its
    // step), the thread draws the frame again every interval with the scene's shader clock moved on,
    // so the picture keeps moving; 0: never.
    double standInInterval = 0;
    // Shown in place of the last picture when the thread has drawn none yet (the theme's backdrop).
    StageTexture stillPicture;
    StageSourceRect stillSource;
    std::vector<StageOverlayQuad> overlay;
    bool curtain = false;
    StageViewGeometry geometry;
};

// What a job did, told on the main thread.
struct StageRenderResult {
    bool drawn = false;      // the frame is in a new picture
    bool presented = false;  // the window shows it
    bool deviceLost = false; // the context reported a reset: the device is lost
};

// The render thread of one stage: its own GL contexts (one per window it draws into, in the device's
// share group, made on the main thread as a job is handed over and taken by the thread), the stage's
// StageRenderer with the two frames in flight, and the present. The main thread steps the scene, hands
// over one job at a time and takes the results; a job handed over while one is drawn waits for it, and
// the stage skips the frame instead while busy() says so.
//
// Threads: the public calls are the main thread's. The thread touches only its contexts, the
// renderer, the views' GL parts and the job; the device itself (MetalSharedResources) stays the main
// thread's, and waitIdle() runs before the main thread drops or rebuilds it.

class StageRenderThread {
public:
    using Done = std::function<void(const StageRenderResult& result)>;
    // The name of every thread that stages render on.
    static constexpr const char* kThreadName = "nimbrel-render";

    // Whether stages render on threads of their own: the platform makes GL contexts current on
    // threads other than the GUI thread, and NIMBREL_STAGE_RENDER_THREADS is not "0" (a switch for
    // debugging). Else the main thread draws.
    static bool available();
    // Ends the threads kept for later stages (stages keep theirs), and waits until they have ended:
    // before the application object goes.
    static void endIdleThreads();

    // `done` runs on the main thread after each job while `context` lives.
    StageRenderThread(MetalSharedResources& resources, QPointer<QObject> context, Done done);
    // Lets go of the renderer and every context on the thread, then ends it.
    ~StageRenderThread();
    StageRenderThread(const StageRenderThread&) = delete;
    StageRenderThread& operator=(const StageRenderThread&) = delete;

    // A job is waiting or being drawn.
    bool busy() const;
    void submit(StageRenderJob job);

    // Waits until the thread has no job (at most the frame being drawn): before the device is dropped,
    // a window's surface goes or a view is let go.
    void waitIdle();
    // Lets go of the context of a view about to go, after the frame being drawn.
    void releaseView(MetalStageView& view);
    // The device is lost: the renderer and every context go now, while the device's context still
    // exists, without deleting anything by name. The next job builds them anew.
    void releaseContexts();
    // Waits for every job and for the GPU work of the frames in flight (tests, benchmarks).
    void finish();
    // The pixels of the last picture drawn; a null image without one (tests, tools). Waits.
    QImage readPixels();

    // Frames the thread has drawn.
    std::uint64_t framesDrawn() const;
    // Of those, the ones drawn again in place of a late step.
    std::uint64_t standInFramesDrawn() const;
    // No frame is drawn again from here on (the stage halts): until the next job with a frame. Does
    // not wait: one being drawn now is still shown.
    void dropStandIn();
    // The main thread is on time though it hands over no job for now (the stage waits for an
    // answer): the kept frame is drawn again only once another interval and a half has gone by
    // without a job or this call.
    void postponeStandIn();

private:
    void run();
    StageRenderResult draw(StageRenderJob& job);
    // Tells the main thread the job's result; the job goes with it.
    void tell(StageRenderJob job, const StageRenderResult& result);
    // The job's handles go to the main thread and die there.
    void giveBack(std::optional<StageRenderJob> job);
    // Keeps the frame job that was just drawn for drawing it again, or lets go of the kept one.
    void keepForStandIn(const StageRenderJob& job, const StageRenderResult& result, bool dropped);
    void drawStandIn(std::unique_lock<std::mutex>& lock);
    // An interval and a half of the kept frame's pace after `from`.
    std::chrono::steady_clock::time_point standInDueAfter(std::chrono::steady_clock::time_point from) const;
    // Runs `task` on the thread once it is idle, and waits for it.
    void runOnThread(const std::function<void()>& task);
    bool makeRendererCurrent();

    MetalSharedResources& resources_;
    QPointer<QObject> context_;
    Done done_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable idle_;
    std::optional<StageRenderJob> pending_;
    std::function<void()> task_;
    bool drawing_ = false;
    bool stopping_ = false;
    std::uint64_t framesDrawn_ = 0;
    std::uint64_t standInFramesDrawn_ = 0;
    std::optional<StageRenderJob> standIn_;
    std::uint64_t standInDrops_ = 0;                     // how many times the stand-in was dropped
    std::chrono::steady_clock::time_point standInSince_; // when its frame was drawn
    std::chrono::steady_clock::time_point standInDue_;

    // The thread's own.
    std::unique_ptr<StageRenderer> renderer_;
    std::uint64_t rendererGeneration_ = 0;
    MetalStageView* lastView_ = nullptr;
    std::set<MetalStageView*> views_;
    bool ended_ = false;
};
