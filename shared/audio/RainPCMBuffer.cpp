/*
 * Turns cached sample bytes into a stereo buffer that points straight into them, with no copy. A
 * file is first mapped and its pages touched, then one shared check compares the header's frame
 * count and rate with the bytes present before any sample pointer is formed. A buffer made from a
 * mapping shares its ownership, so the pointers last as long as the buffer.
 */
#include "shared/audio/RainPCMBuffer.h"
#include "platform/Files.h"

#include <bit>
#include <cmath>
#include <cstring>

#include <sys/mman.h>
#include <unistd.h>

std::shared_ptr<const MappedFile> MappedFile::open(const char* path) {
    const std::optional<platform::OpenedFile> file = platform::openFileSafely(path);
    // The SIZE_MAX test keeps the narrowing below from cutting off a large size where size_t is 32
    // bits.
    if (!file || file->size == 0 || file->size > SIZE_MAX) {
        return nullptr;
    }
    const auto size = static_cast<std::size_t>(file->size);
    void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, file->fd.get(), 0);
    if (data == MAP_FAILED) {
        return nullptr;
    }
    // Fault every page in here, so the render thread never waits for the disk.
    ::madvise(data, size, MADV_WILLNEED);
    // One read per page is enough to bring it in, and the volatile sink keeps the compiler from
    // dropping the reads.
    const long page = ::sysconf(_SC_PAGESIZE);
    const auto step = static_cast<std::size_t>(page > 0 ? page : 4096);
    volatile std::uint8_t sink = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < size; i += step) {
        sink = sink + bytes[i];
    }
    (void)sink;
    // The constructor is private, so make_shared cannot reach it.
    return std::shared_ptr<const MappedFile>(new MappedFile(bytes, size));
}

MappedFile::~MappedFile() {
    ::munmap(const_cast<std::uint8_t*>(data_), size_);
}

static_assert(std::endian::native == std::endian::little, "cache files hold little-endian samples");

namespace {

std::shared_ptr<RainPCMBuffer> makeBuffer(std::shared_ptr<const MappedFile> owner,
                                          std::span<const std::uint8_t> data, std::int64_t minimumFrames) {
    if (data.size() <= 16) {
        return nullptr;
    }
    std::int64_t frames = 0;
    double rate = 0;
    std::memcpy(&frames, data.data(), 8);
    std::memcpy(&rate, data.data() + 8, 8);
    const std::int64_t minimum = std::max<std::int64_t>(minimumFrames, 8);
    // With frames below 2^60, 4 * frames stays below 2^62, so the size sum cannot overflow.
    if (frames < minimum || frames >= (std::int64_t{1} << 60) || !std::isfinite(rate) || rate <= 0 ||
        rate > 768000) {
        return nullptr;
    }
    // For 8 frames this is 16 + 32 = 48 bytes: left at 16 to 31, right at 32 to 47. Extra bytes at
    // the end are accepted.
    const auto needed = static_cast<std::uint64_t>(16) + 4 * static_cast<std::uint64_t>(frames);
    if (data.size() < needed) {
        return nullptr;
    }
    const auto* left = reinterpret_cast<const std::int16_t*>(data.data() + 16);
    const auto* right = reinterpret_cast<const std::int16_t*>(data.data() + 16 + 2 * frames);
    return std::make_shared<RainPCMBuffer>(std::move(owner), left, right, frames,
                                           rate >= 8000 ? rate : 48000.0);
}

} // namespace

std::shared_ptr<RainPCMBuffer> RainPCMBuffer::make(std::shared_ptr<const MappedFile> mappedData,
                                                   std::int64_t minimumFrames) {
    if (!mappedData) {
        return nullptr;
    }
    // Taken before the move empties the pointer; the span refers to the mapping itself, so it
    // stays valid.
    const auto bytes = mappedData->bytes();
    return makeBuffer(std::move(mappedData), bytes, minimumFrames);
}

std::shared_ptr<RainPCMBuffer> RainPCMBuffer::make(std::span<const std::uint8_t> bytes,
                                                   std::int64_t minimumFrames) {
    return makeBuffer(nullptr, bytes, minimumFrames);
}
