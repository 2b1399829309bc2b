#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/Text.h"
#include "shared/scene/KoiPondSaveData.h"

// The pond file: "koi_pond_<id>.json" in the support folder, compact JSON, format version 3.
// Pure codec functions plus the synchronous file operations; main thread (no shared state).
namespace KoiPondFile {

inline constexpr int currentVersion = 3;
// The most fish one pond file holds.
inline constexpr int maxStoredFish = 28;
// The longest pond file that is read: 28 fish with the longest names and ids take well under half
// of it, and no longer file is ever written.
inline constexpr std::size_t maxPondFileBytes = 256 * 1024;
// A file past that cap (written before texts were bounded in bytes) is read once more within this
// one, so that its fish come back with their texts cut; it is never replaced by a starter pond.
inline constexpr std::size_t maxSalvagedPondFileBytes = 16 * 1024 * 1024;
// The texts of a fish are bounded in bytes as well as in characters: one character may carry any
// number of combining marks.
inline constexpr std::size_t maxNameBytes = 256;
inline constexpr std::size_t maxIdBytes = 384;

// Species code of a signed variant: floor(|v| + 0.001) limited to 1...7; 1 when not finite.
int speciesCode(float signedVariant);

// Cuts a UTF-8 text to its first `count` user-perceived characters (grapheme clusters), and then to
// the whole characters that fit in `maxBytes` (to the whole code points that fit when not even the
// first character does).
std::string cutToCharacters(std::string_view text, std::size_t count, std::size_t maxBytes);

// Brings every field into its stored range; `now` replaces a missing birth time.
void applyValueRules(KoiSavedFish& fish, double now);

// Tolerant reading: numbers out of range are limited; a wrong JSON type, a missing required field
// or an empty fish id fails the whole file (`error` then says why).
std::optional<KoiPondSaveData> decode(std::string_view text, double now, std::string* error = nullptr);

// Compact JSON; optional fields without a value are left out.
std::string encode(const KoiPondSaveData& data);

// Version 1 or 2 ponds: the ordinary varieties get new potentials drawn from the hash of their id
// and sizes scaled to them; the shop species are brought into their ranges. Sets version 3.
void migrate(KoiPondSaveData& data);

// 64-bit FNV-1a of the bytes.
using platform::fnv1a64;

// Seven young fish of the ordinary varieties, 120 coins.
KoiPondSaveData makeStarterPond(double now);

// "koi_pond_" + id with every "/" replaced by "_" + suffix.
std::string fileName(std::string_view pondId, std::string_view suffix = ".json");
std::filesystem::path pondSaveDirectory();
std::filesystem::path pondSaveURL(std::string_view pondId);
std::filesystem::path backupURL(std::string_view pondId);

// The atomic write of the platform: a flushed private temporary beside the target renamed over it.
// Bytes past maxPondFileBytes, which the reader would refuse, are never written: false, and the
// target keeps what it holds.
bool writePondData(std::string_view bytes, const std::filesystem::path& target);

// Copies a damaged pond file (at most its first maxPondFileBytes) to its ".corrupt_backup.json" name
// (mode 0600); true when the backup was written. A pond path that is not a regular file of the user
// is not copied.
bool backupDamagedPondFile(const std::filesystem::path& pondFile, std::string_view pondId);

// Reads the pond; never fails. A missing or damaged file yields the starter pond (a damaged one is
// copied aside first); a version 1 or 2 pond is migrated. Writes only when `allowWrite`. A file past
// maxPondFileBytes is read within maxSalvagedPondFileBytes and its pond returned (written back
// compactly); when even that fails it is copied aside and kept, never replaced by the starter pond.
// A well-formed version 3 file whose fish list is empty is a pond without fish, not damaged.
KoiPondSaveData loadPond(std::string_view pondId, bool allowWrite, double now);

// Seconds since 1970 from the system clock.
double wallClockNow();

// Exclusive ownership of one pond file among the scenes and processes of this user (flock on
// "koi_pond_<id>.lock"). Only the owner writes the file; the lock goes with the object.
class PondFileLock {
public:
    PondFileLock() = default;
    ~PondFileLock();
    PondFileLock(PondFileLock&& other) noexcept;
    PondFileLock& operator=(PondFileLock&& other) noexcept;
    PondFileLock(const PondFileLock&) = delete;
    PondFileLock& operator=(const PondFileLock&) = delete;

    // An empty lock when another owner holds the pond.
    static PondFileLock acquire(std::string_view pondId);
    bool held() const { return fd_ >= 0; }
    void release();

private:
    explicit PondFileLock(int fd) : fd_(fd) {}
    int fd_ = -1;
};

} // namespace KoiPondFile
