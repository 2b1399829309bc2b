#pragma once

#include "engine/EngineFacade.h"
#include "engine/EngineState.h"
#include "shared/audio/BuiltinAmbientSong.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/WaterDropLooper.h"
#include "shared/records/MusicRealtimeSpectrumSample.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/scene/SceneSimulation.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class AudioOutputBackend;
struct AppLocaleStrings;
class EngineMainQueue;
class MusicPlayerEngine;

// The engine's sound: the one synthesizer, the music player, the droplet looper and the built-in
// melody. It plays by the sound settings of the engine's state (the studio's commands and the theme
// profiles change them there) and tells the engine what it can't decide itself through its Host.
// Main thread; the objects it makes live as long as it does.
class SoundDirector final : public QObject {
public:
    // What the director asks of the engine that holds it.
    struct Host {
        // Whether sound may play now (sound switch, pause, sleep, battery and saver rules).
        std::function<bool()> soundAllowed;
        // A melody step played its note at (nx, ny), with or without a bass, while the scenes are to
        // react to the music.
        std::function<void(bool bass, double nx, double ny)> melodyNotePlayed;
        // Something the studio shows changed (the resynthesis text, a playback error).
        std::function<void()> stateChanged;
        // A selection changed what the active theme's profile keeps (the song, the music switch).
        std::function<void()> saveThemeProfile;
        // A selection asks for the sound policy to be applied again (the engine's synchronisation).
        std::function<void()> resync;
        // Seconds of the monotonic clock; none: the system uptime.
        std::function<double()> clock;
    };

    // Where the built-in melody is: steps played, the phrase and the step in it, and the phrases chosen
    // lately (at most 6).
    struct MelodyPosition {
        std::int64_t melodyCursor = 0;
        std::int64_t currentPhraseIdx = 0;
        std::int64_t stepInPhraseCursor = 0;
        std::int64_t phrasesSinceBreathRest = 0;
        std::vector<std::int64_t> recentPhraseHistory;
        bool operator==(const MelodyPosition&) const = default;
    };

    // Makes the synthesizer on `backend` and the looper; builds no audio engine and plays nothing yet.
    SoundDirector(EngineState& state, AudioOutputBackend& backend, Host host);
    ~SoundDirector() override;
    SoundDirector(const SoundDirector&) = delete;
    SoundDirector& operator=(const SoundDirector&) = delete;

    LakeAudioSynth& audioSynth() { return *audioSynth_; }
    const LakeAudioSynth& audioSynth() const { return *audioSynth_; }
    WaterDropLooper& waterDropLooper() { return *waterDropLooper_; }
    const WaterDropLooper& waterDropLooper() const { return *waterDropLooper_; }
    // The clock of the wave-driven steps' spacing, in seconds; none: the system uptime.
    void setClock(std::function<double()> clock) { host_.clock = std::move(clock); }
    // The one music player, made on first use.
    MusicPlayerEngine& musicPlayer();
    // The player's sound font and resynthesis from the state, and its three handlers.
    void installMusicPlayerHandlers();
    // The clean quit: the melody stopped and the player with its track cleared.
    void stopAll();

    // --- The sound policy ------------------------------------------------------------------------
    // Pushes the theme's folder, the mixer and the master and rain switches into the synthesizer and
    // the player, and starts or stops the melody or the current file. Whether the scenes pulse with
    // the waves.
    bool sync(std::optional<std::filesystem::path> themeFolder);
    // The playlist item with the current track id, else the first item, else none.
    std::optional<MusicTrackItem> currentTrackItem() const;
    // The current track is paused: the melody's pause for a synthesized song, else the player's.
    bool isMusicPaused() const;
    bool isMusicPlayerPausedManually() const;
    bool isMusicActivelyPlaying() const;
    // The player's part of a selection: a file track starts, a built-in song stops the player.
    void startSelectedTrack(const MusicTrackItem& track, bool play);
    // The current file failed or kept ending at once: it stays stopped until the user selects a track.
    bool musicPlaybackHalted() const { return musicPlaybackHalted_; }
    void clearMusicPlaybackHalt() { musicPlaybackHalted_ = false; }
    // What the stage with index `consumer` hears of the playing music; silence while none plays or
    // the scenes are not to react.
    MusicRealtimeSpectrumSample musicSpectrumSample(int consumer);

