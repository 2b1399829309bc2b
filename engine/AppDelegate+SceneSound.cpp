#include "engine/AppDelegate.h"
#include "engine/SoundDirector.h"

#include "shared/scene/SharedPond.h"
#include "shared/stage/MetalStageController.h"

#include <QMetaObject>

// The scenes' events reach the sound director on the main thread; the food's drop also draws the
// neighbouring screens' fish.

void AppDelegate::handleStageAudioEvent(const SceneSimulation::AudioEvent& event, int screenIndex) {
    QPointer<AppDelegate> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, event, screenIndex] {
            if (self) {
                self->playSceneEventSound(event, screenIndex);
            }
        },
        Qt::QueuedConnection);
}

void AppDelegate::playSceneEventSound(const SceneSimulation::AudioEvent& event, int screenIndex) {
    if (!isSoundAllowed()) {
        return;
    }
    int leadScreenIndex = 0;
    if (isScreenSaverActive) {
        for (const auto& stage : stages) {
            if (isSaverTarget(*stage)) {
                leadScreenIndex = stage->screenIndex;
                break;
            }
        }
    }
    if (event.type == "pellet" && sharedPond) {
        sharedPond->attractNeighbourKoi(screenIndex);
    }
    sound->playSceneEventSound(event, screenIndex == leadScreenIndex);
}

void AppDelegate::triggerWaveDrivenMelodyStep(bool isStrong, double nx, double strength, double minInterval) {
    sound->triggerWaveDrivenMelodyStep(isStrong, nx, strength, minInterval);
}
