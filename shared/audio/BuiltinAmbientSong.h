#pragma once

#include "shared/audio/MelodyStep.h"

#include <cstdint>
#include <vector>

// One of the two short songs the built-in melody player plays step by step through the synthesizer.
struct BuiltinAmbientSong {
    // The song's position in the table (0 or 1); the track id "builtin:<songIndex>" names it.
    std::int64_t songIndex = 0;
    // Seconds per beat.
    double interval = 1;
    bool useWaterDropVoice = false;
    // Phrases in order, each a list of steps in playing order; every phrase ends with a rest.
    std::vector<std::vector<MelodyStep>> phrases;

    // The song's steps as one list, phrases joined in order.
    std::vector<MelodyStep> joinedSteps() const;
    // Sum of `durBeats` over every step.
    double nominalBeats() const;
    // Sum of `durBeats` x `interval` over every step: the length the playlist shows.
    double nominalSeconds() const;

    // The two built-in songs, song 0 first. Built on every call; the engine keeps one copy.
    static std::vector<BuiltinAmbientSong> builtinSongs();
};
