// The scene's pond: loading and saving the pond file, the conversions between live koi and pond
// records, the shared pond's hand-out and koi arriving from a neighbouring screen.
#include <algorithm>
#include <cmath>

#include "shared/scene/KoiRules.h"
#include "shared/scene/SceneSimulation.h"

namespace {

// Upper limit of the live school, whatever a pond file or a shared pond lists. The school, the
// sort order and the exit packets reserve this much up front.
constexpr int kMaxKoi = 28;
constexpr float kPi = 3.14159265f;
constexpr float kTwoPi = 6.283185307f;
// One hundred full turns, so wrapping by it leaves the swim pose unchanged.
constexpr float kPhaseWrap = 628.3185f;
// Counters are clamped to this on the way in and out, which leaves room for adding before an int
// overflows.
constexpr int kCountCap = 1'000'000'000;

float finiteOr(float x, float fallback) {
    return std::isfinite(x) ? x : fallback;
}

// Brings a finite angle into -pi..pi: 4.0 becomes about -2.28. Infinity would give a value that is
// not a number, so the caller tests first.
float wrapAngle(float a) {
    a = std::fmod(a, kTwoPi);
    if (a > kPi) {
        a -= kTwoPi;
    } else if (a < -kPi) {
        a += kTwoPi;
    }
    return a;
}

} // namespace

// Uses the clock supplied to the scene if there is one, otherwise the system time.
double SceneSimulation::wallClock() const {
    return wallClockSeconds_ ? wallClockSeconds_() : KoiPondFile::wallClockNow();
}

std::filesystem::path SceneSimulation::pondSaveDirectory() {
    return KoiPondFile::pondSaveDirectory();
}

std::filesystem::path SceneSimulation::pondSaveURL(std::string_view pondId) {
    return KoiPondFile::pondSaveURL(pondId);
}

// Reads the system time directly, so a clock supplied to a scene has no effect here.
SceneSimulation::KoiPondSaveData SceneSimulation::makeStarterPond() {
    return KoiPondFile::makeStarterPond(KoiPondFile::wallClockNow());
}

SceneSimulation::KoiPondSaveData SceneSimulation::loadPond(std::string_view pondId, bool allowWrite) const {
    return KoiPondFile::loadPond(pondId, allowWrite, wallClock());
}

void SceneSimulation::releasePondFileOwnership() {
    // The saves handed over while this scene owned the file land before anyone else may write it.
    waitForPondSaves();
    pondFileLock_.release();
    pondFileLockId_.clear();
}

// Puts the order back to 0, 1, 2 and so on. It must follow a change of koiCount, or the old order
// could name koi that no longer exist or miss new ones.
void SceneSimulation::resetKoiSortOrder() {
    koiSortOrder.resize(static_cast<std::size_t>(koiCount));
    for (int i = 0; i < koiCount; ++i) {
        koiSortOrder[static_cast<std::size_t>(i)] = i;
    }
}

