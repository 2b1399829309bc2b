#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <QRect>

#include "platform/DesktopWindowStyle.h"
#include "shared/stage/StageGL.h"
#include "shared/stage/ThemeGPUAssets.h"
#include "shared/themes/ThemeCartridge.h"

class StageFrameSink;
struct StageFrameShape;
class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFunctions_4_3_Core;
class StageAssetBuilder;
class StageProgramBuilder;
class TextureCacheQueue;
namespace platform {
class WorkQueue;
enum class OtherDesktopWindow;
} // namespace platform

// The renderer's process-wide device state: one OpenGL 4.3 core context in the application's share
// group (on an offscreen surface), the linear clamp sampler, the black fallback texture, the default
// scene's pipeline, the caches of theme texture sets and compiled pipelines, and the theme shader
// files whose last build failed. Main thread only (the GUI thread), but for the calls that say
// otherwise, which the stages' render threads make; the ASTC encoding and the cache pruning run on a
// background queue and touch files only.
class MetalSharedResources {
public:
    struct CachedAssetEntry {
        ThemeGPUAssets assets;
        std::uint64_t lastUsedTick = 0;
        int effectiveMaxDim = 0;
        int effectiveAtlasDim = 0;
    };
    struct CachedPipelineEntry {
        StagePipeline pipeline;
        std::uint64_t lastUsedTick = 0;
    };

    // Call before the QGuiApplication is made: shares GL contexts, sets the default surface format
    // (core profile 4.3, reset notification where the driver offers robustness) and, unless the
    // environment names one, the thread count of Mesa's software renderer (softwareRendererThreads).
    static void configureProcess();
    // Mesa's software renderer draws on one thread per core unless told otherwise; on a few its frames
    // cost less CPU in all (fewer threads wait on each other and share a core's caches) and still draw
    // well inside a frame's time at the eco tier. Hardware drivers ignore the setting.
    static constexpr unsigned softwareRendererThreads = 4;

    // Made on first use, once per process, never retried; null without a QGuiApplication or without a
    // usable OpenGL 4.3 context.
    static MetalSharedResources* shared();
    // Ends the instance before the application object goes, once every stage and preview is gone:
    // the idle render threads end, the background work and the GPU's work finish, and every GL
    // object, the context and its offscreen surface are deleted. shared() is null from then on.
    static void releaseShared();

    ~MetalSharedResources();
    MetalSharedResources(const MetalSharedResources&) = delete;
    MetalSharedResources& operator=(const MetalSharedResources&) = delete;

    // Makes the device context current on its offscreen surface; the GL functions or null.
    QOpenGLFunctions_4_3_Core* makeCurrent();

    // The textures and pipeline of a theme, from the cache or loaded. None when neither the theme's
    // shader nor the default scene can be built.
    std::optional<ThemeGPUAssets> loadThemeAssets(const ThemeCartridge& cartridge,
                                                  const std::filesystem::path& resourcesURL,
                                                  int previewMaxDimension, bool isDesktopStage,
                                                  int stagePixelDimension, bool probeScreens);

