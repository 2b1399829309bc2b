#include "SoundDelegateSupport.h"

#include "engine/EngineSettings.h"
#include "shared/audio/AudioOutputOffline.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/audio/AudioTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>

namespace {

namespace fs = std::filesystem;
using sound_test::SoundDelegate;

// A delegate whose resources folder holds the named recordings (empty files: they are only listed).
std::unique_ptr<SoundDelegate> delegateWithRecordings(const std::vector<std::string>& files) {
    const fs::path resources = engine_test::builtInRoot() / ("resources-" + std::to_string(files.size()));
    fs::create_directories(resources / "music");
    for (const std::string& file : files) {
        engine_test::writeFile(resources / "music" / file, "");
    }
    auto delegate = std::make_unique<SoundDelegate>(nullptr, resources);
    delegate->soundDirector().setSongs({sound_test::testSong(0.94), sound_test::testSong(0.88)});
    return delegate;
}

MusicTrackItem userTrack(const std::string& id, const fs::path& file) {
    MusicTrackItem item;
    item.id = id;
    item.title = file.stem().string();
    item.kind = MusicTrackKind::audioFile;
    item.filePath = file.string();
    return item;
}

std::vector<std::string> ids(const std::vector<MusicTrackItem>& list) {
    std::vector<std::string> out;
    for (const auto& item : list) {
        out.push_back(item.id);
    }
    return out;
}

TEST(Playlist, WithoutRecordingsTheSynthesizedSongsOpenThePlaylist) {
    engine_test::freshDefaults();
    auto delegate = delegateWithRecordings({});
    delegate->rebuildMusicPlaylist();
    ASSERT_EQ(ids(delegate->state().musicPlaylist), (std::vector<std::string>{"builtin:0", "builtin:1"}));
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(AppLanguage::en);
    EXPECT_EQ(delegate->state().musicPlaylist[1].title,
              strings.mixer.builtinSynthSuffix(strings.mixer.builtinTrack1Title));
    EXPECT_EQ(delegate->state().musicPlaylist[0].kind, MusicTrackKind::builtinSynth);
    // 1 + 1 + 1 + 1.6 + 1.15 + 0.95 + 1.6 beats at 0.88 s a beat.
    EXPECT_NEAR(delegate->state().musicPlaylist[1].durationSeconds, 0.88 * 8.3, 1e-9);

    auto one = delegateWithRecordings({"02_sakura_nocturne_pure.m4a"});
    one->rebuildMusicPlaylist();
    ASSERT_EQ(ids(one->state().musicPlaylist), (std::vector<std::string>{"builtin:1"}));
    EXPECT_EQ(one->state().musicPlaylist[0].kind, MusicTrackKind::audioFile);
    EXPECT_DOUBLE_EQ(one->state().musicPlaylist[0].durationSeconds, 271.3);
    EXPECT_EQ(one->state().currentTrackId, "builtin:1"); // "builtin:0" is not listed: repaired
}

TEST(Playlist, AMissingUserFileLeavesThePlaylistButNotTheStoredTracks) {
    auto defaults = engine_test::freshDefaults();
    auto delegate = delegateWithRecordings({});
    const fs::path kept = engine_test::builtInRoot() / "user" / "kept.mp3";
    const fs::path gone = engine_test::builtInRoot() / "user" / "gone.mp3";
    engine_test::writeFile(kept, "x");
    MusicTrackItem bookmarked = userTrack("user:b", "/nowhere/b.mp3");
    bookmarked.bookmarkData = "bookmark";
    delegate->state().userMusicTracks = {userTrack("user:kept", kept), userTrack("user:gone", gone),
                                         bookmarked};
    delegate->state().currentTrackId = "user:gone";
    delegate->saveUserMusicTracks();
    delegate->rebuildMusicPlaylist();
    EXPECT_EQ(ids(delegate->state().musicPlaylist),
              (std::vector<std::string>{"builtin:0", "builtin:1", "user:kept", "user:b"}));
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:0");
    EXPECT_EQ(defaults->stringValue(EngineSettings::currentTrackId.name), "builtin:0");
    EXPECT_EQ(delegate->state().userMusicTracks.size(), 3u);
    const auto stored = defaults->dataValue(EngineSettings::userMusicTracks);
    ASSERT_TRUE(stored);
    EXPECT_NE(std::string(stored->begin(), stored->end()).find("user:gone"), std::string::npos);
}

TEST(Playlist, NextPreviousAndTrackEndFollowTheRepeatMode) {
    engine_test::freshDefaults();
    auto delegate = delegateWithRecordings({});
    delegate->rebuildMusicPlaylist();
    delegate->state().musicPlaylist.push_back(sound_test::builtinTrack(5)); // a third entry to move over
    delegate->state().melodyEnabled = true;

    delegate->state().currentTrackId = "builtin:0";
    delegate->playPreviousTrack(); // from the first: the last
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:5");
    delegate->playNextTrack(true); // wraps to the first
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:0");
    delegate->state().currentTrackId = "not-listed";
    delegate->playNextTrack(true); // an unknown current track: the second item
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:1");

    delegate->state().musicRepeatMode = MusicRepeatMode::loopOne;
    delegate->soundDirector().handleMusicTrackFinished(); // the same track again
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:1");
    delegate->playNextTrack(true); // next still moves on
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:5");

    delegate->state().musicRepeatMode = MusicRepeatMode::shuffle;
    std::set<std::string> seen;
    for (int i = 0; i < 60; ++i) {
        const std::string before = delegate->state().currentTrackId;
        if (i % 2 == 0) {
            delegate->playNextTrack(true);
        } else {
            delegate->soundDirector().handleMusicTrackFinished();
        }
        EXPECT_NE(delegate->state().currentTrackId, before);
        seen.insert(delegate->state().currentTrackId);
    }
    EXPECT_EQ(seen.size(), 3u);

    delegate->state().melodyEnabled = false; // music off: a track end does nothing
    const std::string held = delegate->state().currentTrackId;
    delegate->soundDirector().handleMusicTrackFinished();
    EXPECT_EQ(delegate->state().currentTrackId, held);
}

TEST(Playlist, SelectingTracksSetsTheSongAndTurnsSoundOnWhenAskedToPlay) {
    auto defaults = engine_test::freshDefaults();
    auto delegate = delegateWithRecordings(
        {"01_moonlight_water_pure.m4a", "02_sakura_nocturne_pure.m4a", "03_canon_lullaby_pure.m4a"});
    delegate->rebuildMusicPlaylist();
    sound_test::moveMelody(delegate->soundDirector(), [](auto& melody) {
        melody.melodyCursor = 9;
        melody.recentPhraseHistory = {3, 4};
    });
    delegate->selectTrack("builtin:2", false);
    EXPECT_EQ(delegate->state().currentSongIdx, 2);
    EXPECT_EQ(delegate->soundDirector().melodyPosition().melodyCursor,
              9); // a recording leaves the melody alone
    EXPECT_EQ(defaults->stringValue(EngineSettings::currentTrackId.name), "builtin:2");

    delegate->selectTrack("no-such-id", true); // ignored
    EXPECT_EQ(delegate->state().currentTrackId, "builtin:2");

    delegate->state().soundEnabled = false;
    delegate->state().melodyEnabled = false;
    delegate->state().musicErrorMessage = "earlier failure";
    delegate->selectTrack("builtin:0", true);
    EXPECT_TRUE(delegate->state().soundEnabled);
    EXPECT_TRUE(delegate->state().melodyEnabled);
    EXPECT_EQ(defaults->boolValue(EngineSettings::soundEnabled.name), true);
    EXPECT_TRUE(delegate->state().musicErrorMessage.empty());

    auto synth = delegateWithRecordings({});
    synth->rebuildMusicPlaylist();
    sound_test::moveMelody(synth->soundDirector(), [](auto& melody) {
        melody.melodyCursor = 9;
        melody.currentPhraseIdx = 3;
    });
    synth->selectTrack("builtin:1", true); // a synthesized song restarts at its first phrase
    EXPECT_EQ(synth->state().currentSongIdx, 1);
    EXPECT_EQ(synth->soundDirector().melodyPosition().melodyCursor, 0);
    EXPECT_EQ(synth->soundDirector().melodyPosition().currentPhraseIdx, 0);
    EXPECT_EQ(synth->soundDirector().melodyPosition().recentPhraseHistory, (std::vector<std::int64_t>{0}));
    EXPECT_TRUE(synth->soundDirector().melodyTimerInterval()); // the synchronisation started the melody
}

TEST(Playlist, AFailedTrackWaitsForTheUserInsteadOfRestartingOnEverySync) {
    engine_test::freshDefaults();
    auto delegate = delegateWithRecordings({});
    const fs::path broken = engine_test::builtInRoot() / "user" / "broken.mp3";
    engine_test::writeFile(broken, "this is not an mp3 file");
    delegate->state().userMusicTracks = {userTrack("user:broken", broken)};
    delegate->rebuildMusicPlaylist();
    const auto failed = [&] { return !delegate->state().musicErrorMessage.empty(); };

    delegate->selectTrack("user:broken", true);
    ASSERT_TRUE(sound_test::pumpUntil(failed, std::chrono::seconds(20)));
    EXPECT_TRUE(delegate->soundDirector().musicPlaybackHalted());

    delegate->state().musicErrorMessage.clear();
    for (int i = 0; i < 3; ++i) {
        delegate->syncAudioEngine();
        sound_test::pumpUntil([&] { return delegate->soundDirector().musicPlayer().workersIdleForTesting(); },
                              std::chrono::seconds(10));
    }
    QCoreApplication::processEvents();
    EXPECT_FALSE(failed()) << "a synchronisation started the failed track again";

    delegate->selectTrack("user:broken", true); // the user asks again: it is tried again
    EXPECT_FALSE(delegate->soundDirector().musicPlaybackHalted());
    EXPECT_TRUE(sound_test::pumpUntil(failed, std::chrono::seconds(20)));
}

TEST(Playlist, TheStagesHearThePlayingMusicUnlessTheyAreNotToReact) {
    engine_test::freshDefaults();
    auto backend = std::make_shared<AudioOutputOfflineBackend>();
    SoundDelegate delegate(backend, engine_test::builtInRoot());
    // Three seconds of a low tone that swells and falls twice a second.
    std::vector<float> samples;
    for (int i = 0; i < 3 * 48000; ++i) {
        const double t = i / 48000.0;
        const float v = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 110 * t) *
                                           (0.5 + 0.5 * std::sin(2 * std::numbers::pi * 2 * t)));
        samples.push_back(v);
        samples.push_back(v);
    }
    const fs::path tone = engine_test::builtInRoot() / "user" / "tone.wav";
    engine_test::writeFile(tone, floatWav(samples, 2, 48000));
    delegate.state().userMusicTracks = {userTrack("user:tone", tone)};
    delegate.rebuildMusicPlaylist();
    delegate.selectTrack("user:tone", true);

    const auto heard = [&] {
        if (auto* stream = backend->current()) {
            stream->pull(512);
        }
        delegate.soundDirector().musicPlayer().drainTapForTesting();
        return delegate.soundDirector().musicSpectrumSample(0).energy > 0;
    };
    ASSERT_TRUE(sound_test::pumpUntil(heard, std::chrono::seconds(30))) << delegate.state().musicErrorMessage;
    delegate.state().musicReactiveRipples = false;
    const MusicRealtimeSpectrumSample quiet = delegate.soundDirector().musicSpectrumSample(0);
    EXPECT_EQ(quiet.energy, 0.0f);
    EXPECT_FALSE(quiet.kick);
}

} // namespace
