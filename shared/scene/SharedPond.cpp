#include "shared/scene/SharedPond.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <unordered_set>

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/KoiRules.h"

namespace {

constexpr int kCountCap = 1'000'000'000;
constexpr int kMaxKoi = 28;

int capped(long long x) {
    return static_cast<int>(std::clamp<long long>(x, 0, kCountCap));
}

} // namespace

SharedPond::SharedPond(StageList stages, ActiveCartridge activeCartridge)
    : stages_(std::move(stages)), activeCartridge_(std::move(activeCartridge)),
      lifeToken_(std::make_shared<SharedPond*>(this)) {}

SharedPond::~SharedPond() {
    *lifeToken_ = nullptr;
}

std::vector<PondStage*> SharedPond::pondStages() const {
    const auto active = activeCartridge_ ? activeCartridge_() : std::nullopt;
    return active ? stagesOfPond(active->pondSaveId) : std::vector<PondStage*>{};
}

std::vector<PondStage*> SharedPond::stagesOfPond(const std::string& pondId) const {
    std::vector<PondStage*> out;
    if (!stages_) {
        return out;
    }
    for (PondStage* stage : stages_()) {
        SceneSimulation& scene = stage->simulation();
        if (scene.cartridge.pondSaveId == pondId && scene.cartridge.waterEnabled && scene.koiCount > 0) {
            out.push_back(stage);
        }
    }
    // Left to right; screens whose centres lie within 4 points of each other by screen index.
    for (std::size_t i = 1; i < out.size(); ++i) {
        for (std::size_t j = i; j > 0; --j) {
            PondStage* a = out[j - 1];
            PondStage* b = out[j];
            const double da = a->screenCenterX(), db = b->screenCenterX();
            const bool swap = std::fabs(da - db) <= 4 ? b->screenIndex() < a->screenIndex() : db < da;
            if (!swap) {
                break;
            }
            std::swap(out[j - 1], out[j]);
        }
    }
    return out;
}

int SharedPond::totalKoiCount(int start, const std::vector<PondStage*>& stages) {
    long long total = start;
    for (PondStage* stage : stages) {
        total += stage->simulation().koiCount;
    }
    return capped(total);
}

int SharedPond::pondFishCount() const {
    return capped(static_cast<long long>(totalKoiCount(0, pondStages())) +
                  static_cast<long long>(parkedPondFishes.size()));
}

void SharedPond::configureSharedPond(std::function<void()> done) {
    startConfigure(false, [done = std::move(done)](bool) {
        if (done) {
            done();
        }
    });
}

void SharedPond::resetSharedPond(std::function<void(bool written)> done) {
    if (sharedPondThemeId.empty()) {
        return;
    }
    startConfigure(true, std::move(done));
}

