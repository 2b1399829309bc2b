#include "MusicFixture.h"

#include "shared/audio/AudioWaveformAnalysisResult.h"

namespace {

// A quarter second of silence, then a plucked tone per note (four harmonics, decaying), each
// `noteSeconds` long.
constexpr double kLeadIn = 0.25;
std::vector<float> melody(const std::vector<int>& notes, double noteSeconds, int rate) {
    std::vector<float> v(static_cast<std::size_t>((kLeadIn + notes.size() * noteSeconds) * rate));
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const double f = 440 * std::pow(2.0, (notes[n] - 69) / 12.0);
        const auto start = static_cast<std::size_t>((kLeadIn + n * noteSeconds) * rate);
        for (std::size_t i = 0; i < static_cast<std::size_t>(noteSeconds * rate); ++i) {
            const double t = static_cast<double>(i) / rate;
            double s = 0;
            for (int h = 1; h <= 4; ++h) {
                s += std::sin(2 * std::numbers::pi * f * h * t) / h;
            }
            v[start + i] = static_cast<float>(0.25 * s * std::exp(-t * 4));
        }
    }
    return v;
}

const std::vector<int> kTune = {67, 71, 74, 67, 69, 71, 76, 74, 71, 67};

std::filesystem::path tuneFile(const std::string& name) {
    const auto path = test_support::scratch(name);
    test_support::spit(path, floatWav(melody(kTune, 0.5, 44100), 1, 44100));
    return path;
}

TEST(MusicBoxNotes, SnappingTables) {
    EXPECT_EQ(MusicPlayerEngine::snapMelodyNote(66.6, 0, true, 0), 67); // F is too far and not pentatonic
    EXPECT_EQ(MusicPlayerEngine::snapMelodyNote(65.1, 0, true, 0), 65); // F close enough
    EXPECT_EQ(MusicPlayerEngine::snapMelodyNote(20, 0, true, 0), 55);
    EXPECT_EQ(MusicPlayerEngine::pickHarmonyNote(50, 45, 0), std::nullopt);
    EXPECT_EQ(MusicPlayerEngine::pickHarmonyNote(60, 55.4, 0), 55);
    EXPECT_EQ(MusicPlayerEngine::pickHarmonyNote(60, 40, 0), std::nullopt); // nearest is 52, 4 away from 48
    EXPECT_EQ(MusicPlayerEngine::snapBassNote(30, 0), 41);                  // 42 lies between F and G
    EXPECT_EQ(MusicPlayerEngine::snapBassNote(43, 7), 43);
}

TEST(MusicBoxAnalysis, ASyntheticMelodyGivesItsNotesAndKey) {
    const auto result = MusicPlayerEngine::analyzeWaveform(tuneFile("tune.wav"));
    EXPECT_NEAR(result.durationSeconds, 5.25, 1e-6);
    EXPECT_EQ(result.tonicIndex, 7);
    EXPECT_EQ(result.keyNameKo, "G장조");
    std::vector<int> notes;
    for (const auto& step : result.steps) {
        ASSERT_FALSE(step.notes.empty());
        EXPECT_EQ(step.notes[0].ch, 0);
        notes.push_back(step.notes[0].note);
        const double k = step.timeSeconds / 0.032;
        EXPECT_NEAR(k, std::round(k), 1e-9); // on the 32 ms frame grid
    }
    EXPECT_EQ(notes, kTune);
    EXPECT_EQ(result.noteCount, static_cast<std::int64_t>(kTune.size()));
    // A step starts at the first frame whose window reaches the note, up to 128 ms before it.
    for (std::size_t i = 0; i < result.steps.size() && i < kTune.size(); ++i) {
        const double onset = kLeadIn + 0.5 * static_cast<double>(i);
        EXPECT_GE(result.steps[i].timeSeconds, onset - 0.13) << i;
        EXPECT_LE(result.steps[i].timeSeconds, onset + 0.02) << i;
    }
}

