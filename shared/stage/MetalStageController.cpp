#include "shared/stage/MetalStageController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QOpenGLFunctions_4_3_Core>
#include <QScreen>
#include <QThread>

#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <utility>

#include "platform/DesktopWindow.h"
#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/stage/StageFrameSink.h"

namespace {

constexpr float kOneFrame = 1.0f / 60.0f;
// A frame the compositor has not answered for this long tells that it does not show the stage.
constexpr double kWithheldAfterSeconds = 0.5;

} // namespace

MetalStageController::MetalStageController(int screenIndex, QScreen* screen, bool isPrimary,
                                           std::filesystem::path resourcesURL)
    : screenIndex(screenIndex), screen(screen), isPrimary(isPrimary), resourcesURL(std::move(resourcesURL)) {}

std::unique_ptr<MetalStageController>
MetalStageController::make(int screenIndex, QScreen* screen, bool isPrimary, const ThemeCartridge& cartridge,
                           std::filesystem::path resourcesURL, KeyAction onKeyAction,
                           AudioEventHandler onAudioEvent, std::optional<std::uint32_t> displayNumber,
                           SceneScriptFactory makeScript) {
    MetalSharedResources* resources = MetalSharedResources::shared();
    if (resources == nullptr || screen == nullptr) {
        return nullptr;
    }
    std::unique_ptr<MetalStageController> stage(
        new MetalStageController(screenIndex, screen, isPrimary, std::move(resourcesURL)));
    MetalStageController& s = *stage;
    s.resources_ = resources;
    s.makeScript_ = std::move(makeScript);
    s.simulation = std::make_unique<SceneSimulation>(cartridge, false, false, s.sceneEnvironment());

    // The window: borderless, black, below the desktop icons, on every workspace, letting clicks
    // through to the desktop.
    // On Wayland the compositor's background surface of the output stands for it and the window is
    // never shown.
    s.window = std::make_unique<SaverCapableWindow>(screen);
    s.window->setGeometry(screen->geometry());
    if (resources->stageFrameSinks) {
        s.frameSink_ = resources->stageFrameSinks(screenIndex);
    }
    platform::WaylandStageShell* shell = s.frameSink_ ? nullptr : platform::WaylandStageShell::shared();
    if (shell == nullptr && !s.frameSink_) {
        platform::prepareDesktopWindow(*s.window, resources->stageWindowStyle);
    }
    s.window->onKeyAction = std::move(onKeyAction);
    // The GL work goes to a render thread of the stage's own where the platform allows it.
    const bool threaded = StageRenderThread::available();
    s.stageView = std::make_unique<MetalStageView>(*s.window, threaded ? StageViewThread::render
                                                                       : StageViewThread::main);
    s.stageView->metalLayer.maximumDrawableCount = 2;
    if (s.frameSink_) {
        s.stageView->setFrameSink(s.frameSink_.get());
    }
    if (threaded) {
        s.renderThread = std::make_unique<StageRenderThread>(
            *resources, QPointer<QObject>(&s.life_),
            [&s](const StageRenderResult& result) { s.renderThreadDone(result); });
        // The device is dropped and rebuilt on this thread only after the render thread let go of its
        // contexts, and while it is idle.
        s.lossHandlerId_ = resources->addDeviceLossHandler([&s] {
            s.renderThread->releaseContexts();
            s.threadHasPicture_ = false;
            s.stageView->metalLayer.hasContents = false;
        });
        s.window->beforeSurfaceGoes = [&s] { s.releaseViewContext(*s.stageView); };
    } else {
        s.renderer = std::make_unique<StageRenderer>(*resources);
    }
    if (shell != nullptr && !s.attachBackground(*screen)) {
        return nullptr;
    }

    s.metrics = screenMetrics(screenInfo(*screen, displayNumber));
    s.simulation->displayInchScale = s.metrics.displayInchScale;
    s.simulation->koiScreenScale = s.metrics.koiScreenScale;
    s.simulation->isNonRetinaLargeDisplay = s.metrics.isNonRetinaLargeDisplay;
    s.simulation->onAudioEvent = std::move(onAudioEvent);

    // Assets for the screen's size at the starting tier (ultra4k, not in saver mode).
    const QRect frame = screen->geometry();
    const double scale = StagePacing::renderScale(s.qualityTier, false, screen->devicePixelRatio(),
                                                  frame.width(), frame.height());
    s.loadAssets(cartridge, static_cast<int>(std::ceil(std::max(frame.width(), frame.height()) * scale)));

    // Plasma's desktop shows its icons from the top left, above our frames.
    s.clockClearsDesktopIcons = s.frameSink_ != nullptr;
    s.layoutClockOverlay();
    s.updateClock(true);
    s.clockTimer.setTimerType(Qt::CoarseTimer);
    s.clockTimer.setInterval(10000);
    QObject::connect(&s.clockTimer, &QTimer::timeout, &s.life_, [&s] { s.updateClock(false); });
    s.clockTimer.start();
    s.bannerHideTimer.setSingleShot(true);
    QObject::connect(&s.bannerHideTimer, &QTimer::timeout, &s.life_, [&s] {
        s.overlay.setBanner(std::nullopt);
        s.redrawOverlayIfHalted();
    });
    s.drawablePurgeTimer.setSingleShot(true);
    s.drawablePurgeTimer.setInterval(static_cast<int>(StagePacing::purgeDelaySeconds * 1000));
    QObject::connect(&s.drawablePurgeTimer, &QTimer::timeout, &s.life_, [&s] {
        if (s.isHalted() && !s.didPurgeDrawablesWhileHalted) {
            s.purgeDrawablesWhileHalted();
        }
    });
    s.parkedRetryTimer_.setSingleShot(true);
    s.parkedRetryTimer_.setInterval(16);
    QObject::connect(&s.parkedRetryTimer_, &QTimer::timeout, &s.life_, [&s] {
        if (!s.pendingParkedRedraw) {
            return;
        }
        if (s.frameSlotFree()) {
            s.pendingParkedRedraw = false;
            s.parkedRedraw();
        } else {
            s.parkedRetryTimer_.start();
        }
    });
    s.reliefTimer_.setSingleShot(true);
    s.reliefTimer_.setInterval(250);
    QObject::connect(&s.reliefTimer_, &QTimer::timeout, &s.life_, [] { ::malloc_trim(0); });

    if (!s.background_ && !s.frameSink_) {
        s.followOtherDesktop();
        s.otherDesktopRecheckTimer_.setInterval(5000);
        QObject::connect(&s.otherDesktopRecheckTimer_, &QTimer::timeout, &s.life_,
                         [&s] { s.followOtherDesktop(); });
        s.otherDesktopRecheckTimer_.start();
    }

    s.stageView->onDirectPointer = [&s](bool isDown, std::string_view kind, float x, float y) {
        if (s.saverBlackoutActive) {
            return;
        }
        const QSizeF bounds = s.stageView->bounds();
        s.simulation->handlePointer(isDown, kind, x, y, static_cast<float>(std::max(bounds.width(), 1.0)),
                                    static_cast<float>(std::max(bounds.height(), 1.0)));
    };

    // Occlusion: the window's exposure and the window tree above it.
    s.window->onExposeChanged = [&s](bool exposed) {
        if (exposed && !s.stageView->metalLayer.hasContents) {
            s.presentLastFrame();
        }
        // Shown again: what lies over it now is read before it draws.
        if (exposed) {
            s.doubtWindowCover();
        }
        s.handleWindowOcclusionChanged();
    };
    // Another program's desktop window that its window manager lowered goes back above the stage.
    // A window mapped or raised over the whole stage (another desktop's window, a full-screen one)
    // stops its frames at once, until the window tree is read.
    if (!s.background_ && !s.frameSink_) {
        s.stackingWatch_ = platform::watchDesktopStacking(
            [&s] {
                s.followOtherDesktop();
                if (!s.isScreenSaverMode && !s.stopped_ && s.window->isVisible()) {
                    platform::lowerDesktopWindow(*s.window);
                } else if (s.hiddenByOtherDesktop && !s.stopped_ && !s.desktopWindow_) {
                    // Hidden while the window manager had its map request still in hand: it maps the
                    // window all the same, over the desktop's own.
                    platform::withdrawHiddenDesktopWindow(*s.window);
                }
                s.handleWindowOcclusionChanged();
            },
            [&s](std::optional<QRect> covering) {
                if (!covering || covering->contains(s.window->geometry())) {
                    s.doubtWindowCover();
                    s.askWindowCover();
                }
            });
    }

    s.refreshPowerThermalState();
    s.updateDrawableSize();
    // The clock's pace is known before the first frame: the render thread draws that one again too
    // should the main thread be late with the next.
    s.displayLink =
        std::make_unique<StageDisplayLink>([&s](StageDisplayLink& link) { s.handleDisplayLinkTick(link); });
    s.applyFrameRateRange(*s.displayLink);
    // A window the server has not shown yet gets its first frame from the clock's first tick, after
    // the exposure has put the theme's backdrop on screen.
    if (s.surfaceExposed()) {
        s.renderFrame(kOneFrame);
    }
    s.orderFront();
    // Without a window on screen (another program's desktop window hides the screen) it starts hidden.
    if (s.hiddenByOtherDesktop) {
        s.windowOccluded = true;
    }
    s.updateHaltState();
    return stage;
}

