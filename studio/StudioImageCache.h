#pragma once

#include <QImage>
#include <QString>

#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <unordered_map>

// A memory cache of decoded images under text keys, bounded by a number of entries and a total cost
// (width × height × 4 bytes per image, at least 1). The least recently used entries go first when a
// limit is passed; an image that alone costs more than the limit is not kept. Every reader must be
// ready to rebuild an entry. Safe from any thread: the lock guards only the map, never a decode.
class StudioImageCache {
public:
    StudioImageCache(std::size_t countLimit, std::int64_t totalCostLimit);

    std::optional<QImage> find(const QString& key);
    void insert(const QString& key, const QImage& image);
    // Drops the entry under `key`, when there is one.
    void remove(const QString& key);
    void clear();

    std::size_t count() const;
    std::int64_t totalCost() const;
    std::size_t countLimit() const { return countLimit_; }
    std::int64_t totalCostLimit() const { return totalCostLimit_; }

    static std::int64_t costOf(const QImage& image);

private:
    struct Entry {
        QImage image;
        std::int64_t cost = 1;
        std::list<QString>::iterator position;
    };

    void evictLocked();
    void removeLocked(const QString& key);

    const std::size_t countLimit_;
    const std::int64_t totalCostLimit_;
    mutable std::mutex lock_;
    std::unordered_map<QString, Entry> entries_;
    std::list<QString> recency_; // most recently used first
    std::int64_t totalCost_ = 0;
};
