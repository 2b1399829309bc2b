#include "MusicFixture.h"

#include "shared/audio/StandardMidiFile.h"

#include <initializer_list>

namespace {

// ---- writing Standard MIDI Files ----

std::string vlq(std::uint64_t v) {
    std::string bytes(1, static_cast<char>(v & 0x7f));
    while ((v >>= 7) != 0) {
        bytes.insert(bytes.begin(), static_cast<char>(0x80 | (v & 0x7f)));
    }
    return bytes;
}

std::string be(std::uint64_t v, int bytes) {
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) {
        s.push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    }
    return s;
}

// One event of a track: the delta time, then its bytes as written.
struct Ev {
    std::uint64_t delta;
    std::string bytes;
};

std::string bytesOf(std::initializer_list<int> b) {
    std::string s;
    for (int x : b) {
        s.push_back(static_cast<char>(x));
    }
    return s;
}

std::string trackChunk(const std::vector<Ev>& events, bool endOfTrack = true) {
    std::string body;
    for (const Ev& e : events) {
        body += vlq(e.delta) + e.bytes;
    }
    if (endOfTrack) {
        body += vlq(0) + bytesOf({0xff, 0x2f, 0x00});
    }
    return "MTrk" + be(body.size(), 4) + body;
}

std::string midiFile(int d1, int d2, const std::vector<std::string>& tracks, int declaredTracks = -1) {
    const int count = declaredTracks >= 0 ? declaredTracks : static_cast<int>(tracks.size());
    std::string s =
        "MThd" + be(6, 4) + be(1, 2) + be(static_cast<std::uint64_t>(count), 2) + bytesOf({d1, d2});
    for (const auto& t : tracks) {
        s += t;
    }
    return s;
}

std::string noteOn(int note, int vel = 100, int ch = 0) {
    return bytesOf({0x90 | ch, note, vel});
}
std::string tempo(std::uint32_t us) {
    return bytesOf({0xff, 0x51, 0x03}) + be(us, 3);
}

std::vector<double> stepTimes(const MusicPlayerEngine::ParsedMidi& p) {
    std::vector<double> t;
    for (const auto& s : p.steps) {
        t.push_back(s.timeSeconds);
    }
    return t;
}

// ---- parsing ----

TEST(MidiParse, TimingTable) {
    struct Case {
        const char* what;
        std::string file;
        double noteSeconds;
    };
    const Case cases[] = {
        {"96 ticks per quarter, default tempo", midiFile(0x00, 0x60, {trackChunk({{96, noteOn(60)}})}), 0.5},
        {"tempo 300000 at tick 0",
         midiFile(0x01, 0xe0, {trackChunk({{0, tempo(300000)}, {960, noteOn(60)}})}), 0.6},
        {"tempo below 50000 is raised",
         midiFile(0x01, 0xe0, {trackChunk({{0, tempo(30000)}, {480, noteOn(60)}})}), 0.05},
        {"time code 25 x 40", midiFile(0xe7, 0x28, {trackChunk({{1500, noteOn(60)}})}), 1.5},
        {"a tempo change halfway",
         midiFile(0x01, 0xe0, {trackChunk({{480, tempo(1000000)}, {480, noteOn(60)}})}), 1.5},
        {"tempo in another track",
         midiFile(0x01, 0xe0, {trackChunk({{0, tempo(250000)}}), trackChunk({{480, noteOn(60)}})}), 0.25},
    };
    for (const Case& c : cases) {
        const auto parsed = MusicPlayerEngine::parseMidiData(c.file);
        ASSERT_EQ(parsed.steps.size(), 1u) << c.what;
        EXPECT_NEAR(parsed.steps[0].timeSeconds, c.noteSeconds, 1e-9) << c.what;
    }
}