// Rebuilds the whole school from the pond file. The order matters: settle who owns the file, wait
// for queued saves, load, build the koi, and only then save if something was missing.
void SceneSimulation::setupKoiSchool(int requestedCount) {
    const int capacity = cartridge.waterEnabled ? std::clamp(requestedCount, 0, kMaxKoi) : 0;
    maxKoiCapacity = capacity;
    koiSchool.clear();
    koiBiteRing.fill(KoiBiteSlot{});
    koiBiteCursor = 0;
    activeKoiBitesScratch.clear();
    pondBreedingMeter = 0;
    // Dates the last birth well before now, so a fresh school does not look as if it had just
    // bred.
    lastBirthSimTime = simTimeSec - 100;
    koiSaveDirty = false;
    pendingExitCount_ = 0;
    // Without koi the scene has no use for the file, so it also gives up its claim and another
    // scene can take it.
    if (capacity == 0) {
        releasePondFileOwnership();
        koiCount = 0;
        koiGpuInstances.clear();
        koiSortOrder.clear();
        return;
    }
    // Only one scene outside a shared pond writes a pond file; the others show it without saving.
    if (!isReadOnlyPreview && !isCoordinatedMultiStagePond) {
        if (!pondFileLock_.held() || pondFileLockId_ != cartridge.pondSaveId) {
            pondFileLock_ = KoiPondFile::PondFileLock::acquire(cartridge.pondSaveId);
            // The id is kept only if the lock was obtained; after a failure the next setup tries
            // again.
            pondFileLockId_ = pondFileLock_.held() ? cartridge.pondSaveId : std::string();
        }
        // The owner's writer is made here, so that the frames that save allocate nothing.
        if (pondFileLock_.held() && !pondSaveWorker_) {
            pondSaveWorker_ =
                std::make_unique<PondSaveWorker>(KoiPondFile::maxStoredFish, PondSaveWorker::kTextCapacity);
        }
    } else {
        releasePondFileOwnership();
    }
    // A missing file may be created only by a scene that holds the lock and is neither a preview
    // nor part of a shared pond.
    const bool writeIfMissing =
        allowInitialDiskWrite && !isCoordinatedMultiStagePond && !isReadOnlyPreview && pondFileLock_.held();
    // Saves still queued must reach the disk first, or the load would read an older pond and lose
    // the latest changes.
    waitForPondSaves();
    const KoiPondSaveData pond = loadPond(cartridge.pondSaveId, writeIfMissing);
    const int saved = static_cast<int>(pond.fishes.size());
    // Saved koi can raise the requested capacity: 10 requested with 14 saved gives 14, and never
    // more than 28.
    maxKoiCapacity = std::min(std::max(capacity, saved), kMaxKoi);
    pondCoins = pond.pondCoins ? std::clamp(*pond.pondCoins, 0, kCountCap) : 120;
    totalUserFeedsCount = std::clamp(pond.totalUserFeeds, 0, kCountCap);
    totalPondBirthsCount = std::clamp(pond.totalBirths, 0, kCountCap);
    koiSchool.reserve(kMaxKoi);
    const int n = std::min(saved, maxKoiCapacity);
    for (int i = 0; i < n; ++i) {
        koiSchool.push_back(makeKoiState(pond.fishes[static_cast<std::size_t>(i)], i, n));
    }
    koiCount = static_cast<int>(koiSchool.size());
    // Sized for the full limit at once, so that koi arriving later fit without a new allocation.
    koiGpuInstances.assign(static_cast<std::size_t>(std::max(maxKoiCapacity, kMaxKoi)), KoiInstanceGPU{});
    koiSortOrder.reserve(kMaxKoi);
    resetKoiSortOrder();
    exitPackets_.resize(kMaxKoi);
    // A pond without a coin count got the default of 120 above, which is written back at once.
    // This has to come last, because the save copies the finished school.
    if (!pond.pondCoins && writeIfMissing) {
        koiSaveDirty = true;
        savePond(true);
    }
}

SceneSimulation::KoiSavedFish SceneSimulation::makeSavedFish(const KoiState& fish,
                                                             std::optional<int> preferredScreenSlot) const {
    KoiSavedFish saved;
    saved.id = fish.id;
    saved.customName = fish.customName;
    saved.generation = fish.generation;
    saved.signedVariant = fish.signedVariant;
    // Stores the size the koi is growing toward, not its momentary size, so growth under way is
    // not lost. makeKoiState starts a loaded koi at that size.
    saved.sizeScale = fish.targetSizeScale;
    saved.geneticMax = fish.geneticMax;
    saved.mealsEaten = fish.mealsEaten;
    saved.trust = fish.trust;
    saved.parentId = fish.parentId;
    saved.bornAt = fish.bornAt;
    saved.isLocked = fish.isLocked;
    saved.preferredScreenSlot = preferredScreenSlot;
    KoiPondFile::applyValueRules(saved, wallClock());
    return saved;
}

