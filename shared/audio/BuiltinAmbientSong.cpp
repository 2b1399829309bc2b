/*
 * Builds the two built-in songs as nested lists of melody steps and derives flat step lists and
 * lengths from them. The table is written with two local helpers, one for sounding steps and one
 * for silent ones, so pauses take part in the lists and sums just as notes do. Durations are in
 * beats and become seconds only when multiplied by the song's interval. The methods read nothing
 * but the song's own fields, so they can be called in any order, also on a song the caller has
 * changed.
 */
#include "shared/audio/BuiltinAmbientSong.h"

#include <utility>

namespace {

// The usual arpSpread of the table, given to rests as well. Only the closing chord of each song
// departs from it, with 0.065 in song 0 and 0.068 in song 1. Those two are also the only steps
// with two harmony notes, and changing this constant leaves them as they are.
constexpr double kArpSpread = 0.048;

// Turns one table row into a MelodyStep by naming each field, so the table does not depend on the
// order in which MelodyStep declares them. The last five arguments are all doubles, though, so two
// swapped values in a row still compile. In the first row of song 0 they are kArpSpread, 1, 0.75,
// 0.68, 0.34: the 1 is the length in beats and 0.75 the vel, while 0.68 and 0.34 go to nx and ny.
MelodyStep step(std::string note, std::optional<std::string> bass, std::vector<std::string> harmony,
                std::optional<std::string> grace, double arpSpread, double durBeats, double vel, double nx,
                double ny) {
    MelodyStep result;
    // The text arguments are taken by value, so moving them on can spare a second copy.
    result.note = std::move(note);
    // A row without a bass passes std::nullopt, not an empty string, while a row without harmony
    // passes an empty list.
    result.bass = std::move(bass);
    result.harmony = std::move(harmony);
    result.grace = std::move(grace);
    result.arpSpread = arpSpread;
    result.durBeats = durBeats;
    result.vel = vel;
    result.nx = nx;
    result.ny = ny;
    return result;
}

// A silent step that still takes time. The note, bass, harmony and grace keep MelodyStep's own
// defaults and vel is 0; the lowest vel of a sounding row is 0.53, so the two kinds do not
// overlap. The rest(1.55) that ends the first phrase of song 0 lasts 1.55 x 0.94 = 1.457 seconds.
MelodyStep rest(double durBeats) {
    MelodyStep result;
    result.arpSpread = kArpSpread;
    result.durBeats = durBeats;
    result.vel = 0;
    result.nx = 0.5;
    result.ny = 0.25;
    return result;
}

} // namespace

// Copies the steps, so the result stays valid after the song is gone and changing it leaves the
// phrases alone. Phrase borders are lost in it, and a rest is no sure sign of one: the fourth
// phrase of song 0 and the fifth of song 1 also have a rest in the middle. Both built-in songs
// have seven phrases of eight steps and a last one of six, so 62 steps each.
std::vector<MelodyStep> BuiltinAmbientSong::joinedSteps() const {
    std::vector<MelodyStep> steps;
    for (const std::vector<MelodyStep>& phrase : phrases) {
        // Appending at the end keeps the order of the phrases and the order within them; an empty
        // phrase adds nothing.
        steps.insert(steps.end(), phrase.begin(), phrase.end());
    }
    return steps;
}

// Rests are counted too, since a pause takes playing time. The first phrase of song 0 gives 1 + 1
// + 1 + 1.15 + 0.95 + 1 + 1.35 + 1.55 = 9 beats; the whole song has 78.55 and song 1 has 78.6. The
// sum is made afresh on each call, so it follows edits to the phrases, and it is 0 without
// phrases.
double BuiltinAmbientSong::nominalBeats() const {
    double beats = 0;
    for (const std::vector<MelodyStep>& phrase : phrases) {
        for (const MelodyStep& melodyStep : phrase) {
            // Grace notes and arpSpread do not lengthen the sum, which is why the result is only
            // nominal.
            beats += melodyStep.durBeats;
        }
    }
    return beats;
}

double BuiltinAmbientSong::nominalSeconds() const {
    return nominalBeats() * interval;
}