void SharedPond::startConfigure(bool starter, std::function<void(bool written)> done) {
    const auto finish = [&done](bool written) {
        if (done) {
            done(written);
        }
    };
    // A configure still on the writer is outdated by this one.
    const std::uint64_t generation = ++configureGeneration_;
    const auto active = activeCartridge_ ? activeCartridge_() : std::nullopt;
    if (!active) {
        finish(false);
        return;
    }
    std::int64_t c = active->koiCount;
    for (PondStage* stage : stages_ ? stages_() : std::vector<PondStage*>{}) {
        c = std::max<std::int64_t>(c, stage->simulation().cartridge.koiCount);
    }
    if (c < 1) {
        sharedPondThemeId.clear();
        parkedPondFishes.clear();
        lock_.release();
        lockId_.clear();
        finish(false);
        return;
    }
    sharedPondThemeId = active->pondSaveId;
    sharedPondCapacity = static_cast<int>(std::min<std::int64_t>(c, kMaxKoi));

    // The pond's file now belongs to the shared pond alone, whichever scene of it held it before.
    for (PondStage* stage : stages_ ? stages_() : std::vector<PondStage*>{}) {
        if (stage->simulation().cartridge.pondSaveId == sharedPondThemeId) {
            stage->simulation().releasePondFileOwnership();
        }
    }
    for (PondStage* stage : pondStages()) {
        stage->simulation().isCoordinatedMultiStagePond = true;
    }
    const bool holdsLock = lock_.held() && lockId_ == sharedPondThemeId;
    const std::string pondId = sharedPondThemeId;
    ++configuring_;
    auto loaded = std::make_shared<LoadedPond>();
    auto reply = [weak = std::weak_ptr<SharedPond*>(lifeToken_), loaded, generation, starter,
                  done = std::move(done)] {
        auto token = weak.lock();
        SharedPond* pond = token ? *token : nullptr;
        if (pond == nullptr) {
            return;
        }
        --pond->configuring_;
        if (generation == pond->configureGeneration_) {
            if (starter) {
                const AppLocaleStrings texts =
                    AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
                pond->sharedPondBanner = std::string(loaded->starterWritten ? texts.pond.bannerResetStarter
                                                                            : texts.pond.bannerResetFailed);
            }
            pond->applyLoadedPond(*loaded);
            if (starter) {
                pond->refreshPondBanner();
            }
        }
        if (done) {
            done(loaded->starterWritten);
        }
    };
    if (!post_) {
        // Saves handed over for the pond so far land before its file is read or another one is taken.
        writer_.flush();
        *loaded = loadOnWriter(pondId, holdsLock, starter);
        reply();
        return;
    }
    writer_.postTask([post = post_, loaded, pondId, holdsLock, starter, reply = std::move(reply)]() mutable {
        *loaded = loadOnWriter(pondId, holdsLock, starter);
        post(std::move(reply));
    });
}

SharedPond::LoadedPond SharedPond::loadOnWriter(const std::string& pondId, bool holdsLock, bool starter) {
    LoadedPond out;
    bool held = holdsLock;
    if (!held) {
        out.lock = KoiPondFile::PondFileLock::acquire(pondId);
        out.tookLock = true;
        held = out.lock.held();
    }
    const double now = KoiPondFile::wallClockNow();
    // Only the pond's owner rewrites its file.
    if (starter && held) {
        out.starterWritten = KoiPondFile::writePondData(
            KoiPondFile::encode(KoiPondFile::makeStarterPond(now)), KoiPondFile::pondSaveURL(pondId));
    }
    out.pond = KoiPondFile::loadPond(pondId, held, now);
    return out;
}