bool MetalStageController::attachBackground(QScreen& target) {
    platform::WaylandStageShell* shell = platform::WaylandStageShell::shared();
    std::unique_ptr<platform::WaylandBackgroundSurface> background =
        shell != nullptr ? shell->makeBackground(target) : nullptr;
    if (!background) {
        return false;
    }
    dropBackground();
    background_ = std::move(background);
    framesWithheld_ = false;
    background_->onConfigure = [this] {
        updateDrawableSize();
        if (!stageView->metalLayer.hasContents) {
            presentLastFrame();
        }
        handleWindowOcclusionChanged();
    };
    // The compositor shows the stage again: it draws again.
    background_->onFrameDone = [this] {
        if (framesWithheld_) {
            framesWithheld_ = false;
            handleWindowOcclusionChanged();
        }
    };
    background_->onClosed = [this] { handleWindowOcclusionChanged(); };
    background_->onPointer = [this](const platform::BackgroundPointerEvent& event) {
        if (onBackgroundPointer) {
            onBackgroundPointer(event);
        }
    };
    stageView->setBackground(background_.get());
    return true;
}

void MetalStageController::dropBackground() {
    if (!background_) {
        return;
    }
    // No frame of the view is being drawn into the surface as it goes.
    if (renderThread) {
        releaseViewContext(*stageView);
    } else {
        stageView->releaseContext();
    }
    if (desktopView_) {
        desktopView_->setBackground(nullptr);
    }
    stageView->setBackground(nullptr);
    background_.reset();
}