// Each entry fills songIndex, interval, useWaterDropVoice and phrases by position, so reordering
// those fields in the struct would break the table. The index written in an entry has to match its
// place in the list, and a new phrase has to end with a rest, as the header promises both. The
// vector copies its entries out of the braced list, so a call allocates the lists anew, which is
// the reason to keep one result instead of calling again.
std::vector<BuiltinAmbientSong> BuiltinAmbientSong::builtinSongs() {
    // Written as (note, bass, harmony, grace, arpSpread, durBeats, vel, nx, ny).
    return {
        // Song 0.
        {0,
         0.94,
         false,
         {
             {
                 step("B3", "E3", {"G#3"}, std::nullopt, kArpSpread, 1, 0.75, 0.68, 0.34),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.62, 0.56, 0.28),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.71, 0.44, 0.31),
                 step("G#4", "C#3", {"E4"}, std::nullopt, kArpSpread, 1.15, 0.79, 0.72, 0.37),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 0.95, 0.6, 0.61, 0.25),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.67, 0.38, 0.29),
                 step("B3", "A2", {"E3"}, std::nullopt, kArpSpread, 1.35, 0.72, 0.52, 0.21),
                 rest(1.55),
             },
             {
                 step("C#4", "F#2", {"A3"}, std::nullopt, kArpSpread, 1, 0.69, 0.33, 0.33),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.65, 0.48, 0.36),
                 step("F#4", std::nullopt, {"B3"}, std::nullopt, kArpSpread, 1.1, 0.76, 0.64, 0.39),
                 step("E4", "B2", {}, std::nullopt, kArpSpread, 1, 0.64, 0.58, 0.27),
                 step("C#4", std::nullopt, {}, std::nullopt, kArpSpread, 0.95, 0.58, 0.42, 0.23),
                 step("B3", "E3", {"G#3"}, std::nullopt, kArpSpread, 1.15, 0.73, 0.67, 0.19),
                 step("F#3", std::nullopt, {}, std::nullopt, kArpSpread, 1.35, 0.53, 0.51, 0.16),
                 rest(1.85),
             },
             {
                 step("G#4", "E3", {"B3"}, std::nullopt, kArpSpread, 1.05, 0.72, 0.74, 0.38),
                 step("B4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.68, 0.62, 0.4),
                 step("C#5", "C#3", {"E4"}, std::nullopt, kArpSpread, 1.25, 0.77, 0.46, 0.41),
                 step("B4", std::nullopt, {}, std::nullopt, kArpSpread, 0.95, 0.63, 0.55, 0.35),
                 step("G#4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1.05, 0.7, 0.37, 0.32),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.61, 0.49, 0.27),
                 step("E4", "B2", {"B3"}, std::nullopt, kArpSpread, 1.45, 0.68, 0.63, 0.22),
                 rest(2.1),
             },
             {
                 step("E4", "A2", {"B3"}, std::nullopt, kArpSpread, 1.15, 0.67, 0.29, 0.3),
                 step("F#4", std::nullopt, {}, "E4", kArpSpread, 1.05, 0.64, 0.43, 0.34),
                 step("G#4", "E3", {}, std::nullopt, kArpSpread, 1.3, 0.73, 0.61, 0.36),
                 rest(0.9),
                 step("F#4", "F#2", {"C#4"}, std::nullopt, kArpSpread, 1.1, 0.66, 0.69, 0.31),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.6, 0.52, 0.26),
                 step("C#4", "B2", {}, std::nullopt, kArpSpread, 1.4, 0.62, 0.38, 0.21),
                 rest(1.9),
             },
             {
                 step("B3", "E2", {}, std::nullopt, kArpSpread, 0.9, 0.68, 0.24, 0.22),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 0.9, 0.64, 0.38, 0.28),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 0.95, 0.7, 0.54, 0.34),
                 step("B4", "C#3", {"E4"}, std::nullopt, kArpSpread, 1.35, 0.76, 0.73, 0.39),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.62, 0.6, 0.33),
                 step("F#4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1.15, 0.68, 0.45, 0.27),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1.45, 0.6, 0.33, 0.2),
                 rest(2.2),
             },
             {
                 step("C#4", "C#3", {"G#3"}, std::nullopt, kArpSpread, 1.25, 0.66, 0.36, 0.24),
                 step("B3", std::nullopt, {}, std::nullopt, kArpSpread, 1.1, 0.58, 0.49, 0.2),
                 step("E4", "A2", {"B3"}, std::nullopt, kArpSpread, 1.35, 0.7, 0.64, 0.28),
                 step("C#4", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.56, 0.53, 0.22),
                 step("B3", "F#2", {}, std::nullopt, kArpSpread, 1.2, 0.64, 0.31, 0.19),
                 step("G#3", std::nullopt, {}, std::nullopt, kArpSpread, 1.15, 0.54, 0.44, 0.16),
                 step("B3", "B2", {"F#3"}, std::nullopt, kArpSpread, 1.5, 0.65, 0.62, 0.18),
                 rest(2.4),
             },
             {
                 step("F#4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1, 0.68, 0.41, 0.33),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.71, 0.57, 0.36),
                 step("B4", "E3", {"E4"}, std::nullopt, kArpSpread, 1.3, 0.76, 0.75, 0.4),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.62, 0.62, 0.34),
                 step("F#4", "C#3", {}, std::nullopt, kArpSpread, 1.05, 0.66, 0.48, 0.29),
                 step("E4", std::nullopt, {}, "F#4", kArpSpread, 1.15, 0.63, 0.35, 0.25),
                 step("E4", "E2", {"B3"}, std::nullopt, kArpSpread, 1.55, 0.7, 0.52, 0.2),
                 rest(2.15),
             },
             {
                 step("E4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1.2, 0.65, 0.34, 0.29),
                 step("C#4", std::nullopt, {}, std::nullopt, kArpSpread, 1.1, 0.58, 0.47, 0.24),
                 step("B3", "B2", {}, std::nullopt, kArpSpread, 1.25, 0.62, 0.61, 0.21),
                 step("G#3", std::nullopt, {}, std::nullopt, kArpSpread, 1.15, 0.54, 0.43, 0.17),
                 step("B3", "E2", {"E3", "G#3"}, std::nullopt, 0.065, 1.85, 0.69, 0.54, 0.22),
                 rest(2.8),
             },
         }},
        // Song 1.
        {1,
         0.88,
         false,
         {
             {
                 step("G#4", "E3", {"B3"}, std::nullopt, kArpSpread, 1, 0.73, 0.28, 0.36),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.64, 0.39, 0.31),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.69, 0.51, 0.28),
                 step("B3", "B2", {"F#3"}, std::nullopt, kArpSpread, 1.15, 0.71, 0.64, 0.22),
                 step("C#4", "A2", {}, std::nullopt, kArpSpread, 1, 0.67, 0.45, 0.26),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.73, 0.58, 0.33),
                 step("F#4", "B2", {"B3"}, std::nullopt, kArpSpread, 1.35, 0.77, 0.7, 0.38),
                 rest(1.55),
             },
             {
                 step("E4", "C#3", {"G#3"}, std::nullopt, kArpSpread, 1, 0.74, 0.62, 0.32),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.65, 0.74, 0.36),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.78, 0.32, 0.38),
                 step("B4", std::nullopt, {"E4"}, std::nullopt, kArpSpread, 1.2, 0.82, 0.52, 0.41),
                 step("G#4", "A2", {}, std::nullopt, kArpSpread, 1, 0.7, 0.38, 0.34),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.66, 0.68, 0.3),
                 step("E4", "E3", {"B3"}, std::nullopt, kArpSpread, 1.4, 0.73, 0.46, 0.27),
                 rest(1.85),
             },
             {
                 step("C#4", "C#3", {"G#3"}, std::nullopt, kArpSpread, 1, 0.66, 0.26, 0.25),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 0.95, 0.68, 0.4, 0.3),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.72, 0.55, 0.35),
                 step("B4", "A2", {"E4"}, std::nullopt, kArpSpread, 1.25, 0.78, 0.71, 0.4),
                 step("C#5", std::nullopt, {}, std::nullopt, kArpSpread, 1.1, 0.74, 0.63, 0.42),
                 step("B4", "B2", {}, std::nullopt, kArpSpread, 1.05, 0.67, 0.49, 0.37),
                 step("G#4", std::nullopt, {"B3"}, std::nullopt, kArpSpread, 1.45, 0.65, 0.35, 0.31),
                 rest(2.05),
             },
             {
                 step("B4", "E3", {"E4"}, std::nullopt, kArpSpread, 1.1, 0.74, 0.72, 0.39),
                 step("G#4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.66, 0.58, 0.34),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.62, 0.44, 0.29),
                 step("F#4", "F#2", {"C#4"}, std::nullopt, kArpSpread, 1.25, 0.7, 0.31, 0.32),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.6, 0.47, 0.26),
                 step("C#4", "A2", {}, std::nullopt, kArpSpread, 1.1, 0.63, 0.61, 0.22),
                 step("B3", "B2", {"F#3"}, std::nullopt, kArpSpread, 1.45, 0.66, 0.5, 0.19),
                 rest(2.15),
             },
             {
                 step("E4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1.2, 0.68, 0.35, 0.28),
                 step("F#4", std::nullopt, {}, "E4", kArpSpread, 1.05, 0.64, 0.49, 0.32),
                 step("E4", "E3", {}, std::nullopt, kArpSpread, 1.25, 0.69, 0.65, 0.29),
                 rest(0.85),
                 step("C#4", "F#2", {"A3"}, std::nullopt, kArpSpread, 1.15, 0.64, 0.29, 0.23),
                 step("B3", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.58, 0.44, 0.19),
                 step("E4", "B2", {"B3"}, std::nullopt, kArpSpread, 1.5, 0.67, 0.59, 0.26),
                 rest(2),
             },
             {
                 step("G#4", "C#3", {"E4"}, std::nullopt, kArpSpread, 1.05, 0.7, 0.42, 0.35),
                 step("B4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.72, 0.57, 0.39),
                 step("E5", "E3", {"G#4"}, std::nullopt, kArpSpread, 1.35, 0.77, 0.74, 0.42),
                 step("C#5", "A2", {}, std::nullopt, kArpSpread, 1.05, 0.68, 0.61, 0.38),
                 step("B4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.64, 0.48, 0.35),
                 step("G#4", "B2", {"B3"}, std::nullopt, kArpSpread, 1.15, 0.67, 0.34, 0.31),
                 step("F#4", std::nullopt, {}, std::nullopt, kArpSpread, 1.4, 0.59, 0.52, 0.26),
                 rest(2.25),
             },
             {
                 step("F#4", "A2", {"C#4"}, std::nullopt, kArpSpread, 1.1, 0.66, 0.68, 0.33),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1.05, 0.62, 0.53, 0.28),
                 step("B3", "E3", {}, std::nullopt, kArpSpread, 1.2, 0.65, 0.37, 0.21),
                 step("C#4", "C#3", {"G#3"}, std::nullopt, kArpSpread, 1.15, 0.68, 0.49, 0.25),
                 step("E4", std::nullopt, {}, std::nullopt, kArpSpread, 1, 0.64, 0.63, 0.3),
                 step("G#4", "B2", {}, std::nullopt, kArpSpread, 1.15, 0.71, 0.75, 0.36),
                 step("F#4", std::nullopt, {"B3"}, std::nullopt, kArpSpread, 1.45, 0.63, 0.58, 0.29),
                 rest(2.1),
             },
             {
                 step("E4", "A2", {"B3"}, std::nullopt, kArpSpread, 1.2, 0.64, 0.44, 0.28),
                 step("C#4", std::nullopt, {}, std::nullopt, kArpSpread, 1.15, 0.58, 0.32, 0.23),
                 step("B3", "B2", {}, std::nullopt, kArpSpread, 1.25, 0.61, 0.56, 0.2),
                 step("G#3", std::nullopt, {}, std::nullopt, kArpSpread, 1.15, 0.53, 0.41, 0.16),
                 step("C#4", "C#3", {"G#3", "E4"}, std::nullopt, 0.068, 1.85, 0.68, 0.52, 0.24),
                 rest(3),
             },
         }},
    };
}