    // A load of theme assets in three steps, so that the heavy middle one runs off the main thread:
    // the main thread plans it against the caches, any thread with a context of the share group
    // current builds what the caches lack (shader compile, link and trial frame, picture decode and
    // upload), and the main thread commits the result into the caches.
    struct ThemeAssetLoad {
        ThemeCartridge cartridge;
        std::filesystem::path resourcesURL;
        std::string key;
        bool isDesktopStage = true;
        int maxDim = 0;
        int atlasDim = 0;
        int underwaterDim = 0;
        std::uint64_t generation = 0;
        // What the caches had.
        std::optional<ThemeGPUAssets> hit;
        StagePipeline defaultPipeline;
        std::optional<std::filesystem::path> defaultScene; // to build: no default pipeline yet
        StagePipeline customPipeline;                      // from the pipeline cache
        std::optional<std::array<StageTexture, 3>> donorAtlases;
        // What the build made.
        StagePipeline builtDefault;
        StagePipeline builtCustom;
        bool customFailed = false;
        ThemeGPUAssets assets;
        bool built = false;
        std::vector<std::string> logLines; // written on the main thread by the commit
    };
    ThemeAssetLoad planThemeAssets(const ThemeCartridge& cartridge, const std::filesystem::path& resourcesURL,
                                   int previewMaxDimension, bool isDesktopStage, int stagePixelDimension,
                                   bool probeScreens);
    // Any thread, with a context of the device's share group current (the caller's).
    void buildThemeAssets(ThemeAssetLoad& load);
    std::optional<ThemeGPUAssets> commitThemeAssets(ThemeAssetLoad& load);
    // A desktop stage's loadThemeAssets with the build on the stage set's build thread; `done` runs
    // on the main thread, at once on a cache hit. Loads of one key in flight together are built once.
    using AssetsReady = std::function<void(std::optional<ThemeGPUAssets> assets)>;
    void loadStageAssetsOffMainThread(const ThemeCartridge& cartridge,
                                      const std::filesystem::path& resourcesURL, int stagePixelDimension,
                                      AssetsReady done);
    // Has the stage set's build thread build the driver's code for a stage's frames of that shape with
    // those assets (warmSceneKernel) and the backdrop's level they sample (makeBackdropLevel), so that
    // the stage's render thread does not when it first draws them; `done` runs on the main thread
    // afterwards with the level (null: none made), at once where builds can't run off it, or where
    // frames of that shape with those assets were warmed before (the level made then is handed out
    // again while the backdrop lives). `wanted` (any thread; none: always) tells whether the caller
    // still waits: a warm nobody waits for when its turn comes is not built.
    void warmStageFramesOffMainThread(const ThemeGPUAssets& assets, const StageFrameShape& shape,
                                      std::function<void(StageTexture backdropLevel)> done,
                                      std::function<bool()> wanted = {});
    // Prunes cachedAssetsByKey once the stages show the themes of `shownKeys` (asset keys): their
    // entries stay, and so do those of the themes the stages showed just before, so that switching
    // back (A, B, back to A) takes the textures, the pipeline and the warmed backdrop levels from the
    // cache; every other entry goes. A call with the keys already shown keeps the ones before them.
    // A device loss drops them all as it drops every cache.
    void keepAssetsOfShownThemes(const std::set<std::string>& shownKeys);
    // The name of the stages' scene thread.
    static constexpr const char* kSceneThreadName = "nimbrel-scenes";
    // Runs `job` on the stages' scene thread, after the jobs posted before it: a stage makes its next
    // scene there (which reads the pond's and the script's files), never on the main thread. Jobs not
    // started when the instance ends are dropped.
    void postSceneJob(std::function<void()> job);
    // Whether that shader file's last build failed.
    bool isFallbackCustomShader(const std::filesystem::path& shaderURL) const;

    // Whether a source is the program's own (the default scene) or a theme's downloaded code, which
    // must also pass a trial frame within trialFrameTimeoutMs.
    enum class ShaderOrigin { theme, builtIn };

    // The pipeline of a shader file, cached by its path, size and modification time.
    StagePipeline computePipeline(const std::filesystem::path& shaderURL,
                                  ShaderOrigin origin = ShaderOrigin::theme);

    // Reads, wraps (".fx" scene bodies) and compiles a scene source; null after one log line on
    // failure (an unreadable file logs nothing). The default scene's sets of tile-list programs are
    // linked later, off the frame path, as frames ask for them.
    StagePipeline compileSceneShader(const std::filesystem::path& shaderURL,
                                     ShaderOrigin origin = ShaderOrigin::theme);

    // A texture of the picture no larger than maxDimension on its longer side (<= 0: no limit), from
    // the compressed texture cache where the driver takes ASTC; null when it can't be read.
    StageTexture loadTexture(const std::filesystem::path& imageURL, int maxDimension);

    // A width x height copy of the texture, each texel the mean of the source over its footprint
    // (a mip level of any size, for ASTC textures too); null on failure.
    StageTexture filteredLevel(const StageTexture& source, int width, int height);

    // The asset key of a cartridge (previewMaxDimension > 0 marks a preview load).
    static std::string assetKey(const ThemeCartridge& cartridge, int previewMaxDimension);
    // The pipeline cache key of a shader file: standardized path, size, modification time in ms.
    static std::string shaderKey(const std::filesystem::path& shaderURL);
    // The largest backdrop side for a stage of that drawable size (the screen-size table).
    static int stageTextureDimension(int stagePixelDimension);

    // The folder of the compressed texture cache ("TexASTC_V1" in the caches folder), made 0700; empty
    // (no compressed cache) when it is a link or not the user's own folder.
    std::filesystem::path textureCacheFolder() const;
    // Writes "[Nimbrel] Metal shader compile error (" + file name + "): " + the error to the log sink.
    void logShaderError(const std::string& fileName, const std::string& error) const;
    // Compiles one compute shader in the current context: 0 with the compiler's log in error.
    static GLuint compileComputeShader(QOpenGLFunctions_4_3_Core& gl, const std::string& source,
                                       std::string& error);
    // A program's info log, without trailing line ends.
    static std::string programInfoLog(QOpenGLFunctions_4_3_Core& gl, GLuint program);
    // Links a scene shader with the kernel's entry in the current context, leaving both shaders to the
    // caller: 0 with the link log in error.
    static GLuint linkSceneProgram(QOpenGLFunctions_4_3_Core& gl, GLuint scene, GLuint entry,
                                   std::string& error);

