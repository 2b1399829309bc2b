#include "engine/StageSet.h"

// The scene comes before the stage's Qt headers, whose emit macro would rename one of its members.
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalStageController.h"

#include <QRectF>
#include <QScreen>
#include <QWindow>

#include <algorithm>

namespace {

constexpr std::size_t layerCacheLimit = 512;
constexpr double pointCacheSeconds = 0.12;
constexpr double pointCacheDistanceSquared = 36;

} // namespace

MetalStageController* StageSet::stageShowingScreen(int screenIndex) const {
    const auto found = std::find_if(stages_.begin(), stages_.end(), [screenIndex](const Stage& stage) {
        return stage->screenIndex == screenIndex;
    });
    return found == stages_.end() ? nullptr : found->get();
}

void StageSet::add(Stage stage) {
    stages_.push_back(std::move(stage));
}

void StageSet::showSaverWindows(const std::function<bool(const MetalStageController&)>& isTarget,
                                platform::DesktopPoint pointer, bool exitSaverOnClick) const {
    MetalStageController* keyStage = nullptr;
    for (const Stage& stage : stages_) {
        const bool target = isTarget(*stage);
        stage->useSaverWindow(true, target);
        if (!target) {
            stage->setScreenSaverMode(true, false, exitSaverOnClick);
            stage->saverBlackoutActive = true;
            stage->setBlackoutCurtainVisible(true);
            stage->updateClock(true);
            stage->updateHaltState();
            stage->externalPaused = true;
            stage->updateHaltState();
            continue;
        }
        const QRectF frame =
            stage->screen ? QRectF(stage->screen->geometry()) : QRectF(stage->window->geometry());
        if (frame.adjusted(-1, -1, 1, 1).contains(QPointF(pointer.x, pointer.y)) || keyStage == nullptr) {
            keyStage = stage.get();
        }
        stage->saverBlackoutActive = false;
        stage->setBlackoutCurtainVisible(false);
        stage->updateClock(true);
        stage->updateHaltState();
        stage->externalPaused = false;
        stage->updateHaltState();
        stage->setScreenSaverMode(true, true, exitSaverOnClick);
    }
    if (keyStage == nullptr && !stages_.empty()) {
        keyStage = stages_.front().get();
    }
    if (keyStage != nullptr) {
        keyStage->window->requestActivate();
    }
}

void StageSet::showOnDesktop(MetalStageController& stage, bool exitSaverOnClick, bool paused) {
    stage.useSaverWindow(false, false);
    stage.saverBlackoutActive = false;
    stage.setBlackoutCurtainVisible(false);
    stage.updateClock(true);
    stage.updateHaltState();
    stage.setScreenSaverMode(false, false, exitSaverOnClick);
    stage.externalPaused = paused;
    stage.updateHaltState();
}

bool StageSet::beginCoverageEvaluation(double uptime) {
    if (isEvaluatingWindowCoverage_) {
        return false;
    }
    isEvaluatingWindowCoverage_ = true;
    lastCoverageEvalUptime_ = uptime;
    return true;
}

std::optional<std::int64_t> StageSet::cachedWindowLayer(std::int64_t id) const {
    const auto found = windowLayerByID_.find(id);
    return found == windowLayerByID_.end() ? std::nullopt : std::optional<std::int64_t>(found->second);
}

void StageSet::cacheWindowLayer(std::int64_t id, std::int64_t layer) {
    if (windowLayerByID_.size() > layerCacheLimit) {
        windowLayerByID_.clear();
    }
    windowLayerByID_[id] = layer;
}

std::optional<bool> StageSet::recentPointCoverage(platform::DesktopPoint point, double uptime) const {
    const double dx = point.x - lastHitTestPoint_.x;
    const double dy = point.y - lastHitTestPoint_.y;
    if (uptime - lastHitTestUptime_ < pointCacheSeconds && dx * dx + dy * dy < pointCacheDistanceSquared) {
        return lastHitTestCovered_;
    }
    return std::nullopt;
}

void StageSet::rememberPointCoverage(platform::DesktopPoint point, double uptime, bool covered) {
    lastHitTestPoint_ = point;
    lastHitTestUptime_ = uptime;
    lastHitTestCovered_ = covered;
}

void StageSet::forgetHitTests() {
    windowLayerByID_.clear();
    lastHitTestUptime_ = 0;
}
