#include "AudioEncodeSupport.h"
#include "MusicFixture.h"

#include "shared/audio/AudioOutputSDL.h"

#include <atomic>

namespace {

using Player = MusicFixture;

TEST_F(Player, AFileAtRateOnePointSixAdvancesAndSoundsOnePointSixTimesFaster) {
    const auto file = toneWav("tone.wav", 4, 1000);
    player->applyMasterState(true, 1.0, 1.0, 1.6);
    player->play(track(file, MusicTrackKind::audioFile), 0);
    settle();
    EXPECT_TRUE(player->isActivelyPlaying());
    EXPECT_NEAR(player->trackDuration(), 4.0, 1e-9);
    const auto out = run(1.0);
    EXPECT_NEAR(player->playbackPosition(), 1.6, 0.02);
    EXPECT_NEAR(zeroCrossingHz(out, 24000, 48000, 48000), 1600, 10);
    EXPECT_NEAR(rms(out, 24000, 48000), 0.5 / std::sqrt(2.0), 0.02); // volume 1 x 1
    // The rate can change while it plays; the position follows the file.
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 2.1, 0.02);
}

TEST_F(Player, TheEndIsReportedOncePerPlayback) {
    const auto file = toneWav("short.wav", 0.4, 440);
    const auto item = track(file, MusicTrackKind::audioFile);
    player->play(item, 0);
    run(0.7);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(player->stateForTesting().isPlayingState);
    EXPECT_NEAR(player->playbackPosition(), 0.4, 0.01);
    // The same token passed again ends nothing more.
    player->handleTrackFinished(player->playbackToken());
    player->handleTrackFinished(player->playbackToken());
    queue.advance(0);
    EXPECT_EQ(finished, 1);
    const int before = finished;
    // A playback stopped before its end, or replaced, reports no end.
    player->play(item, 0);
    run(0.1);
    player->stop(false);
    run(0.6);
    player->play(item, 0);
    run(0.1);
    player->play(item, 0.3);
    run(0.3);
    EXPECT_EQ(finished, before + 1);
    EXPECT_TRUE(errors.empty());
}

TEST_F(Player, SixEndsWithinThreeTenthsOfASecondAbortTheLoop) {
    for (MusicPlayerEngine::PlaybackToken t = 100; t < 106; ++t) {
        player->handleTrackFinished(t);
        queue.advance(0.05);
    }
    EXPECT_EQ(finished, 5);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Playback stopped because the track terminated unexpectedly.");
    queue.advance(0.31);
    player->handleTrackFinished(200);
    queue.advance(0);
    EXPECT_EQ(finished, 6);
}

TEST_F(Player, SeekPauseAndTheMasterKeepThePosition) {
    const auto file = toneWav("seek.wav", 6, 440);
    const auto item = track(file, MusicTrackKind::audioFile);
    player->play(item, 0);
    settle();
    struct Case {
        double to;
        double expected;
    };
    for (const Case c : {Case{-3, 0}, Case{30, 5.95}, Case{2.5, 2.5}}) {
        player->seek(c.to);
        settle();
        EXPECT_NEAR(player->playbackPosition(), c.expected, 1e-6) << c.to;
    }
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 3.0, 0.02);

    player->pause();
    const double paused = player->playbackPosition();
    const auto silent = run(0.5);
    EXPECT_DOUBLE_EQ(player->playbackPosition(), paused);
    EXPECT_LT(peak(silent), 1e-4f);
    player->seek(1.0); // a paused track stays paused at the new place
    settle();
    EXPECT_TRUE(player->stateForTesting().isPausedManually);
    EXPECT_DOUBLE_EQ(player->playbackPosition(), 1.0);
    player->resume();
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 1.5, 0.02);

    player->applyMasterState(false, 0.82, 0.75, 1.0);
    const double held = player->playbackPosition();
    run(0.5);
    EXPECT_DOUBLE_EQ(player->playbackPosition(), held);
    EXPECT_FALSE(player->isActivelyPlaying());
    player->applyMasterState(true, 0.82, 0.75, 1.0);
    EXPECT_TRUE(player->isActivelyPlaying());
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), held + 0.5, 0.02);

    // Master off, a manual pause in between, master on: it stays paused.
    player->applyMasterState(false, 0.82, 0.75, 1.0);
    player->pause();
    player->applyMasterState(true, 0.82, 0.75, 1.0);
    const auto s = player->stateForTesting();
    EXPECT_TRUE(s.isPausedManually);
    EXPECT_FALSE(s.isPausedByMasterOff);
    EXPECT_FALSE(player->isActivelyPlaying());
}

