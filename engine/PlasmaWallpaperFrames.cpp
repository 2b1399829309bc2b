#include "engine/PlasmaWallpaperFrames.h"

#include "platform/Files.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

PlasmaWallpaperFrames::PlasmaWallpaperFrames(std::filesystem::path folder)
    : folder_(std::move(folder)), watch_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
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
    if (watch_ >= 0) {
        ::close(watch_);
    }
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
        handing_ = true;
    }
    wake_.notify_one();
}

void PlasmaWallpaperFrames::readWatch() {
    alignas(inotify_event) char buffer[4096];
    for (ssize_t got = 0; (got = ::read(watch_, buffer, sizeof buffer)) > 0;) {
        for (const char* p = buffer; p < buffer + got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(p);
            unsigned long long sequence = 0;
            char end = '\0';
            if (event->len > 0 && std::sscanf(event->name, "frame-%llu.pp%c", &sequence, &end) == 2 &&
                end == 'm') {
                newestRead_ = std::max<std::uint64_t>(newestRead_, sequence);
            }
            p += sizeof(inotify_event) + event->len;
        }
    }
}

bool PlasmaWallpaperFrames::framePending() {
    if (!watched_) {
        return false;
    }
    readWatch();
    // One frame may be on its way while the plugin reads the one before, not two.
    const std::uint64_t written = newestWritten_;
    const std::uint64_t unread = (written > newestRead_ ? written - newestRead_ : 0) + (handing_ ? 1 : 0);
    if (unread < 2) {
        behindSince_.reset();
        return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (!behindSince_) {
        behindSince_ = now;
    }
    if (now - *behindSince_ < kLongestHold) {
        return true;
    }
    // Nothing reads them (the desktop's wallpaper is not ours yet, say): a frame a while.
    behindSince_ = now;
    return false;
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
        if (!watched_ && watch_ >= 0 && ::inotify_add_watch(watch_, folder_.c_str(), IN_CLOSE_NOWRITE) >= 0) {
            watched_ = true;
        }
        char name[40];
        std::snprintf(name, sizeof name, "frame-%012llu.ppm", static_cast<unsigned long long>(++sequence_));
        const std::filesystem::path file = folder_ / name;
        const bool written = platform::writeFileAtomically(file, ppmFromBottomUpRgba(frame, width, height));
        if (written) {
            newestWritten_ = sequence_;
        }
        {
            std::lock_guard lock(mutex_);
            handing_ = !waiting_.empty();
        }
        if (!written) {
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
