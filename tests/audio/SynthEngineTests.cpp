#include "SynthFixture.h"

#include "shared/audio/AudioOutputSDL.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <sstream>
#include <syslog.h>
#include <unistd.h>

namespace {

using Engine = SynthFixture;

// Pulls blocks from the open stream as the device would, for `seconds` of audio.
void play(AudioOutputOfflineBackend& backend, double seconds) {
    for (int done = 0; done < static_cast<int>(seconds * 48000); done += 512) {
        if (auto* stream = backend.current()) {
            stream->pull(512);
        }
    }
}

TEST_F(Engine, ATriggerOpensAndStartsTheDevice) {
    EXPECT_EQ(backend.openCount, 0); // nothing is opened before a sound is wanted
    synth->playWaterDrop(false, false, 0.5, 0.5);
    EXPECT_EQ(backend.openCount, 1);
    ASSERT_NE(backend.current(), nullptr);
    EXPECT_EQ(backend.current()->state(), AudioOutputState::playing);
    EXPECT_TRUE(synth->isEngineRunning());
    const auto block = backend.current()->pull(2048);
    EXPECT_GT(peak(block), 0.01f);
    EXPECT_LE(peak(block), 1.0f);
}

TEST_F(Engine, NoDeviceRetriesEveryThirtyFiveHundredthsWhileSoundIsWanted) {
    backend.openRate = 0;
    int reconfigured = 0;
    synth->onEngineReconfigured = [&] { ++reconfigured; };
    synth->playWaterDrop(false, false, 0.5, 0.5);
    EXPECT_EQ(backend.openCount, 1);
    EXPECT_FALSE(synth->isEngineRunning());
    queue.advance(0.34);
    EXPECT_EQ(backend.openCount, 1);
    queue.advance(0.02);
    EXPECT_EQ(backend.openCount, 2);
    queue.advance(0.35 * 5);
    EXPECT_EQ(backend.openCount, 7);
    backend.openRate = 44100;
    queue.advance(0.35);
    EXPECT_EQ(backend.openCount, 8);
    EXPECT_TRUE(synth->isEngineRunning());
    EXPECT_EQ(reconfigured, 1);
    EXPECT_DOUBLE_EQ(synth->currentSampleRate(), 44100);
    EXPECT_EQ(synth->reverbState().combLenL[0], 1559);
    queue.advance(2);
    EXPECT_EQ(backend.openCount, 8);
}

TEST_F(Engine, RetriesStopWhenTheMasterIsOff) {
    backend.openRate = 0;
    synth->playWaterDrop(false, false, 0.5, 0.5);
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    synth->update(m, false, false);
    queue.advance(2);
    EXPECT_LE(backend.openCount, 2);
}

TEST_F(Engine, AFailedStartTearsDownAndRetries) {
    backend.failStart = true;
    int willStop = 0;
    int invalidated = 0;
    synth->onEngineWillStop = [&] { ++willStop; };
    synth->onEngineDidInvalidate = [&] { ++invalidated; };
    synth->playWaterDrop(false, false, 0.5, 0.5);
    EXPECT_EQ(willStop, 1);
    EXPECT_EQ(invalidated, 1);
    EXPECT_EQ(backend.current(), nullptr);
    backend.failStart = false;
    queue.advance(0.36);
    EXPECT_TRUE(synth->isEngineRunning());
}

TEST_F(Engine, ABurstOfChangesRestartsOnce) {
    AudioMixerConfig m; // rain on
    synth->update(m, true, false);
    ASSERT_TRUE(synth->isEngineRunning());
    int willStop = 0;
    int reconfigured = 0;
    synth->onEngineWillStop = [&] { ++willStop; };
    synth->onEngineReconfigured = [&] { ++reconfigured; };
    for (int i = 0; i < 3; ++i) {
        synth->handleConfigurationChange();
        queue.advance(0.04);
    }
    queue.advance(0.13); // the last change was at 0.08 s, the clock is at 0.12 s
    EXPECT_EQ(willStop, 0);
    queue.advance(0.02);
    EXPECT_EQ(willStop, 1);
    EXPECT_EQ(reconfigured, 1);
    EXPECT_EQ(backend.openCount, 2);
    EXPECT_TRUE(synth->isEngineRunning()); // rain on: rebuilt and started at once
}

TEST_F(Engine, ARestartWithoutRainOnlyDropsTheDevice) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    synth->update(m, true, false);
    synth->playWaterDrop(false, false, 0.5, 0.5);
    ASSERT_TRUE(synth->isEngineRunning());
    std::vector<std::string> calls;
    synth->onEngineDidInvalidate = [&] { calls.push_back("invalidate"); };
    synth->onEngineReconfigured = [&] { calls.push_back("reconfigured"); };
    synth->restartEngine();
    EXPECT_EQ(calls, (std::vector<std::string>{"invalidate", "reconfigured"}));
    EXPECT_EQ(backend.current(), nullptr);
    EXPECT_EQ(synth->publishedState().pendingVoiceCount, 0);
    synth->playWaterDrop(false, false, 0.5, 0.5); // the next sound builds it again
    EXPECT_TRUE(synth->isEngineRunning());
}

