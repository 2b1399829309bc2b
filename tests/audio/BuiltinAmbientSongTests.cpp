/*
 * Pins down the table of built-in songs, so that an accidental edit of a step shows up. One test
 * compares counts and totals with fixed figures, one holds each step to its ranges and its note
 * names to what LakeAudioSynth can turn into a frequency, and one reads single steps by position.
 * They share one table through songs() and only read it, so their order doesn't matter.
 */
#include "shared/audio/BuiltinAmbientSong.h"
#include "shared/audio/LakeAudioSynth.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Built on first use and kept until the program ends, so the tests can hold references into it.
const std::vector<BuiltinAmbientSong>& songs() {
    static const std::vector<BuiltinAmbientSong> table = BuiltinAmbientSong::builtinSongs();
    return table;
}

// Gathers the harmony and whichever of the note, bass and grace note are set, so that one loop can
// check them all.
std::vector<std::string> notesOf(const MelodyStep& step) {
    std::vector<std::string> names = step.harmony;
    for (const std::optional<std::string>& name : {step.note, step.bass, step.grace}) {
        if (name) {
            names.push_back(*name);
        }
    }
    return names;
}

} // namespace

TEST(BuiltinAmbientSongs, TableHasTheStepsAndTotalsOfBothSongs) {
    struct Expected {
        double interval;
        double beats;
        double seconds;
        double closingSpread;
    };
    // The seconds are beats times interval: 78.55 * 0.94 = 73.837 and 78.6 * 0.88 = 69.168. A
    // change to a step's length moves both figures.
    const Expected expected[] = {{0.94, 78.55, 73.837, 0.065}, {0.88, 78.6, 69.168, 0.068}};
    ASSERT_EQ(songs().size(), 2u);
    for (std::size_t index = 0; index < 2; ++index) {
        SCOPED_TRACE(index);
        const BuiltinAmbientSong& song = songs()[index];
        EXPECT_EQ(song.songIndex, static_cast<std::int64_t>(index));
        EXPECT_DOUBLE_EQ(song.interval, expected[index].interval);
        EXPECT_FALSE(song.useWaterDropVoice);
        ASSERT_EQ(song.phrases.size(), 8u);
        for (std::size_t phrase = 0; phrase < 8; ++phrase) {
            // Seven phrases of 8 steps and a last one of 6 make the 62 joined steps checked below.
            EXPECT_EQ(song.phrases[phrase].size(), phrase < 7 ? 8u : 6u) << "phrase " << phrase;
            EXPECT_TRUE(song.phrases[phrase].back().isRest()) << "phrase " << phrase;
        }
        EXPECT_EQ(song.joinedSteps().size(), 62u);
        EXPECT_NEAR(song.nominalBeats(), expected[index].beats, 1e-9);
        EXPECT_NEAR(song.nominalSeconds(), expected[index].seconds, 1e-9);
        // The last phrase has 6 steps and ends in a rest, so index 4 is the last step that sounds.
        const MelodyStep& closingChord = song.phrases[7][4];
        EXPECT_DOUBLE_EQ(closingChord.arpSpread, expected[index].closingSpread);
        EXPECT_EQ(closingChord.harmony.size(), 2u);
    }
}

TEST(BuiltinAmbientSongs, StepsStayInsideTheirRanges) {
    for (const BuiltinAmbientSong& song : songs()) {
        const std::vector<MelodyStep> steps = song.joinedSteps();
        for (std::size_t index = 0; index < steps.size(); ++index) {
            SCOPED_TRACE(testing::Message() << "song " << song.songIndex << " step " << index);
            const MelodyStep& step = steps[index];
            EXPECT_TRUE(step.useWaterDropVoice);
            if (step.isRest()) {
                // A rest has fixed values instead of ranges, and the note checks below don't apply
                // to it.
                EXPECT_EQ(step.vel, 0);
                EXPECT_EQ(step.nx, 0.5);
                EXPECT_EQ(step.ny, 0.25);
                continue;
            }
            ASSERT_TRUE(step.note.has_value());
            // The same step as phrases[7][4] above: 62 - 2 = 60 = 7 * 8 + 4. Its arpSpread differs
            // from the usual 0.048 and is checked in the table test.
            const bool closingChord = index == steps.size() - 2;
            if (!closingChord) {
                EXPECT_DOUBLE_EQ(step.arpSpread, 0.048);
            }
            EXPECT_GE(step.durBeats, 0.9);
            EXPECT_LE(step.durBeats, 1.85);
            EXPECT_GE(step.vel, 0.53);
            EXPECT_LE(step.vel, 0.82);
            EXPECT_GE(step.nx, 0.24);
            EXPECT_LE(step.nx, 0.75);
            EXPECT_GE(step.ny, 0.16);
            EXPECT_LE(step.ny, 0.42);
            EXPECT_LE(step.harmony.size(), 2u);
            // Every note lies between E2 and E5 and is one the synthesizer knows.
            const double lowest = *LakeAudioSynth::frequency("E2");
            const double highest = *LakeAudioSynth::frequency("E5");
            for (const std::string& name : notesOf(step)) {
                // A lower-case b would be a flat sign. The note B is upper case, so names such as
                // B3 pass.
                EXPECT_EQ(name.find('b'), std::string::npos) << name;
                const std::optional<double> hz = LakeAudioSynth::frequency(name);
                // Asserted because the next lines read the value, which an unknown name wouldn't
                // have.
                ASSERT_TRUE(hz.has_value()) << name;
                EXPECT_GE(*hz, lowest - 1e-9) << name;
                EXPECT_LE(*hz, highest + 1e-9) << name;
            }
        }
    }
}

TEST(BuiltinAmbientSongs, SpotStepsReadAsWritten) {
    // Phrase 2 of song 0: harmony without a bass; phrase 4: a grace note.
    const MelodyStep& harmonyOnly = songs()[0].phrases[1][2];
    // Comparing an optional with a string also fails when the note is unset, so no separate check
    // is needed.
    EXPECT_EQ(harmonyOnly.note, "F#4");
    EXPECT_FALSE(harmonyOnly.bass.has_value());
    EXPECT_EQ(harmonyOnly.harmony, std::vector<std::string>{"B3"});
    const MelodyStep& graced = songs()[0].phrases[3][1];
    EXPECT_EQ(graced.note, "F#4");
    EXPECT_EQ(graced.grace, "E4");
    EXPECT_DOUBLE_EQ(graced.durBeats, 1.05);
    // The first step of song 1 comes first again after the last of its 62.
    const std::vector<MelodyStep> joined = songs()[1].joinedSteps();
    // 62 % 62 is 0, the first step. If the song had more than 62 steps, this would read a later
    // one and most likely fail.
    EXPECT_EQ(joined[62 % joined.size()].note, "G#4");
    EXPECT_EQ(joined[62 % joined.size()].bass, "E3");
    // The closing rest lasts 3 beats, beyond the 1.85 allowed for sounding steps; the range test
    // skips rests before it checks lengths.
    EXPECT_DOUBLE_EQ(joined.back().durBeats, 3);
}
