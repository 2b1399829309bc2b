#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/DesktopWindow.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/scene/SharedPond.h"
#include "shared/stage/MetalStageView.h"
#include "shared/stage/SaverCapableWindow.h"
#include "shared/stage/StageDisplayLink.h"
#include "shared/stage/StageOverlay.h"
#include "shared/stage/StagePacing.h"
#include "shared/stage/StageRenderThread.h"
#include "shared/stage/StageRenderer.h"
#include "shared/stage/ThemeGPUAssets.h"

class StageFrameSink;
class QScreen;
class MetalSharedResources;

namespace platform {
class DesktopStackingWatch;
class WaylandBackgroundSurface;
struct BackgroundPointerEvent;
} // namespace platform

// The engine's stage on one screen: a window just below the desktop icons covering the screen, the
// view inside it, the screen's scene, the theme's GPU assets, a frame clock, two frames in flight
// and the overlay. Each tick of the clock advances the scene one step and draws one compute pass
// into the next picture. The engine's stage management builds one per screen, pushes its settings,
// moves it to a new screen object after display changes and stops it before dropping it.
// Main thread only: the clock ticks and the scene steps here. Where the platform allows it, the GL
// work (the compute pass, the present and the swap) runs on the stage's render thread, which gets a
// copy of each step's records; a frame while it is still drawing the last one is skipped.
class MetalStageController {
public:
    using KeyAction = std::function<void(std::uint16_t keyCode)>;
    using AudioEventHandler = std::function<void(const SceneSimulation::AudioEvent&)>;

    // A stage for the screen, visible, drawing and paced; none without shared GPU resources or a
    // screen. displayNumber is the screen's RandR output id (0: none); left out, the screen's name
    // stands for it. makeScript starts the theme's script for the stage's scene; none runs no script.
    static std::unique_ptr<MetalStageController>
    make(int screenIndex, QScreen* screen, bool isPrimary, const ThemeCartridge& cartridge,
         std::filesystem::path resourcesURL, KeyAction onKeyAction, AudioEventHandler onAudioEvent,
         std::optional<std::uint32_t> displayNumber = std::nullopt, SceneScriptFactory makeScript = nullptr);
    ~MetalStageController();
    MetalStageController(const MetalStageController&) = delete;
    MetalStageController& operator=(const MetalStageController&) = delete;

    // --- Frame loop
    // One frame with the time step dt; true when it was submitted.
    bool renderFrame(float dt);
    // Waits until the frames and presents asked for so far are drawn, shown and finished on the GPU
    // (tests, benchmarks).
    void finishFrames();
    // Whether the next frame can be drawn now (the slot, or the render thread, is free).
    bool frameSlotFree();
    void handleDisplayLinkTick(StageDisplayLink& link);
    // Moves the stage to another screen object (after the display set changed).
    void attach(QScreen* screen, std::optional<std::uint32_t> displayNumber = std::nullopt);
    // Teardown before the stage is dropped.
    void stop();

    // What a stage reads of a screen, and the metrics that follow from it.
    static StageScreenInfo screenInfo(const QScreen& screen,
                                      std::optional<std::uint32_t> displayNumber = std::nullopt);
    static StageScreenMetrics screenMetrics(const StageScreenInfo& screen) {
        return StagePacing::screenMetrics(screen);
    }

    // --- Pacing and visibility
    double renderScale() const;
    void updateDrawableSize();
    void applyQualityDetail();
    void refreshPowerThermalState();
    void applyFrameRateRange(StageDisplayLink& link);
    void updateHaltState();
    void purgeDrawablesWhileHalted();
    void parkedRedraw();
    // The window's occlusion changed (exposure or the window tree). The window tree is read on the
    // desktop service worker; meanwhile the stage follows the last reading of its window.
    void handleWindowOcclusionChanged();
    // Takes the desktop window off the screen while another program's desktop window hides it, and
    // brings it back once that window lets it show.
    // The window tree is read on the desktop service worker; meanwhile the stage follows the last
    // reading for its area.
    void followOtherDesktop();
    void applyOtherDesktop(platform::OtherDesktopWindow other);
    void setDesktopCoverage(bool covered, bool fully);
    // Where another program's desktop icons lie over the stage (in the view, y down), as that desktop
    // tells; the clock keeps clear of all of them. None: not told (one row of them along the top is
    // kept clear).
    void setDesktopIcons(std::optional<std::vector<StageRect>> icons);
    void refreshAfterSpaceChange();
    bool redrawOnce();
    void setPhotoFraming(float horizonUv, float focalX);
    void setCartridge(const ThemeCartridge& cartridge);
    // A theme change without waiting on the main thread: the cartridge's assets for the stage's size
    // are built on the stage set's build thread (taken at once from the cache), and its scene made on
    // the scene thread, and both kept aside while the stage draws its scene as before. `ready` runs on
    // the main thread once they are held (false: no assets could be made), unless a later prepare or
    // the stage's end came first.
    void prepareCartridge(const ThemeCartridge& cartridge, std::function<void(bool loaded)> ready);
    // Puts the prepared cartridge on the stage: its new scene (its script started now), with the old
    // scene's callbacks, drawn with the prepared assets from the next frame on (the old picture shows
    // until then). Without assets or a scene prepared the stage makes them here; without a prepared
    // cartridge nothing happens.
    void adoptPreparedCartridge();
    // The tier, and whether an eco tier runs at the low-power pace.
    void setQualityTier(const std::string& tier, bool lowPowerPace = false);
    void setRainRippleStrength(float value);
    bool isHalted() const;
    bool isHidden() const;

