// Koi draw records: the depth order and one KoiInstanceGPU per fish.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

// Sorts the school by depth and writes one GPU record per fish in that order, so record r belongs
// to fish koiSortOrder[r], not to fish r. The order is kept between calls and rebuilt only when
// its length no longer matches koiCount, which leaves the insertion sort little to do while depths
// change slowly. Each record carries the pose, the swim animation, the look and a screen rectangle
// that encloses the bent body. Fish beyond the size of koiGpuInstances get no record, so code that
// adds fish must grow that buffer first.
void SceneSimulation::writeKoiRecords(const KoiFrame& k) {
    if (koiSortOrder.size() != static_cast<std::size_t>(koiCount)) {
        resetKoiSortOrder();
    }
    if (koiCount >= 2) {
        // Insertion sort by depth, deepest first; equal depths keep their order.
        for (int a = 1; a < koiCount; ++a) {
            const int idx = koiSortOrder[static_cast<std::size_t>(a)];
            const float depth = koiSchool[static_cast<std::size_t>(idx)].submerge;
            int b = a - 1;
            while (b >= 0 &&
                   koiSchool[static_cast<std::size_t>(koiSortOrder[static_cast<std::size_t>(b)])].submerge <
                       depth) {
                koiSortOrder[static_cast<std::size_t>(b + 1)] = koiSortOrder[static_cast<std::size_t>(b)];
                --b;
            }
            koiSortOrder[static_cast<std::size_t>(b + 1)] = idx;
        }
    }
    const CoverUvMapping& m = k.mapping;
    const int records = std::min(koiCount, static_cast<int>(koiGpuInstances.size()));
    for (int r = 0; r < records; ++r) {
        const KoiState& F = koiSchool[static_cast<std::size_t>(koiSortOrder[static_cast<std::size_t>(r)])];
        const float stretch = koiVerticalStretch(F.v);
        const float depth = koiDepthScale(F.v);
        // The 0.018 floor also keeps 1 / b finite in the record below.
        const float b = std::max(depth * 0.112f * F.sizeScale * koiScreenScale, 0.018f);
        // The rectangle is centred midway between the fish's position and its second spine point,
        // so a bent tail stays inside. Until the spine is set up, the position alone serves.
        const float cu = F.spineInitialized ? (F.u + F.spine2U) / 2 : F.u;
        const float cv = F.spineInitialized ? (F.v + F.spine2V) / 2 : F.v;
        const float sh = std::sin(F.heading), chp = std::cos(F.heading) / std::max(stretch, 1.05f);
        const float len = std::max(std::hypot(sh, chp), 0.48f);
        const float sn = sh / len, cn = chp / len;
        const float du = (cu - F.u) * k.aspect, dv = cv - F.v;
        // The body reaches 0.44 b ahead of the position, 0.7 b behind it and 0.56 b sideways. du
        // and dv move those ends to the new centre, and the farther end decides the half size.
        // Dividing by aspect returns to lake u units, and the constant is a margin.
        const float halfU = (0.56f * b * std::fabs(cn) +
                             std::max(std::fabs(0.44f * b * sh - du), std::fabs(0.7f * b * sh + du))) /
                                k.aspect +
                            0.026f;
        const float halfV = 0.56f * b * std::fabs(sn) +
                            std::max(std::fabs(0.44f * b * chp - dv), std::fabs(0.7f * b * chp + dv)) +
                            0.024f;
        const int code = koiSpeciesCode(F.signedVariant);
        const float grown = std::clamp((F.sizeScale - 0.5f) / 1.05f, 0.0f, 1.0f);
        // Packs two values into one float: the whole part is the species code and the fraction,
        // 0.05 to 0.90, is growth, so it never spills into the next code. Code 3 at size 1.025
        // gives 3.475. The sign of signedVariant is put back afterwards.
        float variety = static_cast<float>(code) + 0.05f + 0.85f * grown;
        if (F.signedVariant < 0) {
            variety = -variety;
        }
        KoiInstanceGPU& g = koiGpuInstances[static_cast<std::size_t>(r)];
        g.pose = {F.u, F.v, F.heading, F.tailBend};
        g.anim = {F.swimPhase, F.swimAmp, F.turnBend, 1 / b};
        g.look = {variety, stretch, F.submerge, F.gulpPulse};
        // Maps lake coordinates to 0..1 across the view and then to -1..1. Half sizes double for
        // the same reason but take no offset.
        g.tileBounds = {2 * ((cu - m.center.x - m.parallaxShift.x) / m.scale.x + 0.5f) - 1,
                        2 * ((cv - m.center.y - m.parallaxShift.y) / m.scale.y + 0.5f) - 1,
                        2 * halfU / m.scale.x, 2 * halfV / m.scale.y};
    }
}