bool MetalStageController::surfaceExposed() const {
    if (frameSink_ && stageView->frameSink() == frameSink_.get()) {
        return true;
    }
    // The stage's view may be the saver window's, which is a window of its own.
    if (background_ && stageView->background() == background_.get()) {
        return background_->configured();
    }
    return window->isExposed();
}

void MetalStageController::willPresent() {
    if (background_ && stageView->background() == background_.get()) {
        background_->requestFrame();
    }
}

double MetalStageController::PondView::screenCenterX() const {
    const QScreen* s = stage_.currentScreen();
    const QRect frame = s != nullptr ? s->geometry() : stage_.window->geometry();
    return frame.x() + frame.width() * 0.5;
}

SceneFloat2 MetalStageController::PondView::viewSize() const {
    const QSizeF bounds = stage_.stageView->bounds();
    return {static_cast<float>(bounds.width()), static_cast<float>(bounds.height())};
}

MetalStageController::~MetalStageController() {
    stop();
}

QScreen* MetalStageController::currentScreen() const {
    if (screen != nullptr) {
        return screen.data();
    }
    return window != nullptr ? window->screen() : nullptr;
}

StageScreenInfo MetalStageController::screenInfo(const QScreen& screen,
                                                 std::optional<std::uint32_t> displayNumber) {
    StageScreenInfo info;
    info.hasDisplayNumber = displayNumber ? *displayNumber != 0 : !screen.name().isEmpty();
    const QSizeF physical = screen.physicalSize();
    info.widthMm = physical.width();
    info.heightMm = physical.height();
    const QRect frame = screen.geometry();
    info.frameWidth = frame.width();
    info.frameHeight = frame.height();
    info.backingScale = screen.devicePixelRatio();
    info.maximumFramesPerSecond = screen.refreshRate();
    info.modeRefreshRate = screen.refreshRate();
    info.topInset = std::max(0, screen.availableGeometry().top() - frame.top());
    return info;
}