TEST_F(Engine, IdlenessPausesTheDeviceAndATriggerInBetweenPreventsIt) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    synth->update(m, true, false);
    synth->playWaterDrop(false, false, 0.5, 0.5);
    // The drop (0.24 s) and its reverb tail (2.15 s) sound, then 1.5 s of silence is reported.
    play(backend, 3.5);
    EXPECT_FALSE(synth->publishedState().ambientAndVoicesIdle);
    play(backend, 0.5);
    ASSERT_TRUE(synth->publishedState().ambientAndVoicesIdle);
    synth->addSkimEnergy(0.2); // activity since the report
    queue.advance(0.5);
    EXPECT_TRUE(synth->isEngineRunning());

    play(backend, 4.0);
    queue.advance(0.5);
    EXPECT_FALSE(synth->isEngineRunning());
    ASSERT_NE(backend.current(), nullptr); // paused, not closed
    EXPECT_EQ(backend.current()->state(), AudioOutputState::paused);
    queue.advance(5); // nothing wakes it by itself
    EXPECT_FALSE(synth->isEngineRunning());
    synth->playWaterDrop(false, false, 0.5, 0.5);
    EXPECT_TRUE(synth->isEngineRunning());
    EXPECT_EQ(backend.openCount, 1);
}

TEST_F(Engine, MasterOffPausesOnceTheLevelDiedAway) {
    AudioMixerConfig m;
    m.rainSoundEnabled = false;
    synth->update(m, true, false);
    synth->playWaterDrop(false, false, 0.5, 0.5);
    play(backend, 0.1);
    synth->update(m, false, false);
    EXPECT_EQ(synth->publishedState().masterGainTarget, 0);
    play(backend, 1.0);
    queue.advance(0.66);
    EXPECT_FALSE(synth->isEngineRunning());
    EXPECT_EQ(backend.current()->state(), AudioOutputState::paused);
}

TEST_F(Engine, ALostDeviceIsRebuiltAfterTheDebounce) {
    AudioMixerConfig m;
    synth->update(m, true, false);
    ASSERT_TRUE(synth->isEngineRunning());
    backend.current()->markLost();
    queue.advance(0.5); // housekeeping notices
    queue.advance(0.2); // debounce
    EXPECT_EQ(backend.openCount, 2);
    EXPECT_TRUE(synth->isEngineRunning());
}

TEST(EngineDevice, TheDeviceLeavesTheProgramsSignalsAlone) {
    auto handler = [](int signal) {
        struct sigaction now {};
        sigaction(signal, nullptr, &now);
        return now.sa_handler;
    };
    const auto interrupt = handler(SIGINT);
    const auto terminate = handler(SIGTERM);
    AudioOutputSDLBackend backend;
    EXPECT_EQ(handler(SIGINT), interrupt);
    EXPECT_EQ(handler(SIGTERM), terminate);
}

