// The decoded-sound cache: recordings decoded once into ".pcm16" files of 16-bit samples in
// "AudioPCM_V1", mapped when played, pruned to a file and byte budget. Loader thread, except the
// naming functions (any thread).
#include "platform/Files.h"
#include "platform/Folders.h"
#include "shared/audio/AudioFileDecoder.h"
#include "shared/audio/LakeAudioSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <fcntl.h>
#include <malloc.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr std::int64_t kChunkFrames = 65536;
// A recording is read at most this far: longer ones could not stay within the cache's byte budget.
constexpr std::int64_t kMaxDecodedFrames =
    static_cast<std::int64_t>((LakeAudioSynth::kPCMCacheMaxBytes - 16) / 4);
// Arrays are sized up front for at most this many frames of an announced length; beyond it they grow
// with the frames actually read.
constexpr std::int64_t kMaxReservedFrames = std::int64_t{1} << 22;

std::int16_t toSample(float x) {
    if (x >= 1.0f) {
        return 32767;
    }
    if (x <= -1.0f) {
        return -32767;
    }
    if (std::isnan(x)) {
        return 0;
    }
    return static_cast<std::int16_t>(x * 32767.0f);
}

} // namespace

std::filesystem::path LakeAudioSynth::defaultPCMCacheFolder() {
    const std::filesystem::path folder = platform::cachesDirectory() / "AudioPCM_V1";
    platform::ensurePrivateDirectory(folder);
    return folder;
}

std::filesystem::path LakeAudioSynth::pcmCacheFolder() const {
    if (options.pcmCacheFolder.empty()) {
        return defaultPCMCacheFolder();
    }
    platform::ensurePrivateDirectory(options.pcmCacheFolder);
    return options.pcmCacheFolder;
}

std::string LakeAudioSynth::pcmCacheFileName(const std::filesystem::path& source) {
    std::string fileName = source.filename().string();
    std::replace(fileName.begin(), fileName.end(), '.', '_');
    const platform::FileStamp stamp = platform::fileStamp(source).value_or(platform::FileStamp{});
    return source.parent_path().filename().string() + "_" + fileName + "_" + std::to_string(stamp.size) +
           "_" + std::to_string(stamp.modifiedSeconds) + ".pcm16";
}

std::filesystem::path LakeAudioSynth::pcmCacheFileURL(const std::filesystem::path& source) const {
    return pcmCacheFolder() / pcmCacheFileName(source);
}

bool LakeAudioSynth::writePCMCacheFile(const std::filesystem::path& source,
                                       const std::filesystem::path& target, std::int64_t minimumFrames) {
    const auto decoder = AudioFileDecoder::open(source);
    if (!decoder) {
        return false;
    }
    const AudioFileDecoder::Info info = decoder->info();
    if (info.channels < 1 || !(info.sampleRate > 0)) {
        return false;
    }
    if (info.announcedFrames > 0 && info.announcedFrames < minimumFrames) {
        return false;
    }
    // The file is built as it is read: the header, then the left samples appended chunk by chunk, the
    // right ones kept aside until the end. The announced length only sizes the arrays up to a cap; they
    // grow with the frames actually read.
    const auto reserve =
        static_cast<std::size_t>(std::clamp<std::int64_t>(info.announcedFrames, 0, kMaxReservedFrames));
    std::string bytes(16, '\0');
    bytes.reserve(16 + 4 * reserve);
    std::vector<std::int16_t> right;
    right.reserve(reserve);
    std::vector<float> chunkL;
    std::vector<float> chunkR;
    std::int64_t frames = 0;
    while (frames < kMaxDecodedFrames) {
        chunkL.clear();
        chunkR.clear();
        const std::int64_t got =
            decoder->read(std::min(kChunkFrames, kMaxDecodedFrames - frames), chunkL, chunkR);
        if (got <= 0) {
            break;
        }
        for (std::size_t i = 0; i < chunkL.size(); ++i) {
            const std::int16_t l = toSample(chunkL[i]);
            bytes.append(reinterpret_cast<const char*>(&l), 2);
            right.push_back(toSample(chunkR[i]));
        }
        frames += got;
    }
    if (frames < minimumFrames || frames <= 0) {
        return false;
    }
    const double rate = info.sampleRate >= 8000 ? info.sampleRate : 48000;
    std::memcpy(bytes.data(), &frames, 8);
    std::memcpy(bytes.data() + 8, &rate, 8);
    bytes.append(reinterpret_cast<const char*>(right.data()), right.size() * 2);
    right = {};
    return platform::writeFileAtomically(target, bytes);
}

std::shared_ptr<RainPCMBuffer> LakeAudioSynth::loadRainPCM(const std::filesystem::path& source,
                                                           std::int64_t minimumFrames) {
    const std::filesystem::path target = pcmCacheFileURL(source);
    std::error_code ec;
    if (std::filesystem::exists(std::filesystem::symlink_status(target, ec))) {
        if (auto buffer = RainPCMBuffer::make(MappedFile::open(target.c_str()), minimumFrames)) {
            const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
            ::utimensat(AT_FDCWD, target.c_str(), times, AT_SYMLINK_NOFOLLOW);
            return buffer;
        }
        std::filesystem::remove(target, ec);
    }
    const bool written = writePCMCacheFile(source, target, minimumFrames);
    ::malloc_trim(0);
    if (!written) {
        return nullptr;
    }
    prunePCMCache(kPCMCacheMaxFiles, kPCMCacheMaxBytes, pcmCacheFolder(), target);
    if (auto buffer = RainPCMBuffer::make(MappedFile::open(target.c_str()), minimumFrames)) {
        return buffer;
    }
    std::filesystem::remove(target, ec);
    return nullptr;
}

void LakeAudioSynth::prunePCMCache(std::size_t maxFiles, std::uintmax_t maxBytes,
                                   const std::filesystem::path& folder,
                                   const std::optional<std::filesystem::path>& protecting) {
    maxFiles = std::max<std::size_t>(maxFiles, 1);
    maxBytes = std::max<std::uintmax_t>(maxBytes, 1024);
    // Temporaries of a writer that was killed are hidden from the walk below; they go here.
    platform::sweepStaleTemporaries(folder);
    std::error_code ec;
    const std::optional<std::filesystem::path> protectedPath =
        protecting ? std::optional(protecting->lexically_normal()) : std::nullopt;
    std::vector<CacheEntry> entries;
    for (const platform::CacheFileEntry& file : platform::listCacheFiles(folder, ".pcm16")) {
        CacheEntry entry;
        entry.url = file.path;
        entry.size = file.size;
        entry.isProtected = protectedPath && file.path.lexically_normal() == *protectedPath;
        if (!entry.isProtected && entry.size <= 16) {
            std::filesystem::remove(file.path, ec);
            continue;
        }
        entry.lastTouch = std::max(file.accessed, file.modified);
        entries.push_back(std::move(entry));
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CacheEntry& a, const CacheEntry& b) {
        if (a.isProtected != b.isProtected) {
            return a.isProtected;
        }
        return a.lastTouch > b.lastTouch;
    });
    std::size_t keptCount = 0;
    std::uintmax_t keptBytes = 0;
    for (const CacheEntry& entry : entries) {
        if (entry.isProtected || (keptCount < maxFiles && keptBytes + entry.size <= maxBytes)) {
            ++keptCount;
            keptBytes += entry.size;
        } else {
            std::filesystem::remove(entry.url, ec);
        }
    }
}
