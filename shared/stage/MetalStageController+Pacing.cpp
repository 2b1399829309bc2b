// How often a stage draws and at what size: render scale, quality detail, frame-rate ranges,
// halting with the drawable purge, occlusion, coverage and the setters of the engine.
#include "shared/stage/MetalStageController.h"

#include <QScreen>

#include <malloc.h>

#include <algorithm>
#include <cmath>

#include "platform/DesktopWindow.h"
#include "platform/ServiceWorker.h"
#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalSharedResources.h"

namespace {

constexpr float kOneFrame = 1.0f / 60.0f;

} // namespace

bool MetalStageController::isHalted() const {
    return externalPaused || saverBlackoutActive || windowOccluded || windowFullyCoveredByDesktopWindows ||
           coverUnsure_;
}

bool MetalStageController::haltedOnlyByCoverDoubt() const {
    return coverUnsure_ && !externalPaused && !saverBlackoutActive && !windowOccluded &&
           !windowFullyCoveredByDesktopWindows;
}

bool MetalStageController::isHidden() const {
    return windowOccluded || windowFullyCoveredByDesktopWindows;
}

double MetalStageController::renderScale() const {
    const QSizeF bounds = stageView->bounds();
    const QScreen* s = currentScreen();
    return StagePacing::renderScale(qualityTier, isScreenSaverMode,
                                    s != nullptr ? s->devicePixelRatio() : 1.0, bounds.width(),
                                    bounds.height());
}

void MetalStageController::updateDrawableSize() {
    const double scale = renderScale();
    const QSizeF bounds = stageView->bounds();
    StageLayer& layer = stageView->metalLayer;
    layer.contentsScale = scale;
    const StagePixelSize target = StagePacing::drawableSize(bounds.width(), bounds.height(), scale);
    if (layer.drawableSize != target) {
        layer.drawableSize = target;
    }
    layoutClockOverlay();
}

void MetalStageController::applyQualityDetail() {
    simulation->qualityDetail = StagePacing::qualityDetail(qualityTier, isLowPowerOrHot, backgroundThrottled,
                                                           windowCoveredByDesktopWindows);
}

void MetalStageController::refreshPowerThermalState() {
    // isLowPowerOrHot is the engine's to set (power profile, heat); this applies it.
    applyQualityDetail();
    reapplyFrameRateRange();
}

float MetalStageController::nominalFps() const {
    const QScreen* s = currentScreen();
    const double rate = s != nullptr ? s->refreshRate() : 60.0;
    return StagePacing::nominalFramesPerSecond(rate, rate);
}

void MetalStageController::applyFrameRateRange(StageDisplayLink& link) {
    StagePacingState state;
    state.qualityTier = qualityTier;
    state.isLowPowerOrHot = isLowPowerOrHot;
    state.lowPowerPace = lowPowerPace;
    state.backgroundThrottled = backgroundThrottled;
    state.windowCoveredByDesktopWindows = windowCoveredByDesktopWindows;
    state.isCalmIdle = simulation->isCalmIdle;
    state.isScreenSaverMode = isScreenSaverMode;
    state.isPixelTheme = simulation->cartridge.id.find("pixel-") != std::string::npos;
    link.setPreferredFrameRateRange(StagePacing::frameRateRange(nominalFps(), state));
}

void MetalStageController::reapplyFrameRateRange() {
    if (displayLink) {
        applyFrameRateRange(*displayLink);
    }
}