void SharedPond::applyLoadedPond(LoadedPond& loaded) {
    if (loaded.tookLock) {
        lock_ = std::move(loaded.lock);
        lockId_ = lock_.held() ? sharedPondThemeId : std::string();
    }
    const KoiPondSaveData& pond = loaded.pond;
    sharedPondCoins = std::max(pond.pondCoins.value_or(120), 0);
    sharedPondUserFeeds = std::max(pond.totalUserFeeds, 0);
    sharedPondBirths = std::max(pond.totalBirths, 0);
    sharedPondDirty = false;

    const std::vector<PondStage*> stages = pondStages();
    const std::size_t capacity = static_cast<std::size_t>(sharedPondCapacity);
    const std::size_t keptCount = std::min(pond.fishes.size(), capacity);
    const int n = static_cast<int>(stages.size());
    // Scenes of this pond whose school is empty take part as well, so that a fish adopted there is saved
    // with the pond (they hold no fish to deal out).
    for (PondStage* stage : stages_ ? stages_() : std::vector<PondStage*>{}) {
        SceneSimulation& scene = stage->simulation();
        if (scene.cartridge.pondSaveId == sharedPondThemeId && scene.cartridge.waterEnabled &&
            scene.koiCount == 0 && scene.maxKoiCapacity > 0) {
            scene.isCoordinatedMultiStagePond = true;
            scene.setPondStats(capped(sharedPondCoins), capped(sharedPondUserFeeds), capped(sharedPondBirths),
                               sharedPondBanner);
            installHandlers(*stage);
        }
    }
    if (n == 0) {
        parkedPondFishes = pond.fishes;
        return;
    }
    parkedPondFishes.assign(pond.fishes.begin() + static_cast<std::ptrdiff_t>(keptCount), pond.fishes.end());

    std::vector<const KoiSavedFish*> young, others;
    for (std::size_t i = 0; i < keptCount; ++i) {
        const KoiSavedFish& f = pond.fishes[i];
        (f.sizeScale < 0.54f && f.parentId && n > 1 ? young : others).push_back(&f);
    }
    std::stable_sort(others.begin(), others.end(), [](const KoiSavedFish* a, const KoiSavedFish* b) {
        return a->sizeScale > b->sizeScale;
    });

    std::vector<std::vector<KoiSavedFish>> buckets(static_cast<std::size_t>(n));
    std::map<std::string, int> bucketOf;
    int next = 0;
    for (std::size_t m = 0; m < others.size(); ++m) {
        const KoiSavedFish& f = *others[m];
        int b = 0;
        if (n > 1) {
            const int round = static_cast<int>(m) / n, pos = static_cast<int>(m) % n;
            const int s = round % 2 == 0 ? pos : n - 1 - pos;
            const int p = f.preferredScreenSlot.value_or(-1);
            if (f.isLocked.value_or(false) && p >= 0 && p < n &&
                buckets[static_cast<std::size_t>(s)].size() >= buckets[static_cast<std::size_t>(p)].size()) {
                b = p;
            } else {
                b = s;
                ++next;
            }
        }
        buckets[static_cast<std::size_t>(b)].push_back(f);
        bucketOf[f.id] = b;
    }
    for (const KoiSavedFish* f : young) {
        int b = 0;
        auto parent = bucketOf.find(*f->parentId);
        if (parent != bucketOf.end()) {
            b = parent->second;
        } else {
            b = next % n;
            ++next;
        }
        buckets[static_cast<std::size_t>(b)].push_back(*f);
        bucketOf[f->id] = b;
    }
    if (n >= 2 && keptCount >= static_cast<std::size_t>(2 * n)) {
        for (auto& bucket : buckets) {
            if (!bucket.empty()) {
                continue;
            }
            auto fullest = std::max_element(buckets.begin(), buckets.end(),
                                            [](const auto& a, const auto& b) { return a.size() < b.size(); });
            if (fullest->size() >= 3) {
                bucket.push_back(fullest->back());
                fullest->pop_back();
            }
        }
    }
    for (int i = 0; i < n; ++i) {
        SceneSimulation& scene = stages[static_cast<std::size_t>(i)]->simulation();
        scene.isCoordinatedMultiStagePond = true;
        scene.stageSlotIndex = i;
        scene.applySharedPond(buckets[static_cast<std::size_t>(i)], sharedPondCoins, sharedPondUserFeeds,
                              sharedPondBirths, sharedPondCapacity);
        installHandlers(*stages[static_cast<std::size_t>(i)]);
    }
    updatePondPortals();
}

