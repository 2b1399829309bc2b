#pragma once

#include <optional>
#include <string>
#include <vector>

// One step of a built-in synthesized song: the notes it sounds, how long it lasts and where its
// ripple lands. A rest has no note, no bass, no grace and no harmony; it only takes time.
struct MelodyStep {
    // Note names are a pitch letter, an optional sharp and an octave ("G#3").
    std::optional<std::string> note;
    std::optional<std::string> bass;
    // Sounded after the main note, `arpSpread` seconds apart; the synthesizer uses the first two.
    std::vector<std::string> harmony;
    // Sounded with the step, quieter than the note.
    std::optional<std::string> grace;
    double arpSpread = 0;
    double durBeats = 1;
    // Loudness, 0...1.
    double vel = 0;
    // Stereo position and ripple x, 0...1 across the screen.
    double nx = 0.5;
    // Ripple y, 0...1.
    double ny = 0.5;
    bool useWaterDropVoice = true;

    bool isRest() const { return !note && !bass && !grace && harmony.empty(); }
};
