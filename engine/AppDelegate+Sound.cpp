#include "engine/AppDelegate.h"
#include "engine/EngineSettingFields.h"

#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"
#include "shared/stage/MetalStageController.h"

#include <algorithm>

// The sound policy: one synchronisation point for the synthesizer, the player, the scenes and the
// built-in melody.

std::optional<MusicTrackItem> AppDelegate::currentTrackItem() const {
    const auto it = std::find_if(musicPlaylist.begin(), musicPlaylist.end(),
                                 [&](const MusicTrackItem& item) { return item.id == currentTrackId; });
    if (it != musicPlaylist.end()) {
        return *it;
    }
    if (!musicPlaylist.empty()) {
        return musicPlaylist.front();
    }
    return std::nullopt;
}

bool AppDelegate::isMusicPaused() const {
    const std::optional<MusicTrackItem> track = currentTrackItem();
    if (track && track->kind == MusicTrackKind::builtinSynth) {
        return builtinMelodyPaused;
    }
    return isMusicPlayerPausedManually();
}

void AppDelegate::syncAudioEngine() {
    refreshStatusMenuState();
    const bool allowed = isSoundAllowed();
    const bool paused = isMusicPaused();

    const std::optional<ThemeCartridge> active = activeThemeCartridge();
    audioSynth->setActiveThemeFolder(active ? std::optional(active->folderURL) : std::nullopt);
    audioSynth->update(mixerConfig, allowed, rainEnabled);
    MusicPlayerEngine& player = musicPlayer();
    player.applyMasterState(allowed, mixerConfig.masterVolume, mixerConfig.melodyVolume,
                            mixerConfig.melodyPitch);

    const bool wavePulse = allowed && melodyEnabled && !paused && waveDrivesMusic;
    for (const auto& stage : stages) {
        stage->simulation->wavePulseModeEnabled = wavePulse;
    }

    if (allowed && melodyEnabled) {
        const std::optional<MusicTrackItem> track = currentTrackItem();
        player.setWaveAudioGateMode(waveDrivesMusic);
        if (track && track->kind == MusicTrackKind::builtinSynth) {
            if (player.isActivelyPlaying() || player.isPausedManually()) {
                player.stop(true);
            }
            if (builtinMelodyPaused) {
                stopMelodyTimer();
            } else if (!melodyTimer) {
                restartMelodyIfAllowed();
            }
        } else if (track) {
            stopMelodyTimer();
            if (!musicPlaybackHalted && !player.isActivelyPlaying() && !player.isPausedManually()) {
                player.play(*track, 0);
            }
        }
    } else {
        stopMelodyTimer();
        player.setWaveAudioGateMode(false);
        if (!melodyEnabled) {
            player.stop(true);
        }
    }
    publishStateIfStudioRunning();
}

void AppDelegate::toggleMasterSound() {
    soundEnabled = !soundEnabled;
    saveEngineSetting(*this, EngineSettings::soundEnabled);
    syncAudioEngine();
}

void AppDelegate::restartMelodyIfAllowed() {
    stopMelodyTimer();
    if (isSoundAllowed() && melodyEnabled && !builtinMelodyPaused) {
        startMelodyTimer(0.08);
    }
}

void AppDelegate::stopMelodyTimer() {
    if (melodyTimer) {
        melodyTimer->stop();
        melodyTimer.reset();
    }
}

void AppDelegate::startSoundAtLaunch() {
    installMusicPlayerHandlers();
    QPointer<AppDelegate> self(this);
    waterDropLooper->onTriggerDroplet = [self](const DropletLoopEvent& event) {
        if (self) {
            self->playLoopedDroplet(event);
        }
    };
    waterDropLooper->onStateChanged = [self] {
        if (self) {
            self->publishStateIfStudioRunning();
        }
    };
    rebuildMusicPlaylist();
}

void AppDelegate::playLoopedDroplet(const DropletLoopEvent& event) {
    if (!isStatusMenuOpen && !manualPaused && !displayAsleep) {
        const float strength = std::clamp(event.velocity * 0.98f, 0.84f, 1.04f);
        for (PondStage* stage : pondStages()) {
            if (!stage->isPictureHidden()) {
                stage->simulation().applyMusicNote(true, event.nx, event.ny, strength);
            }
        }
    }
    if (isSoundAllowed()) {
        audioSynth->playLoopDroplet(event.nx, event.depth, event.noteHz, event.velocity);
    }
}