    // --- Overlay
    void layoutClockOverlay();
    void updateClock(bool force);
    void showBanner(const std::string& text, double durationSeconds);
    void setScreenSaverMode(bool enabled, bool isTarget, bool exitSaverOnClick);
    // In the screen saver the stage draws into a full-screen window of its own above every other
    // window (taking the keyboard and the mouse when takesInput), its desktop window waiting below;
    // false brings the desktop window back. The stage's `window` and `stageView` are the ones it
    // draws into now.
    void useSaverWindow(bool on, bool takesInput);
    bool isInSaverWindow() const { return desktopWindow_ != nullptr; }
    // Shows or hides the black curtain (the engine sets saverBlackoutActive with it).
    void setBlackoutCurtainVisible(bool visible);
    bool blackoutCurtainVisible() const { return overlay.curtainVisible; }

    // The stage as the shared pond sees it.
    PondStage& pondStage() { return pondView_; }

    // --- Identity and owned objects
    const int screenIndex;
    QPointer<QScreen> screen;
    const bool isPrimary;
    std::unique_ptr<SaverCapableWindow> window;
    std::unique_ptr<MetalStageView> stageView;
    std::unique_ptr<SceneSimulation> simulation;
    std::filesystem::path resourcesURL;
    std::optional<ThemeGPUAssets> gpuAssets;
    StageScreenMetrics metrics;

    // --- GPU frame
    std::unique_ptr<StageDisplayLink> displayLink;
    // Two slots of 16 KiB instance buffers, one fence each; on the main thread only when there is no
    // render thread (renderThread then holds the stage's renderer).
    std::unique_ptr<StageRenderer> renderer;
    std::unique_ptr<StageRenderThread> renderThread;
    double lastFrameTimestamp = 0;
    bool lastCalmIdleState = false;
    bool pendingParkedRedraw = false;
    std::uint64_t framesSubmitted = 0;

    // --- Overlay
    StageOverlay overlay;
    QTimer clockTimer;
    QTimer bannerHideTimer;
    std::string lastClockMinuteKey;
    std::string focusTimerBadgeText;

    // --- Settings and state flags
    std::string qualityTier = "ultra4k";
    bool isScreenSaverMode = false;
    bool showClockInDesktop = false;
    bool showClockInSaver = true;
    bool externalPaused = false;
    bool saverBlackoutActive = false;
    bool windowOccluded = false;
    bool windowCoveredByDesktopWindows = false;
    bool windowFullyCoveredByDesktopWindows = false;
    // Another program's desktop icons are drawn over the stage: the clock keeps clear of their column.
    bool clockClearsDesktopIcons = false;
    std::optional<std::vector<StageRect>> desktopIcons;
    // Another program's desktop window hides the stage's screen (opaque, or see-through with no
    // compositor to blend it): the stage shows no window there, and halts.
    bool hiddenByOtherDesktop = false;
    bool isLowPowerOrHot = false;
    // The engine's choice of the eco tier's low-power pace (its tier on a software renderer).
    bool lowPowerPace = false;
    bool backgroundThrottled = false;
    QTimer drawablePurgeTimer;
    bool didPurgeDrawablesWhileHalted = false;
    bool wasHaltedOnDisplayLink = false;
    // Told when the stage becomes hidden (true) or visible (false).
    std::function<void(bool hidden)> onOcclusionChanged;
    // On Wayland: the pointer over the stage's background surface (position in the view, y down).
    std::function<void(const platform::BackgroundPointerEvent& event)> onBackgroundPointer;
    // On Wayland the stage is the compositor's background surface of its output, never a window.
    bool drawsIntoBackgroundSurface() const { return background_ != nullptr; }
    // On KDE Plasma the stage's frames go to our wallpaper plugin, never to a window of its own.
    bool drawsIntoFrameSink() const { return frameSink_ != nullptr; }
    // The compositor has not answered the last frame for a while: it does not show the stage.
    bool framesWithheld() const { return framesWithheld_; }

private:
    class PondView final : public PondStage {
    public:
        explicit PondView(MetalStageController& stage) : stage_(stage) {}
        SceneSimulation& simulation() override { return *stage_.simulation; }
        int screenIndex() const override { return stage_.screenIndex; }
        double screenCenterX() const override;
        bool isPictureHidden() const override { return stage_.isHidden(); }
        SceneFloat2 viewSize() const override;

    private:
        MetalStageController& stage_;
    };

