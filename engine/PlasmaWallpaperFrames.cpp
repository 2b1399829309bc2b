#include "engine/PlasmaWallpaperFrames.h"

#include "platform/Files.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

PlasmaWallpaperFrames::PlasmaWallpaperFrames(std::filesystem::path folder) : folder_(std::move(folder)) {
    thread_ = std::thread([this] { run(); });
}

PlasmaWallpaperFrames::~PlasmaWallpaperFrames() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
    removeFrames();
}

void PlasmaWallpaperFrames::deliver(std::vector<std::uint8_t>&& rgba, int width, int height) {
    if (width <= 0 || height <= 0 ||
        rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
        return;
    }
    {
        std::lock_guard lock(mutex_);
        waiting_ = std::move(rgba);
        waitingWidth_ = width;
        waitingHeight_ = height;
    }
    wake_.notify_one();
}

std::string PlasmaWallpaperFrames::ppmFromBottomUpRgba(const std::vector<std::uint8_t>& rgba, int width,
                                                       int height) {
    const std::string header = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    std::string ppm(header.size() + static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3,
                    '\0');
    std::memcpy(ppm.data(), header.data(), header.size());
    char* out = ppm.data() + header.size();
    for (int y = height - 1; y >= 0; --y) {
        const std::uint8_t* row =
            rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            *out++ = static_cast<char>(row[x * 4]);
            *out++ = static_cast<char>(row[x * 4 + 1]);
            *out++ = static_cast<char>(row[x * 4 + 2]);
        }
    }
    return ppm;
}

void PlasmaWallpaperFrames::run() {
    std::error_code error;
    for (;;) {
        std::vector<std::uint8_t> frame;
        int width = 0;
        int height = 0;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) {
                return;
            }
            frame.swap(waiting_);
            width = waitingWidth_;
            height = waitingHeight_;
        }
        if (written_.empty()) {
            std::filesystem::create_directories(folder_, error);
            std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
        }
        char name[40];
        std::snprintf(name, sizeof name, "frame-%012llu.ppm", static_cast<unsigned long long>(++sequence_));
        const std::filesystem::path file = folder_ / name;
        if (!platform::writeFileAtomically(file, ppmFromBottomUpRgba(frame, width, height))) {
            continue;
        }
        written_.push_back(file);
        while (written_.size() > static_cast<std::size_t>(kKeptFrames)) {
            std::filesystem::remove(written_.front(), error);
            written_.erase(written_.begin());
        }
    }
}

void PlasmaWallpaperFrames::removeFrames() {
    std::error_code error;
    for (const auto& file : written_) {
        std::filesystem::remove(file, error);
    }
    written_.clear();
}