TEST(MidiParse, ChordsMergeWithinFortyFiveMilliseconds) {
    // 1000 ticks per second.
    const auto parsed = MusicPlayerEngine::parseMidiData(
        midiFile(0xe7, 0x28,
                 {trackChunk({{0, noteOn(60)},
                              {30, noteOn(64)}, // 30 ms: joins
                              {10, noteOn(67)}, // 40 ms after the first: joins, though 10 ms after the second
                              {0, noteOn(60)},  // the same note on the same channel: dropped
                              {0, noteOn(60, 90, 1)}, // on another channel: kept
                              {460, noteOn(72)},      // 0.5 s: a new step
                              {50, noteOn(74)}})}));  // 50 ms later: another step
    ASSERT_EQ(parsed.steps.size(), 3u);
    EXPECT_EQ(parsed.steps[0].notes,
              (std::vector<MidiStepNote>{{60, 100, 0}, {64, 100, 0}, {67, 100, 0}, {60, 90, 1}}));
    EXPECT_DOUBLE_EQ(parsed.steps[0].timeSeconds, 0);
    EXPECT_DOUBLE_EQ(parsed.steps[1].timeSeconds, 0.5);
    EXPECT_DOUBLE_EQ(parsed.steps[2].timeSeconds, 0.55);
    EXPECT_DOUBLE_EQ(parsed.durationSeconds, 0.55);
}

TEST(MidiParse, RunningStatusStrayBytesAndDamagedFiles) {
    // Running status: note-on 62 at 0.1 s, then "note-on velocity 0" used as a note-off.
    const std::string running = midiFile(
        0xe7, 0x28,
        {trackChunk(
            {{0, bytesOf({0x40})}, {100, noteOn(62)}, {100, bytesOf({62, 0})}, {100, bytesOf({64, 80})}})});
    EXPECT_EQ(stepTimes(MusicPlayerEngine::parseMidiData(running)), (std::vector<double>{0.1, 0.3}));

    // More tracks declared than present, and a truncated last event: what was read counts.
    std::string truncated =
        midiFile(0xe7, 0x28, {trackChunk({{100, noteOn(60)}, {100, bytesOf({0x90, 61})}}, false)}, 5);
    EXPECT_EQ(stepTimes(MusicPlayerEngine::parseMidiData(truncated)), (std::vector<double>{0.1}));

    // A chunk length beyond the data is cut to it.
    std::string longChunk = midiFile(0xe7, 0x28, {trackChunk({{100, noteOn(60)}})});
    longChunk.replace(14 + 4, 4, be(0x7fffffff, 4));
    EXPECT_EQ(stepTimes(MusicPlayerEngine::parseMidiData(longChunk)), (std::vector<double>{0.1}));

    // Deltas that would overflow the tick count saturate instead of wrapping to the start: the note
    // lies far past the longest file that plays, so the file is damaged (a wrapped count would put
    // it near the start).
    std::vector<Ev> huge;
    for (int i = 0; i < 300; ++i) {
        huge.push_back({0xffffffffULL, bytesOf({0xff, 0x01, 0x00})});
    }
    huge.push_back({0, noteOn(60)});
    const auto saturated = MusicPlayerEngine::parseMidiData(midiFile(0x00, 0x01, {trackChunk(huge)}));
    EXPECT_TRUE(saturated.steps.empty());
    EXPECT_EQ(saturated.durationSeconds, 0);

    for (const std::string& bad :
         {std::string("MThd"), midiFile(0x00, 0x00, {trackChunk({{0, noteOn(60)}})}),
          midiFile(0x80, 0x00, {trackChunk({{0, noteOn(60)}})}), std::string(64, '\0'),
          "RIFF" + midiFile(0x00, 0x60, {trackChunk({{0, noteOn(60)}})}).substr(4)}) {
        const auto parsed = MusicPlayerEngine::parseMidiData(bad);
        EXPECT_TRUE(parsed.steps.empty());
        EXPECT_EQ(parsed.durationSeconds, 0);
    }
}

TEST(MidiParse, FilesAboveTheCapAreNotRead) {
    const auto path = test_support::scratch("big.mid");
    test_support::spit(path, midiFile(0x00, 0x60, {trackChunk({{96, noteOn(60)}})}));
    EXPECT_EQ(MusicPlayerEngine::parseMidiFile(path).steps.size(), 1u);
    EXPECT_TRUE(MusicPlayerEngine::parseMidiFile(path, 16).steps.empty());
    EXPECT_NEAR(MusicPlayerEngine::measureTrackDuration(path, MusicTrackKind::midiFile), 0.5, 1e-9);
}