    MetalStageController(int screenIndex, QScreen* screen, bool isPrimary,
                         std::filesystem::path resourcesURL);
    void loadAssets(const ThemeCartridge& cartridge, int maximumTextureDimension);
    QScreen* currentScreen() const;
    // Shows the last picture again with the overlay as it is now, without a scene step.
    void presentLastFrame();
    // A halted stage that can be seen shows overlay changes at once (a running one on its next frame).
    void redrawOverlayIfHalted();
    bool deviceCurrent();
    StageSourceRect backdropSource() const;
    // A job with what the window shows now: the view, the device, the assets and the overlay.
    StageRenderJob renderJob();
    // The render thread's half of renderFrame and presentLastFrame.
    bool submitFrame(float dt);
    void submitPresent();
    void renderThreadDone(const StageRenderResult& result);
    // A view of this stage is about to go: the render thread lets go of its context first.
    void releaseViewContext(MetalStageView& view);
    // The device's context has finished the uploads of textures a job names for the first time.
    void finishUploadsFor(const StageRenderJob& job);
    void reapplyFrameRateRange();
    // The window, or the background surface, can show a frame now.
    bool surfaceExposed() const;
    // A frame is about to be presented: the background surface asks the compositor to answer it.
    void willPresent();
    // Puts the stage on the background surface of the screen's output; false without one.
    bool attachBackground(QScreen& screen);
    void dropBackground();
    void orderFront();
    void scheduleParkedRetry();
    bool occlusionVisible() const;
    // What covers the window now, from its last reading of the window tree.
    std::optional<platform::DesktopWindowCover> windowCover() const;
    void applyWindowOcclusion();
    // Reads the window tree above the window on the desktop service worker; an answer that finds it
    // hidden applies at once, the answer to the last question whatever it finds.
    void askWindowCover();
    // Something may have changed what covers the window (a window mapped or raised over it, the
    // window shown): the stage draws no frame until the answer to a question asked after this says
    // it shows.
    void doubtWindowCover();
    // Halted for nothing but that doubt.
    bool haltedOnlyByCoverDoubt() const;
    float nominalFps() const;

    // offMainThread: for a scene made on the scene thread, which starts its script on the main thread.
    SceneEnvironment sceneEnvironment(bool offMainThread = false) const;
    // Has the prepared assets' code for this stage's frames built off its threads, then the step is done.
    void warmPreparedAssets(std::uint64_t serial);
    // The prepared scene and assets are both held: `ready` of the prepare is told.
    void prepareStepDone();
    int assetDimensionForView() const;

    MetalSharedResources* resources_ = nullptr;
    SceneScriptFactory makeScript_;
    std::optional<ThemeCartridge> preparedCartridge_;
    std::optional<ThemeGPUAssets> preparedAssets_;
    // The prepared cartridge's scene, made on the scene thread (none: made at adoption).
    std::unique_ptr<SceneSimulation> preparedScene_;
    // What the prepare under way still waits for (assets, scene), and whom it tells.
    int prepareStepsLeft_ = 0;
    std::function<void(bool loaded)> prepareReady_;
    std::uint64_t prepareSerial_ = 0;
    // Held while the prepare under way waits: the build thread skips work for one that went.
    std::shared_ptr<const int> prepareWanted_;
    std::uint64_t preparedGeneration_ = 0; // the device's generation the prepared assets belong to
    std::uint64_t deviceGeneration_ = 0;
    int assetDimension_ = 0;
    std::unique_ptr<platform::DesktopStackingWatch> stackingWatch_;
    std::unique_ptr<platform::WaylandBackgroundSurface> background_;
    std::shared_ptr<StageFrameSink> frameSink_;
    bool framesWithheld_ = false;
    // The last reading of the window tree above the window, of the window with that X id.
    std::optional<platform::DesktopWindowCover> windowCover_;
    std::uintptr_t windowCoverOf_ = 0;
    std::uint64_t coverAsked_ = 0;
    // Halted until the answer to a question after coverUnsureSince_ (see doubtWindowCover).
    bool coverUnsure_ = false;
    std::uint64_t coverUnsureSince_ = 0;
    // The desktop window and its view while the stage draws into its saver window.
    std::unique_ptr<SaverCapableWindow> desktopWindow_;
    std::unique_ptr<MetalStageView> desktopView_;
    QTimer parkedRetryTimer_;
    QTimer reliefTimer_;
    // Reads another program's desktop window again now and then: a desktop program whose window the
    // window manager is still taking in when it is read tells of no stacking change afterwards.
    QTimer otherDesktopRecheckTimer_;
    bool stopped_ = false;
    int lossHandlerId_ = 0;
    // The render thread has drawn a picture (else the backdrop stands for it).
    bool threadHasPicture_ = false;
    // An exposure or overlay change came while the thread was busy: shown once it is done.
    bool presentWhenIdle_ = false;
    // The step of a tick's frame that waits for the render thread to finish the last one.
    std::optional<float> deferredFrameStep_;
    bool releaseIdleOutputsWithFrame_ = false;
    std::vector<GLuint> lastJobTextures_;
    PondView pondView_{*this};
    // Timer callbacks hold this context; they end with the stage.
    QObject life_;
};
