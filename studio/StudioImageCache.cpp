/*
 * Keeps images in a hash map beside a list of keys ordered by use; each entry stores an iterator
 * to its own list node, so reordering needs no search. Map, list and running total must change
 * together under the one lock. That mutex is not recursive, so the functions ending in Locked
 * expect the caller to hold it.
 */
#include "studio/StudioImageCache.h"

#include <algorithm>

StudioImageCache::StudioImageCache(std::size_t countLimit, std::int64_t totalCostLimit)
    : countLimit_(countLimit), totalCostLimit_(totalCostLimit) {}

// Widening before the multiplication avoids int overflow. A 320 × 200 image costs 256,000; a null
// image costs 1.
std::int64_t StudioImageCache::costOf(const QImage& image) {
    return std::max<std::int64_t>(static_cast<std::int64_t>(image.width()) * image.height() * 4, 1);
}

std::optional<QImage> StudioImageCache::find(const QString& key) {
    std::lock_guard guard(lock_);
    const auto it = entries_.find(key);
    if (it == entries_.end()) {
        return std::nullopt;
    }
    // Splicing moves the node without invalidating its iterator, so the stored position stays
    // correct.
    recency_.splice(recency_.begin(), recency_, it->second.position);
    return it->second.image;
}

void StudioImageCache::insert(const QString& key, const QImage& image) {
    const std::int64_t cost = costOf(image);
    std::lock_guard guard(lock_);
    // The old entry goes first, so an image refused below leaves nothing stale under its key.
    removeLocked(key);
    if (cost > totalCostLimit_ || countLimit_ == 0) {
        return;
    }
    recency_.push_front(key);
    entries_.emplace(key, Entry{image, cost, recency_.begin()});
    totalCost_ += cost;
    evictLocked();
}

void StudioImageCache::remove(const QString& key) {
    std::lock_guard guard(lock_);
    removeLocked(key);
}

void StudioImageCache::removeLocked(const QString& key) {
    if (const auto it = entries_.find(key); it != entries_.end()) {
        totalCost_ -= it->second.cost;
        recency_.erase(it->second.position);
        entries_.erase(it);
    }
}

void StudioImageCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
    recency_.clear();
    totalCost_ = 0;
}

std::size_t StudioImageCache::count() const {
    std::lock_guard guard(lock_);
    return entries_.size();
}

std::int64_t StudioImageCache::totalCost() const {
    std::lock_guard guard(lock_);
    return totalCost_;
}

void StudioImageCache::evictLocked() {
    // Stops at the latest with the newest entry alone, because insert has already refused what
    // can't fit by itself.
    while (!recency_.empty() && (entries_.size() > countLimit_ || totalCost_ > totalCostLimit_)) {
        const auto it = entries_.find(recency_.back());
        totalCost_ -= it->second.cost;
        entries_.erase(it);
        recency_.pop_back();
    }
}
