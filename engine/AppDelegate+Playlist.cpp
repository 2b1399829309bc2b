#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"
#include "engine/SoundDirector.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <algorithm>
#include <charconv>
#include <random>

// The music playlist: the built-in songs, then the user's tracks; selection, next, previous and
// what happens when a track ends.

namespace {

constexpr std::string_view kBuiltinPrefix = "builtin:";

std::size_t randomIndex(std::size_t count) {
    std::random_device source;
    return std::uniform_int_distribution<std::size_t>(0, count - 1)(source);
}

// The ids of every item but `id`, in playlist order.
std::vector<std::string> idsOtherThan(const std::vector<MusicTrackItem>& list, const std::string& id) {
    std::vector<std::string> ids;
    for (const MusicTrackItem& item : list) {
        if (item.id != id) {
            ids.push_back(item.id);
        }
    }
    return ids;
}

// The index of the item with `id`, if any.
std::optional<std::size_t> indexOf(const std::vector<MusicTrackItem>& list, const std::string& id) {
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const MusicTrackItem& item) { return item.id == id; });
    return it == list.end() ? std::nullopt : std::optional(static_cast<std::size_t>(it - list.begin()));
}

std::optional<std::int64_t> builtinIndex(std::string_view id) {
    if (!id.starts_with(kBuiltinPrefix)) {
        return std::nullopt;
    }
    const std::string_view digits = id.substr(id.rfind(':') + 1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace

std::vector<AppDelegate::BuiltinSongEntry> AppDelegate::builtinSongCatalog(const AppLocaleStrings& strings) {
    return {
        {"builtin:0", std::string(strings.mixer.builtinTrack0Title), "01_moonlight_water_pure.m4a", 283.4},
        {"builtin:1", std::string(strings.mixer.builtinTrack1Title), "02_sakura_nocturne_pure.m4a", 271.3},
        {"builtin:2", std::string(strings.mixer.builtinTrack2Title), "03_canon_lullaby_pure.m4a", 263.0},
    };
}

void AppDelegate::rebuildMusicPlaylist() {
    const AppLocaleStrings strings =
        AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    std::vector<MusicTrackItem> list;
    if (resourcesURL) {
        for (const BuiltinSongEntry& entry : builtinSongCatalog(strings)) {
            const std::filesystem::path file = *resourcesURL / "music" / entry.file;
            std::error_code error;
            if (std::filesystem::is_regular_file(file, error)) {
                list.push_back({entry.id, entry.title, MusicTrackKind::audioFile, file.string(), std::nullopt,
                                entry.durationSeconds});
            }
        }
    }
    const std::vector<BuiltinAmbientSong>& songs = sound->songs();
    if (list.empty()) {
        for (std::size_t i = 0; i < songs.size(); ++i) {
            double beats = 0;
            for (const auto& phrase : songs[i].phrases) {
                for (const MelodyStep& step : phrase) {
                    beats += step.durBeats;
                }
            }
            const LocaleText base =
                i == 0 ? strings.mixer.builtinTrack0Title : strings.mixer.builtinTrack1Title;
            list.push_back({std::string(kBuiltinPrefix) + std::to_string(i),
                            strings.mixer.builtinSynthSuffix(base), MusicTrackKind::builtinSynth,
                            std::nullopt, std::nullopt, songs[i].interval * beats});
        }
    }
    for (const MusicTrackItem& track : userMusicTracks) {
        std::error_code error;
        if (track.bookmarkData || (track.filePath && std::filesystem::exists(*track.filePath, error))) {
            list.push_back(track);
        }
    }
    musicPlaylist = std::move(list);

    if (!indexOf(musicPlaylist, currentTrackId) && !musicPlaylist.empty()) {
        currentTrackId = musicPlaylist.front().id;
        saveEngineSetting(*this, EngineSettings::currentTrackId);
    }
}

void AppDelegate::saveUserMusicTracks() {
    saveEngineSetting(*this, EngineSettings::userMusicTracks);
}

void AppDelegate::selectTrack(const std::string& id, bool play) {
    const std::optional<std::size_t> index = indexOf(musicPlaylist, id);
    if (!index) {
        return;
    }
    const MusicTrackItem track = musicPlaylist[*index];
    musicErrorMessage.clear();
    currentTrackId = id;
    saveEngineSetting(*this, EngineSettings::currentTrackId);

    if (const auto song = builtinIndex(id)) {
        currentSongIdx = *song;
        if (track.kind == MusicTrackKind::builtinSynth) {
            sound->restartMelodyAtBeginning();
        }
        saveActiveThemeProfile();
    }
    if (play) {
        sound->clearMusicPlaybackHalt();
        builtinMelodyPaused = false;
        melodyEnabled = true;
        saveActiveThemeProfile();
        if (!soundEnabled) {
            soundEnabled = true;
            saveEngineSetting(*this, EngineSettings::soundEnabled);
        }
    }
    sound->startSelectedTrack(track, play);
    syncAudioEngine();
}

void AppDelegate::playNextTrack(bool play) {
    if (musicPlaylist.empty()) {
        return;
    }
    if (musicRepeatMode == MusicRepeatMode::shuffle && musicPlaylist.size() > 1) {
        const std::vector<std::string> candidates = idsOtherThan(musicPlaylist, currentTrackId);
        if (!candidates.empty()) {
            selectTrack(candidates[randomIndex(candidates.size())], play);
            return;
        }
    }
    const std::size_t count = musicPlaylist.size();
    const std::optional<std::size_t> current = indexOf(musicPlaylist, currentTrackId);
    selectTrack(musicPlaylist[current ? (*current + 1) % count : 1 % count].id, play);
}

void AppDelegate::playPreviousTrack() {
    if (musicPlaylist.empty()) {
        return;
    }
    const std::size_t count = musicPlaylist.size();
    const std::size_t i = indexOf(musicPlaylist, currentTrackId).value_or(0);
    selectTrack(musicPlaylist[(i + count - 1) % count].id, true);
}

void AppDelegate::handleMusicTrackFinished() {
    if (!melodyEnabled || musicPlaylist.empty()) {
        return;
    }
    switch (musicRepeatMode) {
    case MusicRepeatMode::loopAll:
        playNextTrack(false);
        break;
    case MusicRepeatMode::loopOne:
        selectTrack(currentTrackId, false);
        break;
    case MusicRepeatMode::shuffle: {
        if (musicPlaylist.size() == 1) {
            selectTrack(musicPlaylist.front().id, false);
            break;
        }
        const std::vector<std::string> candidates = idsOtherThan(musicPlaylist, currentTrackId);
        if (!candidates.empty()) {
            selectTrack(candidates[randomIndex(candidates.size())], false);
        }
        break;
    }
    }
}
