#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StageBuilderContext.h"
#include "shared/stage/StageRenderer.h"

class QOpenGLContext;

// The stage set's build thread: builds what a theme's assets lack in the caches (the scene shader's
// compile, link and trial frame, the pictures' decode and upload) and the driver's code for a stage's
// frames with them (warmSceneKernel), with a GL context of its own in the device's share group, so that
// a theme switch never waits for them on the main thread or a stage's render thread. The thread runs
// while there is something to build and ends with its context when idle.
//
// Threads: the public calls are the main thread's; `done` runs there, after the build's GL work has
// finished (the textures and programs are complete for every context of the group).
class StageAssetBuilder {
public:
    // The name of the thread while it builds.
    static constexpr const char* kThreadName = "nimbrel-build";
    using Done = std::function<void(MetalSharedResources::ThemeAssetLoad& load)>;

    // Whether builds can run on a thread of their own (GL contexts current on other threads).
    static bool available();

    explicit StageAssetBuilder(MetalSharedResources& resources);
    // Drops what is queued and waits for the build under way.
    ~StageAssetBuilder();
    StageAssetBuilder(const StageAssetBuilder&) = delete;
    StageAssetBuilder& operator=(const StageAssetBuilder&) = delete;

    // The device's context of that generation, which the thread's context shares with.
    void setShareContext(QOpenGLContext* share, std::uint64_t generation);
    void build(MetalSharedResources::ThemeAssetLoad load, Done done);
    // Builds the driver's code for frames of that shape with those assets, and the backdrop's level
    // they sample (makeBackdropLevel); `done` runs on the main thread afterwards with the level (null
    // where they need none or the thread could not build it) and whether the build ran. Stages of one
    // size that ask for the same assets while one is warmed or waits share it. `wanted` (any thread;
    // none: always) tells whether the asker still waits for it: a job nobody waits for any more when
    // its turn comes is told at once with nothing built, so that a theme switched away from before its
    // build started costs the stages' frames nothing.
    using Warmed = std::function<void(StageTexture backdropLevel, bool built)>;
    void warm(ThemeGPUAssets assets, StageFrameShape shape, Warmed done, std::function<bool()> wanted = {});
    // Waits until everything asked for so far is built and told (tests, benchmarks).
    void waitIdle();
    // Before the device's objects go: drops what is queued, waits for the build under way and lets go
    // of the thread's context; the loads still to be told are told with nothing built.
    void stop();

private:
    // A load to build, or (without one) assets to warm.
    struct Job {
        std::shared_ptr<MetalSharedResources::ThemeAssetLoad> load;
        Done done;
        std::shared_ptr<const ThemeGPUAssets> warmAssets;
        StageFrameShape shape;
        std::vector<Warmed> warmed;
        std::vector<std::function<bool()>> wanted; // one per waiter
        StageTexture backdropLevel;
        bool built = false;
        bool skipped = false; // nobody waited for it any more
        // Whether any of its waiters still waits for it.
        bool stillWanted() const;
    };
    // The queued or running warm job of those assets and shape, if any.
    Job* sameWarm(const ThemeGPUAssets& assets, const StageFrameShape& shape);
    // Before a job is queued: the thread's context, made here when the thread is to start.
    void prepareContext();
    void start();
    void run();
    bool makeCurrent();
    void releaseContext();
    void tell(Job job);

    MetalSharedResources& resources_;
    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool running_ = false;
    bool stopping_ = false;
    int untold_ = 0;         // built, its result on the way to the main thread
    Job* current_ = nullptr; // the job being built

    StageBuilderContext context_; // the thread's own
    // Results still to be told carry this: a builder that went tells nothing.
    std::shared_ptr<StageAssetBuilder*> life_;
};
