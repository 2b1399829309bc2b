/*
 * Keeps pond encoding and disk writes on one queue thread, fed by two kinds of job. A pending save
 * travels through a pair of Save slots that writePending swaps under mutex_ and then reads without
 * the lock, while records and tasks travel inside their own jobs. mutex_ guards the slot pointers,
 * writeQueued_ and lastRecord_, and it is released before a file is written. Saves and records
 * both end in write, which counts a failure instead of reporting it to the poster.
 */
#include "shared/scene/PondSaveWorker.h"

#include "shared/scene/KoiPondFile.h"

#include <utility>

namespace {

// Creates the fish entries up front so that their strings can be reserved too; reserving the list
// alone would leave long texts to allocate during a fill.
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
    queue_.start(); // the stepping thread's first save must not start (and allocate) a thread
}

void PondSaveWorker::postRecord(std::string_view pondId, KoiPondSaveData record) {
    std::shared_ptr<PendingRecord> job;
    {
        std::lock_guard guard(mutex_);
        // Replacing in place keeps the job's position in the queue and turns two writes into one.
        if (lastRecord_ && lastRecord_->record && lastRecord_->pondId == pondId) {
            lastRecord_->record = std::move(record);
            return;
        }
        job = std::make_shared<PendingRecord>(PendingRecord{std::string(pondId), std::move(record)});
        lastRecord_ = job;
        // Posted under the lock, so that no other job comes between the record and lastRecord_.
        queue_.post([this, job] {
            std::optional<KoiPondSaveData> taken;
            {
                // Taking the record under the lock settles the race with postRecord: a newer
                // record either lands before this point and is written here, or finds lastRecord_
                // cleared and queues its own job.
                std::lock_guard guard(mutex_);
                taken = std::move(job->record);
                job->record.reset();
                if (lastRecord_ == job) {
                    lastRecord_.reset();
                }
            }
            if (taken) {
                write(job->pondId, *taken);
            }
        });
    }
}

void PondSaveWorker::postTask(std::function<void()> task) {
    std::lock_guard guard(mutex_);
    // Forgetting the waiting record stops a later postRecord from merging into it, which would put
    // newer data ahead of this task.
    lastRecord_.reset();
    queue_.post(std::move(task));
}

void PondSaveWorker::flush() {
    queue_.waitUntilIdle();
}

void PondSaveWorker::writePending() {
    {
        std::lock_guard guard(mutex_);
        // The next fill goes to the other slot, so writing_ can be read unlocked until the next
        // job swaps again.
        std::swap(pending_, writing_);
        writeQueued_ = false;
    }
    write(writing_->pondId, storedRecord(*writing_));
}

void PondSaveWorker::write(const std::string& pondId, const KoiPondSaveData& record) {
    if (!KoiPondFile::writePondData(KoiPondFile::encode(record), KoiPondFile::pondSaveURL(pondId))) {
        failedWrites_.fetch_add(1, std::memory_order_acq_rel);
    }
}

KoiPondSaveData PondSaveWorker::storedRecord(const Save& save) {
    // A record wins over the starter flag when both are set.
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
