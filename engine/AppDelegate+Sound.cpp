#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"
#include "engine/SoundDirector.h"

#include "shared/stage/MetalStageController.h"

#include <algorithm>

// The sound policy: one synchronisation point for the synthesizer, the player, the scenes and the
// built-in melody, which the sound director plays.

void AppDelegate::syncAudioEngine() {
    refreshStatusMenuState();
    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    const bool wavePulse = sound->sync(active ? std::optional(active->folderURL) : std::nullopt);
    for (const auto& stage : stages) {
        stage->simulation->wavePulseModeEnabled = wavePulse;
    }
    publishStateIfStudioRunning();
}

void AppDelegate::toggleMasterSound() {
    soundEnabled = !soundEnabled;
    saveEngineSetting(*this, EngineSettings::soundEnabled);
    syncAudioEngine();
}

void AppDelegate::restartMelodyIfAllowed() {
    sound->restartMelodyIfAllowed();
}

void AppDelegate::stopMelodyTimer() {
    sound->stopMelodyTimer();
}

void AppDelegate::rebuildMusicPlaylist() {
    sound->rebuildMusicPlaylist(resourcesURL);
}

void AppDelegate::saveUserMusicTracks() {
    sound->saveUserMusicTracks();
}

void AppDelegate::selectTrack(const std::string& id, bool play) {
    sound->selectTrack(id, play);
}

void AppDelegate::playNextTrack(bool play) {
    sound->playNextTrack(play);
}

void AppDelegate::playPreviousTrack() {
    sound->playPreviousTrack();
}

void AppDelegate::startSoundAtLaunch() {
    sound->installMusicPlayerHandlers();
    QPointer<AppDelegate> self(this);
    WaterDropLooper& looper = sound->waterDropLooper();
    looper.onTriggerDroplet = [self](const DropletLoopEvent& event) {
        if (self) {
            self->playLoopedDroplet(event);
        }
    };
    looper.onStateChanged = [self] {
        if (self) {
            self->publishStateIfStudioRunning();
        }
    };
    rebuildMusicPlaylist();
}

void AppDelegate::playLoopedDroplet(const DropletLoopEvent& event) {
    if (!isStatusMenuOpen && !power.manualPaused() && !power.displayAsleep()) {
        const float strength = std::clamp(event.velocity * 0.98f, 0.84f, 1.04f);
        for (PondStage* stage : pondStages()) {
            if (!stage->isPictureHidden()) {
                stage->simulation().applyMusicNote(true, event.nx, event.ny, strength);
            }
        }
    }
    sound->playLoopDroplet(event);
}
