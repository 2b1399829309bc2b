#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "shared/stage/StageBuilderContext.h"
#include "shared/stage/StageGL.h"

class MetalSharedResources;
class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;

// Links the default scene's sets of tile-list programs off the frame path: on a thread of its own,
// with a GL context in the device's share group, at a lower priority than the frames. A set goes to
// its pipeline once every program of it is linked and has drawn a trial tile; a set that fails is
// never used (its frames keep the pipeline's general program). Where the platform can't make GL
// contexts current on other threads, the sets are linked on the main thread, one set per pass of
// the event loop.
class StageProgramBuilder {
public:
    // The name of the thread while it links (it ends when nothing is left to link).
    static constexpr const char* kThreadName = "nimbrel-links";
    // Set to "0", no pipeline gets tile-list programs: every frame draws with the one program (for
    // measurements of everything else, which the sets' linking would blur).
    static constexpr const char* kSwitchVariable = "NIMBREL_STAGE_TILE_PROGRAMS";
    static bool switchedOff();

    explicit StageProgramBuilder(MetalSharedResources& resources);
    // Waits for the program being linked.
    ~StageProgramBuilder();
    StageProgramBuilder(const StageProgramBuilder&) = delete;
    StageProgramBuilder& operator=(const StageProgramBuilder&) = delete;

    // Main thread: the device's context of that generation, which the thread's context shares with.
    void setShareContext(QOpenGLContext* share, std::uint64_t generation);
    // Any thread: queues the set of the pipeline without those blocks; its trial tiles bind what the
    // frames bind.
    void request(const StagePipelineObject& pipeline, std::uint32_t leftOut,
                 const StageTextureBindings& bindings);
    // Waits until every set asked for so far is linked or failed (tests, benchmarks).
    void waitIdle();
    // Main thread, before the device's objects go and at the end: drops what is queued and waits for
    // the program being linked; the thread ends with its context. Later requests are served in the
    // next device.
    void stop();

    // The source of list v's program in a set without those blocks: the defines after the first line.
    static std::string variantSource(const std::string& source, int v, std::uint32_t leftOut);

private:
    struct Job {
        std::weak_ptr<const StagePipelineObject> pipeline;
        std::uint32_t leftOut = 0;
        std::uint64_t generation = 0;
        StageTextureBindings bindings;
    };
    void startThreadLocked();
    // The running thread, of lowered priority, ends at its next program for waitIdle's successor.
    bool handsOverLocked() const;
    void run();
    void serveOnMainThread();
    // Serves a job: links its set while its pipeline is alive.
    void build(const Job& job);
    // Links the job's set, one program at a time, with the context current only while it links.
    void linkSet(const Job& job, const StagePipelineObject& pipeline);
    bool makeCurrent();
    void doneCurrent();
    GLuint linkVariant(QOpenGLFunctions_4_3_Core& gl, const std::string& source, std::string& error);
    bool trialTile(QOpenGLFunctions_4_3_Core& gl, GLuint program, GLint baseLocation,
                   const StageTextureBindings& bindings);
    void releaseContext();
    void log(const std::string& fileName, const std::string& error);

    MetalSharedResources& resources_;
    const bool threaded_;

    std::mutex mutex_;
    std::condition_variable idle_;
    std::deque<Job> queue_;
    bool running_ = false;  // the thread is up
    bool stopping_ = false; // stop() waits for it
    bool mainThreadPassQueued_ = false;
    bool waiting_ = false; // waitIdle waits
    bool lowered_ = false; // the running thread's priority is below its starter's

    // The thread's own; the device's context of the main thread where it links there.
    StageBuilderContext context_;
    GLuint entryShader_ = 0;
    GLuint trialBuffers_[6] = {};
    GLuint trialTexels_[2] = {}; // the buffer textures over the trial's tile bins
    StageTexture trialOutput_;
};