// Identity, growth and trust come from the record; place and motion are random. i and n only
// choose the koi's cell in a starting grid that spreads the school over the water.
KoiState SceneSimulation::makeKoiState(const KoiSavedFish& f, int i, int n) {
    const float h = cartridge.horizonUv;
    // Lower edge for placing koi, 0.095 short of the horizon: 0.5 gives 0.405. A horizon below
    // 0.16 counts as 0.16, and an unusable one falls back to 0.395.
    const float w = !std::isfinite(h) ? 0.395f : h < 0.95f ? std::max(h, 0.16f) - 0.095f : 0.855f;
    const int c = koiSpeciesCode(f.signedVariant);
    const float s = std::isfinite(f.sizeScale) ? std::clamp(f.sizeScale, 0.28f, 2.15f) : 0.4f;

    const int count = std::max(n, 1);
    // Three to five columns and at least two rows: 10 koi make 4 columns and 3 rows, and koi 5
    // lands in column 1, row 1.
    const int columns = std::clamp(static_cast<int>(std::ceil(std::sqrt(static_cast<double>(count)))), 3, 5);
    const int rows = std::max((count + columns - 1) / columns, 2);
    const int column = i % columns;
    const int row = (i / columns) % rows;

    KoiState k;
    // The jitter stays inside the middle of the cell, so neighbours do not start on top of each
    // other: column 1 of 4 gives u from 0.305 to 0.445.
    k.u =
        std::clamp((static_cast<float>(column) + random_.uniform(0.22f, 0.78f)) / static_cast<float>(columns),
                   0.1f, 0.9f);
    const float m = std::max(w, 0.11f);
    k.v = std::max(m - 0.075f, 0.05f) * (static_cast<float>(row) + random_.uniform(0.2f, 0.8f)) /
              static_cast<float>(rows) +
          0.07f;
    k.v = std::max(std::min(k.v, m), 0.075f);

    float tempo = 0;
    // Smaller koi get a quicker tempo. Species code 7 counts with the largest whatever its size.
    if (c == 7 || s > 1.55f) {
        tempo = random_.uniform(0.9f, 1.06f);
    } else if (s >= 0.92f) {
        tempo = random_.uniform(0.95f, 1.15f);
    } else {
        tempo = random_.uniform(1.04f, 1.26f);
    }
    k.personalityTempo = tempo;

    // The rules work on a copy, from which only bornAt, mealsEaten and trust are taken; the other
    // numbers are limited here.
    KoiSavedFish rules = f;
    KoiPondFile::applyValueRules(rules, wallClock());
    k.id = f.id;
    k.customName = f.customName;
    k.parentId = f.parentId;
    k.generation = std::clamp(f.generation, 1, 9999);
    k.bornAt = rules.bornAt;
    k.mealsEaten = rules.mealsEaten;
    k.trust = rules.trust;
    k.isLocked = f.isLocked.value_or(false);
    float g = std::isfinite(f.geneticMax) ? f.geneticMax : 1.25f;
    g = c == 5 ? std::clamp(g, 0.66f, 1.02f) : std::clamp(g, 0.68f, 2.15f);
    k.geneticMax = g;
    // The size may not exceed the genetic maximum: 1.4 with a maximum of 1.02 starts at 1.02. Size
    // and target are equal, so the koi does not begin by growing.
    k.sizeScale = k.targetSizeScale = std::min(s, g);
    // Rebuilt from the species code, with only the sign taken from the record, so a value that is
    // not finite cannot get through.
    k.signedVariant = std::isfinite(f.signedVariant) && f.signedVariant < 0 ? -static_cast<float>(c)
                                                                            : static_cast<float>(c);
    const float depth = std::clamp(koiBaseSubmerge(c, s) + random_.uniform(-0.05f, 0.06f), 0.2f, 0.64f);
    k.baseSubmerge = k.submerge = k.targetSubmerge = depth;
    k.speed = k.targetSpeed = koiBaseSpeed(c, s, tempo) * random_.uniform(0.85f, 1.35f);
    k.heading = random_.uniform(-kPi, kPi);
    k.swimPhase = random_.uniform(0, kTwoPi);
    k.swimAmp = k.targetSwimAmp = (c == 5 || c == 6) ? 0.72f : 0.58f;
    // Staggered by index so the school does not turn to food all at once: koi 10 waits 3.0 to 3.9,
    // koi 0 only 0.2 to 1.1.
    k.eatCooldown = 0.28f * static_cast<float>(i) + random_.uniform(0.2f, 1.1f);
    k.kickTimer = random_.uniform(0.4f, 2.6f);
    k.kickBoost = random_.uniform(0.15f, 0.85f);
    k.socialCooldown = random_.uniform(1.2f, 4.5f);
    pickKoiWanderGoal(k, 0.02f, 0.98f);
    return k;
}

