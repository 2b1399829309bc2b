/*
 * Reads, replaces, copies, lists and sweeps files through POSIX descriptors, so that checks apply
 * to the object that was opened and not to a path that may change. Reads start in openFileSafely,
 * which resolves a permitted link with fileBehind, opens the result and then checks type and owner
 * on the descriptor. Writes and copies meet in replaceAtomically and differ in the callback that
 * fills the temporary. Clean-up goes through the descriptor from openOwnDirectory and recognises
 * leftovers by the name form replaceAtomically gives them. The process shares a test hook and a
 * name counter, both atomic, and the notice state, which a mutex guards.
 */
#include "platform/Files.h"

#include "platform/Folders.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <deque>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// The writer builds names from the mark and digit count, and the sweep matches on them. After a
// change to either, leftovers named the former way are no longer recognised.
constexpr std::string_view kTemporaryMark = ".tmp.";
// Must be even: randomDigits draws half as many bytes and writes two digits for each, so 16 digits
// come from 8 bytes.
constexpr std::size_t kTemporaryDigits = 16;
// Room for the dot, the mark and the digits within the longest file name.
constexpr std::size_t kLongestTemporaryStem = 255 - 1 - kTemporaryMark.size() - kTemporaryDigits;

std::atomic<void (*)(AtomicWriteStep)> stepHook{nullptr};

// Loads the pointer once, so a hook cleared by another thread between the test and the call can't
// turn into a call through null.
void reached(AtomicWriteStep step) {
    if (auto hook = stepHook.load(std::memory_order_acquire)) {
        hook(step);
    }
}

std::string randomDigits() {
    unsigned char raw[kTemporaryDigits / 2];
    std::size_t got = 0;
    while (got < sizeof raw) {
        // GRND_NONBLOCK makes the call fail instead of waiting when the kernel's random pool isn't
        // ready yet; the branch for n <= 0 then fills the rest.
        const ssize_t n = ::getrandom(raw + got, sizeof raw - got, GRND_NONBLOCK);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            // The name only has to be unlikely to collide; O_EXCL catches the rest.
            static std::atomic<std::uint64_t> counter{0};
            timespec now{};
            ::clock_gettime(CLOCK_MONOTONIC, &now);
            // The process id in the upper half separates processes that read the same clock value,
            // and the counter separates calls within one process.
            std::uint64_t mix = static_cast<std::uint64_t>(now.tv_nsec) ^
                                (static_cast<std::uint64_t>(::getpid()) << 32) ^
                                (counter++ * 0x9E3779B97F4A7C15ull);
            // Starts at `got`, so bytes the kernel already delivered are kept.
            for (std::size_t i = got; i < sizeof raw; ++i) {
                raw[i] = static_cast<unsigned char>(mix >> ((i % 8) * 8));
            }
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    static constexpr char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : raw) {
        // High half first: the byte 0xA7 becomes "a7".
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 0xF]);
    }
    return out;
}

// A write may take fewer bytes than asked, so the written part is dropped from the view and the
// rest is tried again. Empty input succeeds without a call.
bool writeAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A result of zero counts as failure too; retrying it could loop forever.
        if (n <= 0) {
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool ownedBy(const struct stat& st, FileOwner owner) {
    return owner == FileOwner::anyone || st.st_uid == ::getuid();
}

bool isOwnDirectory(const struct stat& st) {
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
}

// Takes errno from an open with O_NOFOLLOW, which is why ELOOP can stand for a link in the last
// place. Errors not listed, such as EACCES, mean that something may be there but can't be read
// now.
ReadStatus statusOfFailedOpen(int error) {
    switch (error) {
    case ENOENT:
    case ENOTDIR:
        return ReadStatus::absent;
    case ELOOP: // a link in the file's place
    case ENXIO: // a socket or a device without a driver
    case EISDIR:
        return ReadStatus::notAFile;
    default:
        return ReadStatus::unreadable;
    }
}

// Notices held until a program sets its log.
constexpr std::size_t kHeldNotices = 16;

// `lock` guards both other fields. Notices are added to `held` only while `log` is null.
struct NoticeState {
    std::mutex lock;
    FileNoticeLog log = nullptr;
    std::deque<std::string> held;
};

NoticeState& notices() {
    static NoticeState* state = new NoticeState; // never destroyed: notices may come at exit
    return *state;
}

} // namespace