TEST(MidiParse, ATrackLongerThanTheCapIsDamaged) {
    // 41 bytes: one tick per quarter note at the slowest tempo, then the longest delta (2^35 - 1).
    const std::string ages =
        midiFile(0x00, 0x01, {trackChunk({{0, tempo(0xffffff)}, {(1ull << 35) - 1, noteOn(60)}})});
    EXPECT_EQ(ages.size(), 41u);
    EXPECT_FALSE(StandardMidiFile::read(ages));
    EXPECT_TRUE(MusicPlayerEngine::parseMidiData(ages).steps.empty());
    const auto path = test_support::scratch("ages.mid");
    test_support::spit(path, ages);
    EXPECT_EQ(MusicPlayerEngine::measureTrackDuration(path, MusicTrackKind::midiFile), 0);
    // Half a second a tick: eleven hours play, thirteen do not.
    const auto lasting = [](std::uint64_t ticks) {
        return StandardMidiFile::read(midiFile(0x00, 0x01, {trackChunk({{ticks, noteOn(60)}})}));
    };
    ASSERT_TRUE(lasting(79200));
    EXPECT_DOUBLE_EQ(lasting(79200)->durationSeconds(), 11 * 3600);
    EXPECT_FALSE(lasting(93600));
    // Time-code timing too: 1000 ticks a second.
    EXPECT_FALSE(
        StandardMidiFile::read(midiFile(0xe7, 0x28, {trackChunk({{(1ull << 35) - 1, noteOn(60)}})})));
}

TEST(MidiParse, ChordStepsAreBounded) {
    // 1000 ticks per second, a note every 50 ms: more steps than are built.
    std::vector<Ev> notes;
    for (std::size_t i = 0; i < StandardMidiFile::maxChordSteps + 10; ++i) {
        notes.push_back({50, noteOn(60 + static_cast<int>(i % 12))});
    }
    const auto file = StandardMidiFile::read(midiFile(0xe7, 0x28, {trackChunk(notes)}));
    ASSERT_TRUE(file);
    const auto steps = file->chordSteps();
    ASSERT_EQ(steps.size(), StandardMidiFile::maxChordSteps);
    EXPECT_DOUBLE_EQ(steps.back().timeSeconds, 0.05 * static_cast<double>(StandardMidiFile::maxChordSteps));
    // A chord of every note on every channel at one tick is one step, each note once.
    std::vector<Ev> chord;
    for (int round = 0; round < 2; ++round) {
        for (int ch = 0; ch < 16; ++ch) {
            for (int note = 0; note < 128; ++note) {
                chord.push_back({0, noteOn(note, 90, ch)});
            }
        }
    }
    const auto wide = StandardMidiFile::read(midiFile(0xe7, 0x28, {trackChunk(chord)}));
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->chordSteps().size(), 1u);
    EXPECT_EQ(wide->chordSteps()[0].notes.size(), 16u * 128u);
}

// ---- playing ----

// Three short piano notes at 0.5, 1.1 and 1.7 s, the file ending at 2.2 s.
std::filesystem::path threeNotes() {
    const auto path = test_support::scratch("three.mid");
    // 1000 ticks per second.
    test_support::spit(path, midiFile(0xe7, 0x28,
                                      {trackChunk({{0, bytesOf({0xc0, 0})},
                                                   {500, noteOn(69, 110)},
                                                   {150, bytesOf({0x80, 69, 0})},
                                                   {450, noteOn(72, 110)},
                                                   {150, bytesOf({0x80, 72, 0})},
                                                   {450, noteOn(76, 110)},
                                                   {150, bytesOf({0x80, 76, 0})},
                                                   {350, bytesOf({0xff, 0x01, 0x00})}})}));
    return path;
}

// RMS in 10 ms frames.
std::vector<double> envelope(const std::vector<float>& v) {
    std::vector<double> e;
    for (std::size_t at = 0; at + 480 <= v.size(); at += 480) {
        e.push_back(rms(v, at, at + 480));
    }
    return e;
}

