#include "engine/AppDelegate.h"

// The studio link: state snapshots and commands.

void AppDelegate::publishStateIfStudioRunning() {}