void MetalStageController::updateHaltState() {
    if (stopped_) {
        return;
    }
    drawablePurgeTimer.stop();
    if (!isHalted()) {
        pendingParkedRedraw = false;
        parkedRetryTimer_.stop();
        const bool needFrame = wasHaltedOnDisplayLink || didPurgeDrawablesWhileHalted;
        wasHaltedOnDisplayLink = false;
        didPurgeDrawablesWhileHalted = false;
        lastFrameTimestamp = 0;
        updateDrawableSize();
        reapplyFrameRateRange();
        if (needFrame) {
            renderFrame(kOneFrame);
        }
        if (displayLink) {
            displayLink->setPaused(false);
        }
        return;
    }
    wasHaltedOnDisplayLink = true;
    deferredFrameStep_.reset();
    // Unsure what covers the window, the stage steps no scene until the window tree is read, but the
    // render thread keeps its last frame: the clock's ticks tell it the main thread is on time
    // meanwhile, and should the main thread be held up before the answer is in, the picture keeps
    // moving as it does when a step is late.
    const bool keepsStandIn = renderThread && haltedOnlyByCoverDoubt();
    if (renderThread && !keepsStandIn) {
        renderThread->dropStandIn();
    }
    if (displayLink) {
        displayLink->setPaused(!keepsStandIn);
    }
    if (!didPurgeDrawablesWhileHalted) {
        drawablePurgeTimer.start();
    }
}

void MetalStageController::purgeDrawablesWhileHalted() {
    const QSizeF bounds = stageView->bounds();
    const StagePixelSize target =
        StagePacing::purgeTarget(bounds.width(), bounds.height(), saverBlackoutActive, windowOccluded);
    StageLayer& layer = stageView->metalLayer;
    if (StagePacing::purgeShrinks(layer.drawableSize, target)) {
        didPurgeDrawablesWhileHalted = true;
        layer.drawableSize = target;
        // One small frame replaces the large pictures; the other slot's large one goes with it.
        releaseIdleOutputsWithFrame_ = true;
        const bool committed = renderFrame(0);
        releaseIdleOutputsWithFrame_ = false;
        if (committed && renderer) {
            renderer->releaseIdleOutputs();
        }
        pendingParkedRedraw = !committed;
        scheduleParkedRetry();
    }
    ::malloc_trim(0);
    reliefTimer_.start();
}

void MetalStageController::scheduleParkedRetry() {
    if (pendingParkedRedraw) {
        parkedRetryTimer_.start();
    } else {
        parkedRetryTimer_.stop();
    }
}

void MetalStageController::parkedRedraw() {
    if (!isHalted() || !didPurgeDrawablesWhileHalted) {
        return;
    }
    releaseIdleOutputsWithFrame_ = true;
    const bool committed = renderFrame(0);
    releaseIdleOutputsWithFrame_ = false;
    if (committed) {
        if (renderer) {
            renderer->releaseIdleOutputs();
        }
    } else {
        pendingParkedRedraw = true;
        scheduleParkedRetry();
    }
}

bool MetalStageController::occlusionVisible() const {
    // Plasma shows the frames; what covers its desktop comes as the desktop's coverage.
    if (frameSink_ && stageView->frameSink() == frameSink_.get()) {
        return true;
    }
    if (background_ && stageView->background() == background_.get()) {
        // The compositor tells by answering frames, or not.
        return background_->configured() && !framesWithheld_;
    }
    // A window the stage has taken off the screen is hidden at once, before the server tells.
    if (!window->isVisible() || !window->isExposed()) {
        return false;
    }
    const std::optional<platform::DesktopWindowCover> cover = windowCover();
    return !(cover && cover->hidden);
}

std::optional<platform::DesktopWindowCover> MetalStageController::windowCover() const {
    if (!windowCover_ || background_ || frameSink_ ||
        platform::desktopWindowId(*window) != std::optional<std::uintptr_t>(windowCoverOf_)) {
        return std::nullopt;
    }
    return windowCover_;
}

void MetalStageController::handleWindowOcclusionChanged() {
    if (stopped_) {
        return;
    }
    applyWindowOcclusion();
    askWindowCover();
}

