#include "shared/link/StudioStateSnapshot.h"

using namespace linkjson;

namespace {

template <class T> bool encodeItem(const T& item, ordered_json& out) {
    return encodeRecord(item, out);
}
template <class T> bool decodeItem(const json& in, T& out) {
    return decodeRecord(in, out);
}

template <class T> bool requiredRecord(const json& in, const char* key, T& out) {
    auto it = in.find(key);
    return it != in.end() && decodeRecord(*it, out);
}

bool requiredMixer(const json& in, AudioMixerConfig& out) {
    auto it = in.find("mixer");
    if (it == in.end()) {
        return false;
    }
    std::optional<AudioMixerConfig> mixer = AudioMixerConfig::fromJSON(*it);
    if (!mixer) {
        return false;
    }
    out = *mixer;
    return true;
}

bool putMixer(ordered_json& out, const AudioMixerConfig& mixer) {
    std::optional<ordered_json> value = mixer.toOrderedJSON();
    if (!value) {
        return false;
    }
    out["mixer"] = std::move(*value);
    return true;
}

template <class T> bool putRecord(ordered_json& out, const char* key, const T& record) {
    return encodeRecord(record, out[key]);
}

} // namespace

bool encodeRecord(const StudioStateSnapshot& s, ordered_json& out) {
    out = ordered_json::object();
    return put(out, "themeFolderPaths", s.themeFolderPaths) &&
           putList(out, "upcomingEntries", s.upcomingEntries, encodeItem<RemoteCatalogEntry>) &&
           put(out, "activeThemeId", s.activeThemeId) &&
           putList(out, "displays", s.displays, encodeItem<DisplayOptionItem>) &&
           putList(out, "displayBackdrops", s.displayBackdrops, encodeItem<DisplayBackdropConfig>) &&
           put(out, "saverTargetDisplay", s.saverTargetDisplay) &&
           put(out, "currentPresetIdx", s.currentPresetIdx) && put(out, "soundEnabled", s.soundEnabled) &&
           put(out, "soundOnlyInSaver", s.soundOnlyInSaver) && put(out, "melodyEnabled", s.melodyEnabled) &&
           put(out, "currentSongIdx", s.currentSongIdx) &&
           putList(out, "musicPlaylist", s.musicPlaylist, encodeItem<MusicTrackItem>) &&
           put(out, "currentTrackId", s.currentTrackId) && put(out, "musicIsPlaying", s.musicIsPlaying) &&
           put(out, "musicRepeatMode", std::string(rawValue(s.musicRepeatMode))) &&
           put(out, "musicSoundFontPath", s.musicSoundFontPath) &&
           put(out, "musicReactiveRipples", s.musicReactiveRipples) &&
           put(out, "waveDrivesMusic", s.waveDrivesMusic) &&
           put(out, "musicPositionSeconds", s.musicPositionSeconds) &&
           put(out, "musicDurationSeconds", s.musicDurationSeconds) &&
           put(out, "musicErrorMessage", s.musicErrorMessage) &&
           put(out, "looperRecording", s.looperRecording) && put(out, "looperPlaying", s.looperPlaying) &&
           put(out, "looperQuantize", s.looperQuantize) && put(out, "looperEventCount", s.looperEventCount) &&
           put(out, "rainEnabled", s.rainEnabled) && put(out, "petalsEnabled", s.petalsEnabled) &&
           put(out, "desktopClockEnabled", s.desktopClockEnabled) &&
           put(out, "autoSaverSeconds", s.autoSaverSeconds) &&
           put(out, "exitSaverOnClick", s.exitSaverOnClick) &&
           put(out, "preventSleepMode", s.preventSleepMode) && put(out, "qualityTier", s.qualityTier) &&
           put(out, "launchAtLogin", s.launchAtLogin) &&
           put(out, "batterySaverPolicy", s.batterySaverPolicy) &&
           put(out, "focusTimerRemainingSeconds", s.focusTimerRemainingSeconds) &&
           put(out, "focusTimerTotalSeconds", s.focusTimerTotalSeconds) && putMixer(out, s.mixer) &&
           put(out, "updateStatusText", s.updateStatusText) && putRecord(out, "pond", s.pond) &&
           put(out, "openPondTab", s.openPondTab) && putOptional(out, "anchorX", s.anchorX) &&
           putOptional(out, "anchorY", s.anchorY) && put(out, "musicIsPaused", s.musicIsPaused) &&
           putOptional(out, "automaticUpdateChecks", s.automaticUpdateChecks) &&
           putOptional(out, "crashReportingEnabled", s.crashReportingEnabled) &&
           putOptional(out, "audioResynthEnabled", s.audioResynthEnabled) &&
           putOptional(out, "audioResynthSummary", s.audioResynthSummary) &&
           putOptional(out, "appLanguagePref", s.appLanguagePref) &&
           putOptional(out, "qualityTierReason", s.qualityTierReason) &&
           putOptional(out, "stageFramesPerSecond", s.stageFramesPerSecond) &&
           putOptional(out, "stageFramesSubmitted", s.stageFramesSubmitted);
}