// A source that plays silence.
class SilentSource final : public AudioRenderSource {
public:
    void renderInterleaved(float* out, int frames, int channels) noexcept override {
        std::fill(out, out + static_cast<std::ptrdiff_t>(frames) * channels, 0.0f);
    }
};

// What the program prints to stderr while `run` runs.
std::string stderrOf(const std::function<void()>& run) {
    const std::string file = std::string(std::getenv("HOME")) + "/stderr.txt";
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int into = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ::dup2(into, STDERR_FILENO);
    ::close(into);
    run();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// SDL's ALSA driver on a system without a sound card: the system's ALSA configuration without its
// hooks (which could add a sound server's plugin), so the default device is the first card's, which
// is not there. Each open asks again, as the retries while sound is wanted do.
TEST(EngineDevice, WithoutASoundCardRepeatedOpensLogOnceAndPrintNothingElse) {
    std::ifstream system("/usr/share/alsa/alsa.conf");
    ASSERT_TRUE(system) << "ALSA's configuration (libasound2-data)";
    std::string config;
    bool inHooks = false;
    for (std::string line; std::getline(system, line);) {
        if (line.rfind("@hooks", 0) == 0) {
            inHooks = true;
        }
        if (!inHooks) {
            config += line + "\n";
        }
        if (inHooks && line.rfind("]", 0) == 0) {
            inHooks = false;
        }
    }
    const std::string configFile = std::string(std::getenv("HOME")) + "/alsa.conf";
    std::ofstream(configFile) << config;
    ::setenv("ALSA_CONFIG_PATH", configFile.c_str(), 1);
    ::setenv("SDL_AUDIODRIVER", "alsa", 1);
    // The log's lines go to stderr too, so that they are counted with the rest.
    ::openlog("audio-test", LOG_PERROR, LOG_USER);

    constexpr int kOpens = 12;
    int opened = 0;
    const std::string printed = stderrOf([&] {
        AudioOutputSDLBackend backend;
        SilentSource source;
        for (int i = 0; i < kOpens; ++i) {
            opened += backend.open(source) != nullptr;
        }
    });
    ::closelog();
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    const auto lines = std::count(printed.begin(), printed.end(), '\n');
    // One line for the missing device; none where the machine has a card after all.
    EXPECT_EQ(lines, opened == kOpens ? 0 : 1) << printed;
}

// The real device under SDL's dummy driver, on a main queue of its own.
TEST(EngineDevice, ATriggerStartsTheDeviceAndIdlenessPausesIt) {
    ThreadMainQueue queue;
    AudioOutputSDLBackend backend;
    auto synth = queue.runSync([&] {
        auto s = std::make_unique<LakeAudioSynth>(queue, backend, LakeAudioSynth::Options{});
        AudioMixerConfig m;
        m.rainSoundEnabled = false;
        s->update(m, true, false);
        return s;
    });
    EXPECT_FALSE(synth->isEngineRunning());
    queue.runSync([&] { synth->playWaterDrop(false, false, 0.5, 0.8); });
    EXPECT_TRUE(synth->isEngineRunning());
    EXPECT_TRUE(waitFor([&] { return synth->publishedState().hasActiveSynthVoicesLocked; }));
    // The drop, its reverb tail and 1.5 s of silence, then the next half-second check pauses it.
    EXPECT_TRUE(waitFor([&] { return !synth->isEngineRunning(); }, 30));
    const auto state = synth->publishedState();
    EXPECT_FALSE(state.hasActiveSynthVoicesLocked);
    EXPECT_EQ(state.activeVoiceCountSnapshot, 0);
    queue.runSync([&] { synth->playWaterDrop(false, false, 0.5, 0.8); });
    EXPECT_TRUE(synth->isEngineRunning());
    queue.runSync([&] { synth.reset(); });
}

} // namespace
