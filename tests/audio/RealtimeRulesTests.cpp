// The render thread's rules: the graph's render function allocates nothing, frees nothing and never
// waits for the lock, whatever is sounding.
#include "SynthFixture.h"

#include <atomic>
#include <cstdlib>
#include <future>
#include <new>

namespace {

// Counts allocations and frees made on the thread that switched counting on.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long frees = 0;

struct CountingScope {
    CountingScope() {
        allocations = 0;
        frees = 0;
        counting = true;
    }
    ~CountingScope() { counting = false; }
};

} // namespace

void* operator new(std::size_t size) {
    if (counting) {
        ++allocations;
    }
    if (void* p = std::malloc(size == 0 ? 1 : size)) {
        return p;
    }
    throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
    return operator new(size);
}
namespace {
void countedFree(void* p) {
    if (counting && p != nullptr) {
        ++frees;
    }
    std::free(p);
}
} // namespace
void operator delete(void* p) noexcept {
    countedFree(p);
}
void operator delete[](void* p) noexcept {
    countedFree(p);
}
void operator delete(void* p, std::size_t) noexcept {
    countedFree(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    countedFree(p);
}

namespace {

// A loop of `frames` frames of soft noise at `rate`, as a cache file would hold it.
std::vector<std::uint8_t> loopBytes(std::int64_t frames, double rate) {
    std::vector<std::uint8_t> bytes(16 + 4 * static_cast<std::size_t>(frames));
    std::memcpy(bytes.data(), &frames, 8);
    std::memcpy(bytes.data() + 8, &rate, 8);
    auto* samples = reinterpret_cast<std::int16_t*>(bytes.data() + 16);
    std::uint64_t x = 88172645463325252ULL;
    for (std::int64_t i = 0; i < 2 * frames; ++i) {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        samples[i] = static_cast<std::int16_t>(static_cast<int>(x % 8000) - 4000);
    }
    return bytes;
}

struct Realtime : SynthFixture {
    std::vector<std::uint8_t> loop = loopBytes(48000, 44100);
    std::vector<float> left = std::vector<float>(512), right = std::vector<float>(512);

    AudioGraph* graphPointer = nullptr;
    // The graph, looked up on the main thread before any render call of a test.
    AudioGraph& graph() { return *graphPointer; }
    // Rain on: the loader's own load of the recording is done first, so it can't replace a loop the
    // test installs.
    void rainOn() {
        setMixer(AudioMixerConfig{});
        synth->waitForRainLoader();
    }
    void armEverything() {
        rainOn();
        synth->installRainBufferForTesting(0, RainPCMBuffer::make(loop, 1024));
        synth->playCelestialChime(true);
        synth->playWindChime(true);
        synth->triggerBranchRustle(true, 0.3, 1);
        synth->triggerSnowShake(true, 0.7, 1);
        synth->previewRainSound();
        for (int i = 0; i < 40; ++i) {
            synth->playWaterDrop(i % 2 == 0, true, i / 40.0, 0.5);
        }
        queue.advance(0.5);
        graphPointer = synth->musicEngineAndFormat()->graph;
    }
};

TEST_F(Realtime, TheRenderFunctionAllocatesAndFreesNothing) {
    armEverything();
    graph().renderPlanar(512, left.data(), right.data()); // first block starts the voices
    long allocated = 0;
    long freed = 0;
    {
        CountingScope scope;
        for (int block = 0; block < 200; ++block) {
            if (block == 100) {
                counting = false;
                synth->playMidiChord({{60, 90}, {64, 90}, {67, 90}}, 0, 1); // new requests mid-way
                synth->installRainBufferForTesting(0, RainPCMBuffer::make(loop, 1024)); // and a new loop
                counting = true;
            }
            graph().renderPlanar(512, left.data(), right.data());
        }
        allocated = allocations;
        freed = frees;
    }
    EXPECT_EQ(allocated, 0);
    EXPECT_EQ(freed, 0);
    EXPECT_GT(peak(left), 0.0f);
}

TEST_F(Realtime, TheRenderFunctionNeverWaitsForTheLock) {
    armEverything();
    graph().renderPlanar(512, left.data(), right.data());
    synth->playWaterDrop(false, true, 0.5, 0.5);
    std::promise<void> release;
    std::promise<void> held;
    std::thread holder([&] {
        std::lock_guard guard(synth->sharedLockForTesting());
        held.set_value();
        release.get_future().wait();
    });
    held.get_future().wait();
    auto rendering = std::async(std::launch::async, [&] {
        for (int block = 0; block < 20; ++block) {
            graph().renderPlanar(512, left.data(), right.data());
        }
    });
    const bool finished = rendering.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    release.set_value();
    holder.join();
    rendering.wait();
    ASSERT_TRUE(finished) << "the render function waited for the lock";
    // The request waited for a block that could take the lock.
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 1);
    graph().renderPlanar(512, left.data(), right.data());
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 0);
}

TEST_F(Realtime, AReplacedLoopIsLetGoOnTheMainThreadOnlyOnceTheRenderThreadMovedOn) {
    rainOn();
    graphPointer = synth->musicEngineAndFormat()->graph;
    auto first = RainPCMBuffer::make(loop, 1024);
    std::weak_ptr<RainPCMBuffer> watch = first;
    synth->installRainBufferForTesting(0, std::move(first));
    graph().renderPlanar(512, left.data(), right.data()); // the render thread plays it
    synth->installRainBufferForTesting(0, RainPCMBuffer::make(loop, 1024));
    queue.advance(0.6);
    EXPECT_FALSE(watch.expired()); // still the loop of the last block
    graph().renderPlanar(512, left.data(), right.data());
    EXPECT_FALSE(watch.expired()); // the render thread never holds a reference to drop
    queue.advance(0.6);
    EXPECT_TRUE(watch.expired());
}

} // namespace
