#include "engine/StudioCommands.h"
#include "engine/StudioSnapshotBuilder.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

// The pond sheet: feed, adopt, sell, lock, rename, summon and reset, on the stage that holds the fish.

namespace studio_commands {

namespace {

StudioStage* firstPrimaryStageWithKoi(const std::vector<StudioStage*>& stages) {
    for (StudioStage* stage : stages) {
        if (stage->isPrimary() && stage->simulation().koiCount > 0) {
            return stage;
        }
    }
    return nullptr;
}

StudioStage* firstStageWithKoi(const std::vector<StudioStage*>& stages) {
    for (StudioStage* stage : stages) {
        if (stage->simulation().koiCount > 0) {
            return stage;
        }
    }
    return nullptr;
}

StudioStage* firstStageHoldingFish(const std::vector<StudioStage*>& stages, const std::string& id) {
    for (StudioStage* stage : stages) {
        for (const KoiState& koi : stage->simulation().koiSchool) {
            if (koi.id == id) {
                return stage;
            }
        }
    }
    return nullptr;
}

StudioStage* stageWithFewestKoi(const std::vector<StudioStage*>& stages) {
    StudioStage* fewest = nullptr;
    for (StudioStage* stage : stages) {
        if (!fewest || stage->simulation().koiCount < fewest->simulation().koiCount) {
            fewest = stage;
        }
    }
    return fewest;
}

// The target's banner becomes the pond's, shown on every pond stage.
void handOverBanner(EngineFacade& engine, StudioStage& target) {
    if (SharedPond* pond = engine.sharedPondModel()) {
        pond->sharedPondBanner = target.simulation().pondStatusBanner;
        pond->refreshPondBanner();
    }
}

void savePond(EngineFacade& engine, bool force) {
    if (SharedPond* pond = engine.sharedPondModel()) {
        pond->saveSharedPond(force);
    }
}

// Runs `operation` on the pond stage that holds the fish, then hands its banner over and saves.
template <typename Operation>
void onFishStage(EngineFacade& engine, const std::string& id, bool handBanner, Operation operation) {
    StudioStage* target = firstStageHoldingFish(pondStudioStages(engine), id);
    if (target) {
        operation(target->simulation());
        if (handBanner) {
            handOverBanner(engine, *target);
        }
        savePond(engine, true);
    }
    publish(engine);
}

} // namespace

void pondFeed(EngineFacade& engine, const StudioIPCCommand&) {
    const std::vector<StudioStage*> stages = pondStudioStages(engine);
    StudioStage* target = firstPrimaryStageWithKoi(stages);
    if (!target) {
        target = firstStageWithKoi(stages);
    }
    if (!target && !stages.empty()) {
        target = stages.front();
    }
    if (target) {
        target->simulation().dropFoodPellets();
    }
    savePond(engine, false);
    publish(engine);
}

void pondAdopt(EngineFacade& engine, const StudioIPCCommand& command) {
    const int species = static_cast<int>(command.intValue.value_or(1));
    const std::vector<StudioStage*> stages = pondStudioStages(engine);
    SharedPond* pond = engine.sharedPondModel();
    const int total = pond ? pond->pondFishCount() : 0;
    StudioStage* target = stageWithFewestKoi(stages);
    if (!target) {
        const std::vector<StudioStage*> all = engine.studioStages();
        target = all.empty() ? nullptr : all.front();
    }
    if (!target) {
        publish(engine);
        return;
    }
    target->simulation().adoptKoi(species, total);
    handOverBanner(engine, *target);
    savePond(engine, true);
    publish(engine);
}

void pondSell(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& id = *command.stringValue;
    onFishStage(engine, id, true, [&](SceneSimulation& scene) { scene.releaseKoiForCoins(id); });
}

void pondToggleLock(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& id = *command.stringValue;
    onFishStage(engine, id, true, [&](SceneSimulation& scene) { scene.toggleKoiLock(id); });
}

void pondRename(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::string& id = *command.key;
    const std::string name = command.stringValue.value_or("");
    onFishStage(engine, id, false, [&](SceneSimulation& scene) { scene.renameKoi(id, name); });
}

void pondSummon(EngineFacade& engine, const StudioIPCCommand& command) {
    if (StudioStage* target = firstStageHoldingFish(pondStudioStages(engine), *command.stringValue)) {
        target->simulation().summonKoi(*command.stringValue);
    }
}

void pondReset(EngineFacade& engine, const StudioIPCCommand&) {
    SharedPond* pond = engine.sharedPondModel();
    if (pond && !pond->sharedPondThemeId.empty()) {
        // The pond's writer puts the starter pond in after the saves queued before, and the pond is
        // dealt out again; the banner tells whether the file could be rewritten.
        pond->resetSharedPond([&engine](bool) { publish(engine); });
        return;
    }
    const std::vector<StudioStage*> stages = engine.studioStages();
    if (!stages.empty()) {
        stages.front()->simulation().resetPond();
    }
    publish(engine);
}

} // namespace studio_commands
