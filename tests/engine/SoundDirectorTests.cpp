#include "SoundDelegateSupport.h"

#include "engine/SoundDirector.h"
#include "shared/audio/AudioOutputOffline.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

// The director alone, on a device that plays nothing by itself, with the engine's side in plain values.
struct DirectorFixture {
    DirectorFixture() {
        state.musicPlaylist = {sound_test::builtinTrack(0)};
        state.currentTrackId = "builtin:0";
        state.melodyEnabled = true;
        SoundDirector::Host host;
        host.soundAllowed = [this] { return allowed; };
        host.melodyNotePlayed = [this](bool bass, double nx, double ny) { note = Note{bass, nx, ny}; };
        sound = std::make_unique<SoundDirector>(state, backend, std::move(host));
        sound->setSongs({sound_test::testSong()});
        sound_test::moveMelody(*sound, [](auto& melody) { melody.recentPhraseHistory = {0}; });
    }

    struct Note {
        bool bass;
        double nx, ny;
    };
    EngineState state;
    AudioOutputOfflineBackend backend;
    bool allowed = true;
    std::optional<Note> note;
    std::unique_ptr<SoundDirector> sound;
};

TEST(SoundDirector, TheMelodyTellsItsNotesOnlyWhileTheScenesAreToReact) {
    struct Row {
        const char* what;
        bool ripples, allowed;
        bool told, stepPending;
    };
    const Row rows[] = {
        {"ripples on", true, true, true, true},
        {"ripples off", false, true, false, true},
        {"sound not allowed", true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DirectorFixture f;
        f.state.musicReactiveRipples = row.ripples;
        f.allowed = row.allowed;
        f.sound->melodyTick(); // the first step: "B3" over "E3" at (0.5, 0.3)
        EXPECT_EQ(f.note.has_value(), row.told);
        if (f.note) {
            EXPECT_TRUE(f.note->bass);
            EXPECT_NEAR(f.note->nx, 0.5, 0.03);
            EXPECT_DOUBLE_EQ(f.note->ny, 0.3);
        }
        EXPECT_EQ(f.sound->melodyTimerInterval().has_value(), row.stepPending);
        EXPECT_EQ(f.sound->melodyPosition().melodyCursor, row.allowed ? 1 : 0);
    }
}

TEST(SoundDirector, TheScenesPulseWithTheWavesOnlyWhileTheMusicPlaysAndWavesDriveIt) {
    struct Row {
        const char* what;
        bool allowed, melody, paused, wavesDrive;
        bool pulse;
    };
    const Row rows[] = {
        {"all on", true, true, false, true, true},
        {"sound not allowed", false, true, false, true, false},
        {"music off", true, false, false, true, false},
        {"melody paused", true, true, true, true, false},
        {"waves do not drive", true, true, false, false, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        DirectorFixture f;
        f.allowed = row.allowed;
        f.state.melodyEnabled = row.melody;
        f.state.builtinMelodyPaused = row.paused;
        f.state.waveDrivesMusic = row.wavesDrive;
        EXPECT_EQ(f.sound->sync(std::nullopt), row.pulse);
        // The melody runs exactly while sound and music are on and it is not paused.
        EXPECT_EQ(f.sound->melodyTimerInterval().has_value(), row.allowed && row.melody && !row.paused);
    }
}

} // namespace