void MetalStageController::askWindowCover() {
    if (stopped_ || background_ || frameSink_) {
        return;
    }
    const std::optional<std::uintptr_t> id = platform::desktopWindowId(*window);
    if (!id) {
        return;
    }
    const std::uint64_t asked = ++coverAsked_;
    // Replies come back in the order asked, each the newest reading so far. One that finds the window
    // hidden applies at once, however many questions are still out; the answer to the last question
    // applies whatever it finds. Asked after the last sign of a change, it lets a stage that stopped
    // for that sign draw again if it shows.
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<std::optional<platform::DesktopWindowCover>>(
            &life_, [windowId = *id] { return platform::readDesktopWindowCover(windowId); },
            [this, windowId = *id, asked](std::optional<platform::DesktopWindowCover> cover) {
                windowCover_ = cover;
                windowCoverOf_ = windowId;
                if (asked != coverAsked_ && !(cover && cover->hidden)) {
                    return;
                }
                if (asked > coverUnsureSince_) {
                    coverUnsure_ = false;
                }
                applyWindowOcclusion();
            });
}

void MetalStageController::doubtWindowCover() {
    if (stopped_ || background_ || frameSink_ || !platform::desktopWindowId(*window)) {
        return;
    }
    // Only a question asked from now on answers for the change.
    coverUnsureSince_ = coverAsked_;
    if (!coverUnsure_) {
        coverUnsure_ = true;
        updateHaltState();
    }
}

void MetalStageController::applyWindowOcclusion() {
    if (stopped_) {
        return;
    }
    // Frames for Plasma lie under its icons (no window of the stage's to look at).
    const std::optional<platform::DesktopWindowCover> cover = windowCover();
    if (const bool icons = cover ? cover->underIconLayer : frameSink_ != nullptr;
        icons != clockClearsDesktopIcons) {
        clockClearsDesktopIcons = icons;
        layoutClockOverlay();
        redrawOverlayIfHalted();
    }
    const bool visible = occlusionVisible();
    bool wasHidden = false;
    if (windowOccluded) {
        wasHidden = true;
        windowOccluded = !visible;
        if (visible) {
            if (!isScreenSaverMode) {
                orderFront();
            }
            updateClock(true);
        }
    } else {
        wasHidden = windowFullyCoveredByDesktopWindows;
        windowOccluded = !visible;
    }
    updateHaltState();
    if (isHidden() != wasHidden && onOcclusionChanged) {
        onOcclusionChanged(isHidden());
    }
}

void MetalStageController::followOtherDesktop() {
    // The saver's window stands in for the desktop window meanwhile; the compositor's background
    // surface lies below everything anyway.
    if (stopped_ || background_ || frameSink_ || desktopWindow_) {
        return;
    }
    const QRect area = window->geometry();
    MetalSharedResources* shared = MetalSharedResources::shared();
    if (shared != nullptr) {
        const auto& known = shared->otherDesktopByArea;
        const auto it =
            std::find_if(known.begin(), known.end(), [&](const auto& e) { return e.first == area; });
        if (it != known.end()) {
            applyOtherDesktop(it->second);
        }
    }
    // Replies come back in the order asked, so the last one holds.
    platform::ServiceWorker::of(platform::DesktopService::desktop)
        .call<platform::OtherDesktopWindow>(
            &life_, [area] { return platform::readOtherDesktopWindow(area); },
            [this, area](platform::OtherDesktopWindow other) {
                if (MetalSharedResources* resources = MetalSharedResources::shared()) {
                    auto& known = resources->otherDesktopByArea;
                    std::erase_if(known, [&](const auto& e) { return e.first == area; });
                    known.emplace_back(area, other);
                }
                const bool wasHidden = hiddenByOtherDesktop;
                applyOtherDesktop(other);
                if (hiddenByOtherDesktop != wasHidden && !stopped_) {
                    handleWindowOcclusionChanged();
                }
            });
}

void MetalStageController::applyOtherDesktop(platform::OtherDesktopWindow other) {
    if (stopped_ || background_ || frameSink_ || desktopWindow_) {
        return;
    }
    hiddenByOtherDesktop =
        other == platform::OtherDesktopWindow::opaque || other == platform::OtherDesktopWindow::unblended;
    if (hiddenByOtherDesktop && window->isVisible()) {
        window->hide();
    } else if (!hiddenByOtherDesktop && !window->isVisible()) {
        orderFront();
    }
}

