#include "engine/AppDelegate.h"

// The sound engine's synchronisation with the engine's settings.

void AppDelegate::syncAudioEngine() {
    publishStateIfStudioRunning();
}