TEST(MusicBoxAnalysis, ShortSilentAndBrokenFilesGiveNoSteps) {
    const auto shortFile = MusicFixture::toneWav("short.wav", 0.15, 440);
    const auto silence = test_support::scratch("silence.wav");
    test_support::spit(silence, floatWav(std::vector<float>(44100 * 3, 0.0f), 1, 44100));
    const auto junk = test_support::scratch("junk.wav");
    test_support::spit(junk, std::string(3000, 'j'));
    struct Case {
        std::filesystem::path file;
        double duration;
    };
    for (const Case& c : {Case{shortFile, 0.15}, Case{silence, 3.0}, Case{junk, 0}}) {
        const auto r = MusicPlayerEngine::analyzeWaveform(c.file);
        EXPECT_TRUE(r.steps.empty()) << c.file;
        EXPECT_EQ(r.noteCount, 0);
        EXPECT_NEAR(r.durationSeconds, c.duration, 1e-6) << c.file;
        EXPECT_EQ(r.keyNameKo, "C장조");
    }
}

using MusicBox = MusicFixture;

TEST_F(MusicBox, AnArrangedFilePlaysAsStepsWhileTheFileIsMuted) {
    std::vector<std::string> statuses;
    player->onResynthStatusChanged = [&](const std::string& s) { statuses.push_back(s); };
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->setAudioResynthEnabled(true);
    player->play(track(tuneFile("play.wav"), MusicTrackKind::audioFile), 0);
    settle();
    ASSERT_GE(statuses.size(), 2u);
    EXPECT_EQ(statuses[0], "Analyzing melody for music box arrangement…");
    EXPECT_EQ(statuses.back(), "G Major Music Box · 10 notes");
    const auto s = player->stateForTesting();
    EXPECT_FLOAT_EQ(s.outputVolume, 0.0001f);
    EXPECT_TRUE(s.suppressAudioTapOnsetsForMidi);
    const auto out = run(2.0);
    EXPECT_GT(rms(out), 0.005); // the synthesizer's music-box voices
    EXPECT_GE(player->stateForTesting().onsetSequence, 2u);

    // Off again: the file is heard as recorded.
    player->setAudioResynthEnabled(false);
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 1.0f);
    EXPECT_EQ(statuses.back(), "");
}

TEST_F(MusicBox, ASubtleFileFallsBackToItsOwnAudio) {
    const auto quiet = test_support::scratch("quiet.wav");
    test_support::spit(quiet, floatWav(std::vector<float>(44100 * 2, 0.0f), 1, 44100));
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->setAudioResynthEnabled(true);
    player->play(track(quiet, MusicTrackKind::audioFile), 0);
    settle();
    EXPECT_EQ(player->resynthStatusText(), "Subtle melody — playing original audio instead");
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 1.0f);
    EXPECT_FALSE(player->stateForTesting().suppressAudioTapOnsetsForMidi);
    // Built-in recordings are never arranged.
    player->play(track(tuneFile("builtin.wav"), MusicTrackKind::audioFile, "builtin:0"), 0);
    settle();
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 1.0f);
    EXPECT_EQ(player->resynthStatusText(), "");
}

TEST_F(MusicBox, TheThirteenthFileAnalysedEvictsTheFirst) {
    player->setAudioResynthEnabled(true);
    std::vector<MusicTrackItem> items;
    for (int i = 0; i < 13; ++i) {
        const auto file = test_support::scratch("quiet" + std::to_string(i) + ".wav");
        test_support::spit(file, floatWav(std::vector<float>(16000, 0.0f), 1, 8000));
        items.push_back(track(file, MusicTrackKind::audioFile, "user:" + std::to_string(i)));
    }
    std::vector<std::string> statuses;
    player->onResynthStatusChanged = [&](const std::string& s) { statuses.push_back(s); };
    auto analysing = [&](const MusicTrackItem& item) {
        statuses.clear();
        player->play(item, 0);
        settle();
        return std::find(statuses.begin(), statuses.end(), "Analyzing melody for music box arrangement…") !=
               statuses.end();
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(analysing(items[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_FALSE(analysing(items[0])); // cached: straight to its result
    EXPECT_EQ(player->resynthStatusText(), "Subtle melody — playing original audio instead");
    EXPECT_TRUE(analysing(items[12]));
    EXPECT_TRUE(analysing(items[0])); // evicted, although it was played again in between
    EXPECT_FALSE(analysing(items[2]));
}

} // namespace