// Chooses who writes: nobody for a preview or a scene without the lock, the shared pond if it has
// a handler, otherwise this scene's own writer. An unforced call does nothing unless something
// changed.
void SceneSimulation::savePond(bool force) {
    if (maxKoiCapacity <= 0) {
        return;
    }
    // A read-only preview, and a scene whose pond file another scene owns, never write.
    const bool ownWriter = isCoordinatedMultiStagePond || pondFileLock_.held();
    if (isReadOnlyPreview || !ownWriter) {
        // Clearing the flag and stamping the time keeps a scene that may not write from trying
        // again each frame.
        koiSaveDirty = false;
        lastKoiAutoSaveSimTime = simTimeSec;
        return;
    }
    if (!force && !koiSaveDirty) {
        return;
    }
    // The request is passed on before any lock or writer is touched, and koiSaveDirty is not
    // cleared in this branch.
    if (isCoordinatedMultiStagePond && onPondSaveRequested) {
        lastKoiAutoSaveSimTime = simTimeSec;
        onPondSaveRequested(force);
        return;
    }
    if (isCoordinatedMultiStagePond && !pondFileLock_.held()) {
        // A coordinated scene left without its shared pond saves on its own only as the owner.
        pondFileLock_ = KoiPondFile::PondFileLock::acquire(cartridge.pondSaveId);
        pondFileLockId_ = pondFileLock_.held() ? cartridge.pondSaveId : std::string();
        if (!pondFileLock_.held()) {
            koiSaveDirty = false;
            lastKoiAutoSaveSimTime = simTimeSec;
            return;
        }
    }
    if (!pondSaveWorker_) {
        pondSaveWorker_ =
            std::make_unique<PondSaveWorker>(KoiPondFile::maxStoredFish, PondSaveWorker::kTextCapacity);
    }
    const double now = wallClock();
    // A failed write waits for the next autosave interval instead of retrying every frame.
    lastKoiAutoSaveSimTime = simTimeSec;
    // A forced save (a change the user made, a birth) is never refused: the writer holds its lock only
    // to swap records, never across the write. The periodic autosave skips a frame instead of waiting.
    const auto fill = [&](PondSaveWorker::Save& save) { fillPondSave(save, now); };
    // The fill function holds this call's locals by reference, so it must run before savePond
    // returns.
    if (force) {
        pondSaveWorker_->post(fill);
        pondSaveRetry_ = false;
    } else {
        pondSaveRetry_ = !pondSaveWorker_->tryPost(fill);
    }
    // A refused autosave leaves the koi marked as changed, so the state is not forgotten and a
    // later call can post it.
    if (!pondSaveRetry_) {
        koiSaveDirty = false;
    }
}

