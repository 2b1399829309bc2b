#include "engine/AppDelegate.h"

// One stage per screen.

void AppDelegate::rebuildStages() {}

std::vector<PondStage*> AppDelegate::pondStages() const {
    return {};
}