    // --- Scene events -----------------------------------------------------------------------------
    // A scene's event, on the main thread after the scene's step; `leadScreen`: its stage leads the
    // wave pulses (the saver's target, else the first screen).
    void playSceneEventSound(const SceneSimulation::AudioEvent& event, bool leadScreen);
    void triggerWaveDrivenMelodyStep(bool isStrong, double nx, double strength, double minInterval);
    // Uptime of the last wave-driven step that passed the spacing test; 0 before the first.
    double lastWaveTriggeredStepUptime() const { return lastWaveTriggeredStepUptime_; }
    // The pitch of a recorded tap that has no note of the music (a 4 x 4 table over the screen).
    static double fallbackDropletNote(double nx, double ny);
    // The current music's note for a tap at `nx`, when music is on and gives one.
    std::optional<double> musicNoteForTap(double nx) const;
    // The looper's droplet sound, when sound is allowed.
    void playLoopDroplet(const DropletLoopEvent& event);
    LooperStatus looperStatus() const;

    // --- Playlist ---------------------------------------------------------------------------------
    // One of the built-in recordings: its track id, localized title, file in the resources' "music"
    // folder and length.
    struct BuiltinSongEntry {
        std::string id;
        std::string title;
        std::string file;
        double durationSeconds = 0;
    };
    static std::vector<BuiltinSongEntry> builtinSongCatalog(const AppLocaleStrings& strings);
    // The built-in recordings found in `resources` (else the synthesized songs), then the user's tracks
    // whose files exist; the current track id is repaired to name an item.
    void rebuildMusicPlaylist(const std::optional<std::filesystem::path>& resources);
    void saveUserMusicTracks();
    // Makes the listed track current; with `play` the user asked for it to play.
    void selectTrack(const std::string& id, bool play);
    void playNextTrack(bool play);
    void playPreviousTrack();
    // The player finished the current file by itself: the next track after the repeat mode.
    void handleMusicTrackFinished();

    // --- Built-in melody --------------------------------------------------------------------------
    const std::vector<BuiltinAmbientSong>& songs() const { return songs_; }
    // Replaces the built-in songs (tools and tests; the engine keeps the built-in ones).
    void setSongs(std::vector<BuiltinAmbientSong> songs) { songs_ = std::move(songs); }
    const MelodyPosition& melodyPosition() const { return melody_; }
    void setMelodyPosition(MelodyPosition position) { melody_ = std::move(position); }
    // The song starts again at its first phrase.
    void restartMelodyAtBeginning();
    // Stops the melody, then starts it soon when sound is allowed, music is on and not paused.
    void restartMelodyIfAllowed();
    void stopMelodyTimer();
    // A one-shot step after max(interval, 0.08) s, replacing a pending one.
    void startMelodyTimer(double interval);
    // The pending step's delay; none while the melody does not run.
    std::optional<std::chrono::milliseconds> melodyTimerInterval() const;
    bool isMelodyTimerRunning() const;
    void melodyTick();
    // The phrase after the one that ended among `phraseCount`, and the extra rest in seconds first.
    std::pair<std::int64_t, double> chooseNextPhrase(std::int64_t phraseCount);
    // One draw of the variation generator as a fraction in [0, 1).
    double nextMelodyVariation();
    // The current song's step at `melodyCursor` over all its phrases; none without songs or steps.
    std::optional<MelodyStep> melodyStepAtCursor() const;

private:
    bool soundAllowed() const { return host_.soundAllowed && host_.soundAllowed(); }
    void stateChanged() const;
    void saveThemeProfile() const;
    double now() const;

    EngineState& state_;
    Host host_;
    // The main queue of the sound objects: declared before them, so that it outlives them.
    std::unique_ptr<EngineMainQueue> audioMainQueue_;
    std::shared_ptr<LakeAudioSynth> audioSynth_;
    std::shared_ptr<MusicPlayerEngine> musicPlayer_;
    std::shared_ptr<WaterDropLooper> waterDropLooper_;
    double lastWaveTriggeredStepUptime_ = 0;
    bool musicPlaybackHalted_ = false;
    std::unique_ptr<QTimer> melodyTimer_;
    MelodyPosition melody_;
    std::uint64_t melodyVariationRng_ = 0x517CC1B727220A95ull;
    // The built-in synthesized songs.
    std::vector<BuiltinAmbientSong> songs_ = BuiltinAmbientSong::builtinSongs();
};
