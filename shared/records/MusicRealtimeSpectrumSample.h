#pragma once

#include <array>

// One frame of the music analysis as a scene reads it. Built on the main thread by the
// music player for one consumer; a plain value.
struct MusicRealtimeSpectrumSample {
    std::array<float, 4> low{};  // four low band levels
    std::array<float, 4> high{}; // four high band levels
    float energy = 0;
    bool kick = false; // a fresh onset comes with this sample
    float onsetNx = 0.5f;
    float onsetNy = 0.24f;
    float onsetStrength = 0;
    double onsetFreqHz = 246.94;

    // No music: both bands zero, no kick, the onset at (0.5, 0.24), 246.94 Hz.
    static MusicRealtimeSpectrumSample silent() { return {}; }
};
