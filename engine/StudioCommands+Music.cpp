#include "engine/DroppedFiles.h"
#include "engine/EngineSettings.h"
#include "engine/MusicTrackLookup.h"
#include "engine/StudioCommands.h"
#include "platform/Text.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

// Music: songs and tracks, pause, the user's files, options, seeking and progress; the droplet looper.

namespace studio_commands {

namespace {

constexpr std::array<std::string_view, 10> kMusicExtensions{"mid",  "midi", "mp3", "wav", "m4a",
                                                            "flac", "aiff", "aif", "aac", "caf"};

bool hasMusicExtension(const std::string& path) {
    std::string extension = std::filesystem::path(path).extension().string();
    if (extension.empty()) {
        return false;
    }
    extension.erase(0, 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return std::find(kMusicExtensions.begin(), kMusicExtensions.end(), extension) != kMusicExtensions.end();
}

const MusicTrackItem* currentTrackItem(const EngineState& f) {
    const auto found = std::find_if(f.musicPlaylist.begin(), f.musicPlaylist.end(),
                                    [&](const MusicTrackItem& item) { return item.id == f.currentTrackId; });
    return found == f.musicPlaylist.end() ? nullptr : &*found;
}

bool isBuiltin(const MusicTrackItem* item) {
    return item && item->kind == MusicTrackKind::builtinSynth;
}

bool isMusicPaused(EngineFacade& engine) {
    EngineState& f = engine.state();
    const MusicTrackItem* item = currentTrackItem(f);
    return isBuiltin(item) ? f.builtinMelodyPaused : engine.musicIsPausedManually();
}

// Every stage's wave pulse follows the music, then the state goes out.
void syncWavesAndPublish(EngineFacade& engine) {
    EngineState& f = engine.state();
    const bool pulse =
        engine.isSoundAllowed() && f.melodyEnabled && !isMusicPaused(engine) && f.waveDrivesMusic;
    for (StudioStage* stage : engine.studioStages()) {
        stage->simulation().wavePulseModeEnabled = pulse;
    }
    publish(engine);
}

void startCurrentFromTop(EngineFacade& engine) {
    EngineState& f = engine.state();
    if (const MusicTrackItem* item = currentTrackItem(f)) {
        engine.musicPlay(*item, 0);
    }
}

std::optional<std::vector<MusicTrackItem>> decodeTrackList(const std::string& text) {
    const auto parsed = linkjson::json::parse(text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return std::nullopt;
    }
    std::vector<MusicTrackItem> items;
    bool allItems = true;
    for (const auto& entry : parsed) {
        MusicTrackItem item;
        if (!decodeRecord(entry, item)) {
            allItems = false;
            break;
        }
        items.push_back(std::move(item));
    }
    if (allItems) {
        return items;
    }
    std::vector<std::string> paths;
    for (const auto& entry : parsed) {
        if (!entry.is_string()) {
            return std::nullopt;
        }
        paths.push_back(entry.get<std::string>());
    }
    return makeUserTrackItems(paths);
}

void showFirstStageBanner(EngineFacade& engine, std::string_view text, double seconds) {
    const std::vector<StudioStage*> stages = engine.studioStages();
    if (!stages.empty()) {
        stages.front()->showBanner(std::string(text), seconds);
    }
}

AppLocaleStrings activeStrings() {
    return AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
}

void setBoolSetting(EngineFacade& engine, bool& field, const platform::DefaultsKey<bool>& key, bool value) {
    field = value;
    store(engine, key);
    engine.syncAudioEngine();
}

} // namespace

void selectSong(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.selectTrack("builtin:" + std::to_string(*command.intValue), true);
}

void selectTrack(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.selectTrack(*command.stringValue, true);
}

void nextTrack(EngineFacade& engine, const StudioIPCCommand&) {
    engine.playNextTrack(true);
}

void prevTrack(EngineFacade& engine, const StudioIPCCommand&) {
    engine.playPreviousTrack();
}

void toggleMusicPause(EngineFacade& engine, const StudioIPCCommand&) {
    EngineState& f = engine.state();
    if (!f.melodyEnabled) {
        f.melodyEnabled = true;
        f.builtinMelodyPaused = false;
        engine.saveActiveThemeProfile();
        if (!f.soundEnabled) {
            f.soundEnabled = true;
            store(engine, EngineSettings::soundEnabled);
        }
        engine.syncAudioEngine();
        return;
    }
    if (isBuiltin(currentTrackItem(f))) {
        f.builtinMelodyPaused = !f.builtinMelodyPaused;
        if (f.builtinMelodyPaused) {
            engine.stopMelodyTimer();
        } else if (engine.isSoundAllowed()) {
            engine.restartMelodyIfAllowed();
        }
    } else {
        engine.stopMelodyTimer();
        if (engine.musicIsPausedManually()) {
            engine.musicResume();
        } else if (engine.musicIsActivelyPlaying()) {
            engine.musicPause();
        } else {
            startCurrentFromTop(engine);
        }
    }
    syncWavesAndPublish(engine);
}

void setMusicPaused(EngineFacade& engine, const StudioIPCCommand& command) {
    const bool pause = command.boolValue.value_or(false);
    EngineState& f = engine.state();
    if (!f.melodyEnabled) {
        f.melodyEnabled = true;
        engine.saveActiveThemeProfile();
    }
    if (isBuiltin(currentTrackItem(f))) {
        f.builtinMelodyPaused = pause;
        if (pause) {
            engine.stopMelodyTimer();
        } else if (engine.isSoundAllowed() && !engine.isMelodyTimerRunning()) {
            engine.restartMelodyIfAllowed();
        }
    } else {
        engine.stopMelodyTimer();
        if (pause) {
            if (engine.musicIsActivelyPlaying() && !engine.musicIsPausedManually()) {
                engine.musicPause();
            }
        } else if (engine.musicIsPausedManually()) {
            engine.musicResume();
        } else if (!engine.musicIsActivelyPlaying()) {
            startCurrentFromTop(engine);
        }
    }
    syncWavesAndPublish(engine);
}

void addMusicFiles(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::optional<std::vector<MusicTrackItem>> items = decodeTrackList(*command.stringValue);
    if (!items) {
        return;
    }
    EngineState& f = engine.state();
    std::optional<std::string> chosen;
    std::vector<TrackDurationJob> jobs;
    for (const MusicTrackItem& item : *items) {
        std::error_code error;
        if (!item.filePath || !std::filesystem::is_regular_file(*item.filePath, error) ||
            !hasMusicExtension(*item.filePath)) {
            continue;
        }
        // The same file named twice, or already a track, is one track.
        if (const auto existing = findMusicTrack(*item.filePath, f.userMusicTracks)) {
            if (!chosen) {
                chosen = existing->id;
            }
            continue;
        }
        MusicTrackItem added = item;
        added.title = platform::nfc(item.title);
        added.filePath = standardizedPath(*item.filePath);
        f.userMusicTracks.push_back(added);
        jobs.push_back({added.id, std::filesystem::path(*item.filePath), added.kind});
        if (!chosen) {
            chosen = added.id;
        }
    }
    engine.saveUserMusicTracks();
    engine.rebuildMusicPlaylist();
    if (chosen) {
        engine.selectTrack(*chosen, true);
    } else {
        publish(engine);
    }
    if (!jobs.empty()) {
        engine.refreshTrackDurations(std::move(jobs));
    }
}

void removeMusicTrack(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& id = *command.stringValue;
    EngineState& f = engine.state();
    std::erase_if(f.userMusicTracks, [&](const MusicTrackItem& item) { return item.id == id; });
    engine.saveUserMusicTracks();
    engine.rebuildMusicPlaylist();
    if (id != f.currentTrackId) {
        publish(engine);
        return;
    }
    if (f.melodyEnabled && !f.musicPlaylist.empty()) {
        engine.selectTrack(f.musicPlaylist.front().id, true);
        return;
    }
    engine.musicStop(true);
    publish(engine);
}

void setRepeatMode(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::optional<MusicRepeatMode> mode = musicRepeatModeFromRaw(*command.stringValue);
    if (!mode) {
        return;
    }
    engine.state().musicRepeatMode = *mode;
    store(engine, EngineSettings::musicRepeatMode);
    publish(engine);
}

void setSoundFont(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string path = command.stringValue.value_or("");
    engine.state().musicSoundFontPath = path;
    store(engine, EngineSettings::musicSoundFontPath);
    engine.musicSetSoundFontPath(path);
    publish(engine);
}

void setMusicReactiveRipples(EngineFacade& engine, const StudioIPCCommand& command) {
    setBoolSetting(engine, engine.state().musicReactiveRipples, EngineSettings::musicReactiveRipples,
                   *command.boolValue);
}

void setWaveDrivesMusic(EngineFacade& engine, const StudioIPCCommand& command) {
    setBoolSetting(engine, engine.state().waveDrivesMusic, EngineSettings::waveDrivesMusic,
                   *command.boolValue);
}

void setAudioResynthEnabled(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.audioResynthEnabled = *command.boolValue;
    store(engine, EngineSettings::audioResynthEnabled);
    engine.musicSetAudioResynthEnabled(*command.boolValue);
    f.audioResynthSummaryText = engine.musicAudioResynthStatusText();
    publish(engine);
}

namespace {

void postProgress(EngineFacade& engine) {
    EngineState& f = engine.state();
    const bool playing = engine.isSoundAllowed() && f.melodyEnabled && !isMusicPaused(engine);
    engine.postMusicProgress(f.currentTrackId, playing, f.musicErrorMessage, engine.musicPlaybackPosition(),
                             engine.musicTrackDuration());
}

} // namespace

void seekMusic(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.musicSeek(*command.doubleValue);
    postProgress(engine);
}

void refreshMusicProgress(EngineFacade& engine, const StudioIPCCommand&) {
    postProgress(engine);
}

void looperSetRecording(EngineFacade& engine, const StudioIPCCommand& command) {
    if (!*command.boolValue) {
        engine.looperSetRecording(false);
        return;
    }
    switchSoundOnIfOff(engine);
    engine.looperSetRecording(true);
    showFirstStageBanner(engine, activeStrings().toast.looperRecordStart, 2.8);
}

void looperSetPlaying(EngineFacade& engine, const StudioIPCCommand& command) {
    if (*command.boolValue) {
        switchSoundOnIfOff(engine);
    }
    engine.looperSetPlaying(*command.boolValue);
}

void looperSetQuantize(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.looperSetQuantize(*command.boolValue);
    publish(engine);
}

void looperLoadPreset(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::int64_t preset = command.intValue.value_or(0);
    switchSoundOnIfOff(engine);
    engine.looperLoadPreset(preset);
    const AppLocaleStrings strings = activeStrings();
    const bool rain = preset % 2 != 0;
    showFirstStageBanner(engine, rain ? strings.toast.looperPresetRain : strings.toast.looperPresetWaltz,
                         2.6);
}

void looperUndo(EngineFacade& engine, const StudioIPCCommand&) {
    engine.looperUndo();
}

void looperClear(EngineFacade& engine, const StudioIPCCommand&) {
    engine.looperClear();
}

} // namespace studio_commands