TEST_F(Player, StartingWithTheMasterOffHoldsTheTrackAtItsStart) {
    const auto file = toneWav("held.wav", 3, 440);
    player->applyMasterState(false, 0.82, 0.75, 1.0);
    player->play(track(file, MusicTrackKind::audioFile), 1.25);
    settle();
    const auto s = player->stateForTesting();
    EXPECT_TRUE(s.isPlayingState);
    EXPECT_TRUE(s.isPausedByMasterOff);
    EXPECT_EQ(s.pausedPositionSnapshot, 1.25);
    EXPECT_FALSE(s.playerPlaying);
    EXPECT_FALSE(player->isActivelyPlaying());
    EXPECT_DOUBLE_EQ(player->playbackPosition(), 1.25);
    player->applyMasterState(true, 0.82, 0.75, 1.0);
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 1.75, 0.02);
}

TEST_F(Player, WithoutADeviceTheTrackWaitsAndPlaysWhenTheEngineComesBack) {
    const auto file = toneWav("wait.wav", 3, 440);
    backend.openRate = 0;
    player->play(track(file, MusicTrackKind::audioFile), 0.75);
    settle();
    auto s = player->stateForTesting();
    EXPECT_TRUE(s.isPlayingState);
    EXPECT_FALSE(s.graphAttached);
    EXPECT_DOUBLE_EQ(s.seekOffsetSeconds, 0.75);
    EXPECT_DOUBLE_EQ(player->playbackPosition(), 0.75);
    backend.openRate = 48000;
    queue.advance(0.4); // the synthesizer's retry opens the device and reports the new engine
    settle();
    s = player->stateForTesting();
    EXPECT_TRUE(s.graphAttached);
    EXPECT_TRUE(s.playerPlaying);
    const auto out = run(0.5);
    EXPECT_GT(rms(out), 0.05);
    EXPECT_NEAR(player->playbackPosition(), 1.25, 0.02);
}

TEST_F(Player, AnEngineRestartKeepsAPausedTrackPausedAndAPlayingOneGoing) {
    const auto file = toneWav("restart.wav", 5, 440);
    const auto item = track(file, MusicTrackKind::audioFile);
    player->play(item, 0);
    run(1.0);
    player->pause();
    synth->restartEngine();
    settle();
    auto s = player->stateForTesting();
    EXPECT_TRUE(s.isPausedManually);
    EXPECT_NEAR(player->playbackPosition(), 1.0, 0.02);
    player->resume();
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 1.5, 0.03);
    synth->restartEngine();
    settle();
    EXPECT_TRUE(player->isActivelyPlaying());
    run(0.5);
    EXPECT_NEAR(player->playbackPosition(), 2.0, 0.04);
    EXPECT_EQ(finished, 0);
}

TEST_F(Player, FailuresGiveTheirTexts) {
    MusicTrackItem missing = track(test_support::scratch("gone.wav"), MusicTrackKind::audioFile);
    missing.title = "Gone";
    player->play(missing, 0);
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Audio file not found or permission denied: Gone");
    EXPECT_FALSE(player->stateForTesting().isPlayingState);
    EXPECT_EQ(player->currentTrack()->id, missing.id);

    const auto junk = test_support::scratch("junk.wav");
    test_support::spit(junk, std::string(4096, 'x'));
    player->play(track(junk, MusicTrackKind::audioFile), 0);
    settle();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[1].starts_with("Audio playback failed: ")) << errors[1];
    EXPECT_FALSE(player->stateForTesting().isPlayingState);

    const auto empty = test_support::scratch("empty.wav");
    test_support::spit(empty, floatWav({}, 1, 44100));
    player->play(track(empty, MusicTrackKind::audioFile), 0);
    settle();
    ASSERT_EQ(errors.size(), 3u);
    EXPECT_TRUE(errors[2] == "Cannot play an empty audio file." ||
                errors[2].starts_with("Audio playback failed: "))
        << errors[2];
}

TEST_F(Player, VolumeAndRateFollowTheMasterState) {
    const auto file = toneWav("vol.wav", 2, 440);
    player->play(track(file, MusicTrackKind::audioFile), 0);
    settle();
    struct Case {
        double master, music, pitch;
        float volume;
        double rate;
    };
    // The master is held within the range the sound plays of it.
    const auto top = static_cast<float>(kMasterVolumeSoundRange.maximum);
    const auto bottom = static_cast<float>(kMasterVolumeSoundRange.minimum);
    for (const Case c : {Case{2.0, 1.0, 2.0, top, 1.6}, Case{0.5, 0.5, 0.3, 0.25f, 0.6},
                         Case{NAN, 1.0, NAN, top, 1.0}, Case{-1.0, 1.0, 1.0, bottom, 1.0}}) {
        player->applyMasterState(true, c.master, c.music, c.pitch);
        const auto s = player->stateForTesting();
        EXPECT_FLOAT_EQ(s.outputVolume, c.volume);
        EXPECT_DOUBLE_EQ(s.cachedMelodyPitchForTap, c.rate);
        EXPECT_FLOAT_EQ(s.cachedTapGainCompensation, 1.0f);
    }
}