void SharedPond::installHandlers(PondStage& stage) {
    SceneSimulation& scene = stage.simulation();
    const std::weak_ptr<SharedPond*> weak = lifeToken_;
    const int screen = stage.screenIndex();
    auto alive = [weak]() -> SharedPond* {
        auto token = weak.lock();
        return token ? *token : nullptr;
    };
    scene.onPondCoinsDelta = [alive](int delta) {
        if (SharedPond* pond = alive()) {
            pond->sharedPondCoins = capped(static_cast<long long>(pond->sharedPondCoins) + delta);
            pond->sharedPondDirty = true;
            pond->refreshPondBanner();
        }
    };
    scene.onPondFeedIncremented = [alive] {
        if (SharedPond* pond = alive()) {
            pond->sharedPondUserFeeds = capped(static_cast<long long>(pond->sharedPondUserFeeds) + 1);
            pond->sharedPondDirty = true;
            pond->refreshPondBanner();
        }
    };
    scene.onPondBirthRequested = [alive]() -> std::optional<int> {
        SharedPond* pond = alive();
        return pond ? pond->birthRequested() : std::nullopt;
    };
    scene.onPondSaveRequested = [alive](bool force) {
        if (SharedPond* pond = alive()) {
            pond->saveSharedPond(force);
        }
    };
    scene.externalParentPortalLookup = [alive, screen](const std::string& id) {
        SharedPond* pond = alive();
        return pond ? pond->parentSide(screen, id) : 0;
    };
    scene.onKoiExitedScreen = [alive, screen](int side, const SceneSimulation::KoiTransferPacket& packet) {
        if (SharedPond* pond = alive()) {
            pond->koiExited(screen, side, packet);
        }
    };
}

std::optional<int> SharedPond::birthRequested() {
    if (pondFishCount() >= sharedPondCapacity) {
        return std::nullopt;
    }
    sharedPondBirths = capped(static_cast<long long>(sharedPondBirths) + 1);
    sharedPondDirty = true;
    refreshPondBanner();
    return sharedPondBirths;
}

void SharedPond::saveSharedPond(bool force) {
    if (sharedPondThemeId.empty() || isConfiguring()) {
        return;
    }
    // A write that failed on the writer's thread is made again.
    if (writer_.failedWrites() != seenWriteFailures_) {
        seenWriteFailures_ = writer_.failedWrites();
        sharedPondDirty = true;
    }
    // The fish of this pond's file, even when the active theme has already moved on to another pond.
    const std::vector<PondStage*> stages = stagesOfPond(sharedPondThemeId);
    if (!force && !sharedPondDirty && std::none_of(stages.begin(), stages.end(), [](PondStage* s) {
            return s->simulation().koiSaveDirty;
        })) {
        return;
    }
    if (!lock_.held() || lockId_ != sharedPondThemeId) {
        lock_ = KoiPondFile::PondFileLock::acquire(sharedPondThemeId);
        lockId_ = lock_.held() ? sharedPondThemeId : std::string();
        if (!lock_.held()) {
            return;
        }
    }
    KoiPondSaveData data;
    data.version = KoiPondFile::currentVersion;
    data.pondCoins = capped(sharedPondCoins);
    data.totalUserFeeds = capped(sharedPondUserFeeds);
    data.totalBirths = capped(sharedPondBirths);
    std::unordered_set<std::string> seen;
    for (std::size_t slot = 0; slot < stages.size(); ++slot) {
        const SceneSimulation& scene = stages[slot]->simulation();
        for (const KoiState& fish : scene.koiSchool) {
            if (seen.insert(fish.id).second) {
                data.fishes.push_back(scene.makeSavedFish(fish, static_cast<int>(slot)));
            }
        }
    }
    for (const KoiSavedFish& fish : parkedPondFishes) {
        if (seen.insert(fish.id).second) {
            data.fishes.push_back(fish);
        }
    }
    // An empty list is stored only when a screen still shows the pond (its last fish was released);
    // with no screen of the pond left there is nothing to judge by, and the file keeps its fish.
    if (data.fishes.empty() && !pondIsShown()) {
        return;
    }
    // Every fish up to the file's limit is kept, parked ones included.
    if (data.fishes.size() > static_cast<std::size_t>(KoiPondFile::maxStoredFish)) {
        data.fishes.resize(static_cast<std::size_t>(KoiPondFile::maxStoredFish));
    }
    writer_.postRecord(sharedPondThemeId, std::move(data));
    sharedPondDirty = false;
    for (PondStage* stage : stages) {
        SceneSimulation& scene = stage->simulation();
        scene.koiSaveDirty = false;
        scene.lastKoiAutoSaveSimTime = scene.simTimeSec;
    }
}