bool decodeRecord(const json& in, StudioStateSnapshot& s) {
    std::string repeatMode;
    if (!in.is_object() || !required(in, "themeFolderPaths", s.themeFolderPaths) ||
        !requiredList(in, "upcomingEntries", s.upcomingEntries, decodeItem<RemoteCatalogEntry>) ||
        !required(in, "activeThemeId", s.activeThemeId) ||
        !requiredList(in, "displays", s.displays, decodeItem<DisplayOptionItem>) ||
        !requiredList(in, "displayBackdrops", s.displayBackdrops, decodeItem<DisplayBackdropConfig>) ||
        !required(in, "saverTargetDisplay", s.saverTargetDisplay) ||
        !required(in, "currentPresetIdx", s.currentPresetIdx) ||
        !required(in, "soundEnabled", s.soundEnabled) ||
        !required(in, "soundOnlyInSaver", s.soundOnlyInSaver) ||
        !required(in, "melodyEnabled", s.melodyEnabled) ||
        !required(in, "currentSongIdx", s.currentSongIdx) ||
        !requiredList(in, "musicPlaylist", s.musicPlaylist, decodeItem<MusicTrackItem>) ||
        !required(in, "currentTrackId", s.currentTrackId) ||
        !required(in, "musicIsPlaying", s.musicIsPlaying) || !required(in, "musicRepeatMode", repeatMode) ||
        !required(in, "musicSoundFontPath", s.musicSoundFontPath) ||
        !required(in, "musicReactiveRipples", s.musicReactiveRipples) ||
        !required(in, "waveDrivesMusic", s.waveDrivesMusic) ||
        !required(in, "musicPositionSeconds", s.musicPositionSeconds) ||
        !required(in, "musicDurationSeconds", s.musicDurationSeconds) ||
        !required(in, "musicErrorMessage", s.musicErrorMessage) ||
        !required(in, "looperRecording", s.looperRecording) ||
        !required(in, "looperPlaying", s.looperPlaying) ||
        !required(in, "looperQuantize", s.looperQuantize) ||
        !required(in, "looperEventCount", s.looperEventCount) ||
        !required(in, "rainEnabled", s.rainEnabled) || !required(in, "petalsEnabled", s.petalsEnabled) ||
        !required(in, "desktopClockEnabled", s.desktopClockEnabled) ||
        !required(in, "autoSaverSeconds", s.autoSaverSeconds) ||
        !required(in, "exitSaverOnClick", s.exitSaverOnClick) ||
        !required(in, "preventSleepMode", s.preventSleepMode) ||
        !required(in, "qualityTier", s.qualityTier) || !required(in, "launchAtLogin", s.launchAtLogin) ||
        !required(in, "batterySaverPolicy", s.batterySaverPolicy) ||
        !required(in, "focusTimerRemainingSeconds", s.focusTimerRemainingSeconds) ||
        !required(in, "focusTimerTotalSeconds", s.focusTimerTotalSeconds) || !requiredMixer(in, s.mixer) ||
        !required(in, "updateStatusText", s.updateStatusText) || !requiredRecord(in, "pond", s.pond) ||
        !required(in, "openPondTab", s.openPondTab) || !optional(in, "anchorX", s.anchorX) ||
        !optional(in, "anchorY", s.anchorY) || !required(in, "musicIsPaused", s.musicIsPaused) ||
        !optional(in, "automaticUpdateChecks", s.automaticUpdateChecks) ||
        !optional(in, "crashReportingEnabled", s.crashReportingEnabled) ||
        !optional(in, "audioResynthEnabled", s.audioResynthEnabled) ||
        !optional(in, "audioResynthSummary", s.audioResynthSummary) ||
        !optional(in, "appLanguagePref", s.appLanguagePref) ||
        !optional(in, "qualityTierReason", s.qualityTierReason) ||
        !optional(in, "stageFramesPerSecond", s.stageFramesPerSecond) ||
        !optional(in, "stageFramesSubmitted", s.stageFramesSubmitted)) {
        return false;
    }
    std::optional<MusicRepeatMode> mode = musicRepeatModeFromRaw(repeatMode);
    if (!mode) {
        return false;
    }
    s.musicRepeatMode = *mode;
    return true;
}

std::optional<std::string> encodeStudioStateSnapshot(const StudioStateSnapshot& snapshot) {
    ordered_json out;
    if (!encodeRecord(snapshot, out)) {
        return std::nullopt;
    }
    return dumpText(out);
}

std::optional<StudioStateSnapshot> decodeStudioStateSnapshot(std::string_view text) {
    std::optional<json> object = parseObject(text);
    StudioStateSnapshot snapshot;
    if (!object || !decodeRecord(*object, snapshot)) {
        return std::nullopt;
    }
    return snapshot;
}

StudioStateSnapshot sanitizedForIPC(const StudioStateSnapshot& snapshot) {
    StudioStateSnapshot copy = snapshot;
    for (MusicTrackItem& item : copy.musicPlaylist) {
        item.bookmarkData.reset();
    }
    return copy;
}
