#include "shared/stage/MetalStageController.h"

#include <QGuiApplication>
#include <QScreen>

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "platform/DesktopWindow.h"
#include "shared/stage/MetalSharedResources.h"

namespace {

constexpr float kOneFrame = 1.0f / 60.0f;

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
    SceneEnvironment environment;
    environment.isFallbackCustomShader = [resources](const std::filesystem::path& shader) {
        return resources->isFallbackCustomShader(shader);
    };
    environment.makeScript = std::move(makeScript);
    s.simulation = std::make_unique<SceneSimulation>(cartridge, false, false, std::move(environment));

    // The window: borderless, black, below the desktop icons, on every workspace, letting clicks
    // through to the desktop.
    s.window = std::make_unique<SaverCapableWindow>(screen);
    s.window->setGeometry(screen->geometry());
    platform::prepareDesktopWindow(*s.window);
    s.window->onKeyAction = std::move(onKeyAction);
    s.stageView = std::make_unique<MetalStageView>(*s.window);
    s.stageView->metalLayer.maximumDrawableCount = 2;
    s.renderer = std::make_unique<StageRenderer>(*resources);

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
        if (s.renderer->nextSlotFree()) {
            s.pendingParkedRedraw = false;
            s.parkedRedraw();
        } else {
            s.parkedRetryTimer_.start();
        }
    });
    s.reliefTimer_.setSingleShot(true);
    s.reliefTimer_.setInterval(250);
    QObject::connect(&s.reliefTimer_, &QTimer::timeout, &s.life_, [] { ::malloc_trim(0); });

    s.window->show();
    platform::lowerDesktopWindow(*s.window);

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
        s.handleWindowOcclusionChanged();
    };
    // Another program's desktop window that its window manager lowered goes back above the stage.
    s.stackingWatch_ = platform::watchDesktopStacking([&s] {
        if (!s.isScreenSaverMode && !s.stopped_ && s.window->isVisible()) {
            platform::lowerDesktopWindow(*s.window);
        }
        s.handleWindowOcclusionChanged();
    });

    s.refreshPowerThermalState();
    s.updateDrawableSize();
    // A window the server has not shown yet gets its first frame from the clock's first tick, after
    // the exposure has put the theme's backdrop on screen.
    if (s.window->isExposed()) {
        s.renderFrame(kOneFrame);
    }
    s.orderFront();

    s.displayLink =
        std::make_unique<StageDisplayLink>([&s](StageDisplayLink& link) { s.handleDisplayLinkTick(link); });
    s.applyFrameRateRange(*s.displayLink);
    s.updateHaltState();
    return stage;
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

void MetalStageController::loadAssets(const ThemeCartridge& cartridge, int maximumTextureDimension) {
    assetDimension_ = maximumTextureDimension;
    deviceGeneration_ = resources_->deviceGeneration();
    gpuAssets = resources_->isDeviceLost() ? std::nullopt
                                           : resources_->loadThemeAssets(cartridge, resourcesURL, 0, true,
                                                                         maximumTextureDimension, false);
    if (gpuAssets) {
        renderer->setAssets(*gpuAssets);
    } else {
        renderer->clearAssets();
    }
    simulation->customShaderActive = gpuAssets ? gpuAssets->isUsingCustomShaderPipeline : false;
}

bool MetalStageController::deviceCurrent() {
    if (!stageView->makeCurrent()) {
        return false;
    }
    if (deviceGeneration_ != resources_->deviceGeneration()) {
        // A new device after a loss: everything of the old one is gone; load the theme again.
        overlay.releaseTextures();
        loadAssets(simulation->cartridge, assetDimension_);
        return stageView->makeCurrent();
    }
    return true;
}

bool MetalStageController::renderFrame(float dt) {
    if (stopped_ || resources_ == nullptr || !deviceCurrent()) {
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
    if (window->isExposed()) {
        const std::vector<StageOverlayQuad> quads = overlay.quads();
        stageView->present(renderer->lastOutput(), quads, overlay.curtainVisible);
    }
    ++framesSubmitted;
    return true;
}

void MetalStageController::presentLastFrame() {
    if (stopped_ || !window->isExposed() || !deviceCurrent()) {
        return;
    }
    const std::vector<StageOverlayQuad> quads = overlay.quads();
    if (renderer->lastOutput() != nullptr || !gpuAssets) {
        stageView->present(renderer->lastOutput(), quads, overlay.curtainVisible);
        return;
    }
    // No frame yet: the backdrop as the scene covers the view with it.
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
    stageView->present(gpuAssets->bgTexture, quads, overlay.curtainVisible, source);
}

void MetalStageController::handleDisplayLinkTick(StageDisplayLink& link) {
    if (isHalted()) {
        link.setPaused(true);
        return;
    }
    // Nothing is seen of a frame before the server has shown the window.
    if (!window->isExposed()) {
        return;
    }
    const double nominal = link.targetTimestamp() - link.timestamp();
    const double sinceLast = lastFrameTimestamp > 0 ? link.targetTimestamp() - lastFrameTimestamp : 0;
    lastFrameTimestamp = link.targetTimestamp();
    renderFrame(StagePacing::frameStep(nominal, sinceLast));
}

void MetalStageController::attach(QScreen* newScreen, std::optional<std::uint32_t> displayNumber) {
    if (newScreen == nullptr || stopped_) {
        return;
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
    if (!externalPaused && !saverBlackoutActive) {
        renderFrame(kOneFrame);
    }
}

void MetalStageController::stop() {
    if (stopped_) {
        return;
    }
    pendingParkedRedraw = false;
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
    }
    stopped_ = true;
    if (stageView) {
        stageView->releaseContext();
        stageView->metalLayer.drawableSize = {2, 2};
    }
    if (window) {
        window->hide();
    }
}