SceneEnvironment MetalStageController::sceneEnvironment(bool offMainThread) const {
    SceneEnvironment environment;
    MetalSharedResources* resources = resources_;
    // The failed shaders are the main thread's to read: a scene made elsewhere learns whether its
    // shader runs from the assets it is adopted with.
    QThread* mainThread =
        QCoreApplication::instance() != nullptr ? QCoreApplication::instance()->thread() : nullptr;
    environment.isFallbackCustomShader = [resources, mainThread](const std::filesystem::path& shader) {
        return QThread::currentThread() == mainThread && resources->isFallbackCustomShader(shader);
    };
    environment.makeScript = makeScript_;
    environment.scriptStartsLater = offMainThread;
    return environment;
}

int MetalStageController::assetDimensionForView() const {
    const QSizeF bounds = stageView->bounds();
    return static_cast<int>(std::ceil(std::max(bounds.width(), bounds.height()) * renderScale()));
}

void MetalStageController::prepareCartridge(const ThemeCartridge& cartridge,
                                            std::function<void(bool)> ready) {
    const std::uint64_t serial = ++prepareSerial_;
    preparedCartridge_ = cartridge;
    preparedAssets_.reset();
    preparedScene_.reset();
    prepareWanted_ = std::make_shared<const int>(0);
    prepareReady_ = std::move(ready);
    if (stopped_ || resources_ == nullptr) {
        prepareStepsLeft_ = 0;
        if (std::function<void(bool)> told = std::move(prepareReady_)) {
            told(false);
        }
        return;
    }
    // The scene of a theme that keeps this pond is made at adoption: until then its fish still change.
    const bool sceneOffMainThread = cartridge.pondSaveId != simulation->cartridge.pondSaveId;
    prepareStepsLeft_ = sceneOffMainThread ? 2 : 1;
    QPointer<QObject> alive(&life_);
    if (sceneOffMainThread) {
        auto made = std::make_shared<std::unique_ptr<SceneSimulation>>();
        resources_->postSceneJob(
            [this, alive, serial, made, cartridge, environment = sceneEnvironment(true)] {
                *made = std::make_unique<SceneSimulation>(cartridge, false, false, environment);
                QCoreApplication* app = QCoreApplication::instance();
                if (app == nullptr) {
                    return;
                }
                QMetaObject::invokeMethod(
                    app,
                    [this, alive, serial, made] {
                        if (!alive || serial != prepareSerial_ || stopped_) {
                            return;
                        }
                        preparedScene_ = std::move(*made);
                        prepareStepDone();
                    },
                    Qt::QueuedConnection);
            });
    }
    resources_->loadStageAssetsOffMainThread(cartridge, resourcesURL, assetDimensionForView(),
                                             [this, alive, serial](std::optional<ThemeGPUAssets> assets) {
                                                 if (!alive || serial != prepareSerial_ || stopped_) {
                                                     return;
                                                 }
                                                 preparedAssets_ = std::move(assets);
                                                 preparedGeneration_ = resources_->deviceGeneration();
                                                 warmPreparedAssets(serial);
                                             });
}

