#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

// Reads a local audio file (WAV, AIFF, CAF, MP3, M4A/AAC, FLAC, Ogg, through FFmpeg) as 32-bit float
// samples at the file's own rate, in chunks. Other containers, playlists and anything that names further
// files or URLs are refused. Any thread but one at a time; never the render thread.
class AudioFileDecoder {
public:
    struct Info {
        double sampleRate = 0;
        int channels = 0;
        // Frames the container announces; 0 when it does not say. Not to be trusted for sizing.
        std::int64_t announcedFrames = 0;
    };

    static std::unique_ptr<AudioFileDecoder> open(const std::filesystem::path& file);
    ~AudioFileDecoder();
    AudioFileDecoder(const AudioFileDecoder&) = delete;
    AudioFileDecoder& operator=(const AudioFileDecoder&) = delete;

    const Info& info() const { return info_; }
    // Moves the read position to `frame` frames from the start of the file, before the first read. Seeks
    // in the container where it can and decodes from the start otherwise; the next read then begins
    // exactly at `frame`. False when the file ends before it.
    bool skipToFrame(std::int64_t frame);
    // Appends up to `maxFrames` frames of channel 0 to `left` and of channel 1 (channel 0 for a mono
    // file) to `right`. Returns the frames appended; 0 at the end of the file or on a read error.
    std::int64_t read(std::int64_t maxFrames, std::vector<float>& left, std::vector<float>& right);

private:
    struct State;
    explicit AudioFileDecoder(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
    Info info_;
};
