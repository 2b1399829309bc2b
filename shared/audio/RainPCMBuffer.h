#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

// A read-only mapping of a whole file; unmapped when the last owner lets it go.
class MappedFile {
public:
    // Maps a regular file of the user read-only (never through a link) and faults every page in before
    // returning; none for an empty, unreadable or other file.
    static std::shared_ptr<const MappedFile> open(const char* path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }

private:
    MappedFile(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    const std::uint8_t* data_;
    std::size_t size_;
};

// One decoded recording: planar 16-bit samples inside a mapped ".pcm16" cache file
// (frame count N as int64, rate as float64, N left samples, N right samples, little-endian).
class RainPCMBuffer {
public:
    // Accepts data longer than 16 bytes holding at least 16 + 4 N bytes, with N at least max(M, 8) and
    // below 2^60 and a finite rate in (0, 768000]; a rate below 8000 reads as 48000.
    static std::shared_ptr<RainPCMBuffer> make(std::shared_ptr<const MappedFile> mappedData,
                                               std::int64_t minimumFrames);
    // The same check on bytes owned elsewhere (tests, tools); `bytes` must outlive the buffer.
    static std::shared_ptr<RainPCMBuffer> make(std::span<const std::uint8_t> bytes,
                                               std::int64_t minimumFrames);

    const std::shared_ptr<const MappedFile> mappedData;
    const std::int16_t* ptrL = nullptr;
    const std::int16_t* ptrR = nullptr;
    std::int64_t frameCount = 0;
    double sampleRate = 48000;

    RainPCMBuffer(std::shared_ptr<const MappedFile> data, const std::int16_t* l, const std::int16_t* r,
                  std::int64_t frames, double rate)
        : mappedData(std::move(data)), ptrL(l), ptrR(r), frameCount(frames), sampleRate(rate) {}
};