void MetalStageController::setDesktopCoverage(bool covered, bool fully) {
    const bool effectiveFully = covered && fully && !isScreenSaverMode;
    if (covered == windowCoveredByDesktopWindows && effectiveFully == windowFullyCoveredByDesktopWindows) {
        return;
    }
    const bool wasHidden = isHidden();
    windowCoveredByDesktopWindows = covered;
    windowFullyCoveredByDesktopWindows = effectiveFully;
    applyQualityDetail();
    if (!windowOccluded && !windowFullyCoveredByDesktopWindows) {
        updateClock(false);
    }
    updateHaltState();
    if (!effectiveFully) {
        reapplyFrameRateRange();
    }
    if (isHidden() != wasHidden && onOcclusionChanged) {
        onOcclusionChanged(isHidden());
    }
}

void MetalStageController::refreshAfterSpaceChange() {
    if (!isScreenSaverMode) {
        orderFront();
    }
    const bool wasHidden = isHidden();
    windowOccluded = !occlusionVisible();
    windowCoveredByDesktopWindows = false;
    windowFullyCoveredByDesktopWindows = false;
    applyQualityDetail();
    updateClock(true);
    updateHaltState();
    if (wasHidden && !isHidden()) {
        if (onOcclusionChanged) {
            onOcclusionChanged(false);
        }
    } else if (!wasHidden && windowOccluded) {
        if (onOcclusionChanged) {
            onOcclusionChanged(true);
        }
    } else if (!wasHidden && !isHalted()) {
        renderFrame(kOneFrame);
    }
    askWindowCover();
}

bool MetalStageController::redrawOnce() {
    if (saverBlackoutActive || windowOccluded) {
        return false;
    }
    if (didPurgeDrawablesWhileHalted) {
        pendingParkedRedraw = false;
        parkedRetryTimer_.stop();
        didPurgeDrawablesWhileHalted = false;
        updateDrawableSize();
    }
    if (!externalPaused && !windowFullyCoveredByDesktopWindows && displayLink) {
        applyFrameRateRange(*displayLink);
        displayLink->setPaused(false);
    }
    return renderFrame(0);
}

void MetalStageController::setPhotoFraming(float horizonUv, float focalX) {
    simulation->applyPhotoFraming(horizonUv, focalX);
    redrawOnce();
}

void MetalStageController::setCartridge(const ThemeCartridge& cartridge) {
    if (resources_ == nullptr || MetalSharedResources::shared() == nullptr) {
        return;
    }
    const QSizeF bounds = stageView->bounds();
    const int dimension =
        static_cast<int>(std::ceil(std::max(bounds.width(), bounds.height()) * renderScale()));
    loadAssets(cartridge, dimension);
    simulation->configure(cartridge);
    simulation->customShaderActive = gpuAssets ? gpuAssets->isUsingCustomShaderPipeline : false;
    if (!isHalted()) {
        renderFrame(kOneFrame);
    }
}

void MetalStageController::setQualityTier(const std::string& tier, bool lowPowerPace) {
    qualityTier = tier;
    this->lowPowerPace = lowPowerPace;
    applyQualityDetail();
    updateDrawableSize();
    reapplyFrameRateRange();
}

void MetalStageController::setRainRippleStrength(float value) {
    simulation->rainRippleStrength = std::clamp(value, 0.05f, 2.5f);
}

void MetalStageController::orderFront() {
    // The background surface stays in the compositor's background layer.
    if (stopped_ || (background_ && stageView->background() == background_.get()) ||
        (frameSink_ && stageView->frameSink() == frameSink_.get()) ||
        (hiddenByOtherDesktop && !desktopWindow_)) {
        return;
    }
    if (!window->isVisible()) {
        window->show();
    }
    // The front of the desktop layer is the bottom of the stacking order.
    platform::lowerDesktopWindow(*window);
}
