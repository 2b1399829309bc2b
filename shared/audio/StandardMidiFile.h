#pragma once

#include "shared/audio/ParsedMidiChordStep.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// The events of a Standard MIDI File in playing order, with its timing. Read from untrusted bytes: every
// length is checked against the data, truncated tracks keep what was read, tick sums saturate.
struct StandardMidiFile {
    // A channel message (status 0x80...0xEF) at a tick of the file.
    struct Event {
        std::int64_t tick = 0;
        std::uint8_t status = 0;
        std::uint8_t data1 = 0;
        std::uint8_t data2 = 0;
    };
    // One rate of the quarter-note timing, from `startTick` on.
    struct TempoSegment {
        std::int64_t startTick = 0;
        double cumulativeSeconds = 0;
        double secondsPerTick = 0;
    };

    // Time-code timing gives ticks per second; quarter-note timing ticks per quarter note.
    bool timeCode = false;
    double ticksPerUnit = 0;
    // Channel events, stably sorted by tick (earlier track first at one tick, then file order).
    std::vector<Event> events;
    std::vector<TempoSegment> tempoSegments; // quarter-note timing only; never empty then
    std::int64_t endTick = 0;                // the largest tick any track reached

    // The longest file that is played: one that lasts longer (a 41-byte file can declare 18,000 years
    // at the slowest tempo) counts as damaged.
    static constexpr double maxDurationSeconds = 12 * 3600;
    // The most chord steps built from one file; later notes are left out.
    static constexpr std::size_t maxChordSteps = 200'000;

    // None for anything that is not a usable Standard MIDI File, and for one that lasts longer than
    // maxDurationSeconds.
    static std::optional<StandardMidiFile> read(std::string_view bytes);
    // Seconds from the start of the file at `tick` (ticks below 0 count as 0).
    double seconds(std::int64_t tick) const;
    double durationSeconds() const { return seconds(endTick); }
    // The note-ons (velocity above 0) merged into chord steps: a note within 45 ms of a step's first note
    // joins it, unless the step holds that note on that channel already. At most maxChordSteps; linear
    // in the events.
    std::vector<ParsedMidiChordStep> chordSteps() const;
};