void MetalStageController::warmPreparedAssets(std::uint64_t serial) {
    if (!preparedAssets_ || preparedAssets_->computePipeline == nullptr) {
        prepareStepDone();
        return;
    }
    // The old scene draws on while the driver builds the new one's code for this stage's frames.
    const QSizeF bounds = stageView->bounds();
    StageFrameShape shape;
    shape.pixelWidth = stageView->metalLayer.drawableSize.width;
    shape.pixelHeight = stageView->metalLayer.drawableSize.height;
    shape.viewAspect = static_cast<float>(std::max(bounds.width(), 1.0) / std::max(bounds.height(), 1.0));
    QPointer<QObject> alive(&life_);
    resources_->warmStageFramesOffMainThread(
        *preparedAssets_, shape,
        [this, alive, serial](StageTexture level) {
            if (!alive || serial != prepareSerial_ || stopped_) {
                return;
            }
            if (preparedAssets_) {
                preparedAssets_->backdropLevel = std::move(level);
            }
            prepareStepDone();
        },
        [wanted = std::weak_ptr<const int>(prepareWanted_)] { return !wanted.expired(); });
}

void MetalStageController::prepareStepDone() {
    if (--prepareStepsLeft_ > 0) {
        return;
    }
    if (std::function<void(bool)> ready = std::exchange(prepareReady_, nullptr)) {
        ready(preparedAssets_.has_value());
    }
}

void MetalStageController::adoptPreparedCartridge() {
    if (!preparedCartridge_ || stopped_) {
        return;
    }
    const ThemeCartridge cartridge = std::move(*preparedCartridge_);
    preparedCartridge_.reset();
    ++prepareSerial_;
    prepareWanted_.reset();
    prepareReady_ = nullptr;
    prepareStepsLeft_ = 0;
    std::unique_ptr<SceneSimulation> next = std::move(preparedScene_);
    if (next) {
        next->startScript();
    } else {
        next = std::make_unique<SceneSimulation>(cartridge, false, false, sceneEnvironment());
    }
    next->displayInchScale = metrics.displayInchScale;
    next->koiScreenScale = metrics.koiScreenScale;
    next->isNonRetinaLargeDisplay = metrics.isNonRetinaLargeDisplay;
    next->onAudioEvent = std::move(simulation->onAudioEvent);
    next->musicSpectrumProvider = std::move(simulation->musicSpectrumProvider);
    simulation = std::move(next);
    if (preparedAssets_ && preparedAssets_->computePipeline != nullptr &&
        preparedGeneration_ == resources_->deviceGeneration() && !resources_->isDeviceLost()) {
        assetDimension_ = assetDimensionForView();
        deviceGeneration_ = preparedGeneration_;
        gpuAssets = std::move(preparedAssets_);
        if (renderer) {
            renderer->setAssets(*gpuAssets);
        }
        simulation->customShaderActive = gpuAssets->isUsingCustomShaderPipeline;
    } else {
        // None built off the main thread (a lost device, no pipeline): as a rebuild would.
        loadAssets(cartridge, assetDimensionForView());
    }
    preparedAssets_.reset();
    lastCalmIdleState = false;
    if (!isHalted()) {
        renderFrame(kOneFrame);
    }
}

void MetalStageController::loadAssets(const ThemeCartridge& cartridge, int maximumTextureDimension) {
    assetDimension_ = maximumTextureDimension;
    deviceGeneration_ = resources_->deviceGeneration();
    gpuAssets = resources_->isDeviceLost() ? std::nullopt
                                           : resources_->loadThemeAssets(cartridge, resourcesURL, 0, true,
                                                                         maximumTextureDimension, false);
    if (renderer && gpuAssets) {
        renderer->setAssets(*gpuAssets);
    } else if (renderer) {
        renderer->clearAssets();
    }
    simulation->customShaderActive = gpuAssets ? gpuAssets->isUsingCustomShaderPipeline : false;
}

bool MetalStageController::deviceCurrent() {
    // With a render thread the window's context is the thread's: here only the device.
    if (renderThread ? !resources_->ensureDevice() : !stageView->makeCurrent()) {
        return false;
    }
    if (deviceGeneration_ != resources_->deviceGeneration()) {
        // A new device after a loss: everything of the old one is gone; load the theme again.
        overlay.releaseTextures();
        loadAssets(simulation->cartridge, assetDimension_);
        return renderThread ? !resources_->isDeviceLost() : stageView->makeCurrent();
    }
    return true;
}

bool MetalStageController::frameSlotFree() {
    if (renderThread) {
        return !renderThread->busy();
    }
    return renderer->nextSlotFree();
}

