/*
 * Checks how rain recordings are found, decoded, cached, installed in one slot per mode and
 * retired. Each test writes small recordings with different lengths, so a slot's frame count tells
 * which file it came from. A request is followed by a wait for the loader before the slots are
 * read, and the virtual queue is advanced to let replaced loops go. The last test measures the
 * recordings that ship with the program.
 */
#include "SynthFixture.h"

#include "platform/Folders.h"

#include <cstring>
#include <fstream>

#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

void writeBytes(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // a loader opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A recording whose length tells it apart from the others.
void writeRecording(const fs::path& file, int frames) {
    // Two interleaved samples for each frame.
    std::vector<float> samples(2 * static_cast<std::size_t>(frames));
    for (std::size_t i = 0; i < samples.size(); ++i) {
        samples[i] = 0.2f * static_cast<float>(std::sin(static_cast<double>(i) * 0.01));
    }
    writeBytes(file, floatWav(samples, 2, 48000));
}

// Builds its own synthesizer because the folders and the decode hook are passed in the options at
// construction.
struct Rain : ::testing::Test {
    ManualMainQueue queue;
    AudioOutputOfflineBackend backend;
    fs::path root = platform::dataHomeDirectory() / "rain";
    fs::path resources = root / "share";
    fs::path cache = root / "cache";
    std::unique_ptr<LakeAudioSynth> synth;
    std::function<void()> afterDecode;

    void SetUp() override {
        // Clears what an earlier test left, above all cached recordings that would be used in
        // place of decoding.
        fs::remove_all(root);
        // Mode 1 gets no file on purpose, so that its fallback to mode 0 can be tested.
        writeRecording(resources / "music/rain_mode_0.wav", 2000);
        writeRecording(resources / "music/rain_mode_2.wav", 2002);
        LakeAudioSynth::Options options;
        options.resourcesDirectory = resources;
        options.pcmCacheFolder = cache;
        // Looks afterDecode up at each call, so a test can set or clear it after the synthesizer
        // exists.
        options.afterRainDecodeForTesting = [this] {
            if (afterDecode) {
                afterDecode();
            }
        };
        synth = std::make_unique<LakeAudioSynth>(queue, backend, options);
    }
    // Returns once the loader is done, so slots() can be read right after it.
    void setMode(std::int64_t mode, bool rainOn = true) {
        AudioMixerConfig m;
        m.rainSoundMode = mode;
        m.rainSoundEnabled = rainOn;
        synth->update(m, true, false);
        synth->waitForRainLoader();
    }
    // Frames loaded for each mode; 0 marks an empty slot.
    std::array<std::int64_t, 3> slots() { return synth->publishedState().rainBufferFrames; }
};

TEST_F(Rain, EachModePlaysItsOwnRecordingOrModeZeros) {
    setMode(0);
    EXPECT_EQ(slots(), (std::array<std::int64_t, 3>{2000, 0, 0}));
    setMode(2);
    EXPECT_EQ(slots(), (std::array<std::int64_t, 3>{0, 0, 2002})); // the other loop goes
    setMode(1);                                                    // no recording of its own
    EXPECT_EQ(slots(), (std::array<std::int64_t, 3>{0, 2000, 0}));
    EXPECT_TRUE(synth->publishedState().pendingRainCursorReset);
    // Replaced loops wait on the main thread, and are let go half a second later.
    queue.advance(0);
    // The two are mode 0's first loop and mode 2's loop; the one now in slot 1 is in use and not
    // counted.
    EXPECT_EQ(synth->publishedState().retiredRainBufferCount, 2u);
    queue.advance(0.6);
    EXPECT_EQ(synth->publishedState().retiredRainBufferCount, 0u);
}

TEST_F(Rain, AThemeFolderComesFirstAndFallsBackToItsModeZero) {
    const fs::path theme = root / "theme";
    // The file holds WAV data despite its .mp3 name, and is still expected to load.
    writeRecording(theme / "ambient_mode_0.mp3", 3000);
    setMode(2);
    synth->setActiveThemeFolder(theme);
    synth->waitForRainLoader();
    // The theme has no recording for mode 2, yet its mode 0 (3000 frames) wins over the built-in
    // mode 2 (2002 frames).
    EXPECT_EQ(slots()[2], 3000);
    const auto generation = synth->publishedState().rainLoadGeneration;
    synth->setActiveThemeFolder(root / "theme/../theme"); // the same folder
    synth->waitForRainLoader();
    // An unchanged generation shows that the differently spelled path started no new load.
    EXPECT_EQ(synth->publishedState().rainLoadGeneration, generation);
    synth->setActiveThemeFolder(std::nullopt);
    synth->waitForRainLoader();
    EXPECT_EQ(slots()[2], 2002);
}

TEST_F(Rain, DecodedRecordingsAreCachedAndABrokenCacheFileIsDecodedAgain) {
    setMode(0);
    std::vector<fs::path> files;
    for (const auto& e : fs::directory_iterator(cache)) {
        files.push_back(e.path());
    }
    ASSERT_EQ(files.size(), 1u);
    // rfind with position 0 tests whether the name begins with this prefix.
    EXPECT_EQ(files[0].filename().string().rfind("music_rain_mode_0_wav_", 0), 0u);
    EXPECT_EQ(fs::file_size(files[0]), 16u + 4 * 2000);
    // Damage it: a header naming one frame too few for the minimum.
    std::string bytes(16 + 4 * 1023, '\0');
    // The header agrees with the file's size of 4108 bytes, so the frame count below 1024 is what
    // makes it unusable.
    const std::int64_t frames = 1023;
    const double rate = 48000;
    std::memcpy(bytes.data(), &frames, 8);
    std::memcpy(bytes.data() + 8, &rate, 8);
    writeBytes(files[0], bytes);
    // Empties the slots so that the next request has to go back to the cache file.
    synth->releaseRainBuffers();
    setMode(0);
    EXPECT_EQ(slots()[0], 2000);
    // The size is 8016 bytes again, which shows that the damaged file was replaced as well as
    // bypassed.
    EXPECT_EQ(fs::file_size(files[0]), 16u + 4 * 2000);
}

TEST_F(Rain, ALoadThatWentStaleIsDiscarded) {
    afterDecode = [this] { synth->releaseRainBuffers(); }; // the loops are thrown away mid-load
    setMode(0);
    // The decode itself succeeded, but the release came before its result was installed, so the
    // slot stays empty.
    EXPECT_EQ(slots()[0], 0);
    // Left in place, the hook would discard the second load too.
    afterDecode = nullptr;
    synth->requestRainMode(0);
    synth->waitForRainLoader();
    EXPECT_EQ(slots()[0], 2000);
}

TEST_F(Rain, AModeChangeDuringALoadDiscardsIt) {
    afterDecode = [this] {
        afterDecode = nullptr;
        AudioMixerConfig m;
        m.rainSoundMode = 2;
        m.rainSoundEnabled = false; // the change itself asks for nothing
        synth->update(m, true, false);
    };
    setMode(0);
    // Slot 0 stays empty because mode 2 is wanted by the time the decode ends, and slot 2 because
    // rain is now off.
    EXPECT_EQ(slots(), (std::array<std::int64_t, 3>{0, 0, 0}));
}

TEST_F(Rain, ALoopOfTheMinimumLengthIsReloadedOnEveryRequest) {
    writeRecording(resources / "music/rain_mode_0.wav", 1024);
    fs::remove(resources / "music/rain_mode_2.wav");
    setMode(0);
    EXPECT_EQ(slots()[0], 1024);
    std::vector<float> l(64), r(64);
    bool silent = false;
    synth->renderAmbient(silent, 64, l.data(), r.data()); // takes the cursor reset
    ASSERT_FALSE(synth->publishedState().pendingRainCursorReset);
    // The new loop has the same length as the old one, so the frame count can't reveal a reload.
    // The cursor reset, taken by the render above, is pending again only if a loop was installed.
    synth->requestRainMode(0);
    synth->waitForRainLoader();
    EXPECT_TRUE(synth->publishedState().pendingRainCursorReset);
}

TEST_F(Rain, NoRecordingMeansSilentRain) {
    fs::remove_all(resources);
    setMode(1);
    EXPECT_EQ(slots(), (std::array<std::int64_t, 3>{0, 0, 0}));
    // -1 means that no load is under way: a load that finds nothing must still clear its mark.
    EXPECT_EQ(synth->publishedState().loadingRainMode, -1);
}

TEST_F(Rain, AtMostThirtyTwoRetiredLoopsWait) {
    const auto bytes = [] {
        std::vector<std::uint8_t> b(16 + 4 * 2048);
        const std::int64_t n = 2048;
        const double rate = 48000;
        std::memcpy(b.data(), &n, 8);
        std::memcpy(b.data() + 8, &rate, 8);
        return b;
    }();
    // The first loop fills an empty slot and the other 40 each replace one, which is 8 more than
    // may wait.
    for (int i = 0; i < 41; ++i) {
        synth->installRainBufferForTesting(0, RainPCMBuffer::make(bytes, 1024));
    }
    EXPECT_EQ(synth->publishedState().retiredRainBufferCount, 32u);
    queue.advance(1.1);
    EXPECT_EQ(synth->publishedState().retiredRainBufferCount, 0u);
}

TEST(BuiltinRain, TheRecordingsLoopWithoutASeamAtAPleasantLevel) {
    const fs::path music = fs::path(NIMBREL_BUILD_DIR) / "share/nimbrel/music";
    for (int mode = 0; mode < 3; ++mode) {
        SCOPED_TRACE(mode);
        const fs::path file = music / ("rain_mode_" + std::to_string(mode) + ".wav");
        ASSERT_TRUE(fs::exists(file));
        const fs::path target = platform::dataHomeDirectory() / ("mode" + std::to_string(mode) + ".pcm16");
        // Takes the recording through the same decoded form that the cache uses, so the figures
        // below are measured on 16-bit samples.
        ASSERT_TRUE(LakeAudioSynth::writePCMCacheFile(file, target, 1024));
        const auto mapped = MappedFile::open(target.c_str());
        const auto buffer = RainPCMBuffer::make(mapped, 1024);
        ASSERT_NE(buffer, nullptr);
        EXPECT_EQ(buffer->sampleRate, 48000);
        EXPECT_GE(buffer->frameCount, 10 * 48000);
        const std::int64_t n = buffer->frameCount;
        double sum = 0;
        double step = 0;
        int peakValue = 0;
        for (std::int64_t i = 0; i < n; ++i) {
            const double x = buffer->ptrL[i];
            sum += x * x;
            // The modulo pairs the last frame with the first, so the seam is part of the average
            // too.
            step += std::abs(x - buffer->ptrL[(i + 1) % n]);
            peakValue = std::max(peakValue, std::abs(static_cast<int>(buffer->ptrL[i])));
        }
        // Dividing by 32767 turns 16-bit units into a fraction of full scale; the limits below,
        // 0.02 and 0.1, are about -34 and -20 dBFS.
        const double rmsLevel = std::sqrt(sum / static_cast<double>(n)) / 32767;
        EXPECT_GT(rmsLevel, 0.02); // about -26 dBFS: audible under the voices
        EXPECT_LT(rmsLevel, 0.1);
        EXPECT_LT(peakValue, 32767 / 2); // no clipped or harsh peaks
        // The jump from the last frame to the first is an ordinary step of the signal.
        const double typicalStep = step / static_cast<double>(n);
        // The left channel's average step serves as the measure for both channels. With an average
        // of 50, for example, a jump of 300 or more at the seam would fail.
        EXPECT_LT(std::abs(buffer->ptrL[n - 1] - buffer->ptrL[0]), 6 * typicalStep);
        EXPECT_LT(std::abs(buffer->ptrR[n - 1] - buffer->ptrR[0]), 6 * typicalStep);
    }
}

} // namespace
