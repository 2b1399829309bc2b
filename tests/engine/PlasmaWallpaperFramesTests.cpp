// A stage's frames for our Plasma wallpaper plugin, in a real folder: each frame a PPM picture the
// right way up, the newest few kept and the folder emptied at the end; and the hand-over's pace: a
// frame the plugin has not read yet holds back the next one, but not for long when nothing reads.
#include "engine/PlasmaWallpaperFrames.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path frameFile(const fs::path& folder, int sequence) {
    char name[40];
    std::snprintf(name, sizeof name, "frame-%012d.ppm", sequence);
    return folder / name;
}

std::vector<std::string> framesIn(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// A 2 x 2 frame as OpenGL reads it, bottom row first: red, green below blue, white.
std::vector<std::uint8_t> smallFrame() {
    return {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
}

// The plugin's read of a frame: the whole file, opened and closed again.
void readLikeThePlugin(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_FALSE(bytes.empty()) << file;
}

TEST(PlasmaWallpaperFrames, FramesAreWholePicturesTheRightWayUpAndTheNewestStay) {
    const fs::path folder = test_support::scratch("frames");
    {
        PlasmaWallpaperFrames frames(folder);
        for (int sequence = 1; sequence <= 5; ++sequence) {
            frames.deliver(smallFrame(), 2, 2);
            ASSERT_TRUE(test_support::waitFor([&] { return fs::exists(frameFile(folder, sequence)); }, 30s))
                << "frame " << sequence << " not written; the folder has " << framesIn(folder).size();
            readLikeThePlugin(frameFile(folder, sequence));
        }
        EXPECT_EQ(framesIn(folder), (std::vector<std::string>{frameFile(folder, 3).filename().string(),
                                                              frameFile(folder, 4).filename().string(),
                                                              frameFile(folder, 5).filename().string()}));
        const QImage picture(QString::fromStdString(frameFile(folder, 5).string()));
        ASSERT_EQ(picture.size(), QSize(2, 2));
        EXPECT_EQ(picture.pixel(0, 0), qRgb(0, 0, 255));
        EXPECT_EQ(picture.pixel(1, 0), qRgb(255, 255, 255));
        EXPECT_EQ(picture.pixel(0, 1), qRgb(255, 0, 0));
        EXPECT_EQ(picture.pixel(1, 1), qRgb(0, 255, 0));

        // A frame of the wrong size is no frame.
        frames.deliver(std::vector<std::uint8_t>(12), 2, 2);
    }
    EXPECT_TRUE(framesIn(folder).empty()) << "the frames stay after the end";
}

TEST(PlasmaWallpaperFrames, AFrameThePluginHasNotReadHoldsBackTheNext) {
    const fs::path folder = test_support::scratch("frames");
    PlasmaWallpaperFrames frames(folder);
    EXPECT_FALSE(frames.framePending()) << "held back before any frame";

    // One frame may follow while the plugin reads the one before, not two.
    frames.deliver(smallFrame(), 2, 2);
    ASSERT_TRUE(test_support::waitFor([&] { return fs::exists(frameFile(folder, 1)); }, 30s));
    EXPECT_FALSE(frames.framePending()) << "held back while the plugin reads the frame before";
    frames.deliver(smallFrame(), 2, 2);
    ASSERT_TRUE(test_support::waitFor([&] { return fs::exists(frameFile(folder, 2)); }, 30s));
    EXPECT_TRUE(frames.framePending()) << "a new frame while the plugin has read neither of two";
    readLikeThePlugin(frameFile(folder, 2));
    EXPECT_FALSE(frames.framePending()) << "held back after the plugin read the newest frame";

    // With nothing reading, a frame comes a while.
    for (int sequence = 3; sequence <= 4; ++sequence) {
        frames.deliver(smallFrame(), 2, 2);
        ASSERT_TRUE(test_support::waitFor([&] { return fs::exists(frameFile(folder, sequence)); }, 30s));
    }
    EXPECT_TRUE(frames.framePending());
    EXPECT_TRUE(test_support::waitFor([&] { return !frames.framePending(); }, 30s))
        << "frames are held back for good while nothing reads them";
}

} // namespace
