#include "engine/EngineSettings.h"
#include "engine/StudioCommands.h"
#include "platform/JSONNumbers.h"
#include "shared/localization/AppLocalization.h"

#include <algorithm>

// Screen saver, power and quality, login, focus timer, updates, crash reports, logs, language.

namespace studio_commands {

namespace {

void applyEffectiveQualityTier(EngineFacade& engine) {
    const std::string tier = engine.effectiveQualityTier();
    const bool lowPowerPace = usesSoftwareRendererTier(engine.state());
    for (StudioStage* stage : engine.studioStages()) {
        stage->setQualityTier(tier, lowPowerPace);
    }
}

} // namespace

void startSaverNow(EngineFacade& engine, const StudioIPCCommand&) {
    engine.setScreenSaverActive(true);
}

void setSaverSeconds(EngineFacade& engine, const StudioIPCCommand& command) {
    // Whole seconds from 0 (never) up to what a double holds exactly, limited before the conversion.
    engine.state().autoSaverSeconds =
        static_cast<double>(EngineSettings::autoSaverSeconds.limit(*command.intValue));
    store(engine, EngineSettings::autoSaverSeconds);
    publish(engine);
}

void setSaverDisplay(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.saverTargetDisplay = *command.stringValue;
    store(engine, EngineSettings::saverTargetDisplay);
    if (f.isScreenSaverActive) {
        engine.configureSaverWindows();
    }
    publish(engine);
}

void setExitOnClick(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.exitSaverOnClick = *command.boolValue;
    store(engine, EngineSettings::exitSaverOnClick);
    if (f.isScreenSaverActive) {
        engine.configureSaverWindows();
    }
    publish(engine);
}

void setSleepPolicy(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.state().preventSleepMode = EngineSettings::preventSleepMode.limit(*command.intValue);
    store(engine, EngineSettings::preventSleepMode);
    engine.updateDisplaySleepAssertion();
    publish(engine);
}

void setQuality(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.state().qualityTier = *command.stringValue;
    engine.state().qualityTierChosen = true;
    store(engine, EngineSettings::qualityTier);
    applyEffectiveQualityTier(engine);
    publish(engine);
}

void setBatterySaverPolicy(EngineFacade& engine, const StudioIPCCommand& command) {
    EngineState& f = engine.state();
    f.batterySaverPolicy = EngineSettings::batterySaverPolicy.limit(*command.intValue);
    store(engine, EngineSettings::batterySaverPolicy);
    f.runningOnBatteryPower = engine.isOnBatteryPower();
    applyEffectiveQualityTier(engine);
    engine.syncAudioEngine();
}

void setGnomeShellExtension(EngineFacade& engine, const StudioIPCCommand& command) {
    if (command.boolValue) {
        engine.setGnomeShellExtension(*command.boolValue);
    }
}

void setLaunchAtLogin(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.setLaunchAtLogin(*command.boolValue);
    engine.refreshStatusMenuState();
    publish(engine);
}

void startFocusTimer(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.startFocusTimer(command.intValue.value_or(0));
}

void checkForUpdates(EngineFacade& engine, const StudioIPCCommand&) {
    engine.checkForUpdates();
    // The facade calls back on the main thread, and only while the engine is alive.
    engine.refreshCatalog([&engine] { publish(engine); });
}

void setAutomaticUpdateChecks(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.setAutomaticUpdateChecks(*command.boolValue);
    publish(engine);
}

void setCrashReportingEnabled(EngineFacade& engine, const StudioIPCCommand& command) {
    engine.setCrashReportingEnabled(*command.boolValue);
    publish(engine);
}

void openLogsFolder(EngineFacade& engine, const StudioIPCCommand&) {
    engine.openLogsFolder();
}

void setAppLanguage(EngineFacade& engine, const StudioIPCCommand& command) {
    AppLocalization::shared().setPreference(
        command.stringValue ? std::optional<std::string_view>(*command.stringValue) : std::nullopt, true);
    engine.updateKitStrings();
    engine.refreshCatalogStatusText();
    EngineState& f = engine.state();
    f.lastUpdaterStatusOverride.clear();
    if (SharedPond* pond = engine.sharedPondModel()) {
        pond->sharedPondBanner.clear();
        for (StudioStage* stage : engine.studioStages()) {
            stage->simulation().setPondStats(pond->sharedPondCoins, pond->sharedPondUserFeeds,
                                             pond->sharedPondBirths, std::string());
        }
    }
    engine.musicRefreshResynthStatusText();
    f.audioResynthSummaryText = engine.musicAudioResynthStatusText();
    engine.reloadThemes();
    engine.rebuildMusicPlaylist();
    engine.installMainMenu();
    engine.buildStatusMenu();
    publish(engine);
}

} // namespace studio_commands