    // Waits until the background encodes and prunes, and the program sets asked for, scheduled so far
    // are done (tests, benchmarks, shutdown).
    void waitForBackgroundWork();

    // Every loss of the device starts a new generation; GL objects of an older one died with it and
    // are never deleted by name again.
    std::uint64_t deviceGeneration() const { return generation_; }
    // Reports that the share group's context was lost (a driver reset, video memory purged over a
    // suspend). Every GL object of the device is dropped with its caches; ensureDevice() makes a new
    // context once the driver allows. Stages keep their last picture until then.
    void reportDeviceLoss();
    // Whether the device can be used now; after a loss it tries to rebuild, at most every 250 ms.
    bool ensureDevice();
    bool isDeviceLost() const { return lost_; }
    // Called first when the device is lost, while its context still exists: contexts that share
    // with it (stage windows) let go of themselves there. Returns an id for removeDeviceLossHandler.
    int addDeviceLossHandler(std::function<void()> handler);
    void removeDeviceLossHandler(int id);
    // Whether a context reports a reset since it was made (robust contexts only).
    static bool contextWasReset(QOpenGLContext& context);

    // GL objects the renderer made that are alive now, by kind: the ones a device loss deletes. The
    // stages' render threads track and untrack theirs too (thread-safe, as are deviceGeneration and
    // isDeviceLost).
    enum class GLObjectKind { texture, program, buffer, fence, count };
    void trackObject(GLObjectKind kind, std::uintptr_t name);
    void untrackObject(GLObjectKind kind, std::uintptr_t name);
    std::size_t liveObjectCount() const;

    QOpenGLContext* context() const { return context_.get(); }
    bool supportsASTC() const { return supportsASTC_; }
    // The device's renderer runs on the CPU (StagePacing::isSoftwareRenderer of its GL_RENDERER).
    bool isSoftwareRenderer() const { return softwareRenderer_; }
    bool isRobust() const { return robust_; }

    GLuint linearSampler = 0;
    StageTexture fallbackBlackTexture;
    StagePipeline defaultComputePipeline;
    std::uint64_t assetAccessCounter = 0;
    std::map<std::string, CachedAssetEntry> cachedAssetsByKey;
    // How new stages' windows lie below the other windows (the engine chooses it for its session).
    platform::DesktopWindowStyle stageWindowStyle = platform::DesktopWindowStyle::belowIcons;
    // Where new stages' frames go in place of a window of their own (KDE Plasma's wallpaper plugin),
    // by screen index; unset, or null for a screen: a window (or background surface) of its own.
    std::function<std::shared_ptr<StageFrameSink>(int screenIndex)> stageFrameSinks;
    // What another program's desktop window let show over each stage window's area (root pixels) when
    // the desktop worker last read the X server's window tree: a new stage follows it at once, until
    // its own reading comes back.
    std::vector<std::pair<QRect, platform::OtherDesktopWindow>> otherDesktopByArea;
    std::map<std::string, CachedPipelineEntry> cachedPipelinesByShaderKey;
    std::set<std::string> fallbackCustomShaderPaths;

