// The koi school's side of the scene: set-up, the koi phase of the frame step and the shared
// formulas. The school's rules (locomotion, moods, feeding, portals, births, the pond file and the
// economy) plug into the hooks marked below.
#include <algorithm>
#include <cmath>

#include "shared/scene/SceneSimulation.h"

namespace {

constexpr int kMaxKoi = 28;

} // namespace

float SceneSimulation::koiVerticalStretch(float v) const {
    const float h = std::max(cartridge.horizonUv, 0.08f);
    const float r = std::clamp((h - v) / h, 0.04f, 1.0f);
    return 1.72f - 0.38f * std::pow(r, 0.65f);
}

float SceneSimulation::koiDepthScale(float v) const {
    const float h = std::max(cartridge.horizonUv, 0.08f);
    const float r = std::clamp((h - v) / h, 0.04f, 1.0f);
    const float c = koiScreenScale > 1.05f ? 0.45f : 0.36f;
    return c + (1.02f - c) * std::pow(r, 0.7f);
}

void SceneSimulation::setupKoiSchool(int requestedCount) {
    const int capacity = cartridge.waterEnabled ? std::clamp(requestedCount, 0, kMaxKoi) : 0;
    maxKoiCapacity = capacity;
    koiSchool.clear();
    koiBiteRing.fill(KoiBiteSlot{});
    koiBiteCursor = 0;
    activeKoiBitesScratch.clear();
    pondBreedingMeter = 0;
    lastBirthSimTime = simTimeSec - 100;
    koiSaveDirty = false;
    if (capacity == 0) {
        koiCount = 0;
        koiGpuInstances.clear();
        koiSortOrder.clear();
        return;
    }
    // Hook: load the pond of cartridge.pondSaveId, raise maxKoiCapacity to the saved fish, take the
    // coin and counter values and make the saved fish into koiSchool.
    koiCount = static_cast<int>(koiSchool.size());
    koiGpuInstances.assign(static_cast<std::size_t>(std::max(maxKoiCapacity, kMaxKoi)), KoiInstanceGPU{});
    koiSortOrder.resize(static_cast<std::size_t>(koiCount));
    for (int i = 0; i < koiCount; ++i) {
        koiSortOrder[static_cast<std::size_t>(i)] = i;
    }
    // Hook: a pond without a coin count is saved at once when the scene may write.
}

void SceneSimulation::recoverPetalSuction(const Frame& f) {
    const float grow = 3.5f * f.dt;
    for (std::size_t i = 0; i < petalSuctionScale.size(); ++i) {
        if (petalClaimedByKoi[i] < 0 && petalSuctionScale[i] < 1) {
            petalSuctionScale[i] = std::min(petalSuctionScale[i] + grow, 1.0f);
        }
    }
}

void SceneSimulation::stepKoiPhase(const Frame& f) {
    activeKoiBitesScratch.clear();
    if (koiCount < 1 || !cartridge.waterEnabled) {
        return;
    }
    recoverPetalSuction(f);
    // Hooks, in this order:
    //  - breeding trickle (adult count, meter);
    //  - pond event timers and the spar, schooling and startle events;
    //  - every fish's turn, on a copy written back at the end of its turn;
    //  - pending exits through the portals;
    //  - births and the pond autosave (koiSaveDirty, 6 s after lastKoiAutoSaveSimTime);
    //  - live bites into activeKoiBitesScratch;
    //  - draw order (koiSortOrder) and koiGpuInstances.
}