// The held notices are swapped out under the lock and delivered after it is released: the mutex
// isn't recursive, so a log that itself calls noteFileRefusal would otherwise deadlock. Null
// returns to holding notices.
void setFileNoticeLog(FileNoticeLog log) {
    std::deque<std::string> held;
    {
        std::lock_guard guard(notices().lock);
        notices().log = log;
        if (log != nullptr) {
            held.swap(notices().held);
        }
    }
    for (const std::string& notice : held) {
        log(notice);
    }
}

void noteFileRefusal(std::string_view notice) {
    FileNoticeLog log = nullptr;
    {
        std::lock_guard guard(notices().lock);
        log = notices().log;
        if (log == nullptr) {
            notices().held.emplace_back(notice);
            // The seventeenth held notice pushes out the oldest.
            if (notices().held.size() > kHeldNotices) {
                notices().held.pop_front();
            }
        }
    }
    if (log != nullptr) {
        log(notice);
    } else {
        // The precision bounds the output because a string_view need not end in a null character.
        std::fprintf(stderr, "%.*s\n", static_cast<int>(notice.size()), notice.data());
    }
}

std::string_view describeReadStatus(ReadStatus status) {
    switch (status) {
    case ReadStatus::ok:
        return "readable";
    case ReadStatus::absent:
        return "absent";
    case ReadStatus::notAFile:
        return "not a regular file (a folder, pipe, device, socket, or a link that is not the user's own "
               "to a regular file of the user)";
    case ReadStatus::notOurs:
        return "of another user";
    case ReadStatus::tooLarge:
        return "too large";
    case ReadStatus::unreadable:
        return "unreadable";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new status lacks a case.
    return "unreadable";
}

std::optional<std::filesystem::path> fileBehind(const std::filesystem::path& path, Links links,
                                                ReadStatus* status) {
    auto fail = [&](ReadStatus why) -> std::optional<std::filesystem::path> {
        if (status) {
            *status = why;
        }
        return std::nullopt;
    };
    if (status) {
        *status = ReadStatus::ok;
    }
    struct stat st {};
    // A failed lstat also returns the path, so that a write can create a file that doesn't exist
    // yet and a read gets its status from the open.
    if (links == Links::refuse || ::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return path; // what is there is checked when it is opened
    }
    if (st.st_uid != ::getuid()) {
        return fail(ReadStatus::notOurs);
    }
    std::error_code ec;
    std::filesystem::path to = std::filesystem::read_symlink(path, ec);
    if (ec || to.empty()) {
        return fail(ReadStatus::unreadable);
    }
    // A relative link counts from the folder that holds it, not from the working folder: /a/b/c
    // pointing to ../d becomes /a/b/../d.
    if (to.is_relative()) {
        to = path.parent_path() / to;
    }
    // Only one step: a link to a link, to a folder or to nothing is refused.
    struct stat target {};
    // lstat shows a second link as a link, so the regular-file test below refuses it. A dangling
    // link is reported as notAFile, which lets callers tell it from a path with nothing there.
    if (::lstat(to.c_str(), &target) != 0) {
        return fail(errno == ENOENT || errno == ENOTDIR ? ReadStatus::notAFile : ReadStatus::unreadable);
    }
    if (!S_ISREG(target.st_mode)) {
        return fail(ReadStatus::notAFile);
    }
    if (target.st_uid != ::getuid()) {
        return fail(ReadStatus::notOurs);
    }
    return to;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    // Without this test, assigning an object to itself would close the descriptor it should keep.
    if (this != &other) {
        reset();
        fd_ = other.release();
    }
    return *this;
}

// Gives up ownership: the caller must close the returned descriptor, and the destructor no longer
// will.
int UniqueFd::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

void UniqueFd::reset() {
    if (fd_ >= 0) {
        ::close(fd_);
        // Forgetting the number matters, because the system may reuse it and a second close would
        // then hit an unrelated file.
        fd_ = -1;
    }
}

void setAtomicWriteStepHookForTesting(void (*hook)(AtomicWriteStep)) {
    stepHook.store(hook, std::memory_order_release);
}

bool isAtomicWriteTemporaryName(std::string_view name) {
    // The shortest match has 23 characters: the dot, one character of the name, the five of the
    // mark and 16 digits. This test also keeps the subtractions below from wrapping around.
    if (name.size() < 1 + kTemporaryMark.size() + kTemporaryDigits + 1 || name.front() != '.') {
        return false;
    }
    const std::string_view digits = name.substr(name.size() - kTemporaryDigits);
    for (char c : digits) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    // Looks for the mark at a fixed distance from the end, so a target whose own name contains
    // ".tmp." doesn't confuse it.
    return name.substr(name.size() - kTemporaryDigits - kTemporaryMark.size(), kTemporaryMark.size()) ==
           kTemporaryMark;
}

namespace {

// The atomic replace behind writeFileAtomically and copyFileAtomically: `fill` writes the new
// content into the open temporary.
template <typename Fill> bool replaceAtomically(const std::filesystem::path& target, Fill&& fill) {
    const std::string name = target.filename().string();
    // A path that ends in a slash has an empty file name; neither that nor the dot names denote a
    // file that could be replaced.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    const std::filesystem::path folder = target.has_parent_path() ? target.parent_path() : ".";
    // Create, rename and unlink below all go through this descriptor, so they act on one folder
    // even if its path is renamed or replaced meanwhile.
    const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir.valid()) {
        return false;
    }
    // At most 233 bytes of the name are used, so the longest result is 1 + 233 + 5 + 16 = 255
    // bytes. A shortened name does no harm, since the rename uses the full one.
    const std::string temporary =
        "." + name.substr(0, kLongestTemporaryStem) + std::string(kTemporaryMark) + randomDigits();
    // O_EXCL fails on an existing name, and the call then returns false without trying another.
    // The replaced file ends up with mode 0600 whatever mode the old one had.
    UniqueFd file(
        ::openat(dir.get(), temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.valid()) {
        return false;
    }
    // The mode is set again in case the umask took bits away; it never adds any.
    bool ok = ::fchmod(file.get(), 0600) == 0 && fill(file.get());
    if (ok) {
        reached(AtomicWriteStep::temporaryWritten);
        // The content must be on disk before the rename; otherwise a crash could leave the
        // target's name on an empty or partial file.
        ok = ::fsync(file.get()) == 0;
    }
    // The close stands first so that it runs even when `ok` is already false, and its own error
    // counts as a failed write. release() prevents a second close by the destructor.
    ok = ::close(file.release()) == 0 && ok;
    if (ok) {
        reached(AtomicWriteStep::temporaryFlushed);
        ok = ::renameat(dir.get(), temporary.c_str(), dir.get(), name.c_str()) == 0;
    }
    if (!ok) {
        ::unlinkat(dir.get(), temporary.c_str(), 0);
        return false;
    }
    reached(AtomicWriteStep::renamed);
    // The rename is on disk once the folder is; a failing folder flush leaves the new file in place.
    ::fsync(dir.get());
    return true;
}

} // namespace

bool syncDirectory(const std::filesystem::path& dir) {
    const UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    return fd.valid() && ::fsync(fd.get()) == 0;
}

bool writeFileAtomically(const std::filesystem::path& target, std::string_view bytes, Links links) {
    const std::optional<std::filesystem::path> file = fileBehind(target, links);
    // With links refused, a link in the target's place is itself replaced by the rename, and the
    // file it points to stays as it was. The view in `bytes` must stay valid until the call
    // returns.
    return file && replaceAtomically(*file, [bytes](int fd) { return writeAll(fd, bytes); });
}

bool copyFileAtomically(const std::filesystem::path& source, const std::filesystem::path& target,
                        std::uint64_t maxBytes, FileOwner owner) {
    const std::optional<OpenedFile> opened = openFileSafely(source, owner);
    return opened && copyFileAtomically(*opened, target, maxBytes);
}

bool copyFileAtomically(const OpenedFile& source, const std::filesystem::path& target,
                        std::uint64_t maxBytes) {
    // Refuses by the recorded size before a temporary is created; the count in the loop covers
    // later growth.
    if (source.size > maxBytes) {
        return false;
    }
    return replaceAtomically(target, [&](int fd) {
        char buffer[65536];
        std::uint64_t copied = 0;
        for (;;) {
            // Moves the descriptor's offset, so a second copy from the same OpenedFile would start
            // where this one stopped.
            const ssize_t n = ::read(source.fd.get(), buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n < 0) {
                return false;
            }
            if (n == 0) {
                return true;
            }
            copied += static_cast<std::uint64_t>(n);
            // A file that grows while it is copied can't pass the cap either.
            if (copied > maxBytes || !writeAll(fd, std::string_view(buffer, static_cast<std::size_t>(n)))) {
                return false;
            }
        }
    });
}

std::optional<OpenedFile> openFileSafely(const std::filesystem::path& path, FileOwner owner,
                                         ReadStatus* status, Links links) {
    auto fail = [&](ReadStatus why) -> std::optional<OpenedFile> {
        if (status) {
            *status = why;
        }
        return std::nullopt;
    };
    ReadStatus linkStatus = ReadStatus::ok;
    const std::optional<std::filesystem::path> file = fileBehind(path, links, &linkStatus);
    if (!file) {
        return fail(linkStatus);
    }
    // O_NONBLOCK lets the open of a pipe without a writer return at once, so the type check can
    // refuse it. O_NOCTTY keeps a terminal in the file's place from becoming the controlling one.
    UniqueFd fd(::open(file->c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return fail(statusOfFailedOpen(errno));
    }
    struct stat st {};
    // Type and owner are read from the open descriptor, so swapping the path after the open can't
    // change what was checked.
    if (::fstat(fd.get(), &st) != 0) {
        return fail(ReadStatus::unreadable);
    }
    if (!S_ISREG(st.st_mode)) {
        return fail(ReadStatus::notAFile);
    }
    if (!ownedBy(st, owner)) {
        return fail(ReadStatus::notOurs);
    }
    if (status) {
        *status = ReadStatus::ok;
    }
    return OpenedFile{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
}

// pread leaves the file's offset alone, so looking at a header first doesn't shift a later copy or
// sequential read. After false, `out` may be partly filled; a count of zero succeeds without
// reading.
bool readExactly(const OpenedFile& file, std::uint64_t offset, void* out, std::size_t count) {
    auto* bytes = static_cast<char*>(out);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n =
            ::pread(file.fd.get(), bytes + done, count - done, static_cast<off_t>(offset + done));
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

ReadResult readFileSafely(const std::filesystem::path& file, std::size_t maxBytes, FileOwner owner,
                          Links links) {
    ReadResult result;
    std::optional<OpenedFile> opened = openFileSafely(file, owner, &result.status, links);
    if (!opened) {
        return result;
    }
    if (opened->size > maxBytes) {
        result.status = ReadStatus::tooLarge;
        return result;
    }
    // The size check above keeps this reservation within maxBytes. The size is just a hint: the
    // loop reads to the end of the file, whether it has grown or shrunk.
    result.bytes.reserve(static_cast<std::size_t>(opened->size));
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(opened->fd.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            result = {ReadStatus::unreadable, {}};
            return result;
        }
        if (n == 0) {
            break;
        }
        // Tested before appending, so the buffer can't exceed the cap. With a cap of 100000, a
        // first read of 65536 fits, but another 40000 would make 105536 and gives tooLarge with no
        // bytes; exactly 100000 passes.
        if (result.bytes.size() + static_cast<std::size_t>(n) > maxBytes) {
            result = {ReadStatus::tooLarge, {}};
            return result;
        }
        result.bytes.append(buffer, static_cast<std::size_t>(n));
    }
    result.status = ReadStatus::ok;
    return result;
}

std::optional<std::string> readFileBytes(const std::filesystem::path& file, std::size_t maxBytes,
                                         FileOwner owner) {
    ReadResult result = readFileSafely(file, maxBytes, owner);
    if (!result.ok()) {
        return std::nullopt;
    }
    // A member of a local isn't moved implicitly, so without std::move the whole content would be
    // copied.
    return std::move(result.bytes);
}

bool isPrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    // lstat makes a link fail the folder test. Mode 0700 leaves nothing under the mask 0077, while
    // 0750 leaves 0050 and fails.
    return ::lstat(dir.c_str(), &st) == 0 && isOwnDirectory(st) && (st.st_mode & 0077) == 0;
}

std::optional<UniqueFd> openOwnDirectory(const std::filesystem::path& dir) {
    UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (!fd.valid() || ::fstat(fd.get(), &st) != 0 || !isOwnDirectory(st)) {
        return std::nullopt;
    }
    return fd;
}

bool ensurePrivateDirectory(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0) {
        // The result can be ignored, because opening the folder next shows whether it exists and
        // belongs to the user.
        createPrivateDirectories(dir);
    }
    std::optional<UniqueFd> fd = openOwnDirectory(dir);
    if (!fd) {
        return false;
    }
    ::fchmod(fd->get(), 0700);
    // Reads the mode back instead of relying on fchmod, so the answer reflects what the file
    // system really stored.
    return ::fstat(fd->get(), &st) == 0 && (st.st_mode & 0077) == 0;
}

std::size_t removeStaleEntries(const std::filesystem::path& dir,
                               const std::function<bool(std::string_view)>& matches,
                               std::chrono::milliseconds age) {
    std::optional<UniqueFd> fd = openOwnDirectory(dir);
    if (!fd) {
        return 0;
    }
    // The listing gets a descriptor of its own; removals go through the checked one.
    const int listed = ::dup(fd->get());
    // On success the stream owns `listed` and closedir closes it; on failure it still has to be
    // closed here.
    DIR* stream = listed >= 0 ? ::fdopendir(listed) : nullptr;
    if (!stream) {
        if (listed >= 0) {
            ::close(listed);
        }
        return 0;
    }
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto nowNs = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(stream)) {
        if (!matches(entry->d_name)) {
            continue;
        }
        struct stat st {};
        // Looks at the entry itself without following a link; the type test also drops folders,
        // including the dot entries.
        if (::fstatat(fd->get(), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::getuid()) {
            continue;
        }
        const auto changed =
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
        // The comparison is strict: at an age of 300 seconds, a file changed exactly 300 seconds
        // ago stays. A modification time in the future gives a negative difference, so with an age
        // of zero or more that file stays too.
        if (nowNs - changed > age && ::unlinkat(fd->get(), entry->d_name, 0) == 0) {
            ++removed;
        }
    }
    ::closedir(stream);
    return removed;
}

std::size_t sweepStaleTemporaries(const std::filesystem::path& dir, std::chrono::seconds age) {
    return removeStaleEntries(dir, isAtomicWriteTemporaryName, age);
}

namespace {

std::chrono::system_clock::time_point fromTimespec(const struct timespec& t) {
    // The cast is needed where the system clock's tick is coarser than a nanosecond; the excess is
    // cut off.
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::seconds(t.tv_sec) +
                                                                        std::chrono::nanoseconds(t.tv_nsec)));
}

