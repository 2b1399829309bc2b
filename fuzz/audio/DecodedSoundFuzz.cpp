// Feeds arbitrary bytes to the two readers of the decoded-sound cache: as a ".pcm16" cache file (the
// buffer must stay inside the bytes) and as a recording of a theme (the decoder must end, and hand out
// as many samples for each channel).
// Seeds: build-fuzz/bin/fuzz_decoded_sound_seeds <corpus folder> writes joined streams whose layout and
// rate change midway (stereo, then mono), and a plain recording.
// Run: fuzz_decoded_sound <corpus folder> -max_total_time=600
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <unistd.h>

#include "shared/audio/AudioFileDecoder.h"
#include "shared/audio/RainPCMBuffer.h"

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

void checkCacheFile(std::span<const std::uint8_t> bytes) {
    const auto buffer = RainPCMBuffer::make(bytes, 8);
    if (!buffer) {
        return;
    }
    const auto* begin = reinterpret_cast<const std::int16_t*>(bytes.data());
    const auto* end = reinterpret_cast<const std::int16_t*>(bytes.data() + bytes.size());
    check(buffer->frameCount >= 8);
    check(buffer->ptrL > begin && buffer->ptrR + buffer->frameCount <= end);
    check(buffer->sampleRate >= 8000 && buffer->sampleRate <= 768000);
    volatile std::int32_t sum = buffer->ptrL[buffer->frameCount - 1] + buffer->ptrR[buffer->frameCount - 1];
    (void)sum;
}

void checkRecording(std::span<const std::uint8_t> bytes) {
    static const std::string file =
        (std::filesystem::temp_directory_path() / ("fuzz_decoded_sound_" + std::to_string(::getpid())))
            .string();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
    } else {
        return;
    }
    if (const auto decoder = AudioFileDecoder::open(file)) {
        check(decoder->info().channels >= 1 && decoder->info().sampleRate > 0);
        std::vector<float> left;
        std::vector<float> right;
        for (int chunk = 0; chunk < 64; ++chunk) {
            if (decoder->read(4096, left, right) == 0) {
                break;
            }
        }
        check(left.size() == right.size());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    checkCacheFile(bytes);
    checkRecording(bytes);
    return 0;
}
