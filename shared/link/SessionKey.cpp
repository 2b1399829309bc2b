#include "shared/link/SessionKey.h"

#include "shared/link/IPCFiles.h"

#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct KeyCache {
    std::optional<SessionKey> key;
    std::filesystem::path path;
    timespec modified{};
};

std::mutex& sessionKeyLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

KeyCache& keyCache() {
    static KeyCache* cache = new KeyCache;
    return *cache;
}

bool plausibleKeyFile(const std::filesystem::path& path, struct stat& st) {
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == getuid() &&
           st.st_size == static_cast<off_t>(SessionKey().size());
}

bool sameTime(const timespec& a, const timespec& b) {
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::optional<SessionKey> readKey(const std::filesystem::path& path) {
    std::optional<std::string> bytes = readPrivateFile(path);
    if (!bytes || bytes->size() != SessionKey().size()) {
        return std::nullopt;
    }
    SessionKey key;
    std::memcpy(key.data(), bytes->data(), key.size());
    return key;
}

// Reads a valid key file into the cache; none when the file does not hold one.
std::optional<SessionKey> readAndCache(const std::filesystem::path& path) {
    struct stat st {};
    if (!plausibleKeyFile(path, st)) {
        return std::nullopt;
    }
    std::optional<SessionKey> key = readKey(path);
    if (key) {
        keyCache() = KeyCache{key, path, st.st_mtim};
    }
    return key;
}

struct FlockGuard {
    int fd = -1;
    explicit FlockGuard(const std::filesystem::path& path) {
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd >= 0) {
            fchmod(fd, 0600);
            while (flock(fd, LOCK_EX) != 0 && errno == EINTR) {
            }
        }
    }
    ~FlockGuard() {
        if (fd >= 0) {
            flock(fd, LOCK_UN);
            close(fd);
        }
    }
    FlockGuard(const FlockGuard&) = delete;
    FlockGuard& operator=(const FlockGuard&) = delete;
};

} // namespace

std::optional<SessionKey> loadSessionKey() {
    std::lock_guard guard(sessionKeyLock());
    const std::filesystem::path path = sessionKeyFileURL();
    struct stat st {};
    if (plausibleKeyFile(path, st)) {
        const KeyCache& cache = keyCache();
        if (cache.key && cache.path == path && sameTime(cache.modified, st.st_mtim)) {
            return cache.key;
        }
        if (std::optional<SessionKey> key = readAndCache(path)) {
            return key;
        }
    }

    FlockGuard lock(sessionKeyLockFileURL());
    if (std::optional<SessionKey> key = readAndCache(path)) {
        return key;
    }
    SessionKey fresh;
    if (!secureRandomBytes(fresh.data(), fresh.size())) {
        return std::nullopt;
    }
    if (!writePrivateFileAtomically(
            std::string_view(reinterpret_cast<const char*>(fresh.data()), fresh.size()), path)) {
        return std::nullopt;
    }
    KeyCache entry{fresh, path, {}};
    if (lstat(path.c_str(), &st) == 0) {
        entry.modified = st.st_mtim;
    }
    keyCache() = entry;
    return fresh;
}