// True when the level rises sharply between 30 ms before and 40 ms after `seconds` (the step player
// plays its steps up to 25 ms early, as its poll runs every 25 ms).
bool onsetNear(const std::vector<double>& e, double seconds) {
    const auto at = static_cast<std::size_t>(std::lround(seconds * 100));
    double before = 0;
    for (std::size_t i = at - 9; i < at - 4; ++i) {
        before = std::max(before, e[i]);
    }
    double after = 0;
    for (std::size_t i = at - 3; i < at + 4; ++i) {
        after = std::max(after, e[i]);
    }
    return after > 0.01 && after > 1.5 * before;
}

using MidiPlayer = MusicFixture;

TEST_F(MidiPlayer, AFileSoundsThroughTheGeneralMidiFontWithOnsetsOnItsNotes) {
    const auto bank = MusicPlayerEngine::defaultSystemSoundBanks().back();
    if (!std::filesystem::exists(bank)) {
        GTEST_SKIP() << "no General MIDI sound font at " << bank;
    }
    player->setSoundFontPath(bank.string());
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->play(track(threeNotes(), MusicTrackKind::midiFile), 0);
    settle();
    ASSERT_TRUE(player->stateForTesting().hasInstrument);
    EXPECT_NEAR(player->trackDuration(), 2.2, 1e-9);
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 1.0f);
    const auto out = run(2.5);
    const auto e = envelope(out);
    EXPECT_LT(*std::max_element(e.begin(), e.begin() + 45), 1e-4);
    for (double t : {0.5, 1.1, 1.7}) {
        EXPECT_TRUE(onsetNear(e, t)) << t;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MidiPlayer, WithoutAFontTheSynthesizerPlaysTheChordSteps) {
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->play(track(threeNotes(), MusicTrackKind::midiFile), 0);
    settle();
    const auto s = player->stateForTesting();
    EXPECT_FLOAT_EQ(s.outputVolume, 0.0001f);
    EXPECT_FLOAT_EQ(s.cachedTapGainCompensation, 10000.0f);
    EXPECT_TRUE(s.suppressAudioTapOnsetsForMidi);
    ASSERT_EQ(player->parsedMidiSteps().size(), 3u);
    const auto out = run(2.5);
    const auto e = envelope(out);
    for (double t : {0.5, 1.1, 1.7}) {
        EXPECT_TRUE(onsetNear(e, t)) << t;
    }
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player->stateForTesting().isPlayingState);
}

TEST_F(MidiPlayer, PauseResumeAndSeekUseTheSequencerPosition) {
    player->play(track(threeNotes(), MusicTrackKind::midiFile), 0);
    settle();
    run(0.8);
    EXPECT_NEAR(player->playbackPosition(), 0.8, 0.02);
    player->pause();
    const double paused = player->playbackPosition();
    run(0.5);
    EXPECT_DOUBLE_EQ(player->playbackPosition(), paused);
    player->resume();
    run(0.3);
    EXPECT_NEAR(player->playbackPosition(), paused + 0.3, 0.03);
    synth->restartEngine(); // the restart continues from the saved sequencer position
    settle();
    run(0.2);
    EXPECT_NEAR(player->playbackPosition(), paused + 0.5, 0.05);
    player->seek(1.5);
    settle();
    EXPECT_NEAR(player->playbackPosition(), 1.5, 1e-6);
    EXPECT_EQ(finished, 0);
}

TEST_F(MidiPlayer, EmptyAndBrokenFilesAreRefusedWithTheirTexts) {
    const auto empty = test_support::scratch("empty.mid");
    test_support::spit(empty, midiFile(0xe7, 0x28, {trackChunk({{40, bytesOf({0xff, 0x01, 0x00})}})}));
    player->play(track(empty, MusicTrackKind::midiFile), 0);
    settle();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Cannot play an empty MIDI file.");

    // No note, but a second of length: it plays.
    const auto quiet = test_support::scratch("quiet.mid");
    test_support::spit(quiet, midiFile(0xe7, 0x28, {trackChunk({{1000, bytesOf({0xff, 0x01, 0x00})}})}));
    player->play(track(quiet, MusicTrackKind::midiFile), 0);
    settle();
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_TRUE(player->isActivelyPlaying());

    const auto junk = test_support::scratch("junk.mid");
    test_support::spit(junk, std::string(100, 'x'));
    player->play(track(junk, MusicTrackKind::midiFile), 0);
    settle();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].starts_with("MIDI playback failed: ")) << errors[1];
    EXPECT_FALSE(player->stateForTesting().isPlayingState);
}

