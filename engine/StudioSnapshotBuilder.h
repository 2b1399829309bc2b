#pragma once

#include "engine/EngineFacade.h"
#include "shared/link/StudioStateSnapshot.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The engine's whole state as one snapshot for the studio, read afresh from the engine at every call.
// Building it sets the mixer's master volume to the global master volume (in the engine too). Main
// thread.

// `anchor` is the pointer's place in global points when the engine opens the studio, else none.
StudioStateSnapshot buildStudioStateSnapshot(EngineFacade& engine, bool openPondTab,
                                             std::optional<std::pair<double, double>> anchor);

// One entry per connected screen, in the screen list's order.
std::vector<DisplayBackdropConfig> displayBackdropConfigs(EngineFacade& engine);
DisplayBackdropConfig displayBackdropConfig(EngineFacade& engine,
                                            const std::vector<platform::ScreenInfo>& screens, int index,
                                            const std::string& sharedPondId);

// The pond part: the defaults when no stage keeps the shared pond.
PondStateSnapshot pondStateSnapshot(EngineFacade& engine);

// The stages whose theme keeps the active theme's pond (with or without fish on them), left to right.
std::vector<StudioStage*> pondStudioStages(EngineFacade& engine);

// The stage whose scene is `scene`; none when no stage has it.
StudioStage* studioStageOf(EngineFacade& engine, const SceneSimulation& scene);
