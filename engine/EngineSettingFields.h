#pragma once

#include "engine/EngineSettings.h"
#include "engine/EngineState.h"
#include "platform/UserDefaults.h"
#include "shared/link/StudioStateSnapshot.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// Every stored engine setting, declared once: its store key with its default and range (the
// DefaultsKey, whose range also holds what the studio's commands send), its home in the engine's
// state and the field of the studio's state snapshot that shows it. The launch's load, every save and
// the snapshot's settings go through these rows; nothing else writes the engine's settings. Main thread.
struct EngineSettingField {
    // The declared key; a bare name for a dictionary by display key or a data value.
    using Key =
        std::variant<platform::DefaultsKey<bool>, platform::DefaultsKey<std::int64_t>,
                     platform::DefaultsKey<double>, platform::DefaultsKey<std::string>, std::string_view>;

    Key key;
    // The snapshot's field that shows the value, a dotted path; empty when none does.
    std::string_view shown;
    // Reads the stored value into the state: the default (or the state's value, for a text that must
    // not be empty, a dictionary and data) when absent or unreadable, numbers held in the range.
    std::function<void(const platform::UserDefaults&, EngineState&)> load;
    // The state's value as it is stored; none when it can't be (the stored value stays as it is).
    std::function<std::optional<platform::DefaultsValue>(const EngineState&)> stored;
    // Puts the state's value into the snapshot's field `shown`; empty when none shows it.
    std::function<void(const EngineState&, StudioStateSnapshot&)> show;

    std::string_view name() const;
};

const std::vector<EngineSettingField>& engineSettingFields();
// The row of a store key; none for a key no row declares.
const EngineSettingField* engineSettingField(std::string_view name);

// Every row's stored value into the state.
void loadEngineSettings(const platform::UserDefaults& defaults, EngineState& state);

// Every shown row's value into the snapshot.
void showEngineSettings(const EngineState& state, StudioStateSnapshot& snapshot);

// Stores the state's value of the setting the key names.
void saveEngineSetting(platform::UserDefaults& defaults, const EngineState& state, std::string_view name);
template <typename T>
void saveEngineSetting(platform::UserDefaults& defaults, const EngineState& state,
                       const platform::DefaultsKey<T>& key) {
    saveEngineSetting(defaults, state, key.name);
}
// The same, in the process's standard store.
inline void saveEngineSetting(const EngineState& state, std::string_view name) {
    saveEngineSetting(*platform::UserDefaults::standard(), state, name);
}
template <typename T> void saveEngineSetting(const EngineState& state, const platform::DefaultsKey<T>& key) {
    saveEngineSetting(state, key.name);
}
