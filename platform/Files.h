#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The file helpers every library uses: the atomic write, the safe read, private folders and the sweep
// of temporaries that a killed writer left behind. Plain POSIX calls; no shared state, any thread.
namespace platform {

// An open file descriptor, closed with the object.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { reset(); }
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release();
    void reset();

private:
    int fd_ = -1;
};

// Whether a link in a file's place is followed.
enum class Links {
    refuse = 1, // never: a link counts as not a file (notAFile), and is never written through
    // A link of the user that points straight to a regular file of the user (as dotfile managers
    // make) is read and written through: the atomic write replaces the file it points to, beside
    // it, and leaves the link. Any other link is refused.
    ownToOwnFile,
};

// Replaces `target` with `bytes`: an exclusive temporary ".<name>.tmp.<16 hex digits>" (mode 0600)
// is created in the target's folder, written, flushed to disk, renamed over the target, and the
// folder is flushed too. The folder is opened without following a link in its place, and everything
// happens relative to it; the target is never removed first, so a reader sees the old file or the
// new one. False on any failure (the temporary is removed). The folder must exist.
// With Links::ownToOwnFile, a link in the target's place is written through as Links says.
bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes,
                         Links links = Links::refuse);
// Flushes a folder's entry list, so that a rename or a removal in it is on disk. False when the
// folder can't be opened (a link is not followed) or flushed.
bool syncDirectory(const std::filesystem::path& dir);

// The steps of writeFileAtomically, for tests that stop a writer between them.
enum class AtomicWriteStep { temporaryWritten = 1, temporaryFlushed, renamed };
// Called after each step in this process (null for none). Only for tests.
void setAtomicWriteStepHookForTesting(void (*hook)(AtomicWriteStep));

// Who may own a file that is read.
enum class FileOwner { user = 1, anyone };

enum class ReadStatus {
    ok = 1,
    absent,     // nothing at the path (or a folder on the way is missing)
    notAFile,   // a link, folder, pipe, device or socket: never opened for reading
    notOurs,    // a regular file of another user, or (followed as Links says) a link of another user
    tooLarge,   // longer than the cap
    unreadable, // there, but it can't be read now (permission, no descriptors left, an input error)
};

struct ReadResult {
    ReadStatus status = ReadStatus::absent;
    std::string bytes; // filled only when ok
    bool ok() const { return status == ReadStatus::ok; }
};

// The file that `path` stands for as `links` allows: `path` itself when no link is in its place (or
// links are refused, which the open then finds), or the regular file of the user that a link of the
// user points to. None for any other link, and `status` then says why.
std::optional<std::filesystem::path> fileBehind(const std::filesystem::path& path, Links links,
                                                ReadStatus* status = nullptr);

// Why a read was refused, in a few words for a log ("a link of another user", "too large").
std::string_view describeReadStatus(ReadStatus status);

// Reads a regular file whole: no link followed (unless `links` says otherwise), opened without
// blocking (a pipe in its place can't hang the call), owned by the user unless `owner` says
// otherwise, at most `maxBytes` long (checked before reading and again while reading, so a growing
// file can't pass the cap).
ReadResult readFileSafely(const std::filesystem::path& file, std::size_t maxBytes,
                          FileOwner owner = FileOwner::user, Links links = Links::refuse);
// The bytes when the read succeeds.
std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes,
                                         FileOwner owner = FileOwner::user);

// Copies the regular file `source` (opened as openFileSafely opens it, at most `maxBytes` long) to
// `target` the way writeFileAtomically writes, streaming it through the temporary. False on any
// failure; the target then keeps its former content.
bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::uint64_t maxBytes, FileOwner owner = FileOwner::user);

struct OpenedFile;
// The same from a file the caller opened and checked itself, read from its current offset.
bool copyFileAtomically(const OpenedFile& source, const std::filesystem::path& target,
                        std::uint64_t maxBytes);