void MetalStageController::finishFrames() {
    if (renderThread) {
        renderThread->finish();
        // A present asked for while the thread was busy goes now rather than with the job's result.
        if (presentWhenIdle_) {
            presentWhenIdle_ = false;
            presentLastFrame();
            renderThread->finish();
        }
    } else if (renderer) {
        renderer->finish();
    }
}

StageSourceRect MetalStageController::backdropSource() const {
    // The backdrop as the scene covers the view with it.
    const QSizeF bounds = stageView->bounds();
    const CoverUvMapping cover = simulation->coverMapping(static_cast<float>(std::max(bounds.width(), 1.0)),
                                                          static_cast<float>(std::max(bounds.height(), 1.0)));
    StageSourceRect source;
    source.u0 = cover.center.x - cover.scale.x * 0.5f;
    source.u1 = cover.center.x + cover.scale.x * 0.5f;
    source.v0 = 1 - (cover.center.y + cover.scale.y * 0.5f);
    source.v1 = 1 - (cover.center.y - cover.scale.y * 0.5f);
    if (simulation->cartridge.flipHorizontal) {
        source.u0 = 1 - source.u0;
        source.u1 = 1 - source.u1;
    }
    return source;
}

StageRenderJob MetalStageController::renderJob() {
    StageRenderJob job;
    job.view = stageView.get();
    job.screenIndex = screenIndex;
    job.deviceGeneration = resources_->deviceGeneration();
    job.shareContext = resources_->context();
    job.assets = gpuAssets;
    job.present = surfaceExposed();
    job.overlay = overlay.quads();
    job.curtain = overlay.curtainVisible;
    job.geometry = stageView->geometry();
    return job;
}

void MetalStageController::finishUploadsFor(const StageRenderJob& job) {
    std::vector<GLuint> textures;
    const auto add = [&textures](const StageTexture& texture) {
        if (texture != nullptr) {
            textures.push_back(texture->id);
        }
    };
    if (job.assets) {
        for (const StageTexture& texture :
             {job.assets->bgTexture, job.assets->skyAtlasTexture, job.assets->waterAtlasTexture,
              job.assets->underwaterAtlasTexture}) {
            add(texture);
        }
    }
    add(job.stillPicture);
    for (const StageOverlayQuad& quad : job.overlay) {
        add(quad.texture);
    }
    std::sort(textures.begin(), textures.end());
    if (textures == lastJobTextures_) {
        return;
    }
    // Pictures the device's context made are complete before another context of the group reads them.
    const bool fresh =
        !std::includes(lastJobTextures_.begin(), lastJobTextures_.end(), textures.begin(), textures.end());
    lastJobTextures_ = std::move(textures);
    if (fresh) {
        if (QOpenGLFunctions_4_3_Core* gl = resources_->makeCurrent()) {
            gl->glFinish();
        }
    }
}

bool MetalStageController::submitFrame(float dt) {
    if (!renderThread->busy() && deviceCurrent() && gpuAssets && gpuAssets->computePipeline != nullptr) {
        const QSizeF bounds = stageView->bounds();
        const StagePixelSize drawable = stageView->metalLayer.drawableSize;
        const StageFrameInput input =
            stepSceneForKernel(*simulation, gpuAssets->isUsingCustomShaderPipeline, dt,
                               static_cast<float>(std::max(bounds.width(), 1.0)),
                               static_cast<float>(std::max(bounds.height(), 1.0)));
        StageRenderJob job = renderJob();
        job.frame = StageRenderJob::Frame{StageFrameRecords::copyOf(input), drawable.width, drawable.height};
        // Should the main thread be late with the next step, the render thread draws this frame
        // again at the stage's pace (not into a compositor's background surface, which paces itself).
        if (displayLink && !background_ && !isHalted()) {
            job.standInInterval = 1.0 / std::max(1.0f, displayLink->preferredFrameRateRange().preferred);
        }
        job.releaseIdleOutputs = releaseIdleOutputsWithFrame_;
        const bool shown = job.present;
        if (shown) {
            willPresent();
        }
        finishUploadsFor(job);
        renderThread->submit(std::move(job));
        if (shown) {
            stageView->metalLayer.hasContents = true;
        }
        return true;
    }
    return false;
}