bool SharedPond::pondIsShown() const {
    if (!stages_) {
        return false;
    }
    for (PondStage* stage : stages_()) {
        const SceneSimulation& scene = stage->simulation();
        if (scene.isCoordinatedMultiStagePond && scene.cartridge.pondSaveId == sharedPondThemeId &&
            scene.cartridge.waterEnabled && scene.maxKoiCapacity > 0) {
            return true;
        }
    }
    return false;
}

void SharedPond::refreshPondBanner() {
    for (PondStage* stage : pondStages()) {
        SceneSimulation& scene = stage->simulation();
        scene.pondCoins = capped(sharedPondCoins);
        scene.totalUserFeedsCount = capped(sharedPondUserFeeds);
        scene.totalPondBirthsCount = capped(sharedPondBirths);
        scene.pondStatusBanner = sharedPondBanner;
    }
}

void SharedPond::updatePondPortals() {
    const std::vector<PondStage*> stages = pondStages();
    const int n = static_cast<int>(stages.size());
    for (int i = 0; i < n; ++i) {
        SceneSimulation& scene = stages[static_cast<std::size_t>(i)]->simulation();
        scene.stageSlotIndex = i;
        scene.hasLeftPondPortal =
            n >= 2 && i > 0 && !stages[static_cast<std::size_t>(i - 1)]->isPictureHidden();
        scene.hasRightPondPortal =
            n >= 2 && i + 1 < n && !stages[static_cast<std::size_t>(i + 1)]->isPictureHidden();
    }
}

void SharedPond::attractNeighbourKoi(int screenIndex) {
    const std::vector<PondStage*> stages = pondStages();
    if (stages.size() < 2) {
        return;
    }
    const int p = slotOfScreen(screenIndex);
    if (p < 0) {
        return;
    }
    if (p > 0) {
        stages[static_cast<std::size_t>(p - 1)]->simulation().steerKoiTowardPortal(+1, 2);
    }
    if (p + 1 < static_cast<int>(stages.size())) {
        stages[static_cast<std::size_t>(p + 1)]->simulation().steerKoiTowardPortal(-1, 2);
    }
}

int SharedPond::slotOfScreen(int screenIndex) const {
    const std::vector<PondStage*> stages = pondStages();
    for (std::size_t i = 0; i < stages.size(); ++i) {
        if (stages[i]->screenIndex() == screenIndex) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

int SharedPond::parentSide(int screenIndex, const std::string& fishId) const {
    const std::vector<PondStage*> stages = pondStages();
    const int p = std::max(slotOfScreen(screenIndex), 0);
    for (std::size_t q = 0; q < stages.size(); ++q) {
        if (stages[q]->simulation().indexOfKoi(fishId)) {
            const int slot = static_cast<int>(q);
            return slot == p ? 0 : slot < p ? -1 : 1;
        }
    }
    return 0;
}

void SharedPond::koiExited(int screenIndex, int side, const SceneSimulation::KoiTransferPacket& packet) {
    const int p = slotOfScreen(screenIndex);
    if (p < 0) {
        return;
    }
    const std::vector<PondStage*> stages = pondStages();
    int target = side < 0 ? p - 1 : p + 1;
    int entry = side < 0 ? 1 : -1;
    if (target < 0 || target >= static_cast<int>(stages.size())) {
        target = p;
        entry = side < 0 ? -1 : 1;
    }
    PondStage& stage = *stages[static_cast<std::size_t>(target)];
    SceneSimulation::KoiTransferPacket moved = packet;
    moved.saved.preferredScreenSlot = target;
    const SceneFloat2 view = stage.viewSize();
    stage.simulation().receiveTransferredKoi(moved, entry, std::max(view.x, 1.0f), std::max(view.y, 1.0f));
    sharedPondDirty = true;
}
