// Koi portals at the screen edges: the transfer packet, carrying out the exits, repairing the school
// after a fish is gone and sending fish toward a neighbour.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

SceneSimulation::KoiTransferPacket SceneSimulation::makeTransferPacket(const KoiState& F, float H) const {
    KoiTransferPacket p;
    p.saved = makeSavedFish(F, std::nullopt);
    // The height is stored as a share of the band between the margins, so it does not depend on
    // this screen's H. With H 0.5, v 0.25 gives 0.185 / 0.37 = 0.5. The 0.06 floor keeps the
    // divisor positive when H is very small.
    p.vRatio = std::clamp((F.v - 0.065f) / std::max(H - 0.13f, 0.06f), 0.05f, 0.95f);
    p.heading = F.heading;
    p.angVel = F.angVel;
    p.speed = F.speed;
    p.submerge = F.submerge;
    p.targetSubmerge = F.targetSubmerge;
    p.swimPhase = F.swimPhase;
    p.swimAmp = F.swimAmp;
    p.turnBend = F.turnBend;
    p.tailBend = F.tailBend;
    return p;
}

// Erasing shifts every later fish down by one, so petal claims and rival indices are renumbered
// with it. Removing fish 2 frees a claim of 2, turns 5 into 4 and leaves 1 alone. The index is not
// checked here; the caller must pass a valid one.
void SceneSimulation::removeKoiAt(int index) {
    for (std::size_t s = 0; s < petalClaimedByKoi.size(); ++s) {
        int& claim = petalClaimedByKoi[s];
        if (claim == index) {
            claim = -1;
            petalSuctionScale[s] = 1;
        } else if (claim > index) {
            --claim;
        }
    }
    koiSchool.erase(koiSchool.begin() + index);
    koiCount = static_cast<int>(koiSchool.size());
    for (KoiState& fish : koiSchool) {
        if (fish.rivalIdx == index) {
            fish.rivalIdx = -1;
            fish.mood = KoiMood::calmGlide;
        } else if (fish.rivalIdx > index) {
            --fish.rivalIdx;
        }
    }
    resetKoiSortOrder();
}

void SceneSimulation::carryOutExits() {
    // Pending exits were recorded in index order; the highest index goes first.
    const int count = pendingExitCount_;
    pendingExitCount_ = 0;
    for (int e = count - 1; e >= 0; --e) {
        const PendingExit exit = pendingExits_[static_cast<std::size_t>(e)];
        // The last fish stays. A skipped exit is dropped rather than postponed, because the
        // pending count is already zero.
        if (koiCount < 2 || exit.index < 0 || exit.index >= koiCount) {
            continue;
        }
        removeKoiAt(exit.index);
        koiSaveDirty = true;
        if (onKoiExitedScreen) {
            onKoiExitedScreen(exit.side, exitPackets_[static_cast<std::size_t>(e)]);
        }
    }
}

void SceneSimulation::steerKoiTowardPortal(int direction, int count) {
    if (koiCount <= 1 || count <= 0 || direction == 0 || (direction > 0 && !hasRightPondPortal) ||
        (direction < 0 && !hasLeftPondPortal)) {
        return;
    }
    const CoverUvMapping m = coverMapping(lastScreenSize.x, lastScreenSize.y);
    const float leftU = m.center.x - m.scale.x / 2, rightU = m.center.x + m.scale.x / 2;
    const float W = std::max(rightU - leftU, 0.25f);
    // The 0.12 floor keeps the range for goalV below from turning empty at a low horizon.
    const float top = std::max(std::max(cartridge.horizonUv, 0.16f) - 0.075f, 0.12f);
    std::array<int, 28> candidates{};
    int n = 0;
    for (int i = 0; i < koiCount && n < static_cast<int>(candidates.size()); ++i) {
        const KoiState& f = koiSchool[static_cast<std::size_t>(i)];
        // Fish that are biting or heading for a petal keep their current goal.
        if (f.biteProg < 0 && f.targetPetalIdx < 0) {
            candidates[static_cast<std::size_t>(n++)] = i;
        }
    }
    std::stable_sort(candidates.begin(), candidates.begin() + n, [&](int a, int b) {
        const float ua = koiSchool[static_cast<std::size_t>(a)].u,
                    ub = koiSchool[static_cast<std::size_t>(b)].u;
        return direction > 0 ? ua > ub : ua < ub;
    });
    // Capping at koiCount - 1 leaves at least one fish behind: three fish and a count of 5 send
    // two at most.
    const int sent = std::min(std::min(std::max(koiCount - 1, 0), count), n);
    for (int c = 0; c < sent; ++c) {
        KoiState& f = koiSchool[static_cast<std::size_t>(candidates[static_cast<std::size_t>(c)])];
        // The goal lies past the visible edge. Edges at 0.1 and 0.9 give W 0.8 and a right-hand
        // goal of 1.044.
        f.goalU = direction > 0 ? rightU + 0.18f * W : leftU - 0.18f * W;
        f.goalV = random_.uniform(0.1f, top);
        f.goalTimer = 14;
        f.targetSpeed =
            1.45f * koiBaseSpeed(koiSpeciesCode(f.signedVariant), f.sizeScale, f.personalityTempo);
        f.kickBoost = std::max(0.75f, f.kickBoost);
    }
}
