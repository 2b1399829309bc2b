#include "engine/AppDelegate.h"

#include "platform/JSONNumbers.h"

#include <algorithm>
#include <cmath>

// The engine's settings, read once at launch.

namespace {

namespace Settings = EngineSettings;
using platform::DefaultsValue;
using platform::UserDefaults;

// A stored text with at least one character.
std::optional<std::string> nonEmptyText(const UserDefaults& defaults, std::string_view key) {
    auto text = defaults.stringValue(key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// A dictionary whose every value the reader takes; none when the key holds something else or one
// entry is of another kind.
template <typename T, typename Reader>
std::optional<std::map<std::string, T>> dictionaryOf(const UserDefaults& defaults, std::string_view key,
                                                     Reader read) {
    const auto dictionary = defaults.dictionaryValue(key);
    if (!dictionary) {
        return std::nullopt;
    }
    std::map<std::string, T> result;
    for (const auto& [entryKey, value] : *dictionary) {
        std::optional<T> entry = read(value);
        if (!entry) {
            return std::nullopt;
        }
        result.emplace(entryKey, *entry);
    }
    return result;
}

std::optional<std::string> textEntry(const DefaultsValue& value) {
    const auto* text = value.asString();
    return text ? std::optional<std::string>(*text) : std::nullopt;
}

std::optional<bool> boolEntry(const DefaultsValue& value) {
    const auto* flag = value.asBool();
    return flag ? std::optional<bool>(*flag) : std::nullopt;
}

// A finite number held within the slider's range.
auto numberEntryWithin(double minimum, double maximum) {
    return [minimum, maximum](const DefaultsValue& value) -> std::optional<double> {
        double number = 0;
        if (const auto* real = value.asDouble()) {
            number = *real;
        } else if (const auto* integer = value.asInteger()) {
            number = static_cast<double>(*integer);
        } else {
            return std::nullopt;
        }
        if (!std::isfinite(number)) {
            return std::nullopt;
        }
        return std::clamp(number, minimum, maximum);
    };
}

std::optional<std::vector<MusicTrackItem>> decodeTracks(const DefaultsValue::Data& data) {
    const auto parsed = linkjson::json::parse(data.begin(), data.end(), nullptr, false);
    if (parsed.is_discarded() || !parsed.is_array()) {
        return std::nullopt;
    }
    std::vector<MusicTrackItem> tracks;
    for (const auto& entry : parsed) {
        MusicTrackItem item;
        if (!decodeRecord(entry, item)) {
            return std::nullopt;
        }
        tracks.push_back(std::move(item));
    }
    return tracks;
}

// Runs a one-time step while its flag is false, setting the flag first.
template <typename Step> void migrateOnce(UserDefaults& defaults, std::string_view flag, Step step) {
    if (defaults.boolValue(flag)) {
        return;
    }
    defaults.set(flag, true);
    step();
}

} // namespace

void AppDelegate::loadSettingsFromDefaults() {
    UserDefaults& defaults = *UserDefaults::standard();

    migrateOnce(defaults, Settings::lockScreenConflictFixV2, [&] {
        defaults.set(Settings::autoSaverSeconds.name, 0);
        defaults.set(Settings::exitSaverOnClick.name, true);
    });

    soundEnabled = defaults.read(Settings::soundEnabled);
    mixerConfig.masterVolume = defaults.read(Settings::globalMasterVolume);
    soundOnlyInSaver = defaults.read(Settings::soundOnlyInSaver);
    const std::int64_t saverSeconds = defaults.read(Settings::autoSaverSeconds);
    autoSaverSeconds = saverSeconds >= 1 ? static_cast<double>(platform::clampInteger(
                                               saverSeconds, 1, platform::kLargestExactDoubleInteger))
                                         : 0.0;
    if (auto text = nonEmptyText(defaults, Settings::saverTargetDisplay.name)) {
        saverTargetDisplay = *text;
    }
    exitSaverOnClick = defaults.read(Settings::exitSaverOnClick);
    // Only the quality setting stores a tier: a stored one is the user's choice.
    if (auto text = nonEmptyText(defaults, Settings::qualityTier.name)) {
        qualityTier = *text;
        qualityTierChosen = true;
    }
    if (auto text = nonEmptyText(defaults, Settings::activeThemeId.name)) {
        activeThemeId = *text;
    }
    preventSleepMode = defaults.read(Settings::preventSleepMode);
    batterySaverPolicy = defaults.read(Settings::batterySaverPolicy);
    // The power source is asked on the service worker; its answer sets the stages' tier.
    handlePowerSourceChange();

    if (const auto data = defaults.dataValue(Settings::userMusicTracks)) {
        if (auto tracks = decodeTracks(*data)) {
            userMusicTracks = std::move(*tracks);
        }
    }
    if (auto text = nonEmptyText(defaults, Settings::currentTrackId.name)) {
        currentTrackId = *text;
    }
    if (const auto text = defaults.stringValue(Settings::musicRepeatMode.name)) {
        if (const auto mode = musicRepeatModeFromRaw(*text)) {
            musicRepeatMode = *mode;
        }
    }
    if (auto text = defaults.stringValue(Settings::musicSoundFontPath.name)) {
        musicSoundFontPath = std::move(*text);
    }
    musicReactiveRipples = defaults.read(Settings::musicReactiveRipples);
    waveDrivesMusic = defaults.read(Settings::waveDrivesMusic);
    audioResynthEnabled = defaults.read(Settings::audioResynthEnabled);

    migrateOnce(defaults, Settings::pureHarpSuiteV1, [&] {
        audioResynthEnabled = false;
        defaults.set(Settings::audioResynthEnabled.name, false);
        if (currentTrackId.starts_with("builtin:")) {
            currentSongIdx = 0;
            currentTrackId = "builtin:0";
            defaults.set(Settings::currentTrackId.name, "builtin:0");
        }
    });

    if (auto modes = dictionaryOf<std::string>(defaults, Settings::displayBackdropModes, textEntry)) {
        displayBackdropModes = std::move(*modes);
    }
    if (auto pond = dictionaryOf<bool>(defaults, Settings::displayPhotoPondEnabled, boolEntry)) {
        displayPhotoPondEnabled = std::move(*pond);
    }
    if (auto particles = dictionaryOf<bool>(defaults, Settings::displayPhotoParticlesEnabled, boolEntry)) {
        displayPhotoParticlesEnabled = std::move(*particles);
    }
    if (auto horizon = dictionaryOf<double>(
            defaults, Settings::displayPhotoHorizonUv,
            numberEntryWithin(Settings::photoHorizonUvMinimum, Settings::photoHorizonUvMaximum))) {
        displayPhotoHorizonUv = std::move(*horizon);
    }
    if (auto focal = dictionaryOf<double>(
            defaults, Settings::displayPhotoFocalX,
            numberEntryWithin(Settings::photoFocalXMinimum, Settings::photoFocalXMaximum))) {
        displayPhotoFocalX = std::move(*focal);
    }
    if (auto flip = dictionaryOf<bool>(defaults, Settings::displayFlipHorizontal, boolEntry)) {
        displayFlipHorizontal = std::move(*flip);
    }
}
