/*
 * Checks AudioFileDecoder on streams that change format midway and on paths that are not regular
 * files. The joined MP3s are made on the spot, decoded to the end and judged by length, level and
 * pitch, since lossy coding rules out comparing samples. The refusal tests put a pipe, a link, a
 * folder or nothing at the path and expect open to return null, for the pipe also within a time
 * limit.
 */
#include "AudioEncodeSupport.h"

#include "shared/audio/AudioFileDecoder.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The zeros remain when the file can't be opened, so a test's check of `channels` or `rate`
// catches that case.
struct Decoded {
    double rate = 0;
    int channels = 0;
    std::vector<float> left;
    std::vector<float> right;
};

Decoded decodeWhole(const std::filesystem::path& file) {
    Decoded out;
    const auto decoder = AudioFileDecoder::open(file);
    if (!decoder) {
        return out;
    }
    out.rate = decoder->info().sampleRate;
    out.channels = decoder->info().channels;
    // The length checks rely on read adding to the two vectors; the loop ends on 0 and equally on
    // a negative result.
    while (decoder->read(4096, out.left, out.right) > 0) {
    }
    return out;
}

// Returns 0 for an empty range, so a missing part fails a level check instead of dividing by zero.
double rmsOf(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i) {
        sum += static_cast<double>(samples[i]) * samples[i];
    }
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0;
}

// Upward zero crossings per second over [from, to).
double crossingsHz(const std::vector<float>& samples, std::size_t from, std::size_t to, double rate) {
    int crossings = 0;
    for (std::size_t i = from + 1; i < to; ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0) {
            ++crossings;
        }
    }
    // For example, 110 crossings in 11025 samples at 44100 per second give 440 Hz.
    return crossings * rate / static_cast<double>(to - from);
}

TEST(AudioFileDecoder, TwoMp3FilesJoinedStereoThenMonoDecodeToTheEnd) {
    const auto file = test_support::scratch("joined.mp3");
    ASSERT_TRUE(writeJoinedMp3(file, 44100, 44100, 1.0));
    const Decoded d = decodeWhole(file);
    ASSERT_EQ(d.channels, 2);
    EXPECT_EQ(d.rate, 44100);
    EXPECT_EQ(d.left.size(), d.right.size());
    // Both halves come out, the mono one in both channels.
    ASSERT_NEAR(static_cast<double>(d.left.size()) / 44100, 2.0, 0.15);
    const std::size_t n = d.left.size();
    // The windows are the middle halves of each second, about 0.25 to 0.75 s and 1.25 to 1.75 s,
    // clear of the joint and of the padding at the ends.
    EXPECT_GT(rmsOf(d.left, n / 8, 3 * n / 8), 0.2);
    EXPECT_GT(rmsOf(d.left, 5 * n / 8, 7 * n / 8), 0.2);
    EXPECT_GT(rmsOf(d.right, 5 * n / 8, 7 * n / 8), 0.2);
}

TEST(AudioFileDecoder, ARateChangeMidwayIsResampledToTheFirstRate) {
    const auto file = test_support::scratch("rates.mp3");
    ASSERT_TRUE(writeJoinedMp3(file, 44100, 22050, 1.0));
    const Decoded d = decodeWhole(file);
    ASSERT_EQ(d.rate, 44100);
    EXPECT_EQ(d.left.size(), d.right.size());
    // The second second, at half the rate, still lasts a second and keeps its pitch.
    ASSERT_NEAR(static_cast<double>(d.left.size()) / 44100, 2.0, 0.15);
    const std::size_t n = d.left.size();
    EXPECT_NEAR(crossingsHz(d.left, n / 8, 3 * n / 8, 44100), 440, 10);
    // Samples at 22050 passed on without resampling would sound an octave up, at 880 Hz.
    EXPECT_NEAR(crossingsHz(d.right, 5 * n / 8, 7 * n / 8, 44100), 440, 10);
    EXPECT_GT(rmsOf(d.right, 5 * n / 8, 7 * n / 8), 0.2);
}

TEST(AudioFileDecoder, ASeekIntoTheSecondPartOfAJoinedStreamStartsThere) {
    const auto file = test_support::scratch("seek.mp3");
    ASSERT_TRUE(writeJoinedMp3(file, 44100, 22050, 1.0));
    const auto decoder = AudioFileDecoder::open(file);
    ASSERT_TRUE(decoder);
    ASSERT_TRUE(decoder->skipToFrame(66150)); // 1.5 s
    std::vector<float> l;
    std::vector<float> r;
    while (decoder->read(4096, l, r) > 0) {
    }
    // A joined MP3 carries the first file's seek table only: the container's seek is an estimate.
    EXPECT_NEAR(static_cast<double>(l.size()) / 44100, 0.5, 0.2);
    // Only the first half of what is left is measured, away from the stream's end.
    EXPECT_GT(rmsOf(r, 0, l.size() / 2), 0.2);
}

// Runs open on a worker; a pipe in the file's place must not hold it. A writer that opens the pipe at
// the deadline lets a blocked open go on, so a failing test ends.
bool opensWithin(const std::filesystem::path& file, const std::filesystem::path& fifo, bool& opened) {
    auto result = std::async(std::launch::async, [file] { return AudioFileDecoder::open(file) != nullptr; });
    if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Opening a pipe for writing releases a reader blocked in open. With O_NONBLOCK the call
        // fails when there is no reader, where it would otherwise block the test itself.
        const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        opened = result.get();
        return false;
    }
    opened = result.get();
    return true;
}

TEST(AudioFileDecoder, APipeOrALinkToOneIsRefusedWithoutWaiting) {
    const auto fifo = test_support::scratch("track.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto link = test_support::scratch("link.mp3");
    std::filesystem::create_symlink(fifo, link);
    for (const auto& file : {fifo, link}) {
        // Starts as true so that the check below passes only if opensWithin has stored a refusal.
        bool opened = true;
        EXPECT_TRUE(opensWithin(file, fifo, opened)) << file;
        EXPECT_FALSE(opened) << file;
    }
}

TEST(AudioFileDecoder, AFolderOrAMissingFileIsRefused) {
    EXPECT_FALSE(AudioFileDecoder::open(test_support::scratch("missing.mp3")));
    const auto folder = test_support::scratch("folder.mp3");
    std::filesystem::create_directories(folder);
    EXPECT_FALSE(AudioFileDecoder::open(folder));
}

} // namespace
