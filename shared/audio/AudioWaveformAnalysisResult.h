#pragma once

#include "shared/audio/ParsedMidiChordStep.h"

#include <cstdint>
#include <string>
#include <vector>

// The music-box analysis of one audio file: its melody, second voice and bass as chord steps in time
// order (melody and second voice on channel 0, bass on channel 1), and its estimated major key.
struct AudioWaveformAnalysisResult {
    std::vector<ParsedMidiChordStep> steps;
    std::string keyNameKo = "C장조"; // the key's fixed name: note name from C, Db ... B, then "major"
    std::int64_t noteCount = 0;
    double durationSeconds = 0; // frames / rate; 0 when the file was refused before decoding
    int tonicIndex = 0;         // 0 = C ... 11 = B
};
