#pragma once

#include <cstdint>
#include <vector>

// One note of a chord step.
struct MidiStepNote {
    std::uint8_t note = 0;
    std::uint8_t vel = 0;
    std::uint8_t ch = 0;
    bool operator==(const MidiStepNote&) const = default;
};

// Notes that start together, of a parsed MIDI file or of a resynthesized audio file. Never two notes
// with the same note number and channel.
struct ParsedMidiChordStep {
    double timeSeconds = 0;
    std::vector<MidiStepNote> notes;
    bool operator==(const ParsedMidiChordStep&) const = default;
};
