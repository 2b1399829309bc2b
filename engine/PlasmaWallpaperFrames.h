#pragma once

#include "shared/stage/StageFrameSink.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// A stage's frames for our Plasma wallpaper plugin: each frame as a PPM file in the screen's frames
// folder (under $XDG_RUNTIME_DIR, memory), "frame-<sequence>.ppm", put in place whole; the newest few
// stay, older ones go. The plugin watches the folder and shows the newest; with the folder empty it
// shows the still. A thread of its own writes; a frame that comes while one is written replaces the
// one waiting. The folder is watched for the plugin's reads: while one frame is on its way and the
// plugin has not read the one before, the stage draws no new one (it would never be shown), but for
// one a second while nothing reads them. At the end the folder is emptied, so the plugin shows the still
// again.
class PlasmaWallpaperFrames final : public StageFrameSink {
public:
    explicit PlasmaWallpaperFrames(std::filesystem::path folder);
    ~PlasmaWallpaperFrames() override;
    PlasmaWallpaperFrames(const PlasmaWallpaperFrames&) = delete;
    PlasmaWallpaperFrames& operator=(const PlasmaWallpaperFrames&) = delete;

    // Any thread; never waits for a write.
    void deliver(std::vector<std::uint8_t>&& rgba, int width, int height) override;
    // Main thread.
    bool framePending() override;

    // The PPM picture (P6, top row first) of RGBA pixels given bottom row first.
    static std::string ppmFromBottomUpRgba(const std::vector<std::uint8_t>& rgba, int width, int height);
    // The frames kept in the folder.
    static constexpr int kKeptFrames = 3;
    // How long a frame the plugin has not read holds back the next one.
    static constexpr std::chrono::milliseconds kLongestHold{1000};

private:
    void run();
    void removeFrames();
    // The newest frame the plugin has read, from the folder's watch (main thread).
    void readWatch();

    const std::filesystem::path folder_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::uint8_t> waiting_;
    int waitingWidth_ = 0;
    int waitingHeight_ = 0;
    bool stopping_ = false;
    std::uint64_t sequence_ = 0;
    std::vector<std::filesystem::path> written_;
    // The folder's watch (inotify, reads of its files): set up by the writer once the folder is there.
    const int watch_;
    std::atomic<bool> watched_{false};
    // A frame waiting or being written; the sequence of the newest frame written.
    std::atomic<bool> handing_{false};
    std::atomic<std::uint64_t> newestWritten_{0};
    // Main thread: the newest frame read, and since when the plugin is behind.
    std::uint64_t newestRead_ = 0;
    std::optional<std::chrono::steady_clock::time_point> behindSince_;
    std::thread thread_;
};
