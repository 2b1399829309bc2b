#pragma once

#include "shared/audio/AudioMainQueue.h"

#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// One droplet of the loop: where and how hard the water was tapped, and the droplet's pitch.
struct DropletLoopEvent {
    double timeOffset = 0; // seconds from the loop start
    float nx = 0;          // 0..1 across the screen
    float ny = 0;          // 0..1 down the screen
    float depth = 0;       // tap strength 0..1
    double noteHz = 0;
    float velocity = 0;

    bool operator==(const DropletLoopEvent&) const = default;
};

nlohmann::json encodeDropletLoopEvent(const DropletLoopEvent& event);
// Every key is required; unknown keys are ignored. None when a key is missing or not a number.
std::optional<DropletLoopEvent> decodeDropletLoopEvent(const nlohmann::json& json);

// The tap looper: records taps on the water into a 6.4 s loop and replays them on a 50 Hz tick.
// Everything runs on the main thread (the thread of the AudioMainQueue). The recorder of the scene's
// taps writes `events` and `suppressOffsetOnce` directly; the command handler sets `quantizeEnabled`.
class WaterDropLooper final {
public:
    using Uptime = std::function<double()>;

    bool isRecording = false;
    bool isPlaying = false;
    bool quantizeEnabled = true;
    double loopDuration = 6.4;
    std::vector<DropletLoopEvent> events;
    std::function<void(const DropletLoopEvent&)> onTriggerDroplet;
    std::function<void()> onStateChanged;
    std::optional<AudioMainQueue::TaskId> loopTimer;
    double currentLoopTime = 0;
    double lastTickUptime = 0;
    std::optional<double> suppressOffsetOnce;

    static constexpr double tickInterval = 0.02;
    static constexpr double maxTickStep = 0.25;

    // `uptime` is a monotonic clock in seconds; the default is the system's steady clock.
    explicit WaterDropLooper(AudioMainQueue& mainQueue, Uptime uptime = {});
    ~WaterDropLooper();
    WaterDropLooper(const WaterDropLooper&) = delete;
    WaterDropLooper& operator=(const WaterDropLooper&) = delete;

    void setRecording(bool on);
    void setPlaying(bool on);
    void undoLastEvent();
    void clear();
    // true: the waltz; false: the rain pattern.
    void loadPreset(bool waltz);

    void startLoopTimer();
    void tick();

    // The pattern's events with offsets for a loop of `loopDuration` seconds (sixteenths of the loop).
    static std::vector<DropletLoopEvent> presetEvents(bool waltz, double loopDuration);

private:
    void scheduleNextTick();
    void stopLoopTimer();
    void notifyStateChanged();

    AudioMainQueue& mainQueue_;
    Uptime uptime_;
    std::shared_ptr<int> lifeToken_ = std::make_shared<int>(0);
};
