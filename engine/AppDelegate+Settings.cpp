#include "engine/AppDelegate.h"

#include "engine/EngineSettingFields.h"

// The engine's settings, read once at launch.

namespace {

namespace Settings = EngineSettings;
using platform::UserDefaults;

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

    loadEngineSettings(defaults, state());
    // The power source is asked on the service worker; its answer sets the stages' tier.
    handlePowerSourceChange();

    migrateOnce(defaults, Settings::pureHarpSuiteV1, [&] {
        audioResynthEnabled = false;
        saveEngineSetting(defaults, state(), Settings::audioResynthEnabled);
        if (currentTrackId.starts_with("builtin:")) {
            currentSongIdx = 0;
            currentTrackId = "builtin:0";
            saveEngineSetting(defaults, state(), Settings::currentTrackId);
        }
    });
}