    // Where shader build failures go; syslog(3) unless replaced (tests). Called on the main thread.
    std::function<void(const std::string& line)> logSink;
    // Overrides the compressed texture cache folder (tests); empty means the caches folder's.
    std::filesystem::path textureCacheFolderOverride;
    // Longest time a theme shader's trial frame may take before the shader counts as failed.
    int trialFrameTimeoutMs = 2000;
    // The clock that times the trial frame (tests step it); the steady clock unless replaced.
    std::function<std::chrono::steady_clock::time_point()> trialClock;
    // Turns the compressed path off (tests of the uncompressed path).
    bool compressedTexturesEnabled = true;
    // Turns off the mip levels of uncompressed theme textures and the renderers' backdrop at the
    // output's density (tests of what they filter).
    bool mipmapsEnabled = true;
    // Whether renderers show a copy of each frame in a BGRA texture (stagegl::makeBGRATexture): set
    // with each device on Mesa's llvmpipe, where the copy costs far less than it saves the blit to the
    // window (tests turn it off and on).
    std::atomic<bool> copiesFramesToBGRA{false};
    // Ends the render threads that stages keep for later stages, first thing in releaseShared (set by
    // the first stage render thread; main thread).
    std::function<void()> endIdleRenderThreads;
    // Told of every frame a stage shows, with the stage's screen index, on the thread that showed it
    // (benchmarks). Set before the first stage is made and left alone while stages draw.
    std::function<void(int screenIndex)> framePresentedObserver;
    // Told of every filtered level made, with its size, on the thread that made it (tests). Set while
    // no level is being made.
    std::function<void(int width, int height)> filteredLevelObserver;

private:
    MetalSharedResources();
    bool init();
    bool createDevice();
    void dropDeviceObjects();
    void log(const std::string& line) const;
    // In the current context of the share group; failures go to logLines.
    StagePipeline compileSceneShaderIn(QOpenGLFunctions_4_3_Core& gl, QOpenGLContext& context,
                                       const std::filesystem::path& shaderURL, ShaderOrigin origin,
                                       std::vector<std::string>& logLines);
    std::shared_ptr<StagePipelineObject> linkKernel(QOpenGLFunctions_4_3_Core& gl, QOpenGLContext& context,
                                                    const std::string& fileName, const std::string& source,
                                                    ShaderOrigin origin, std::vector<std::string>& logLines);
    void storePipeline(const std::string& key, const StagePipeline& pipeline);
    // Gives a built-in source that offers them its sets of tile-list programs (see StagePipelineObject).
    void offerTileListPrograms(StagePipelineObject& pipeline, const std::string& fileName,
                               const std::string& source);
    bool runTrialFrame(QOpenGLFunctions_4_3_Core& gl, QOpenGLContext& context, const StagePipeline& pipeline);
    std::optional<std::filesystem::path> findDefaultScene(const std::filesystem::path& resourcesURL) const;
    StageTexture textureFromCacheFile(const std::filesystem::path& file);
    // The program that fills a filtered level, built at first use in each device generation.
    // The stages' render threads build it too: one at a time.
    GLuint levelProgram();
    std::mutex levelProgramMutex_;
    GLuint levelProgram_ = 0;
    std::uint64_t levelProgramGeneration_ = 0;

    std::unique_ptr<QOffscreenSurface> surface_;
    std::unique_ptr<QOpenGLContext> context_;
    QOpenGLFunctions_4_3_Core* gl_ = nullptr;
    bool supportsASTC_ = false;
    bool softwareRenderer_ = false;
    bool robust_ = false;
    std::unique_ptr<TextureCacheQueue> cacheQueue_;
    std::unique_ptr<StageProgramBuilder> programBuilder_;
    std::unique_ptr<StageAssetBuilder> assetBuilder_;
    std::unique_ptr<platform::WorkQueue> sceneQueue_;
    // Off-main loads in flight by asset key, with everyone waiting for each.
    std::map<std::string, std::vector<AssetsReady>> pendingStageLoads_;
    // The asset keys the stages show, and those they showed before them (keepAssetsOfShownThemes).
    std::set<std::string> shownAssetKeys_;
    std::set<std::string> previouslyShownAssetKeys_;
    // Frames warmed off the main thread: the assets (by their objects, which a rebuild replaces), the
    // shape and the backdrop level made for them. Kept while all of those objects live, so that a
    // switch back to a theme whose assets are still cached neither warms nor makes its level again.
    struct WarmedFrames {
        std::weak_ptr<const StagePipelineObject> pipeline;
        std::array<std::weak_ptr<const StageTextureObject>, 4> textures;
        int pixelWidth = 0; // the StageFrameShape
        int pixelHeight = 0;
        float viewAspect = 1;
        std::uint64_t generation = 0;
        StageTexture backdropLevel;
    };
    std::vector<WarmedFrames> warmedFrames_;
    // The entry of those assets and shape, dropping every entry whose objects went.
    const WarmedFrames* findWarmedFrames(const ThemeGPUAssets& assets, const StageFrameShape& shape);
    std::atomic<std::uint64_t> generation_{1};
    std::atomic<bool> lost_{false};
    std::chrono::steady_clock::time_point lastRebuildAttempt_{};
    std::map<int, std::function<void()>> lossHandlers_;
    int nextLossHandlerId_ = 1;
    mutable std::mutex liveObjectsMutex_;
    std::array<std::unordered_set<std::uintptr_t>, static_cast<std::size_t>(GLObjectKind::count)>
        liveObjects_;
};