// Copied in place into the writer's reserved record: a frame that saves allocates nothing.
void SceneSimulation::fillPondSave(PondSaveWorker::Save& save, double now) const {
    save.pondId = cartridge.pondSaveId;
    save.pondCoins = std::clamp(pondCoins, 0, kCountCap);
    save.totalUserFeeds = std::clamp(totalUserFeedsCount, 0, kCountCap);
    save.totalBirths = std::clamp(totalPondBirthsCount, 0, kCountCap);
    save.now = now;
    // The record only grows. After a save of 12 koi, one of 9 leaves three old entries behind, so
    // fishCount and not the size of the list says how many are valid.
    if (save.fishes.size() < koiSchool.size()) {
        save.fishes.resize(koiSchool.size());
    }
    save.fishCount = koiSchool.size();
    for (std::size_t i = 0; i < koiSchool.size(); ++i) {
        const KoiState& fish = koiSchool[i];
        PondSaveWorker::Fish& out = save.fishes[i];
        out.id = fish.id;
        out.customName = fish.customName;
        // Without a parent the old parentId text stays in the reused entry, so it means something
        // only when this flag is set.
        out.hasParentId = fish.parentId.has_value();
        if (fish.parentId) {
            out.parentId = *fish.parentId;
        }
        out.generation = fish.generation;
        out.signedVariant = fish.signedVariant;
        out.sizeScale = fish.targetSizeScale;
        out.geneticMax = fish.geneticMax;
        out.mealsEaten = fish.mealsEaten;
        out.trust = fish.trust;
        out.bornAt = fish.bornAt;
        out.isLocked = fish.isLocked;
    }
}

// Blocks until the writer is done. Without a writer nothing has been queued and it returns at
// once.
void SceneSimulation::waitForPondSaves() const {
    if (pondSaveWorker_) {
        pondSaveWorker_->flush();
    }
}

// Replaces the whole school with the koi the shared pond hands this scene, without reading a file.
// Place and motion are drawn afresh, since the records carry none.
void SceneSimulation::applySharedPond(const std::vector<KoiSavedFish>& fishes, int coins, int feeds,
                                      int births, int capacity) {
    const int listed = static_cast<int>(std::min<std::size_t>(fishes.size(), kMaxKoi));
    maxKoiCapacity = cartridge.waterEnabled ? std::min(std::max(capacity, listed), kMaxKoi) : 0;
    koiSchool.clear();
    // Claims hold school indices, which mean nothing once the school is replaced; a stale one
    // would tie a petal to an unrelated koi.
    std::fill(petalClaimedByKoi.begin(), petalClaimedByKoi.end(), -1);
    std::fill(petalSuctionScale.begin(), petalSuctionScale.end(), 1.0f);
    // The state has just come from the shared pond, so there is nothing new to save.
    koiSaveDirty = false;
    pendingExitCount_ = 0;
    if (maxKoiCapacity <= 0) {
        koiCount = 0;
        koiGpuInstances.clear();
        koiSortOrder.clear();
        return;
    }
    pondCoins = std::clamp(coins, 0, kCountCap);
    totalUserFeedsCount = std::clamp(feeds, 0, kCountCap);
    totalPondBirthsCount = std::clamp(births, 0, kCountCap);
    const int k = std::min(listed, maxKoiCapacity);
    koiSchool.reserve(kMaxKoi);
    for (int j = 0; j < k; ++j) {
        koiSchool.push_back(makeKoiState(fishes[static_cast<std::size_t>(j)], j, k));
    }
    koiCount = static_cast<int>(koiSchool.size());
    koiGpuInstances.assign(static_cast<std::size_t>(std::max(maxKoiCapacity, kMaxKoi)), KoiInstanceGPU{});
    koiSortOrder.reserve(kMaxKoi);
    resetKoiSortOrder();
    exitPackets_.resize(kMaxKoi);
}

