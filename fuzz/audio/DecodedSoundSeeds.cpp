// Writes seeds for fuzz_decoded_sound into the folder named on the command line, with FFmpeg's own
// encoders: MP3 files joined end to end whose channel layout (stereo, then mono) and rate change midway,
// and one plain FLAC recording.
#include "tests/audio/AudioEncodeSupport.h"

#include <cstdio>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    const bool ok = writeJoinedMp3(folder / "joined-stereo-mono.mp3", 44100, 44100, 0.2) &&
                    writeJoinedMp3(folder / "joined-rate-change.mp3", 44100, 22050, 0.2) &&
                    encodeAudioFile(folder / "tone.flac", "flac", sineSamples(440, 0.1, 22050), 22050, 1);
    if (!ok) {
        std::fprintf(stderr, "could not write the seeds\n");
        return 1;
    }
    return 0;
}
