#include "shared/stage/TextureCache.h"

#include <pthread.h>

#include "platform/Files.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <vector>

namespace fs = std::filesystem;

namespace TextureCache {

std::string sourceIdentity(const fs::path& image, int maxDimension) {
    const platform::FileStamp stamp = platform::fileStamp(image).value_or(platform::FileStamp{});
    return image.parent_path().filename().string() + "/" + image.filename().string() + "|" +
           std::to_string(stamp.size) + "|" + std::to_string(stamp.modifiedSeconds) + "|" +
           std::to_string(maxDimension);
}

std::string cacheFileName(const fs::path& image, int maxDimension) {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx",
                  static_cast<unsigned long long>(fnv1a64(sourceIdentity(image, maxDimension))));
    return std::string(hex) + ".astc";
}

static int read24(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16);
}

// The block bytes a valid header describes.
static std::optional<std::size_t> payloadOf(const std::uint8_t* h) {
    if (h[0] != 0x13 || h[1] != 0xAB || h[2] != 0xA1 || h[3] != 0x5C || h[4] != 4 || h[5] != 4 || h[6] != 1) {
        return std::nullopt;
    }
    const int width = read24(h + 7);
    const int height = read24(h + 10);
    const int depth = read24(h + 13);
    if (width < 1 || width > kMaxSide || height < 1 || height > kMaxSide || depth != 1) {
        return std::nullopt;
    }
    const std::size_t rowPitch = static_cast<std::size_t>((width + 3) / 4) * 16;
    return static_cast<std::size_t>((height + 3) / 4) * rowPitch;
}

static std::size_t blockBytes(int width, int height) {
    return static_cast<std::size_t>((width + 3) / 4) * static_cast<std::size_t>((height + 3) / 4) * 16;
}

int mipLevelCount(int width, int height) {
    int levels = 1;
    while ((std::max(width, height) >> levels) > 0) {
        ++levels;
    }
    return levels;
}

bool AstcImage::hasAllLevels() const {
    return static_cast<int>(lowerLevels.size()) + 1 == mipLevelCount(width, height);
}

// The bytes of the first level with its header, and of the file with every level.
static std::pair<std::size_t, std::size_t> fileBounds(int width, int height) {
    const std::size_t first = 16 + blockBytes(width, height);
    std::size_t all = first;
    for (int level = 1; level < mipLevelCount(width, height); ++level) {
        all += 16 + blockBytes(std::max(1, width >> level), std::max(1, height >> level));
    }
    return {first, all};
}

static bool lengthFits(std::uint64_t length, const std::uint8_t* header) {
    if (!payloadOf(header)) {
        return false;
    }
    const auto [first, all] = fileBounds(read24(header + 7), read24(header + 10));
    return length >= first && length <= all + kMaxTrailingBytes;
}

std::optional<AstcImage> parseAstcFile(std::span<const std::uint8_t> file) {
    if (file.size() < 32 || !lengthFits(file.size(), file.data())) {
        return std::nullopt;
    }
    AstcImage image{read24(file.data() + 7), read24(file.data() + 10), {}, {}};
    image.blocks = file.subspan(16, blockBytes(image.width, image.height));
    std::size_t at = 16 + image.blocks.size();
    for (int level = 1; level < mipLevelCount(image.width, image.height); ++level) {
        const int w = std::max(1, image.width >> level);
        const int h = std::max(1, image.height >> level);
        const std::size_t bytes = blockBytes(w, h);
        if (file.size() - at < 16 + bytes ||
            std::memcmp(file.data() + at, astcHeader(w, h).data(), 16) != 0) {
            break;
        }
        image.lowerLevels.push_back(file.subspan(at + 16, bytes));
        at += 16 + bytes;
    }
    if (file.size() - at > kMaxTrailingBytes) {
        return std::nullopt;
    }
    return image;
}

std::optional<std::vector<std::uint8_t>> readCacheFile(const fs::path& file) {
    std::optional<platform::OpenedFile> opened = platform::openFileSafely(file);
    std::uint8_t header[16];
    if (!opened || opened->size < 32 || !platform::readExactly(*opened, 0, header, sizeof header)) {
        return std::nullopt;
    }
    if (!lengthFits(opened->size, header)) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(opened->size));
    if (!platform::readExactly(*opened, 0, bytes.data(), bytes.size()) || !parseAstcFile(bytes)) {
        return std::nullopt;
    }
    return bytes;
}

std::string astcHeader(int width, int height) {
    std::string h(16, '\0');
    const unsigned char fixed[7] = {0x13, 0xAB, 0xA1, 0x5C, 4, 4, 1};
    for (int i = 0; i < 7; ++i) {
        h[i] = static_cast<char>(fixed[i]);
    }
    const int sides[3] = {width, height, 1};
    for (int s = 0; s < 3; ++s) {
        for (int b = 0; b < 3; ++b) {
            h[7 + 3 * s + b] = static_cast<char>((sides[s] >> (8 * b)) & 0xFF);
        }
    }
    return h;
}

bool writeAtomically(const fs::path& target, std::string_view bytes) {
    return platform::writeFileAtomically(target, bytes);
}

void pruneTextureCache(const fs::path& folder, std::size_t maxFiles, std::uint64_t maxBytes) {
    std::vector<platform::CacheFileEntry> entries = platform::listCacheFiles(folder, ".astc");
    std::uint64_t total = 0;
    for (const platform::CacheFileEntry& entry : entries) {
        total += entry.size;
    }
    std::size_t count = entries.size();
    if (count <= maxFiles && total <= maxBytes) {
        return;
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const platform::CacheFileEntry& a, const platform::CacheFileEntry& b) {
                         return a.modified < b.modified;
                     });
    for (const platform::CacheFileEntry& entry : entries) {
        if (count <= maxFiles && total <= maxBytes) {
            break;
        }
        std::error_code removeError;
        if (fs::remove(entry.path, removeError) && !removeError) {
            --count;
            total = total > entry.size ? total - entry.size : 0;
        }
    }
}

} // namespace TextureCache

void TextureCacheQueue::post(Job job) {
    queue_.post([job = std::move(job), stop = stop_.get_token()]() mutable {
        Job{std::move(job)}(stop);
        // The job's picture and the encoder's blocks are freed once it has run, after the stage that
        // asked for them gave the heap back: give them back too.
        ::malloc_trim(0);
    });
}