void MetalStageController::submitPresent() {
    if (renderThread->busy()) {
        presentWhenIdle_ = true;
        return;
    }
    if (!deviceCurrent()) {
        return;
    }
    StageRenderJob job = renderJob();
    job.present = true;
    if (!threadHasPicture_ && gpuAssets) {
        job.stillPicture = gpuAssets->bgTexture;
        job.stillSource = backdropSource();
    }
    finishUploadsFor(job);
    willPresent();
    renderThread->submit(std::move(job));
    stageView->metalLayer.hasContents = true;
}

void MetalStageController::renderThreadDone(const StageRenderResult& result) {
    if (result.drawn && !threadHasPicture_) {
        // A new thread context's first frames leave large freed blocks in the heap (the driver builds
        // the kernel for it there): they go back to the system shortly after.
        threadHasPicture_ = true;
        reliefTimer_.start();
    }
    if (result.deviceLost && resources_ != nullptr) {
        resources_->reportDeviceLoss();
    }
    // A tick that found the thread busy draws its frame now rather than waiting for the next tick
    // (once the thread is idle: this may be the result of an earlier job).
    if (deferredFrameStep_ && renderThread && !renderThread->busy()) {
        const float dt = *deferredFrameStep_;
        deferredFrameStep_.reset();
        const bool unanswered =
            (background_ && background_->framePending()) || (frameSink_ && frameSink_->framePending());
        if (!stopped_ && !isHalted() && surfaceExposed() && !unanswered && renderFrame(dt)) {
            // The frame's job shows the overlay as it is now.
            presentWhenIdle_ = false;
        }
    }
    if (presentWhenIdle_ && !stopped_) {
        presentWhenIdle_ = false;
        presentLastFrame();
    }
}

void MetalStageController::releaseViewContext(MetalStageView& view) {
    if (renderThread) {
        renderThread->releaseView(view);
    }
}

bool MetalStageController::renderFrame(float dt) {
    if (stopped_ || resources_ == nullptr) {
        return false;
    }
    if (renderThread) {
        if (!submitFrame(dt)) {
            return false;
        }
        deferredFrameStep_.reset();
        if (simulation->isCalmIdle != lastCalmIdleState) {
            lastCalmIdleState = simulation->isCalmIdle;
            reapplyFrameRateRange();
        }
        ++framesSubmitted;
        return true;
    }
    if (!deviceCurrent()) {
        return false;
    }
    if (!gpuAssets || !renderer->assets()) {
        return false;
    }
    // A busy slot skips the frame; the scene does not advance.
    if (!renderer->nextSlotFree()) {
        return false;
    }
    const QSizeF bounds = stageView->bounds();
    const StagePixelSize drawable = stageView->metalLayer.drawableSize;
    if (!renderer->renderFrame(*simulation, dt, static_cast<float>(std::max(bounds.width(), 1.0)),
                               static_cast<float>(std::max(bounds.height(), 1.0)), drawable.width,
                               drawable.height)) {
        return false;
    }
    if (simulation->isCalmIdle != lastCalmIdleState) {
        lastCalmIdleState = simulation->isCalmIdle;
        reapplyFrameRateRange();
    }
    if (surfaceExposed()) {
        const std::vector<StageOverlayQuad> quads = overlay.quads();
        willPresent();
        stageView->present(renderer->lastOutput(), quads, overlay.curtainVisible);
        if (resources_->framePresentedObserver) {
            resources_->framePresentedObserver(screenIndex);
        }
    }
    ++framesSubmitted;
    return true;
}

void MetalStageController::presentLastFrame() {
    if (stopped_ || !surfaceExposed()) {
        return;
    }
    if (renderThread) {
        submitPresent();
        return;
    }
    if (!deviceCurrent()) {
        return;
    }
    willPresent();
    const std::vector<StageOverlayQuad> quads = overlay.quads();
    if (renderer->lastOutput() != nullptr || !gpuAssets) {
        stageView->present(renderer->lastOutput(), quads, overlay.curtainVisible);
        return;
    }
    // No frame yet: the backdrop as the scene covers the view with it.
    stageView->present(gpuAssets->bgTexture, quads, overlay.curtainVisible, backdropSource());
}

