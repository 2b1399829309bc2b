#include "SynthFixture.h"

#include "platform/Folders.h"

#include <cstring>
#include <fstream>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A fresh folder in the test's home.
fs::path testFolder(const std::string& name) {
    const fs::path dir = platform::dataHomeDirectory() / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

void writeBytes(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string readBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// A cache file image: header (N, rate) and 4 N bytes of samples, plus `extra` bytes.
std::vector<std::uint8_t> cacheImage(std::int64_t frames, double rate, std::int64_t extra = 0) {
    std::vector<std::uint8_t> b(
        static_cast<std::size_t>(std::max<std::int64_t>(16 + 4 * frames + extra, 16)));
    std::memcpy(b.data(), &frames, 8);
    std::memcpy(b.data() + 8, &rate, 8);
    return b;
}

void setTimes(const fs::path& file, std::int64_t seconds) {
    const struct timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

TEST(RainPCMBuffer, AcceptsOnlyWholeFilesWithASaneHeader) {
    struct Case {
        std::int64_t frames;
        double rate;
        std::int64_t extra;
        bool accepted;
        double readRate;
    };
    const Case cases[] = {
        {1024, 44100, 0, true, 44100},   {1023, 44100, 0, false, 0},
        {1024, 0, 0, false, 0},          {1024, -44100, 0, false, 0},
        {1024, INFINITY, 0, false, 0},   {1024, NAN, 0, false, 0},
        {1024, 800000, 0, false, 0},     {1024, 768000, 0, true, 768000},
        {1024, 4000, 0, true, 48000},    {1024, 48000, -1, false, 0},
        {1024, 48000, 100, true, 48000}, {std::int64_t{1} << 60, 48000, 0, false, 0},
        {-5, 48000, 0, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.frames) + " frames at " + std::to_string(c.rate) + ", extra " +
                     std::to_string(c.extra));
        const auto bytes =
            c.frames < (1 << 20) ? cacheImage(c.frames, c.rate, c.extra) : cacheImage(0, c.rate);
        if (c.frames >= (1 << 20) || c.frames < 0) {
            std::memcpy(const_cast<std::uint8_t*>(bytes.data()), &c.frames, 8);
        }
        const auto buffer = RainPCMBuffer::make(bytes, 1024);
        ASSERT_EQ(buffer != nullptr, c.accepted);
        if (buffer) {
            EXPECT_EQ(buffer->frameCount, c.frames);
            EXPECT_EQ(buffer->sampleRate, c.readRate);
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(buffer->ptrL), bytes.data() + 16);
            EXPECT_EQ(reinterpret_cast<const std::uint8_t*>(buffer->ptrR), bytes.data() + 16 + 2 * c.frames);
        }
    }
    EXPECT_EQ(RainPCMBuffer::make(std::span<const std::uint8_t>(cacheImage(0, 48000).data(), 16), 0),
              nullptr);
}

TEST(PCMCacheFile, DecodesToTheFileFormat) {
    const fs::path dir = testFolder("sources");
    // Mono, 2048 frames: three chosen samples, then a ramp.
    std::vector<float> mono(2048);
    for (std::size_t i = 0; i < mono.size(); ++i) {
        mono[i] = static_cast<float>(i) / 4096.0f;
    }
    mono[0] = 1.5f;
    mono[1] = -1.5f;
    mono[2] = 0.5f;
    mono[3] = -0.5f;
    writeBytes(dir / "mono.wav", floatWav(mono, 1, 22050));
    const fs::path target = dir / "mono.pcm16";
    ASSERT_TRUE(LakeAudioSynth::writePCMCacheFile(dir / "mono.wav", target, 1024));
    const std::string file = readBytes(target);
    ASSERT_EQ(file.size(), 16u + 4 * 2048);
    std::int64_t frames = 0;
    double rate = 0;
    std::memcpy(&frames, file.data(), 8);
    std::memcpy(&rate, file.data() + 8, 8);
    EXPECT_EQ(frames, 2048);
    EXPECT_EQ(rate, 22050);
    const auto* l = reinterpret_cast<const std::int16_t*>(file.data() + 16);
    const auto* r = l + 2048;
    EXPECT_EQ(l[0], 32767);
    EXPECT_EQ(l[1], -32767);
    EXPECT_EQ(l[2], 16383);
    EXPECT_EQ(l[3], -16383);
    EXPECT_EQ(std::memcmp(l, r, 2 * 2048), 0); // the right channel copies the left

    // Stereo keeps its two channels; a low rate is stored as 48000.
    std::vector<float> stereo(2 * 1500);
    for (std::size_t i = 0; i < 1500; ++i) {
        stereo[2 * i] = 0.25f;
        stereo[2 * i + 1] = -0.25f;
    }
    writeBytes(dir / "stereo.wav", floatWav(stereo, 2, 4000));
    ASSERT_TRUE(LakeAudioSynth::writePCMCacheFile(dir / "stereo.wav", dir / "stereo.pcm16", 1024));
    const std::string s = readBytes(dir / "stereo.pcm16");
    std::memcpy(&rate, s.data() + 8, 8);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(reinterpret_cast<const std::int16_t*>(s.data() + 16)[10], 8191);
    EXPECT_EQ(reinterpret_cast<const std::int16_t*>(s.data() + 16)[1500 + 10], -8191);

    // Too short, not audio, missing: no file.
    writeBytes(dir / "short.wav", floatWav(std::vector<float>(1000), 1, 48000));
    writeBytes(dir / "text.mp3", "not a recording at all, just text that no decoder takes for sound");
    for (const char* name : {"short.wav", "text.mp3", "missing.wav"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LakeAudioSynth::writePCMCacheFile(dir / name, dir / "out.pcm16", 1024));
        EXPECT_FALSE(fs::exists(dir / "out.pcm16"));
    }
}

TEST(PCMCacheFile, ListsThatNameOtherFilesAreNotFollowed) {
    const fs::path dir = testFolder("sources");
    writeBytes(dir / "real.wav", floatWav(std::vector<float>(4000, 0.3f), 1, 48000));
    writeBytes(dir / "concat.mp3", "ffconcat version 1.0\nfile real.wav\n");
    writeBytes(dir / "playlist.mp3",
               "#EXTM3U\n#EXT-X-TARGETDURATION:10\n#EXTINF:10,\nreal.wav\n#EXT-X-ENDLIST\n");
    for (const char* name : {"concat.mp3", "playlist.mp3"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LakeAudioSynth::writePCMCacheFile(dir / name, dir / "out.pcm16", 1024));
    }
    EXPECT_TRUE(LakeAudioSynth::writePCMCacheFile(dir / "real.wav", dir / "out.pcm16", 1024));
}

TEST(PCMCacheFile, AHeaderThatOverstatesTheLengthDecodesWhatIsThere) {
    const fs::path dir = testFolder("sources");
    std::string wav = floatWav(std::vector<float>(3000, 0.1f), 1, 48000);
    // Claim 2^31 bytes of samples in both the RIFF and the data header.
    const std::uint32_t huge = 0x7ffffff0u;
    std::memcpy(wav.data() + 4, &huge, 4);
    std::memcpy(wav.data() + 40, &huge, 4);
    writeBytes(dir / "liar.wav", wav);
    ASSERT_TRUE(LakeAudioSynth::writePCMCacheFile(dir / "liar.wav", dir / "liar.pcm16", 1024));
    EXPECT_EQ(fs::file_size(dir / "liar.pcm16"), 16u + 4 * 3000);
}

TEST(PCMCacheFile, NamesCarryFolderNameSizeAndTime) {
    const fs::path dir = testFolder("music");
    writeBytes(dir / "rain_mode_2.mp3", std::string(1000, 'x'));
    setTimes(dir / "rain_mode_2.mp3", 1700000000);
    EXPECT_EQ(LakeAudioSynth::pcmCacheFileName(dir / "rain_mode_2.mp3"),
              "music_rain_mode_2_mp3_1000_1700000000.pcm16");
    EXPECT_EQ(LakeAudioSynth::pcmCacheFileName(dir / "gone.v2.wav"), "music_gone_v2_wav_0_0.pcm16");
    const fs::path folder = LakeAudioSynth::defaultPCMCacheFolder();
    EXPECT_EQ(folder, platform::cachesDirectory() / "AudioPCM_V1");
    struct stat st {};
    ASSERT_EQ(::stat(folder.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

struct Pruning : ::testing::Test {
    fs::path dir = testFolder("prune");
    // A sparse file: its length counts, its blocks don't.
    fs::path make(const std::string& name, std::uintmax_t size, std::int64_t time) {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary).close();
        fs::resize_file(p, size);
        setTimes(p, time);
        return p;
    }
    std::vector<std::string> left() const {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            names.push_back(e.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(Pruning, KeepsTheProtectedFileAndTheNewestWithinBothLimits) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    // 20 files of 10 MiB: the protected (oldest) one and the 17 newest stay.
    for (int i = 0; i < 20; ++i) {
        make("f" + std::to_string(100 + i) + ".pcm16", 10 * MiB, 1700000000 + i);
    }
    LakeAudioSynth::prunePCMCache(18, 240 * MiB, dir, dir / "f100.pcm16");
    auto names = left();
    EXPECT_EQ(names.size(), 18u);
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "f100.pcm16"));
    EXPECT_FALSE(std::binary_search(names.begin(), names.end(), "f101.pcm16"));
    EXPECT_FALSE(std::binary_search(names.begin(), names.end(), "f102.pcm16"));
    EXPECT_TRUE(std::binary_search(names.begin(), names.end(), "f103.pcm16"));
}

TEST_F(Pruning, BigFilesLeaveOnlyWhatFitsAndTinyFilesGo) {
    constexpr std::uintmax_t MiB = 1024 * 1024;
    make("p.pcm16", 100 * MiB, 1700000000);
    for (int i = 0; i < 4; ++i) {
        make("b" + std::to_string(i) + ".pcm16", 100 * MiB, 1700000100 + i);
    }
    make("small.pcm16", 1 * MiB, 1600000000); // older, but it still fits after the big ones are gone
    make("tiny.pcm16", 10, 1800000000);
    make("notes.txt", 500 * MiB, 1700000000);
    make(".hidden.pcm16", 500 * MiB, 1700000000);
    fs::create_directory(dir / "folder.pcm16");
    LakeAudioSynth::prunePCMCache(18, 240 * MiB, dir, dir / "p.pcm16");
    EXPECT_EQ(left(), (std::vector<std::string>{".hidden.pcm16", "b3.pcm16", "folder.pcm16", "notes.txt",
                                                "p.pcm16", "small.pcm16"}));
}

TEST_F(Pruning, LimitsAreRaisedToTheirFloors) {
    make("a.pcm16", 100, 1700000000);
    make("b.pcm16", 100, 1700000001);
    LakeAudioSynth::prunePCMCache(0, 0, dir, std::nullopt);
    EXPECT_EQ(left(), (std::vector<std::string>{"b.pcm16"}));
}

} // namespace
