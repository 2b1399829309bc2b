#pragma once

#include "platform/Text.h"
#include "platform/WorkQueue.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// The compressed texture cache: one ".astc" file per picture, size limit and file version, named by a
// hash of that identity. The file is a standard ASTC file of the full-size picture (4x4 blocks, first
// block row at the top of the picture) followed by its smaller mip levels, each laid out the same way
// (a header for the level's size, then its blocks), so that one cache entry holds every level.
namespace TextureCache {

inline constexpr std::size_t kMaxFiles = 48;
inline constexpr std::uint64_t kMaxBytes = 335544320; // 320 MiB
inline constexpr std::size_t kMaxTrailingBytes = 4096;
inline constexpr int kMaxSide = 16384;

// 64-bit FNV-1a of the bytes.
using platform::fnv1a64;

// parent folder name "/" file name "|" size "|" mtime seconds "|" maxDimension (0 for unreadable attributes).
std::string sourceIdentity(const std::filesystem::path& image, int maxDimension);

// 16 lower-case hex digits of the identity's hash + ".astc".
std::string cacheFileName(const std::filesystem::path& image, int maxDimension);

struct AstcImage {
    int width = 0;
    int height = 0;
    std::span<const std::uint8_t> blocks; // ceil(w/4) * ceil(h/4) * 16 bytes
    // The levels after the first, each half the size of the one before (at least 1), in order.
    std::vector<std::span<const std::uint8_t>> lowerLevels;
    // Whether the file holds every level down to 1 x 1.
    bool hasAllLevels() const;
};

// The number of mip levels of a picture of that size, down to 1 x 1.
int mipLevelCount(int width, int height);

// Checks the header (magic, 4x4x1 blocks, sides 1...16384, depth 1) and the length: the blocks, then
// the lower levels as far as they follow with the sizes they must have, then at most 4096 trailing
// bytes. The blocks view into `file`.
std::optional<AstcImage> parseAstcFile(std::span<const std::uint8_t> file);

// The bytes of a cache file when it is a regular file (not a link, pipe or device) at least as long as
// the picture its header names and no longer than that picture with all its levels and 4096 trailing
// bytes, laid out as parseAstcFile takes it; the length is checked before the blocks are read.
std::optional<std::vector<std::uint8_t>> readCacheFile(const std::filesystem::path& file);

// The 16-byte header for a picture of that size.
std::string astcHeader(int width, int height);

// The atomic write of the platform, so no reader ever sees a partial file under the final name.
bool writeAtomically(const std::filesystem::path& target, std::string_view bytes);

// Deletes the oldest ".astc" files (by modification time; hidden and other files are left alone)
// while more than maxFiles remain or their sizes add up to more than maxBytes. Errors are ignored.
void pruneTextureCache(const std::filesystem::path& folder, std::size_t maxFiles, std::uint64_t maxBytes);

} // namespace TextureCache

// The serial background queue ("TextureCache") for the cache's encodes and prunes. Each job is handed
// the queue's stop token, which the destructor sets: a long job (an encode) checks it between pieces
// and gives up, so that ending waits for one piece at most. The destructor also drops the jobs not
// yet started.
class TextureCacheQueue {
public:
    using Job = std::function<void(const std::stop_token& stop)>;

    TextureCacheQueue() : queue_("TextureCache") {}
    ~TextureCacheQueue() {
        stop_.request_stop();
        queue_.shutdown(platform::WorkQueue::Pending::drop);
    }
    TextureCacheQueue(const TextureCacheQueue&) = delete;
    TextureCacheQueue& operator=(const TextureCacheQueue&) = delete;

    void post(Job job);
    // Blocks until every job posted before the call has run.
    void drain() { queue_.waitUntilIdle(); }

private:
    std::stop_source stop_;
    platform::WorkQueue queue_;
};