void MetalStageController::handleDisplayLinkTick(StageDisplayLink& link) {
    if (isHalted()) {
        if (renderThread && haltedOnlyByCoverDoubt()) {
            // The main thread is on time while it waits for the reading: the last frame waits too.
            renderThread->postponeStandIn();
            return;
        }
        link.setPaused(true);
        return;
    }
    // Nothing is seen of a frame before the server has shown the window.
    if (!surfaceExposed()) {
        return;
    }
    // The compositor has not shown the last frame yet: no new one. Long unanswered, the stage is
    // hidden and halts until the compositor answers.
    if (background_ && background_->framePending()) {
        if (!framesWithheld_ &&
            StageDisplayLink::now() - background_->pendingSince() > kWithheldAfterSeconds) {
            framesWithheld_ = true;
            handleWindowOcclusionChanged();
        }
        return;
    }
    // The viewer of the frames has not taken the last one yet: a new one would not be shown.
    if (frameSink_ && frameSink_->framePending()) {
        return;
    }
    const double nominal = link.targetTimestamp() - link.timestamp();
    const double sinceLast = lastFrameTimestamp > 0 ? link.targetTimestamp() - lastFrameTimestamp : 0;
    lastFrameTimestamp = link.targetTimestamp();
    const float dt = StagePacing::frameStep(nominal, sinceLast);
    if (renderThread && renderThread->busy()) {
        // The last frame runs late: this one follows as soon as the thread is done with it.
        deferredFrameStep_ = dt;
        return;
    }
    renderFrame(dt);
}

void MetalStageController::attach(QScreen* newScreen, std::optional<std::uint32_t> displayNumber) {
    if (newScreen == nullptr || stopped_) {
        return;
    }
    if (background_ && newScreen != screen.data()) {
        attachBackground(*newScreen);
    }
    screen = newScreen;
    metrics = screenMetrics(screenInfo(*newScreen, displayNumber));
    simulation->displayInchScale = metrics.displayInchScale;
    simulation->koiScreenScale = metrics.koiScreenScale;
    simulation->isNonRetinaLargeDisplay = metrics.isNonRetinaLargeDisplay;
    window->setScreen(newScreen);
    window->setGeometry(newScreen->geometry());
    updateDrawableSize();
    reapplyFrameRateRange();
    // A halted stage draws at the new size once it draws again.
    if (!isHalted()) {
        renderFrame(kOneFrame);
    }
}

void MetalStageController::stop() {
    if (stopped_) {
        return;
    }
    ++prepareSerial_;
    preparedCartridge_.reset();
    preparedAssets_.reset();
    preparedScene_.reset();
    prepareWanted_.reset();
    prepareReady_ = nullptr;
    prepareStepsLeft_ = 0;
    pendingParkedRedraw = false;
    deferredFrameStep_.reset();
    parkedRetryTimer_.stop();
    drawablePurgeTimer.stop();
    if (displayLink) {
        displayLink->invalidate();
        displayLink.reset();
    }
    clockTimer.stop();
    bannerHideTimer.stop();
    stackingWatch_.reset();
    if (window) {
        window->onExposeChanged = nullptr;
        window->onKeyAction = nullptr;
        window->beforeSurfaceGoes = nullptr;
    }
    if (desktopWindow_) {
        desktopWindow_->beforeSurfaceGoes = nullptr;
    }
    stopped_ = true;
    otherDesktopRecheckTimer_.stop();
    // The render thread lets go of the renderer and of every window's context, then ends.
    renderThread.reset();
    if (lossHandlerId_ != 0 && resources_ != nullptr) {
        resources_->removeDeviceLossHandler(lossHandlerId_);
        lossHandlerId_ = 0;
    }
    if (stageView) {
        stageView->releaseContext();
        stageView->metalLayer.drawableSize = {2, 2};
    }
    dropBackground();
    if (window) {
        window->hide();
    }
}
