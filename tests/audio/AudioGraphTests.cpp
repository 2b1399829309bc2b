#include "SynthFixture.h"

#include <atomic>
#include <thread>

namespace {

// A music source that writes a constant and counts its render calls.
class ConstantSource final : public AudioSourceNode {
public:
    explicit ConstantSource(float value) : value_(value) {}
    void render(bool& isSilent, int frames, float* left, float* right) noexcept override {
        inRender.store(true);
        std::fill_n(left, frames, value_);
        std::fill_n(right, frames, -value_);
        isSilent = false;
        calls.fetch_add(1);
        inRender.store(false);
    }
    std::atomic<int> calls{0};
    std::atomic<bool> inRender{false};

private:
    float value_;
};

using Graph = SynthFixture;

TEST_F(Graph, TheMusicBusIsMixedAndUnpluggedSafely) {
    AudioGraph& graph = *synth->musicEngineAndFormat()->graph;
    ConstantSource music(0.25f);
    graph.setMusicSource(&music);
    std::vector<float> l(700), r(700);
    graph.renderPlanar(700, l.data(), r.data());
    EXPECT_FLOAT_EQ(l[0], 0.25f);
    EXPECT_FLOAT_EQ(r[699], -0.25f);
    // Interleaved output, split into the graph's longest block.
    std::vector<float> interleaved(2 * (AudioGraph::kMaxBlockFrames + 10));
    graph.renderInterleaved(interleaved.data(), AudioGraph::kMaxBlockFrames + 10, 2);
    EXPECT_FLOAT_EQ(interleaved.back(), -0.25f);
    EXPECT_EQ(music.calls.load(), 3);

    // The main mix is limited to [-1, 1].
    ConstantSource loud(4.0f);
    graph.setMusicSource(&loud);
    graph.renderPlanar(16, l.data(), r.data());
    EXPECT_EQ(l[0], 1.0f);
    EXPECT_EQ(r[0], -1.0f);

    // Unplugging while another thread renders returns only when the old source is out of use.
    std::atomic<bool> stop{false};
    std::thread renderer([&] {
        std::vector<float> a(256), b(256);
        while (!stop.load()) {
            graph.renderPlanar(256, a.data(), b.data());
        }
    });
    ASSERT_TRUE(waitFor([&] { return loud.calls.load() > 20; }));
    graph.setMusicSource(nullptr);
    EXPECT_FALSE(loud.inRender.load());
    const int calls = loud.calls.load();
    std::this_thread::yield();
    EXPECT_EQ(loud.calls.load(), calls);
    stop.store(true);
    renderer.join();
}

TEST_F(Graph, RealMusicKeepsTheDeviceAwakeAndRainOffReleasesTheLoops) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    setMixer(m);
    synth->setRealMusicActive(true);
    EXPECT_TRUE(synth->isEngineRunning());
    for (int i = 0; i < 12; ++i) { // 6 s of silent output with music marked active
        backend.current()->pull(24000);
        queue.advance(0.5);
    }
    EXPECT_TRUE(synth->isEngineRunning());
    synth->setRealMusicActive(false);

    // A loop loaded while rain was on goes 2.4 s after rain is switched off, once the rain faded.
    std::vector<std::uint8_t> bytes(16 + 4 * 4096);
    const std::int64_t n = 4096;
    const double rate = 48000;
    std::memcpy(bytes.data(), &n, 8);
    std::memcpy(bytes.data() + 8, &rate, 8);
    m.rainSoundEnabled = true;
    setMixer(m);
    synth->installRainBufferForTesting(0, RainPCMBuffer::make(bytes, 1024));
    backend.current()->pull(4800);
    m.rainSoundEnabled = false;
    setMixer(m);
    queue.advance(2.3);
    EXPECT_EQ(synth->publishedState().rainBufferFrames[0], 4096);
    for (int i = 0; i < 10; ++i) {
        backend.current()->pull(9600); // the rain fades out
        queue.advance(0.2);
    }
    EXPECT_EQ(synth->publishedState().rainBufferFrames[0], 0);
}

} // namespace
