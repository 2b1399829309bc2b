#pragma once

#include "platform/WorkQueue.h"
#include "shared/scene/KoiPondSaveData.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Writes pond files on a queue of its own ("PondWriter"), so that the frame step never touches the
// disk.
//
// The stepping thread fills the pending save in place (its strings and list keep their capacity, so a
// save of a pond the size of the reserve allocates nothing) and never waits: when the writer holds the
// pending save at that moment, the fill is refused and the caller tries again on a later frame. The
// writer brings the fish into their stored ranges, encodes the pond and writes it with the atomic
// write; the newest pending save is the one written.
//
// Records and tasks form a second stream, kept in the order they were posted: a record is written,
// and a task (a reset's starter write, the read of the file before its fish are dealt out) runs,
// after everything posted to that stream before it and before everything posted after it. A record
// replaces the one just before it when that is of the same pond and still waiting. A pond uses one
// stream or the other. Both streams run on the one queue, each job in the order it was posted. The
// destructor writes and runs what is pending.
class PondSaveWorker {
public:
    // One fish as the scene hands it over, before the stored ranges are applied.
    struct Fish {
        std::string id;
        std::string customName;
        std::string parentId;
        bool hasParentId = false;
        int generation = 1;
        float signedVariant = 1;
        float sizeScale = 0.4f;
        float geneticMax = 1.25f;
        float mealsEaten = 0;
        float trust = 0.08f;
        double bornAt = 0;
        bool isLocked = false;
    };

    // The save being filled: the pond's id, its counters and its first `fishCount` fish.
    struct Save {
        std::string pondId;
        int pondCoins = 0;
        int totalUserFeeds = 0;
        int totalBirths = 0;
        double now = 0;                        // replaces a missing birth time
        bool starter = false;                  // write the starter pond instead
        std::optional<KoiPondSaveData> record; // or write this record as it is
        std::size_t fishCount = 0;
        std::vector<Fish> fishes; // at least fishCount entries; the rest are spare
    };

    // Bytes reserved for each text of a fish: ids and names of the usual length fit.
    static constexpr std::size_t kTextCapacity = 128;

    // Room for `fishCapacity` fish whose texts take up to `textCapacity` bytes each.
    PondSaveWorker(std::size_t fishCapacity, std::size_t textCapacity);
    ~PondSaveWorker() = default;
    PondSaveWorker(const PondSaveWorker&) = delete;
    PondSaveWorker& operator=(const PondSaveWorker&) = delete;

    // Stepping thread. Calls `fill` with the pending save and hands it to the writer; false (and
    // `fill` not called) when the writer holds it right now.
    template <typename Fill> bool tryPost(Fill&& fill) {
        std::unique_lock guard(mutex_, std::try_to_lock);
        return guard.owns_lock() && postLocked(guard, fill);
    }
    // The same, waiting for the writer to let go of the pending save (never long: it only swaps it).
    template <typename Fill> void post(Fill&& fill) {
        std::unique_lock guard(mutex_);
        postLocked(guard, fill);
    }

    // Any thread: hands over a record made elsewhere, written as it is, in order with the tasks.
    void postRecord(std::string_view pondId, KoiPondSaveData record);
    // Any thread: runs `task` on the writer, in order with the records.
    void postTask(std::function<void()> task);

    // How many writes have failed so far (any thread).
    std::uint64_t failedWrites() const { return failedWrites_.load(std::memory_order_acquire); }

    // Waits until every save posted before the call is on disk (or has failed), and every task
    // posted before it has run.
    void flush();

    // The stored record of a handed-over save, with the stored ranges applied.
    static KoiPondSaveData storedRecord(const Save& save);

private:
    template <typename Fill> bool postLocked(std::unique_lock<std::mutex>& guard, Fill& fill) {
        pending_->starter = false;
        pending_->record.reset();
        fill(*pending_);
        const bool queueWrite = !writeQueued_;
        writeQueued_ = true;
        guard.unlock();
        if (queueWrite) {
            // One pointer fits in the job's own room: no allocation on the stepping thread.
            queue_.post([this] { writePending(); });
        }
        return true;
    }
    // A record waiting on the queue; replaced in place while it waits.
    struct PendingRecord {
        std::string pondId;
        std::optional<KoiPondSaveData> record;
    };

    void writePending();
    void write(const std::string& pondId, const KoiPondSaveData& record);

    std::mutex mutex_;
    Save saves_[2];
    Save* pending_ = &saves_[0];
    Save* writing_ = &saves_[1];
    bool writeQueued_ = false;                  // a write of the pending save waits on the queue
    std::shared_ptr<PendingRecord> lastRecord_; // the newest job, when it is a waiting record
    std::atomic<std::uint64_t> failedWrites_{0};
    platform::WorkQueue queue_{"PondWriter"}; // last: ends, writing what is pending, before the rest
};
