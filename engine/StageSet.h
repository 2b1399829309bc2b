#pragma once

#include "platform/Desktop.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class MetalStageController;

// The engine's stages, one per screen that shows the scene, in screen order, with what is known of
// the windows over them: the coverage query under way, the hit test's caches and the stage that last
// had the pointer. It holds the stages; the engine's delegate builds, starts and stops them. Main
// thread.
class StageSet final {
public:
    using Stage = std::shared_ptr<MetalStageController>;
    using List = std::vector<Stage>;

    // --- The stages, in screen order ---
    const List& list() const { return stages_; }
    List::const_iterator begin() const { return stages_.begin(); }
    List::const_iterator end() const { return stages_.end(); }
    std::size_t size() const { return stages_.size(); }
    bool empty() const { return stages_.empty(); }
    const Stage& front() const { return stages_.front(); }
    const Stage& operator[](std::size_t index) const { return stages_[index]; }
    // The stage whose screenIndex is `screenIndex`; null when none has it.
    MetalStageController* stageShowingScreen(int screenIndex) const;
    void add(Stage stage);
    // Drops every stage (stopped by the caller).
    void clear() { stages_.clear(); }

    // --- The screen saver's windows ---
    // Every stage in a saver window: the targets (`isTarget`) show the scene and take the saver's keys
    // and clicks, the others black out and pause. The target under `pointer` (global coordinates),
    // else the first target, else the first stage takes the keyboard.
    void showSaverWindows(const std::function<bool(const MetalStageController&)>& isTarget,
                          platform::DesktopPoint pointer, bool exitSaverOnClick) const;
    // One stage back below the desktop icons, as the saver found it; paused when `paused`.
    static void showOnDesktop(MetalStageController& stage, bool exitSaverOnClick, bool paused);

    // --- The coverage query of the window list, one at a time ---
    // Marks a query begun at `uptime`; false, with nothing changed, while one is under way.
    bool beginCoverageEvaluation(double uptime);
    void endCoverageEvaluation() { isEvaluatingWindowCoverage_ = false; }
    bool isEvaluatingWindowCoverage() const { return isEvaluatingWindowCoverage_; }
    // When the last query began (system uptime); 0 before the first.
    double lastCoverageEvalUptime() const { return lastCoverageEvalUptime_; }

    // --- The hit test's caches ---
    // The layer of window `id` as last read; none when it is not cached.
    std::optional<std::int64_t> cachedWindowLayer(std::int64_t id) const;
    // Caches a window's layer; the cache is emptied first when it holds more than 512 windows.
    void cacheWindowLayer(std::int64_t id, std::int64_t layer);
    bool hasCachedWindowLayers() const { return !windowLayerByID_.empty(); }
    // Whether a window covered the desktop at `point`, as found less than 0.12 s before `uptime`
    // within 6 points of it; none when no answer that recent and near is known.
    std::optional<bool> recentPointCoverage(platform::DesktopPoint point, double uptime) const;
    void rememberPointCoverage(platform::DesktopPoint point, double uptime, bool covered);
    // The next point test asks the window system again.
    void forgetPointCoverage() { lastHitTestUptime_ = 0; }
    // Both caches emptied (the windows or the stages changed).
    void forgetHitTests();

    // --- The pointer ---
    // The screenIndex of the stage that last received a pointer event; none after its "leave".
    std::optional<int> activeDesktopStageIndex() const { return activeDesktopStageIndex_; }
    void setActiveDesktopStageIndex(std::optional<int> index) { activeDesktopStageIndex_ = index; }

private:
    List stages_;
    bool isEvaluatingWindowCoverage_ = false;
    double lastCoverageEvalUptime_ = 0;
    std::map<std::int64_t, std::int64_t> windowLayerByID_;
    platform::DesktopPoint lastHitTestPoint_;
    double lastHitTestUptime_ = 0;
    bool lastHitTestCovered_ = false;
    std::optional<int> activeDesktopStageIndex_;
};
