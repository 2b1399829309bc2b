#include "shared/audio/WaterDropLooper.h"

#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <vector>

namespace {

struct Fired {
    double at;
    DropletLoopEvent event;
};

// A looper on the virtual clock of a manual main queue, recording what it fires and how often it
// reports a state change.
struct LooperFixture {
    ManualMainQueue queue;
    WaterDropLooper looper{queue, [this] { return queue.now(); }};
    std::vector<Fired> fired;
    int stateChanges = 0;

    LooperFixture() {
        looper.onTriggerDroplet = [this](const DropletLoopEvent& e) { fired.push_back({queue.now(), e}); };
        looper.onStateChanged = [this] { ++stateChanges; };
    }
    DropletLoopEvent eventAt(double offset) { return {offset, 0.5f, 0.5f, 0.5f, 440.0, 0.8f}; }
};

TEST(WaterDropLooper, WaltzFiresItsFirstDropletAtOnceAndRepeatsEveryLoop) {
    LooperFixture f;
    f.looper.loadPreset(true);
    ASSERT_EQ(f.looper.events.size(), 19u);
    EXPECT_TRUE(f.looper.isPlaying);
    EXPECT_FALSE(f.looper.isRecording);
    EXPECT_EQ(f.stateChanges, 1);
    ASSERT_EQ(f.fired.size(), 1u);
    EXPECT_EQ(f.fired[0].at, 0.0);
    EXPECT_DOUBLE_EQ(f.fired[0].event.noteHz, 246.94);

    // The half-beat droplet sits at 0.2 s: it fires in the tick that reaches it.
    f.queue.advance(0.25);
    ASSERT_EQ(f.fired.size(), 2u);
    EXPECT_DOUBLE_EQ(f.fired[1].event.timeOffset, 0.2);
    EXPECT_GE(f.fired[1].at, 0.2 - 1e-9);
    EXPECT_LE(f.fired[1].at, 0.2 + WaterDropLooper::tickInterval + 1e-9);

    // One full loop later every droplet has fired once more, the first one in the wrapping tick.
    f.queue.advance(6.4);
    EXPECT_EQ(f.fired.size(), 2u + 19u);
    const auto wrapFire = std::find_if(f.fired.begin() + 2, f.fired.end(),
                                       [](const Fired& x) { return x.event.timeOffset == 0.0; });
    ASSERT_NE(wrapFire, f.fired.end());
    EXPECT_NEAR(wrapFire->at, 6.4, WaterDropLooper::tickInterval + 1e-9);
}

TEST(WaterDropLooper, PresetsHoldTheirPatterns) {
    const auto rain = WaterDropLooper::presetEvents(false, 6.4);
    ASSERT_EQ(rain.size(), 16u);
    for (std::size_t i = 0; i < rain.size(); ++i) {
        EXPECT_DOUBLE_EQ(rain[i].timeOffset, static_cast<double>(i) * 0.4);
    }
    EXPECT_EQ(rain[12].noteHz, 659.26);
    EXPECT_EQ(rain[12].velocity, 0.90f);
    const auto waltz = WaterDropLooper::presetEvents(true, 6.4);
    EXPECT_DOUBLE_EQ(waltz[18].timeOffset, 15 * 0.4);
    EXPECT_EQ(waltz[18].nx, 0.32f);
}

TEST(WaterDropLooper, SuppressedOffsetSkipsOnePassOnly) {
    LooperFixture f;
    f.looper.events = {f.eventAt(1.4)};
    f.looper.suppressOffsetOnce = 1.403;
    f.looper.setPlaying(true);
    f.queue.advance(2.0);
    EXPECT_TRUE(f.fired.empty());
    EXPECT_FALSE(f.looper.suppressOffsetOnce);
    f.queue.advance(6.4);
    ASSERT_EQ(f.fired.size(), 1u);
    EXPECT_NEAR(f.fired[0].at, 6.4 + 1.4, WaterDropLooper::tickInterval + 1e-9);
}

TEST(WaterDropLooper, WrappingPassClearsAStaleSuppression) {
    LooperFixture f;
    f.looper.events = {f.eventAt(3.0)};
    f.looper.suppressOffsetOnce = 5.0; // matches no event
    f.looper.setPlaying(true);
    f.queue.advance(6.5);
    EXPECT_FALSE(f.looper.suppressOffsetOnce);
    EXPECT_EQ(f.fired.size(), 1u);
}

TEST(WaterDropLooper, AStalledMainThreadAdvancesAtMostAQuarterSecondPerTick) {
    LooperFixture f;
    f.looper.events = {f.eventAt(0.2), f.eventAt(0.3), f.eventAt(1.0)};
    f.looper.isPlaying = true;
    f.looper.lastTickUptime = 0;
    f.queue.advance(3.0); // the clock moves; no timer runs
    f.looper.tick();
    EXPECT_DOUBLE_EQ(f.looper.currentLoopTime, WaterDropLooper::maxTickStep);
    ASSERT_EQ(f.fired.size(), 1u); // the skipped span's droplet fires in the tick covering it
    EXPECT_DOUBLE_EQ(f.fired[0].event.timeOffset, 0.2);
}

TEST(WaterDropLooper, StateChangesAndTheirCallbacks) {
    LooperFixture f;
    f.looper.setRecording(true);
    EXPECT_TRUE(f.looper.isRecording);
    EXPECT_TRUE(f.looper.isPlaying);
    EXPECT_TRUE(f.looper.loopTimer);
    EXPECT_EQ(f.stateChanges, 1);
    f.looper.setRecording(true); // already recording and playing: nothing
    EXPECT_EQ(f.stateChanges, 1);

    f.looper.setRecording(false); // stops recording, keeps playing
    EXPECT_FALSE(f.looper.isRecording);
    EXPECT_TRUE(f.looper.isPlaying);
    EXPECT_EQ(f.stateChanges, 2);

    f.looper.setPlaying(true); // every call reports, changed or not
    f.looper.setPlaying(true);
    EXPECT_EQ(f.stateChanges, 4);

    f.looper.undoLastEvent(); // empty: nothing
    EXPECT_EQ(f.stateChanges, 4);
    f.looper.events = {f.eventAt(1), f.eventAt(2)};
    f.looper.undoLastEvent();
    ASSERT_EQ(f.looper.events.size(), 1u);
    EXPECT_DOUBLE_EQ(f.looper.events[0].timeOffset, 1);
    EXPECT_EQ(f.stateChanges, 5);

    f.queue.advance(0.5);
    f.looper.setRecording(true);
    f.looper.setPlaying(false); // recording -> idle; the events and the position stay
    EXPECT_FALSE(f.looper.isRecording);
    EXPECT_FALSE(f.looper.isPlaying);
    EXPECT_FALSE(f.looper.loopTimer);
    EXPECT_EQ(f.queue.pendingCount(), 0u);
    EXPECT_EQ(f.looper.events.size(), 1u);
    EXPECT_GT(f.looper.currentLoopTime, 0.0);

    f.looper.suppressOffsetOnce = 1.0;
    f.looper.setPlaying(true);
    f.looper.clear();
    EXPECT_TRUE(f.looper.events.empty());
    EXPECT_FALSE(f.looper.isPlaying);
    EXPECT_EQ(f.looper.currentLoopTime, 0.0);
    EXPECT_FALSE(f.looper.suppressOffsetOnce);
    EXPECT_EQ(f.queue.pendingCount(), 0u);
}

TEST(WaterDropLooper, ReleasedLooperLeavesNoTimerBehind) {
    ManualMainQueue queue;
    {
        WaterDropLooper looper(queue, [&queue] { return queue.now(); });
        looper.setPlaying(true);
        EXPECT_EQ(queue.pendingCount(), 1u);
    }
    EXPECT_EQ(queue.pendingCount(), 0u);
    queue.advance(1.0);
}

TEST(WaterDropLooper, HandlerMayClearTheLoopWhileItIsWalked) {
    LooperFixture f;
    f.looper.events = {f.eventAt(0.1), f.eventAt(0.1)};
    f.looper.onTriggerDroplet = [&f](const DropletLoopEvent&) { f.looper.clear(); };
    f.looper.setPlaying(true);
    f.queue.advance(1.0);
    EXPECT_FALSE(f.looper.isPlaying);
    EXPECT_EQ(f.queue.pendingCount(), 0u);
}

TEST(DropletLoopEvent, CodingRoundTripsAndRequiresEveryKey) {
    const DropletLoopEvent e{1.25, 0.5f, 0.25f, 0.75f, 329.63, 0.9f};
    nlohmann::json json = encodeDropletLoopEvent(e);
    json["extra"] = "ignored";
    EXPECT_EQ(decodeDropletLoopEvent(json), e);
    for (const char* key : {"timeOffset", "nx", "ny", "depth", "noteHz", "velocity"}) {
        nlohmann::json missing = json;
        missing.erase(key);
        EXPECT_FALSE(decodeDropletLoopEvent(missing)) << key;
        missing[key] = "1";
        EXPECT_FALSE(decodeDropletLoopEvent(missing)) << key;
    }
    EXPECT_FALSE(decodeDropletLoopEvent(nlohmann::json::array()));
}

} // namespace
