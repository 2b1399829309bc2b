#include "shared/audio/WaterDropLooper.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

namespace {

struct PresetRow {
    double beat;
    float nx, ny, depth;
    double noteHz;
    float velocity;
};

constexpr std::array<PresetRow, 19> waltzRows{{
    {0, 0.25f, 0.38f, 0.22f, 246.94, 0.88f},   {0.5, 0.72f, 0.20f, 0.68f, 493.88, 0.70f},
    {1.5, 0.58f, 0.24f, 0.56f, 440.0, 0.78f},  {2, 0.36f, 0.33f, 0.35f, 329.63, 0.82f},
    {3, 0.78f, 0.18f, 0.74f, 554.37, 0.85f},   {4, 0.20f, 0.36f, 0.26f, 277.18, 0.86f},
    {4.5, 0.64f, 0.22f, 0.62f, 493.88, 0.72f}, {5.5, 0.50f, 0.28f, 0.48f, 369.99, 0.76f},
    {6, 0.30f, 0.34f, 0.32f, 329.63, 0.80f},   {7, 0.84f, 0.16f, 0.78f, 659.26, 0.88f},
    {8, 0.24f, 0.38f, 0.24f, 246.94, 0.90f},   {9, 0.44f, 0.30f, 0.42f, 369.99, 0.76f},
    {9.5, 0.70f, 0.21f, 0.66f, 554.37, 0.82f}, {10.5, 0.56f, 0.25f, 0.54f, 440.0, 0.78f},
    {11, 0.34f, 0.32f, 0.36f, 329.63, 0.74f},  {12, 0.76f, 0.18f, 0.72f, 659.26, 0.92f},
    {13, 0.62f, 0.23f, 0.60f, 554.37, 0.76f},  {14, 0.48f, 0.27f, 0.50f, 493.88, 0.84f},
    {15, 0.32f, 0.35f, 0.30f, 369.99, 0.75f},
}};

constexpr std::array<PresetRow, 16> rainRows{{
    {0, 0.22f, 0.34f, 0.28f, 246.94, 0.86f},
    {1, 0.34f, 0.28f, 0.42f, 329.63, 0.72f},
    {2, 0.46f, 0.24f, 0.52f, 369.99, 0.76f},
    {3, 0.62f, 0.20f, 0.64f, 493.88, 0.84f},
    {4, 0.74f, 0.26f, 0.48f, 440.0, 0.78f},
    {5, 0.58f, 0.30f, 0.38f, 369.99, 0.70f},
    {6, 0.42f, 0.35f, 0.30f, 329.63, 0.74f},
    {7, 0.28f, 0.38f, 0.24f, 277.18, 0.68f},
    {8, 0.18f, 0.36f, 0.26f, 246.94, 0.88f},
    {9, 0.32f, 0.31f, 0.40f, 329.63, 0.74f},
    {10, 0.50f, 0.25f, 0.55f, 440.0, 0.80f},
    {11, 0.68f, 0.19f, 0.70f, 554.37, 0.86f},
    {12, 0.82f, 0.16f, 0.76f, 659.26, 0.90f},
    {13, 0.66f, 0.22f, 0.58f, 554.37, 0.74f},
    {14, 0.52f, 0.28f, 0.46f, 493.88, 0.82f},
    {15, 0.36f, 0.32f, 0.34f, 369.99, 0.72f},
}};

double steadyUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

nlohmann::json encodeDropletLoopEvent(const DropletLoopEvent& e) {
    return {{"timeOffset", e.timeOffset}, {"nx", e.nx},         {"ny", e.ny},
            {"depth", e.depth},           {"noteHz", e.noteHz}, {"velocity", e.velocity}};
}

std::optional<DropletLoopEvent> decodeDropletLoopEvent(const nlohmann::json& json) {
    if (!json.is_object()) {
        return std::nullopt;
    }
    auto number = [&json](const char* key) -> std::optional<double> {
        const auto it = json.find(key);
        if (it == json.end() || !it->is_number()) {
            return std::nullopt;
        }
        return it->get<double>();
    };
    const auto t = number("timeOffset"), nx = number("nx"), ny = number("ny"), depth = number("depth"),
               hz = number("noteHz"), velocity = number("velocity");
    if (!t || !nx || !ny || !depth || !hz || !velocity) {
        return std::nullopt;
    }
    return DropletLoopEvent{
        *t,  static_cast<float>(*nx),      static_cast<float>(*ny), static_cast<float>(*depth),
        *hz, static_cast<float>(*velocity)};
}

WaterDropLooper::WaterDropLooper(AudioMainQueue& mainQueue, Uptime uptime)
    : mainQueue_(mainQueue), uptime_(uptime ? std::move(uptime) : Uptime(steadyUptime)) {}

WaterDropLooper::~WaterDropLooper() {
    lifeToken_.reset();
    if (!loopTimer) {
        return;
    }
    if (mainQueue_.isMainThread()) {
        mainQueue_.cancel(*loopTimer);
    } else {
        AudioMainQueue* queue = &mainQueue_;
        const auto id = *loopTimer;
        mainQueue_.postAfter(0, [queue, id] { queue->cancel(id); });
    }
}

void WaterDropLooper::notifyStateChanged() {
    if (onStateChanged) {
        onStateChanged();
    }
}

void WaterDropLooper::setRecording(bool on) {
    if (on != isRecording) {
        isRecording = on;
        if (on && !isPlaying) {
            isPlaying = true;
            startLoopTimer();
        }
        notifyStateChanged();
        return;
    }
    if (on && !isPlaying) {
        isPlaying = true;
        startLoopTimer();
        notifyStateChanged();
    }
}

void WaterDropLooper::setPlaying(bool on) {
    if (!on) {
        isRecording = false;
        isPlaying = false;
        stopLoopTimer();
    } else if (!isPlaying) {
        isPlaying = true;
        startLoopTimer();
    }
    notifyStateChanged();
}

void WaterDropLooper::undoLastEvent() {
    if (events.empty()) {
        return;
    }
    events.pop_back();
    notifyStateChanged();
}

void WaterDropLooper::clear() {
    events.clear();
    isRecording = false;
    isPlaying = false;
    stopLoopTimer();
    currentLoopTime = 0;
    suppressOffsetOnce.reset();
    notifyStateChanged();
}

std::vector<DropletLoopEvent> WaterDropLooper::presetEvents(bool waltz, double duration) {
    const double beat = duration * 0.0625;
    std::vector<DropletLoopEvent> out;
    auto add = [&](const auto& rows) {
        for (const PresetRow& r : rows) {
            out.push_back({r.beat * beat, r.nx, r.ny, r.depth, r.noteHz, r.velocity});
        }
    };
    if (waltz) {
        add(waltzRows);
    } else {
        add(rainRows);
    }
    return out;
}

void WaterDropLooper::loadPreset(bool waltz) {
    events = presetEvents(waltz, loopDuration);
    isRecording = false;
    isPlaying = true;
    currentLoopTime = 0;
    lastTickUptime = uptime_();
    suppressOffsetOnce.reset();
    startLoopTimer();
    if (!events.empty() && onTriggerDroplet) {
        onTriggerDroplet(events.front());
    }
    notifyStateChanged();
}

void WaterDropLooper::startLoopTimer() {
    if (loopTimer) {
        return;
    }
    lastTickUptime = uptime_();
    scheduleNextTick();
}

void WaterDropLooper::scheduleNextTick() {
    std::weak_ptr<int> alive = lifeToken_;
    loopTimer = mainQueue_.postAfter(tickInterval, [this, alive] {
        if (!alive.lock()) {
            return;
        }
        loopTimer.reset();
        scheduleNextTick();
        tick();
    });
}

void WaterDropLooper::stopLoopTimer() {
    if (loopTimer) {
        mainQueue_.cancel(*loopTimer);
        loopTimer.reset();
    }
}

void WaterDropLooper::tick() {
    if (!isPlaying || loopDuration <= 0.1) {
        return;
    }
    const double now = uptime_();
    const double step = std::clamp(now - lastTickUptime, 0.001, maxTickStep);
    lastTickUptime = now;

    const double prev = currentLoopTime;
    const double raw = prev + step;
    const bool wrapped = raw >= loopDuration;
    const double next = std::fmod(raw, loopDuration);
    currentLoopTime = next;

    // A copy: a handler may change the loop while it is walked.
    const std::vector<DropletLoopEvent> snapshot = events;
    for (const DropletLoopEvent& event : snapshot) {
        const double t = event.timeOffset;
        const bool due = wrapped ? (t > prev || t <= next) : (prev < t && t <= next);
        if (!due) {
            continue;
        }
        if (suppressOffsetOnce && std::abs(t - *suppressOffsetOnce) <= 0.005) {
            suppressOffsetOnce.reset();
            continue;
        }
        if (onTriggerDroplet) {
            onTriggerDroplet(event);
        }
    }
    if (wrapped && !snapshot.empty()) {
        suppressOffsetOnce.reset();
    }
}