// `extension` includes its dot, and only the last one of a name counts: "a.tar.gz" has ".gz".
// Sizes are compared first because std::equal reads as many characters from `extension` as `ext`
// has. The lambda takes unsigned char because std::tolower is undefined for negative values.
bool sameExtension(const std::filesystem::path& path, std::string_view extension) {
    const std::string ext = path.extension().string();
    return ext.size() == extension.size() &&
           std::equal(ext.begin(), ext.end(), extension.begin(),
                      [](unsigned char a, unsigned char b) { return std::tolower(a) == std::tolower(b); });
}

} // namespace

std::optional<FileStamp> fileStamp(const std::filesystem::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)),
                     static_cast<std::int64_t>(st.st_mtim.tv_sec)};
}

std::vector<CacheFileEntry> listCacheFiles(const std::filesystem::path& dir, std::string_view extension) {
    std::vector<CacheFileEntry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    // The error_code overloads report a missing or unreadable folder through `ec` instead of
    // throwing.
    for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        const std::filesystem::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name.front() == '.' || !sameExtension(path, extension)) {
            continue;
        }
        struct stat st {};
        // A file that vanished since it was listed fails here and is skipped, so a concurrent
        // removal doesn't end the listing.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            continue;
        }
        // How current the access time is depends on the mount: with noatime, reads don't advance
        // it.
        entries.push_back({path, static_cast<std::uint64_t>(std::max<off_t>(st.st_size, 0)),
                           fromTimespec(st.st_mtim), fromTimespec(st.st_atim)});
    }
    return entries;
}

std::filesystem::path executablePath() {
    std::error_code ec;
    std::filesystem::path path = std::filesystem::read_symlink("/proc/self/exe", ec);
    // An absolute path is required so that folders derived from it can't depend on the working
    // folder.
    return ec || !path.is_absolute() ? std::filesystem::path() : path;
}

std::filesystem::path resourcesDirectoryFor(const std::filesystem::path& executable) {
    if (executable.empty()) {
        return {};
    }
    // Worked out on the text alone, so the result need not exist: /opt/x/bin/tool leads to
    // /opt/x/bin/../share, which becomes /opt/x/share.
    return (executable.parent_path() / ".." / "share" / "nimbrel").lexically_normal();
}

std::filesystem::path resourcesDirectory() {
    return resourcesDirectoryFor(executablePath());
}

} // namespace platform
