#include "engine/EngineSettingFields.h"

#include "platform/JSONNumbers.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <type_traits>
#include <utility>

namespace {

namespace Settings = EngineSettings;
using platform::DefaultsKey;
using platform::DefaultsValue;
using platform::UserDefaults;
using Field = EngineSettingField;

// A stored text with at least one character.
std::optional<std::string> nonEmptyText(const UserDefaults& defaults, std::string_view key) {
    auto text = defaults.stringValue(key);
    if (!text || text->empty()) {
        return std::nullopt;
    }
    return text;
}

// The snapshot's field showing the state's value as it is held.
template <typename T, typename Shown>
std::function<void(const EngineState&, StudioStateSnapshot&)> shownAs(T EngineState::*home,
                                                                      Shown StudioStateSnapshot::*field) {
    return [home, field](const EngineState& state, StudioStateSnapshot& snapshot) {
        snapshot.*field = state.*home;
    };
}

// A setting kept in the state as it is stored: read with its key's default and range.
template <typename T, typename Home>
Field plain(const DefaultsKey<T>& key, std::string_view shown, Home home,
            std::function<void(const EngineState&, StudioStateSnapshot&)> show) {
    return {
        key, shown,
        [key, home](const UserDefaults& defaults, EngineState& state) { home(state) = defaults.read(key); },
        [home](const EngineState& state) { return std::optional<DefaultsValue>(DefaultsValue(home(state))); },
        std::move(show)};
}

// A setting held in a member of the state and shown in a field of the snapshot.
template <typename T, typename Shown>
Field member(const DefaultsKey<T>& key, std::string_view shown, T EngineState::*home,
             Shown StudioStateSnapshot::*field) {
    return plain(
        key, shown, [home](auto& state) -> auto& { return state.*home; }, shownAs(home, field));
}

// A text that keeps the state's value when the stored one is absent or empty.
Field nonEmptyMember(const DefaultsKey<std::string>& key, std::string_view shown,
                     std::string EngineState::*home, std::string StudioStateSnapshot::*field) {
    return {
        key, shown,
        [key, home](const UserDefaults& defaults, EngineState& state) {
            if (auto text = nonEmptyText(defaults, key.name)) {
                state.*home = std::move(*text);
            }
        },
        [home](const EngineState& state) { return std::optional<DefaultsValue>(DefaultsValue(state.*home)); },
        shownAs(home, field)};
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

// A dictionary by display key, kept whole or not at all.
template <typename T, typename Reader>
Field perDisplay(std::string_view key, std::map<std::string, T> EngineState::*home, Reader read) {
    return {key,
            {},
            [key, home, read](const UserDefaults& defaults, EngineState& state) {
                if (auto map = dictionaryOf<T>(defaults, key, read)) {
                    state.*home = std::move(*map);
                }
            },
            [home](const EngineState& state) {
                std::optional<DefaultsValue> value;
                value.emplace(Settings::defaultsDictionary(state.*home));
                return value;
            },
            {}};
}

std::optional<std::vector<MusicTrackItem>> decodeTracks(const DefaultsValue::Data& data) {
    const auto parsed = nlohmann::json::parse(data.begin(), data.end(), nullptr, false);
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

// JSON text as data; none when a track can't be encoded (the stored list stays as it is).
std::optional<DefaultsValue> encodeTracks(const std::vector<MusicTrackItem>& tracks) {
    nlohmann::ordered_json array = nlohmann::ordered_json::array();
    for (const MusicTrackItem& track : tracks) {
        nlohmann::ordered_json entry;
        if (!encodeRecord(track, entry)) {
            return std::nullopt;
        }
        array.push_back(std::move(entry));
    }
    const std::string text = array.dump();
    return DefaultsValue(DefaultsValue::Data(text.begin(), text.end()));
}

// The saver's delay in whole seconds, as it is stored and shown.
std::int64_t wholeSaverSeconds(const EngineState& state) {
    return platform::clampedInteger(state.autoSaverSeconds, *Settings::autoSaverSeconds.minimum,
                                    *Settings::autoSaverSeconds.maximum);
}

std::vector<Field> makeFields() {
    std::vector<Field> fields;
    using S = StudioStateSnapshot;
    fields.push_back(
        member(Settings::soundEnabled, "soundEnabled", &EngineState::soundEnabled, &S::soundEnabled));
    fields.push_back(plain(
        Settings::globalMasterVolume, "mixer.masterVolume",
        [](auto& state) -> auto& { return state.mixerConfig.masterVolume; },
        [](const EngineState& state, S& snapshot) {
            snapshot.mixer.masterVolume = state.mixerConfig.masterVolume;
        }));
    fields.push_back(member(Settings::soundOnlyInSaver, "soundOnlyInSaver", &EngineState::soundOnlyInSaver,
                            &S::soundOnlyInSaver));
    // Whole seconds in the store, a double in the state.
    fields.push_back({Settings::autoSaverSeconds, "autoSaverSeconds",
                      [](const UserDefaults& defaults, EngineState& state) {
                          state.autoSaverSeconds =
                              static_cast<double>(defaults.read(Settings::autoSaverSeconds));
                      },
                      [](const EngineState& state) {
                          return std::optional<DefaultsValue>(DefaultsValue(wholeSaverSeconds(state)));
                      },
                      [](const EngineState& state, S& snapshot) {
                          snapshot.autoSaverSeconds = wholeSaverSeconds(state);
                      }});
    fields.push_back(nonEmptyMember(Settings::saverTargetDisplay, "saverTargetDisplay",
                                    &EngineState::saverTargetDisplay, &S::saverTargetDisplay));
    fields.push_back(member(Settings::exitSaverOnClick, "exitSaverOnClick", &EngineState::exitSaverOnClick,
                            &S::exitSaverOnClick));
    // Only the quality setting stores a tier: a stored one is the user's choice.
    fields.push_back({Settings::qualityTier, "qualityTier",
                      [](const UserDefaults& defaults, EngineState& state) {
                          if (auto text = nonEmptyText(defaults, Settings::qualityTier.name)) {
                              state.qualityTier = std::move(*text);
                              state.qualityTierChosen = true;
                          }
                      },
                      [](const EngineState& state) {
                          return std::optional<DefaultsValue>(DefaultsValue(state.qualityTier));
                      },
                      // The tier that holds: the software renderer's own over the chosen one.
                      [](const EngineState& state, S& snapshot) {
                          snapshot.qualityTier = shownQualityTier(state);
                          if (usesSoftwareRendererTier(state)) {
                              snapshot.qualityTierReason = "softwareRenderer";
                          }
                      }});
    fields.push_back(nonEmptyMember(Settings::activeThemeId, "activeThemeId", &EngineState::activeThemeId,
                                    &S::activeThemeId));
    fields.push_back(member(Settings::preventSleepMode, "preventSleepMode", &EngineState::preventSleepMode,
                            &S::preventSleepMode));
    fields.push_back(member(Settings::batterySaverPolicy, "batterySaverPolicy",
                            &EngineState::batterySaverPolicy, &S::batterySaverPolicy));
    fields.push_back({Settings::userMusicTracks,
                      {},
                      [](const UserDefaults& defaults, EngineState& state) {
                          if (const auto data = defaults.dataValue(Settings::userMusicTracks)) {
                              if (auto tracks = decodeTracks(*data)) {
                                  state.userMusicTracks = std::move(*tracks);
                              }
                          }
                      },
                      [](const EngineState& state) { return encodeTracks(state.userMusicTracks); },
                      {}});
    fields.push_back(nonEmptyMember(Settings::currentTrackId, "currentTrackId", &EngineState::currentTrackId,
                                    &S::currentTrackId));
    // The mode's raw name; an unknown one keeps the state's mode.
    fields.push_back({Settings::musicRepeatMode, "musicRepeatMode",
                      [](const UserDefaults& defaults, EngineState& state) {
                          if (const auto text = defaults.stringValue(Settings::musicRepeatMode.name)) {
                              if (const auto mode = musicRepeatModeFromRaw(*text)) {
                                  state.musicRepeatMode = *mode;
                              }
                          }
                      },
                      [](const EngineState& state) {
                          return std::optional<DefaultsValue>(
                              DefaultsValue(std::string(rawValue(state.musicRepeatMode))));
                      },
                      shownAs(&EngineState::musicRepeatMode, &S::musicRepeatMode)});
    fields.push_back(member(Settings::musicSoundFontPath, "musicSoundFontPath",
                            &EngineState::musicSoundFontPath, &S::musicSoundFontPath));
    fields.push_back(member(Settings::musicReactiveRipples, "musicReactiveRipples",
                            &EngineState::musicReactiveRipples, &S::musicReactiveRipples));
    fields.push_back(member(Settings::waveDrivesMusic, "waveDrivesMusic", &EngineState::waveDrivesMusic,
                            &S::waveDrivesMusic));
    fields.push_back(member(Settings::audioResynthEnabled, "audioResynthEnabled",
                            &EngineState::audioResynthEnabled, &S::audioResynthEnabled));

    fields.push_back(
        perDisplay(Settings::displayBackdropModes, &EngineState::displayBackdropModes, textEntry));
    fields.push_back(
        perDisplay(Settings::displayPhotoPondEnabled, &EngineState::displayPhotoPondEnabled, boolEntry));
    fields.push_back(perDisplay(Settings::displayPhotoParticlesEnabled,
                                &EngineState::displayPhotoParticlesEnabled, boolEntry));
    fields.push_back(
        perDisplay(Settings::displayPhotoHorizonUv, &EngineState::displayPhotoHorizonUv,
                   numberEntryWithin(Settings::photoHorizonUvMinimum, Settings::photoHorizonUvMaximum)));
    fields.push_back(
        perDisplay(Settings::displayPhotoFocalX, &EngineState::displayPhotoFocalX,
                   numberEntryWithin(Settings::photoFocalXMinimum, Settings::photoFocalXMaximum)));
    fields.push_back(
        perDisplay(Settings::displayFlipHorizontal, &EngineState::displayFlipHorizontal, boolEntry));
    return fields;
}

} // namespace

std::string_view EngineSettingField::name() const {
    return std::visit(
        [](const auto& declared) -> std::string_view {
            if constexpr (std::is_same_v<std::decay_t<decltype(declared)>, std::string_view>) {
                return declared;
            } else {
                return declared.name;
            }
        },
        key);
}

const std::vector<EngineSettingField>& engineSettingFields() {
    static const std::vector<EngineSettingField> fields = makeFields();
    return fields;
}

const EngineSettingField* engineSettingField(std::string_view name) {
    const auto& fields = engineSettingFields();
    const auto found = std::find_if(fields.begin(), fields.end(),
                                    [&](const EngineSettingField& f) { return f.name() == name; });
    return found == fields.end() ? nullptr : &*found;
}

void loadEngineSettings(const UserDefaults& defaults, EngineState& state) {
    for (const EngineSettingField& field : engineSettingFields()) {
        field.load(defaults, state);
    }
}

void showEngineSettings(const EngineState& state, StudioStateSnapshot& snapshot) {
    for (const EngineSettingField& field : engineSettingFields()) {
        if (field.show) {
            field.show(state, snapshot);
        }
    }
}

void saveEngineSetting(UserDefaults& defaults, const EngineState& state, std::string_view name) {
    const EngineSettingField* field = engineSettingField(name);
    if (!field) {
        return;
    }
    if (std::optional<DefaultsValue> value = field->stored(state)) {
        defaults.set(name, std::move(*value));
    }
}
