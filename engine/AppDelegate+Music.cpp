#include "engine/AppDelegate.h"

#include "engine/EngineMainQueue.h"
#include "shared/audio/LakeAudioSynth.h"
#include "shared/audio/MusicPlayerEngine.h"

// The music player: made on first use, wired to the engine's handlers at launch.

MusicPlayerEngine& AppDelegate::musicPlayer() {
    if (!musicPlayerInstance) {
        musicPlayerInstance = std::make_shared<MusicPlayerEngine>(*audioSynth, *audioMainQueue);
    }
    return *musicPlayerInstance;
}

bool AppDelegate::isMusicPlayerPausedManually() const {
    return musicPlayerInstance && musicPlayerInstance->isPausedManually();
}

void AppDelegate::installMusicPlayerHandlers() {
    MusicPlayerEngine& player = musicPlayer();
    player.setSoundFontPath(musicSoundFontPath);
    player.setAudioResynthEnabled(audioResynthEnabled);
    QPointer<AppDelegate> self(this);
    player.onResynthStatusChanged = [self](const std::string& text) {
        if (self) {
            self->audioResynthSummaryText = text;
            self->publishStateIfStudioRunning();
        }
    };
    player.onTrackFinished = [self] {
        if (self) {
            self->handleMusicTrackFinished();
        }
    };
    player.onPlaybackError = [self](const std::string& text) {
        if (self) {
            self->musicErrorMessage = text;
            self->musicPlaybackHalted = true;
            self->publishStateIfStudioRunning();
        }
    };
}

void AppDelegate::startSelectedTrack(const MusicTrackItem& track, bool play) {
    if (track.kind == MusicTrackKind::builtinSynth) {
        musicPlayer().stop(true);
        return;
    }
    stopMelodyTimer();
    if (play && isMusicPlayerPausedManually()) {
        musicPlayer().stop(true);
    }
    if (isSoundAllowed() && melodyEnabled && !isMusicPlayerPausedManually()) {
        musicPlayer().play(track, 0);
    }
}

MusicRealtimeSpectrumSample AppDelegate::musicSpectrumSample(int consumer) {
    if (!musicReactiveRipples || !musicPlayerInstance || !musicPlayerInstance->isActivelyPlaying()) {
        return MusicRealtimeSpectrumSample::silent();
    }
    return musicPlayerInstance->spectrumSample(consumer);
}