// Takes in a koi that swam over from a neighbouring screen. A full pond or an id already present
// drops the packet without telling the sender.
void SceneSimulation::receiveTransferredKoi(const KoiTransferPacket& p, int side, float viewWidth,
                                            float viewHeight) {
    if (maxKoiCapacity <= 0 || koiCount >= maxKoiCapacity || indexOfKoi(p.saved.id)) {
        return;
    }
    const CoverUvMapping m = coverMapping(std::max(viewWidth, 1.0f), std::max(viewHeight, 1.0f));
    // The visible range of u: centre 0.5 and scale 0.8 give 0.1 to 0.9. The koi starts 5.2 percent
    // of the scale outside it, here at 0.058 from the left, so it swims into view.
    const float left = m.center.x - m.scale.x / 2, right = m.center.x + m.scale.x / 2;
    const float hh =
        std::isfinite(cartridge.horizonUv) ? std::clamp(cartridge.horizonUv, 0.16f, 0.95f) : 0.49f;

    // Fills every field as for a loaded koi first; the lines below then replace the random motion
    // with that of the packet, so the swim goes on across the gap.
    KoiState k = makeKoiState(p.saved, koiCount, koiCount + 1);
    const bool fromLeft = side < 0;
    k.u = fromLeft ? left - 0.052f * m.scale.x : right + 0.052f * m.scale.x;
    // vRatio is a share of the water's height, so screens with different horizons match: a horizon
    // of 0.49 and a ratio of 0.5 give 0.247.
    k.v = 0.068f + std::max(hh - 0.132f, 0.06f) * std::clamp(finiteOr(p.vRatio, 0.45f), 0.08f, 0.92f);
    k.heading = std::isfinite(p.heading) ? wrapAngle(p.heading) : 0;
    k.angVel = std::isfinite(p.angVel) ? std::clamp(0.65f * p.angVel, -6.0f, 6.0f) : 0;
    k.speed = k.targetSpeed = std::isfinite(p.speed) ? std::clamp(p.speed, 0.004f, 0.25f) : 0.025f;
    k.submerge = std::isfinite(p.submerge) ? std::clamp(p.submerge, 0.06f, 0.96f) : k.baseSubmerge;
    k.targetSubmerge =
        std::isfinite(p.targetSubmerge) ? std::clamp(p.targetSubmerge, 0.06f, 0.96f) : k.submerge;
    float phase = std::isfinite(p.swimPhase) ? p.swimPhase : 0;
    if (phase < 0 || phase >= kPhaseWrap) {
        phase = std::fmod(phase, kPhaseWrap);
        if (phase < 0) {
            phase += kPhaseWrap;
        }
        // A tiny negative remainder plus the wrap can round up to the wrap itself, which would lie
        // just outside the range.
        if (phase >= kPhaseWrap) {
            phase = 0;
        }
    }
    k.swimPhase = phase;
    k.swimAmp = std::isfinite(p.swimAmp) ? std::clamp(p.swimAmp, 0.15f, 1.6f) : 0.72f;
    k.turnBend = std::isfinite(p.turnBend) ? std::clamp(p.turnBend, -0.82f, 0.82f) : 0;
    k.tailBend = std::isfinite(p.tailBend) ? std::clamp(p.tailBend, -1.22f, 1.22f) : 0;
    // The packet brings no spine, so it has to be laid out anew at the entry point.
    k.spineInitialized = false;
    k.targetPetalIdx = -1;
    k.eatCooldown = hasActivePellets ? 0.15f : random_.uniform(0.6f, 1.8f);
    const float span = std::max(right - left, 0.25f);
    // Aims 24 to 66 percent of the way into the view from the entry edge, so the koi does not turn
    // back at once. The long goal timer gives it time to get there.
    k.goalU =
        fromLeft ? left + span * random_.uniform(0.24f, 0.66f) : right - span * random_.uniform(0.24f, 0.66f);
    k.goalV = std::max(std::min(k.v + random_.uniform(-0.05f, 0.05f), hh - 0.065f), 0.075f);
    k.goalTimer = random_.uniform(10, 18);
    koiSchool.push_back(std::move(k));
    koiCount = static_cast<int>(koiSchool.size());
    if (static_cast<int>(koiGpuInstances.size()) < koiCount) {
        koiGpuInstances.assign(static_cast<std::size_t>(std::max(koiCount, kMaxKoi)), KoiInstanceGPU{});
    }
    resetKoiSortOrder();
}

// Searches the school in order and returns the first match. The index holds only until koi are
// added, removed or reordered, so it should be looked up again instead of stored.
std::optional<int> SceneSimulation::indexOfKoi(std::string_view id) const {
    // No fish has an empty id; the fish whose turn it is has its texts moved out of the school.
    if (id.empty()) {
        return std::nullopt;
    }
    for (std::size_t i = 0; i < koiSchool.size(); ++i) {
        if (koiSchool[i].id == id) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}
