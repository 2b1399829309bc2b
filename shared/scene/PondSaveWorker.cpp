#include "shared/scene/PondSaveWorker.h"

#include "shared/scene/KoiPondFile.h"

#include <utility>

namespace {

void reserve(PondSaveWorker::Save& save, std::size_t fishCapacity, std::size_t textCapacity) {
    save.pondId.reserve(textCapacity);
    save.fishes.resize(fishCapacity);
    for (PondSaveWorker::Fish& fish : save.fishes) {
        fish.id.reserve(textCapacity);
        fish.customName.reserve(textCapacity);
        fish.parentId.reserve(textCapacity);
    }
}

} // namespace

PondSaveWorker::PondSaveWorker(std::size_t fishCapacity, std::size_t textCapacity) {
    for (Save& save : saves_) {
        reserve(save, fishCapacity, textCapacity);
    }
    thread_ = std::thread([this] { run(); });
}

PondSaveWorker::~PondSaveWorker() {
    {
        std::lock_guard guard(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void PondSaveWorker::postRecord(std::string_view pondId, KoiPondSaveData record) {
    {
        std::lock_guard guard(mutex_);
        if (!jobs_.empty() && jobs_.back().record && jobs_.back().pondId == pondId) {
            jobs_.back().record = std::move(record);
            return;
        }
        jobs_.push_back(Job{std::string(pondId), std::move(record), nullptr});
        ++jobsPosted_;
    }
    wake_.notify_one();
}

void PondSaveWorker::postTask(std::function<void()> task) {
    {
        std::lock_guard guard(mutex_);
        jobs_.push_back(Job{std::string(), std::nullopt, std::move(task)});
        ++jobsPosted_;
    }
    wake_.notify_one();
}

void PondSaveWorker::flush() {
    std::unique_lock guard(mutex_);
    const std::uint64_t target = postedGeneration_;
    const std::uint64_t jobs = jobsPosted_;
    done_.wait(guard, [&] { return writtenGeneration_ >= target && jobsDone_ >= jobs; });
}

void PondSaveWorker::write(const std::string& pondId, const KoiPondSaveData& record) {
    if (!KoiPondFile::writePondData(KoiPondFile::encode(record), KoiPondFile::pondSaveURL(pondId))) {
        failedWrites_.fetch_add(1, std::memory_order_acq_rel);
    }
}

KoiPondSaveData PondSaveWorker::storedRecord(const Save& save) {
    if (save.record) {
        return *save.record;
    }
    if (save.starter) {
        return KoiPondFile::makeStarterPond(save.now);
    }
    KoiPondSaveData data;
    data.version = KoiPondFile::currentVersion;
    data.pondCoins = save.pondCoins;
    data.totalUserFeeds = save.totalUserFeeds;
    data.totalBirths = save.totalBirths;
    data.fishes.reserve(save.fishCount);
    for (std::size_t i = 0; i < save.fishCount && i < save.fishes.size(); ++i) {
        const Fish& in = save.fishes[i];
        KoiSavedFish fish;
        fish.id = in.id;
        fish.customName = in.customName;
        fish.generation = in.generation;
        fish.signedVariant = in.signedVariant;
        fish.sizeScale = in.sizeScale;
        fish.geneticMax = in.geneticMax;
        fish.mealsEaten = in.mealsEaten;
        fish.trust = in.trust;
        if (in.hasParentId) {
            fish.parentId = in.parentId;
        }
        fish.bornAt = in.bornAt;
        fish.isLocked = in.isLocked;
        KoiPondFile::applyValueRules(fish, save.now);
        data.fishes.push_back(std::move(fish));
    }
    return data;
}

void PondSaveWorker::run() {
    std::unique_lock guard(mutex_);
    for (;;) {
        wake_.wait(guard,
                   [this] { return stopping_ || postedGeneration_ != writtenGeneration_ || !jobs_.empty(); });
        if (!jobs_.empty()) {
            Job job = std::move(jobs_.front());
            jobs_.pop_front();
            guard.unlock();
            if (job.task) {
                job.task();
            } else if (job.record) {
                write(job.pondId, *job.record);
            }
            guard.lock();
            ++jobsDone_;
            done_.notify_all();
            continue;
        }
        if (postedGeneration_ == writtenGeneration_) {
            return; // stopping with nothing pending
        }
        std::swap(pending_, writing_);
        const std::uint64_t generation = postedGeneration_;
        guard.unlock();
        write(writing_->pondId, storedRecord(*writing_));
        guard.lock();
        writtenGeneration_ = generation;
        done_.notify_all();
    }
}