// A regular file opened the same way as readFileSafely opens it, for readers that look at part of
// it first. `size` is its length when opened.
struct OpenedFile {
    UniqueFd fd;
    std::uint64_t size = 0;
};
std::optional<OpenedFile> openFileSafely(const std::filesystem::path& file, FileOwner owner = FileOwner::user,
                                         ReadStatus* status = nullptr, Links links = Links::refuse);

// Where a program's file users say why they refused a file (a settings file that is a link of
// another user, a pipe in its place), never silently. Until a log is set, notices go to standard
// error and the last few are kept; setting a log hands it those first. Any thread.
using FileNoticeLog = void (*)(std::string_view notice);
void setFileNoticeLog(FileNoticeLog log);
void noteFileRefusal(std::string_view notice);
// Reads exactly `count` bytes at `offset`; false on a short read or an error.
bool readExactly(const OpenedFile& file, std::uint64_t offset, void* out, std::size_t count);

// True when `dir` is a folder (not a link) owned by the user that nobody else may enter (no group
// or other permission bits).
bool isPrivateDirectory(const std::filesystem::path& dir);

// Makes `dir` exist (missing parents are created with mode 0700) and, when it is a real folder of
// the user, sets its mode to 0700. A link, another user's folder or a file in its place is left
// untouched. True when `dir` is a private folder afterwards.
bool ensurePrivateDirectory(const std::filesystem::path& dir);

// The folder opened for reading its entries, when it is a real folder (not a link) of the user.
std::optional<UniqueFd> openOwnDirectory(const std::filesystem::path& dir);

// How old a temporary of writeFileAtomically must be before a sweep takes it for a killed writer's.
inline constexpr std::chrono::seconds kStaleTemporaryAge{300};

// Removes, from a real folder of the user, the regular files of the user whose name `matches` and
// that were last changed more than `age` ago. Works through the folder's descriptor, so a link in the
// folder's place (or in an entry's place) is never followed. Returns how many were removed.
std::size_t removeStaleEntries(const std::filesystem::path& dir,
                               const std::function<bool(std::string_view)>& matches,
                               std::chrono::milliseconds age);

// Removes, from a real folder of the user, the temporaries of writeFileAtomically (by their name)
// that are regular files older than `age`. Works through the folder's descriptor, never a link in its
// place. Returns how many were removed.
std::size_t sweepStaleTemporaries(const std::filesystem::path& dir,
                                  std::chrono::seconds age = kStaleTemporaryAge);

// True when `name` has the form of a temporary of writeFileAtomically.
bool isAtomicWriteTemporaryName(std::string_view name);

// What a cache key takes from a source file so that an edited file misses the cache: its size and
// its modification time in whole seconds (the link's target's, for a link).
struct FileStamp {
    std::uint64_t size = 0;
    std::int64_t modifiedSeconds = 0;
};

// None when the file can't be looked at.
std::optional<FileStamp> fileStamp(const std::filesystem::path& file);

// A file of a cache folder as a prune weighs it.
struct CacheFileEntry {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::chrono::system_clock::time_point modified;
    std::chrono::system_clock::time_point accessed;
};

// The regular files (never a link) of `dir` whose extension is `extension` (".astc"; compared
// without regard to case), hidden names (temporaries among them) left out, in no particular order.
// Empty when the folder can't be listed; a listing error part way ends the list there.
std::vector<CacheFileEntry> listCacheFiles(const std::filesystem::path& dir, std::string_view extension);

// The running program's own path (from /proc/self/exe); empty when it can't be read.
std::filesystem::path executablePath();
// The resources installed with a program: <its folder>/../share/nimbrel. Empty for an empty path.
std::filesystem::path resourcesDirectoryFor(const std::filesystem::path& executable);
// resourcesDirectoryFor(executablePath()), never the working folder.
std::filesystem::path resourcesDirectory();

} // namespace platform
