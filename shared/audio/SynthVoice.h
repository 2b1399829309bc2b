#pragma once

#include <cstdint>

// Kinds of synthesized voice.
enum class SynthVoiceKind : std::int32_t {
    chime = 0, // sine plus a decaying triangle partial one octave up
    bass = 1,  // pure sine
    drop = 2,  // sine swept up by 1.62 over 0.16 s
};

// One slot of the voice pool; render thread. The defaults are a free slot.
struct SynthVoice {
    bool active = false;
    std::int32_t kind = 0;
    double freq = 440;
    double instFreq = 440;
    double freqSweepMul = 1;
    double decaySec = 2.9;
    double oscSin = 0;
    double oscCos = 1;
    double sinStep = 0;
    double cosStep = 1;
    double phase1 = 0;
    double phase2Unit = 0;
    double phase2UnitInc = 0;
    double age = 0;
    double amp = 0.2;
    double envVal = 0;
    double envDecayMul = 0.999;
    double g2Val = 0.14;
    double g2Dur = 0.45;
    double g2DecayMul = 0.999;
    float panL = 0.70710677f;
    float panR = 0.70710677f;
};

// One voice request on its way from a trigger to the render thread.
struct PendingVoice {
    std::int32_t kind = 0;
    double freq = 440; // Hz
    double decaySec = 2.9;
    double amp = 0.2; // linear peak
    double pan = 0;   // -1 left ... +1 right
};