TEST_F(MidiPlayer, ATouchTakesItsNoteFromTheChordAroundTheCursor) {
    const auto path = test_support::scratch("chords.mid");
    test_support::spit(path, midiFile(0xe7, 0x28,
                                      {trackChunk({{100, noteOn(33)},
                                                   {500, noteOn(60)},
                                                   {0, noteOn(64)},
                                                   {500, noteOn(93)},
                                                   {500, bytesOf({0xff, 0x01, 0x00})}})}));
    const auto item = track(path, MusicTrackKind::midiFile);
    player->play(item, 0);
    settle();
    EXPECT_DOUBLE_EQ(player->currentChordNoteFrequency(0).value(), 440); // 55 Hz folded up
    EXPECT_NEAR(player->currentChordNoteFrequency(0.999).value(), 329.63, 0.01);
    run(1.2);
    EXPECT_NEAR(player->currentChordNoteFrequency(0.999).value(), 440, 1e-9); // 1760 Hz folded down
    player->applyMasterState(true, 0.82, 0.75, 2.0);
    EXPECT_NEAR(player->currentChordNoteFrequency(0).value(), 261.626 * 1.6, 0.01);

    // A wave on the paused track resumes it.
    player->pause();
    player->stepByWave(item, 0.8f, 0.5f, true); // resumes the pause
    EXPECT_TRUE(player->isActivelyPlaying());
    player->stop(false);
    EXPECT_EQ(player->currentChordNoteFrequency(0), std::nullopt);
}

TEST_F(MidiPlayer, AWaveBuildsTheStepsOfAFileOnAWorkerAndThenSteps) {
    const auto path = test_support::scratch("waves.mid");
    test_support::spit(path, midiFile(0xe7, 0x28, {trackChunk({{100, noteOn(60)}, {500, noteOn(64)}})}));
    const auto item = track(path, MusicTrackKind::midiFile);
    player->stepByWave(item, 0.8f, 0.5f, true);
    // The caller is never held by the file: nothing is read on its thread.
    EXPECT_TRUE(player->parsedMidiSteps().empty());
    settle();
    EXPECT_EQ(player->parsedMidiSteps().size(), 2u);
    EXPECT_TRUE(errors.empty());
}

TEST_F(MidiPlayer, AccentedStepsBecomeOnsetsForTheScene) {
    // 1000 ticks per second: high loud chords at 0.5, 1.8 and 2.4 s, a low one at 1.2 s.
    const auto path = test_support::scratch("accents.mid");
    test_support::spit(path, midiFile(0xe7, 0x28,
                                      {trackChunk({{500, noteOn(72, 90)},
                                                   {700, noteOn(50, 100)},
                                                   {600, noteOn(72, 90)},
                                                   {600, noteOn(72, 90)},
                                                   {400, bytesOf({0xff, 0x01, 0x00})}})}));
    player->play(track(path, MusicTrackKind::midiFile), 0);
    settle();
    run(1.0);
    EXPECT_EQ(player->stateForTesting().onsetSequence, 1u);
    run(0.5); // the low chord 0.7 s after the accent is not one (it needs 0.95 s)
    EXPECT_EQ(player->stateForTesting().onsetSequence, 1u);
    run(0.5); // the high one 1.3 s after is
    EXPECT_EQ(player->stateForTesting().onsetSequence, 2u);
    run(0.5); // and so is the next, 0.6 s after that (0.55 s are enough)
    EXPECT_EQ(player->stateForTesting().onsetSequence, 3u);
}

} // namespace