TEST_F(Player, TheWaveGateRestsAtEightyTwoHundredths) {
    const auto file = toneWav("gate.wav", 5, 440);
    player->applyMasterState(true, 1.0, 1.0, 1.0);
    player->play(track(file, MusicTrackKind::audioFile), 0);
    settle();
    player->setWaveAudioGateMode(true);
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 0.84f);
    for (int tick = 1; tick <= 18; ++tick) {
        queue.advance(0.04);
        EXPECT_GT(player->waveAudioEnvelope(), 0.82f) << tick;
    }
    queue.advance(0.04);
    EXPECT_FLOAT_EQ(player->waveAudioEnvelope(), 0.82f);
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 0.82f);
    player->setWaveAudioGateMode(false);
    EXPECT_FLOAT_EQ(player->stateForTesting().outputVolume, 1.0f);
}

TEST_F(Player, CompressedFilesMadeHereDecodeAndPlay) {
    std::vector<float> tone(static_cast<std::size_t>(44100 * 1.5));
    for (std::size_t i = 0; i < tone.size(); ++i) {
        tone[i] =
            0.4f * static_cast<float>(std::sin(2 * std::numbers::pi * 660 * static_cast<double>(i) / 44100));
    }
    struct Case {
        const char* name;
        const char* encoder;
    };
    for (const Case c : {Case{"tone.m4a", "aac"}, Case{"tone.ogg", "libvorbis"},
                         Case{"tone.mp3", "libmp3lame"}, Case{"tone.flac", "flac"}}) {
        const auto file = test_support::scratch(c.name);
        if (!encodeAudioFile(file, c.encoder, tone, 44100)) {
            ADD_FAILURE() << "could not write " << c.name;
            continue;
        }
        player->play(track(file, MusicTrackKind::audioFile, c.name), 0.2);
        settle();
        EXPECT_NEAR(player->trackDuration(), 1.5, 0.08) << c.name;
        const auto out = run(0.6);
        EXPECT_NEAR(zeroCrossingHz(out, 4800, out.size(), 48000), 660, 8) << c.name;
        EXPECT_GT(rms(out, 4800), 0.1) << c.name;
        EXPECT_NEAR(player->playbackPosition(), 0.8, 0.03) << c.name;
    }
    EXPECT_TRUE(errors.empty());
}

TEST_F(Player, AWaveSwellsTheGateAndItSettlesOnTheFortyFourthTick) {
    const auto file = toneWav("swell.wav", 8, 440);
    const auto item = track(file, MusicTrackKind::audioFile);
    player->play(item, 0);
    settle();
    player->setWaveAudioGateMode(true);
    queue.advance(0.04 * 19);
    ASSERT_FLOAT_EQ(player->waveAudioEnvelope(), 0.82f);
    player->stepByWave(item, 1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(player->waveAudioTarget(), 1.06f);
    int ticks = 0;
    while (player->waveAudioEnvelope() != 0.82f || player->waveAudioTarget() != 0.82f) {
        queue.advance(0.04);
        ASSERT_LT(++ticks, 100);
    }
    EXPECT_EQ(ticks, 44);
}

TEST_F(Player, DurationsAreMeasuredOnAWorker) {
    const auto wav = toneWav("length.wav", 2.5, 440);
    const auto junk = test_support::scratch("junk.mp3");
    test_support::spit(junk, std::string(500, 'j'));
    std::vector<double> got;
    player->loadTrackDuration(wav, MusicTrackKind::audioFile, [&](double s) { got.push_back(s); });
    player->loadTrackDuration(junk, MusicTrackKind::audioFile, [&](double s) { got.push_back(s); });
    player->loadTrackDuration(wav, MusicTrackKind::builtinSynth, [&](double s) { got.push_back(s); });
    settle();
    std::sort(got.begin(), got.end());
    EXPECT_EQ(got, (std::vector<double>{0, 0, 2.5}));
}

// The real device under SDL's dummy driver, on a main queue of its own: the render, decode and tap
// threads all run for real.
TEST(MusicOnDevice, AFilePlaysToItsEndOnTheDevicesOwnThread) {
    ThreadMainQueue queue;
    AudioOutputSDLBackend backend;
    const auto file = MusicFixture::toneWav("device.wav", 0.6, 330);
    std::atomic<int> finished{0};
    std::atomic<int> errors{0};
    std::unique_ptr<LakeAudioSynth> synth;
    std::unique_ptr<MusicPlayerEngine> player;
    queue.runSync([&] {
        synth = std::make_unique<LakeAudioSynth>(queue, backend, LakeAudioSynth::Options{});
        player = std::make_unique<MusicPlayerEngine>(*synth, queue);
        player->onTrackFinished = [&] { ++finished; };
        player->onPlaybackError = [&](const std::string&) { ++errors; };
        player->play(MusicFixture::track(file, MusicTrackKind::audioFile), 0);
    });
    EXPECT_TRUE(waitFor([&] { return finished.load() == 1; }, 30));
    queue.runSync([&] {
        EXPECT_FALSE(player->isActivelyPlaying());
        EXPECT_NEAR(player->playbackPosition(), 0.6, 1e-6);
        player.reset();
        synth.reset();
    });
    EXPECT_EQ(errors.load(), 0);
}

} // namespace
