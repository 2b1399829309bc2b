/*
 * Does the file system work of installing a theme pack: checking and copying folder trees,
 * unpacking a zip archive, putting a finished folder in place and removing trees. Trees are walked
 * through directory descriptors, with each item looked up relative to its open parent and links
 * not followed, so a path that changes during the work can't redirect it. Limits on entries and
 * bytes are counted while the work runs. Low-level helpers report through errno or an errno value,
 * which the functions above them turn into a ThemePackError, keeping link and limit refusals apart
 * from system errors.
 */
#include "shared/themes/ThemePackFiles.h"

#include "platform/Files.h"

#include <QUuid>

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace theme_pack_files {
namespace {

namespace fs = std::filesystem;

// With O_NOFOLLOW and O_DIRECTORY together, opening a link fails with ELOOP or ENOTDIR, which is
// why callers test for both. The flag covers just the last part of a path.
constexpr int kDirectoryFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
// O_EXCL makes an existing name fail with EEXIST, so a file already in the tree is not
// overwritten.
constexpr int kNewFileFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr std::size_t kCopyChunk = 256 * 1024;
constexpr std::uint64_t kMegabyte = 1'048'576;
// Room after an entry's data for its data descriptor (signature, CRC and two 64-bit sizes).
constexpr std::uint64_t kDataDescriptorRoom = 24;

using Fd = platform::UniqueFd;

// The names in a folder, "." and ".." left out; none when it can't be read (errno set).
std::optional<std::vector<std::string>> namesIn(int dirFd) {
    // closedir() also closes the descriptor it was given, so the stream gets a duplicate and the
    // caller's stays open. The duplicate shares its read position with the original, hence the
    // rewind before reading.
    const int copy = ::dup(dirFd);
    if (copy < 0) {
        return std::nullopt;
    }
    DIR* dir = ::fdopendir(copy);
    if (!dir) {
        // close() may change errno, and callers read the reason from there.
        const int error = errno;
        ::close(copy);
        errno = error;
        return std::nullopt;
    }
    ::rewinddir(dir);
    std::vector<std::string> names;
    // readdir() returns null both at the end and on an error; only errno tells them apart, so it
    // has to be zero beforehand.
    errno = 0;
    while (const dirent* item = ::readdir(dir)) {
        const std::string_view name = item->d_name;
        if (name != "." && name != "..") {
            names.emplace_back(name);
        }
    }
    const int error = errno;
    ::closedir(dir);
    if (error != 0) {
        errno = error;
        return std::nullopt;
    }
    return names;
}

// A write may take just part of the data, so this goes on from where the last one stopped. On
// false, errno holds the reason.
bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            if (n == 0) {
                // A write of zero bytes sets no errno; EIO gives the caller a real error in place
                // of a stale value.
                errno = EIO;
            }
            return false;
        }
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// What stopped a walk of a folder tree.
enum class Stop { none, link, special, tooMany, tooLarge, systemError };

// One walk over a source tree, copying into a destination tree unless it only checks.
class TreeWalk {
public:
    // The limits are kept by reference and must outlive the walk.
    TreeWalk(const TreeLimits& limits, bool copy) : limits_(limits), copy_(copy) {}

    // Goes through one folder and calls itself for each subfolder. The outcome is kept in stop_,
    // so the caller asks result() afterwards.
    void walk(int sourceDir, int destinationDir);
    Stop stop() const { return stop_; }
    int error() const { return error_; }
    std::int64_t entries() const { return entries_; }

    std::optional<ThemePackError> result(const app_locale::BundleAndValidationStrings& texts) const;

private:
    void fail(Stop why, int error = 0) {
        // The first reason stands, except that a later one may replace tooMany. A check that
        // passes the entry limit and then meets a link reports the link (403), not the count
        // (413).
        if (stop_ == Stop::none || stop_ == Stop::tooMany) {
            stop_ = why;
            error_ = error;
        }
    }
    // Passing the entry limit ends a copy at once, but a check walks on to count.
    bool stopped() const { return stop_ != Stop::none && !(stop_ == Stop::tooMany && !copy_); }
    // Counting on past the entry limit (checks only) gives the full count for the message.
    bool countingOnly() const { return stop_ == Stop::tooMany; }
    void copyFile(int sourceDir, int destinationDir, const char* name, const struct stat& seen);

    const TreeLimits& limits_;
    bool copy_;
    Stop stop_ = Stop::none;
    int error_ = 0;
    // Files and folders both count, over the whole tree; the root folder itself does not.
    std::int64_t entries_ = 0;
    // Stays at or below limits_.maxBytes, so subtracting it from the limit can't wrap around.
    std::uint64_t bytes_ = 0;
};

void TreeWalk::walk(int sourceDir, int destinationDir) {
    const std::optional<std::vector<std::string>> names = namesIn(sourceDir);
    if (!names) {
        fail(Stop::systemError, errno);
        return;
    }
    for (const std::string& name : *names) {
        // A nested walk returns nothing, so this test is what ends the outer loops after a stop
        // further down.
        if (stopped()) {
            return;
        }
        struct stat info {};
        // Describes a link itself and not its target, which lets the next test see it.
        if (::fstatat(sourceDir, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            fail(Stop::systemError, errno);
            return;
        }
        if (S_ISLNK(info.st_mode)) {
            fail(Stop::link);
            return;
        }
        if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode)) {
            fail(Stop::special);
            return;
        }
        if (++entries_ > limits_.maxEntries && !countingOnly()) {
            fail(Stop::tooMany);
            // True here only for a copy. With a limit of 100, a copy ends at entry 101, while a
            // check continues and may report 250.
            if (stopped()) {
                return;
            }
        }
        if (S_ISREG(info.st_mode)) {
            if (countingOnly()) {
                continue;
            }
            // Compares with the room left, which avoids an overflowing sum: with a limit of 100
            // and 70 used, a file of 30 passes and one of 31 does not.
            if (static_cast<std::uint64_t>(info.st_size) > limits_.maxBytes - bytes_) {
                fail(Stop::tooLarge);
                return;
            }
            if (copy_) {
                // copyFile() adds the bytes it really copied, which may differ from the size seen
                // here.
                copyFile(sourceDir, destinationDir, name.c_str(), info);
            } else {
                bytes_ += static_cast<std::uint64_t>(info.st_size);
            }
            continue;
        }
        const Fd source(::openat(sourceDir, name.c_str(), kDirectoryFlags));
        if (!source.valid()) {
            // The item was a folder a moment ago, so ELOOP or ENOTDIR means that something else
            // has taken its name.
            fail(errno == ELOOP || errno == ENOTDIR ? Stop::link : Stop::systemError, errno);
            return;
        }
        // Stays unset in a check, where nothing is created.
        Fd destination;
        if (copy_) {
            if (::mkdirat(destinationDir, name.c_str(), 0700) != 0) {
                fail(Stop::systemError, errno);
                return;
            }
            destination = Fd(::openat(destinationDir, name.c_str(), kDirectoryFlags));
            if (!destination.valid()) {
                fail(Stop::systemError, errno);
                return;
            }
        }
        // Both descriptors stay open until the subtree is done, because its items are opened
        // relative to them.
        walk(source.get(), destination.get());
    }
}

void TreeWalk::copyFile(int sourceDir, int destinationDir, const char* name, const struct stat& seen) {
    // O_NONBLOCK keeps the open from hanging if a FIFO has taken the file's place.
    const Fd source(::openat(sourceDir, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat opened {};
    if (!source.valid() || ::fstat(source.get(), &opened) != 0) {
        fail(errno == ELOOP ? Stop::link : Stop::systemError, errno);
        return;
    }
    // Device and inode numbers must match what the walk examined; a file swapped in between is
    // refused.
    if (!S_ISREG(opened.st_mode) || opened.st_ino != seen.st_ino || opened.st_dev != seen.st_dev) {
        fail(Stop::special);
        return;
    }
    // The copy gets mode 0600 whatever the source had, so execute bits and wider access do not
    // carry over.
    const Fd target(::openat(destinationDir, name, kNewFileFlags, 0600));
    if (!target.valid()) {
        fail(Stop::systemError, errno);
        return;
    }
    std::uint64_t copied = 0;
    // The limit passed on is the room left for the whole tree, not a limit per file.
    const int error = copyBytes(source.get(), target.get(), limits_.maxBytes - bytes_, copied);
    bytes_ += copied;
    if (error == E2BIG) {
        // A file that grows while it is copied still can't pass the byte limit.
        fail(Stop::tooLarge);
    } else if (error != 0) {
        fail(Stop::systemError, error);
    }
}

// Turns the stop reason into the error shown to the user; none means that the walk went through
// the whole tree.
std::optional<ThemePackError> TreeWalk::result(const app_locale::BundleAndValidationStrings& texts) const {
    switch (stop_) {
    case Stop::none:
        return std::nullopt;
    case Stop::link:
    case Stop::special:
        return ThemePackError::theme(texts.errArchiveSecurityBlocked, 403);
    case Stop::tooMany:
        // A check gives the full count here, apart from what an early stop left out; a copy gives
        // the count at which it stopped.
        return ThemePackError::theme(texts.errArchiveTooManyFiles(entries_, limits_.maxEntries), 413);
    case Stop::tooLarge:
        return ThemePackError::theme(
            texts.errArchiveTooLarge(static_cast<std::int64_t>(limits_.maxBytes / kMegabyte)), 413);
    case Stop::systemError:
        return ThemePackError::posix(error_);
    }
    return std::nullopt;
}

// Removes one item and whatever lies below it, as far as it can. Failures are not reported here;
// removeTree() looks afterwards whether the item is gone.
void removeAt(int parentDir, const char* name) {
    struct stat info {};
    if (::fstatat(parentDir, name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return;
    }
    // Links land here too, so the link is removed and its target stays untouched.
    if (!S_ISDIR(info.st_mode)) {
        ::unlinkat(parentDir, name, 0);
        return;
    }
    Fd dir(::openat(parentDir, name, kDirectoryFlags));
    // A folder without read permission can't be listed, so its mode is opened up for the owner and
    // the open tried once more.
    if (!dir.valid() && errno == EACCES && ::fchmodat(parentDir, name, 0700, 0) == 0) {
        dir = Fd(::openat(parentDir, name, kDirectoryFlags));
    }
    if (dir.valid()) {
        // The names are gathered before anything is deleted, so the deletions can't disturb the
        // listing.
        if (const auto names = namesIn(dir.get())) {
            for (const std::string& child : *names) {
                removeAt(dir.get(), child.c_str());
            }
        }
    }
    ::unlinkat(parentDir, name, AT_REMOVEDIR);
}

// Answers true whenever something can't be read or examined, so false means that the whole tree
// was seen without a link.
bool anyLinkBelow(int dirFd) {
    const std::optional<std::vector<std::string>> names = namesIn(dirFd);
    if (!names) {
        return true;
    }
    for (const std::string& name : *names) {
        struct stat info {};
        if (::fstatat(dirFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || S_ISLNK(info.st_mode)) {
            return true;
        }
        if (S_ISDIR(info.st_mode)) {
            const Fd child(::openat(dirFd, name.c_str(), kDirectoryFlags));
            if (!child.valid() || anyLinkBelow(child.get())) {
                return true;
            }
        }
    }
    return false;
}

// The parts of an entry name that name something: empty and "." parts dropped.
std::vector<std::string> nameParts(const std::string& name) {
    // For example, "a//./b/" gives "a" and "b".
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    while (start <= name.size()) {
        // Without a further slash the end is the name's length, so start moves past it and the
        // loop stops.
        const auto end = std::min(name.find('/', start), name.size());
        std::string part = name.substr(start, end - start);
        if (!part.empty() && part != ".") {
            parts.push_back(std::move(part));
        }
        start = end + 1;
    }
    return parts;
}

// Reads a 16-bit number stored low byte first, as zip does: 0x34 0x12 gives 0x1234. The casts keep
// bytes above 0x7F from turning negative. The caller must make sure that at + 1 lies inside the
// data.
std::uint16_t le16(const std::string& bytes, std::uint64_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) |
                                      (static_cast<unsigned char>(bytes[at + 1]) << 8));
}

struct ArchiveReader {
    // Lets a unique_ptr free the reader on every way out of inflate().
    void operator()(archive* a) const { archive_read_free(a); }
};

// One extraction into a private folder.
class Extraction {
public:
    // Keeps references to the archive and the texts, so both must outlive the extraction.
    Extraction(const ZipPackArchive& archive, std::int64_t maxItems, std::uint64_t maxBytes,
               const app_locale::BundleAndValidationStrings& texts)
        : archive_(archive), maxCreated_(maxItems), maxBytes_(maxBytes), texts_(texts) {}

    std::optional<ThemePackError> run(int rootDir);

private:
    // For content that is damaged or contradicts itself; blocked() is for content that goes over a
    // limit.
    ThemePackError failed() const { return ThemePackError::theme(texts_.errArchiveExtractFailed, 422); }
    ThemePackError blocked() const { return zipSecurityError(texts_.errArchiveSecurityBlocked, 403); }
    // A name that the tree already holds in another form, or a folder in place of a file.
    ThemePackError collision(int error) const {
        return error == EEXIST || error == ENOTDIR || error == ELOOP || error == EISDIR
                   ? failed()
                   : ThemePackError::posix(error);
    }
    std::optional<ThemePackError> countCreated() {
        // Counts items really created, including parent folders that have no entry of their own.
        // With a limit of 3, the fourth item is refused.
        return ++created_ > maxCreated_ ? std::optional(blocked()) : std::nullopt;
    }
    std::optional<ThemePackError> openFolder(int parent, const std::string& name, Fd& out);
    std::optional<ThemePackError> inflate(const ZipPackEntry& entry, int fd);

    const ZipPackArchive& archive_;
    std::int64_t maxCreated_;
    std::uint64_t maxBytes_;
    const app_locale::BundleAndValidationStrings& texts_;
    std::int64_t created_ = 0;
    // Bytes written over all entries; stays at or below maxBytes_.
    std::uint64_t total_ = 0;
};

// Creates the folder or takes the existing one, since many entries share a parent. Only a new
// folder is counted. If the name belongs to a file or a link, the open fails and collision()
// reports a damaged archive.
std::optional<ThemePackError> Extraction::openFolder(int parent, const std::string& name, Fd& out) {
    if (::mkdirat(parent, name.c_str(), 0700) == 0) {
        if (auto error = countCreated()) {
            return error;
        }
    } else if (errno != EEXIST) {
        return ThemePackError::posix(errno);
    }
    out = Fd(::openat(parent, name.c_str(), kDirectoryFlags));
    return out.valid() ? std::nullopt : std::optional(collision(errno));
}

// Unpacks one entry into the open file, checking the sizes against what the archive declares and
// what the extraction may still write.
std::optional<ThemePackError> Extraction::inflate(const ZipPackEntry& entry, int fd) {
    const std::string& bytes = archive_.bytes;
    const std::uint64_t local = entry.localHeaderOffset;
    const std::uint64_t limit = archive_.centralDirectoryOffset;
    // The local header has 30 fixed bytes, with the lengths of the name and the extra field at
    // offsets 26 and 28. With the header at 1000, a 10-byte name and 20 extra bytes, data starts
    // at 1060. For 500 compressed bytes the reader's window then ends at 1584, descriptor room
    // included, or at the central directory if that comes first. Capping the compressed size at
    // the limit keeps a huge declared value from overflowing the sum.
    const std::uint64_t dataStart = local + 30 + le16(bytes, local + 26) + le16(bytes, local + 28);
    if (dataStart > limit) {
        return failed();
    }
    // The entry is read from its own local header and sees no byte past its data.
    const std::uint64_t end =
        std::min(limit, dataStart + std::min(entry.compressedSize, limit) + kDataDescriptorRoom);
    const std::unique_ptr<archive, ArchiveReader> reader(archive_read_new());
    // The streamable reader works from local headers going forward, so it needs no central
    // directory, which this window leaves out.
    if (!reader || archive_read_support_format_zip_streamable(reader.get()) != ARCHIVE_OK ||
        archive_read_open_memory(reader.get(), bytes.data() + local, end - local) != ARCHIVE_OK) {
        return failed();
    }
    archive_entry* header = nullptr;
    const int status = archive_read_next_header(reader.get(), &header);
    // After a warning the header is still usable, so reading goes on.
    if (status != ARCHIVE_OK && status != ARCHIVE_WARN) {
        return failed();
    }
    std::uint64_t written = 0;
    while (true) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int read = archive_read_data_block(reader.get(), &block, &size, &offset);
        if (read == ARCHIVE_EOF) {
            break;
        }
        // Every byte is counted where it lands: a block that skips ahead counts as damage.
        if (read != ARCHIVE_OK || offset < 0 || static_cast<std::uint64_t>(offset) != written) {
            return failed();
        }
        // Tested before the write, so no excess byte reaches the disk. With 1000 bytes declared
        // and 900 written, a block of 200 is refused. Neither subtraction can wrap, because this
        // test keeps both counts within their limits.
        if (size > entry.uncompressedSize - written || size > maxBytes_ - total_) {
            return blocked();
        }
        written += size;
        total_ += size;
        if (!writeAll(fd, static_cast<const char*>(block), size)) {
            return ThemePackError::posix(errno);
        }
    }
    // Data that ends before the declared size counts as damage.
    return written == entry.uncompressedSize ? std::nullopt : std::optional(failed());
}

// Creates the entries in archive order and stops at the first error; what was created until then
// stays in the folder.
std::optional<ThemePackError> Extraction::run(int rootDir) {
    for (const ZipPackEntry& entry : archive_.entries) {
        const std::vector<std::string> parts = nameParts(entry.name);
        if (parts.empty()) {
            // A folder entry such as "./" means the root, which already exists. A file without a
            // name can't be created.
            if (entry.isFolder) {
                continue;
            }
            return failed();
        }
        // For the file "art/sky/a.png" the first two parts are folders; for the folder entry
        // "art/sky/" both parts are.
        const std::size_t folders = entry.isFolder ? parts.size() : parts.size() - 1;
        // Each entry starts again at the root. The duplicate lets current be replaced on the way
        // down while rootDir stays open for the next entry.
        Fd current(::dup(rootDir));
        if (!current.valid()) {
            return ThemePackError::posix(errno);
        }
        for (std::size_t i = 0; i < folders; ++i) {
            Fd next;
            if (auto error = openFolder(current.get(), parts[i], next)) {
                return error;
            }
            current = std::move(next);
        }
        if (entry.isFolder) {
            continue;
        }
        // Fails if an earlier entry has taken this name, so a duplicate ends the extraction and
        // does not overwrite the first file.
        const Fd file(::openat(current.get(), parts.back().c_str(), kNewFileFlags, 0600));
        if (!file.valid()) {
            return collision(errno);
        }
        if (auto error = countCreated()) {
            return error;
        }
        if (auto error = inflate(entry, file.get())) {
            return error;
        }
    }
    return std::nullopt;
}

} // namespace

// Walks the folder without writing anything, so a pack can be refused before any copying starts.
std::optional<ThemePackError> checkFolderPack(const fs::path& folder, const TreeLimits& limits,
                                              const app_locale::BundleAndValidationStrings& texts) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        return ThemePackError::posix(errno);
    }
    // A link or a plain file in place of the folder is a refusal, while a folder that can't be
    // examined gives the system's error.
    if (!S_ISDIR(info.st_mode)) {
        return ThemePackError::theme(texts.errArchiveSecurityBlocked, 403);
    }
    const Fd root(::open(folder.c_str(), kDirectoryFlags));
    if (!root.valid()) {
        return errno == ELOOP || errno == ENOTDIR
                   ? ThemePackError::theme(texts.errArchiveSecurityBlocked, 403)
                   : ThemePackError::posix(errno);
    }
    TreeWalk walk(limits, false);
    // The destination is not used by a checking walk, so -1 stands in for it.
    walk.walk(root.get(), -1);
    return walk.result(texts);
}

// Enforces the limits and the link test again while copying, since the source may have changed
// after a check. The destination must not exist yet.
std::optional<ThemePackError> copyFolderPack(const fs::path& source, const fs::path& destination,
                                             const TreeLimits& limits,
                                             const app_locale::BundleAndValidationStrings& texts) {
    const Fd from(::open(source.c_str(), kDirectoryFlags));
    if (!from.valid()) {
        return errno == ELOOP || errno == ENOTDIR
                   ? ThemePackError::theme(texts.errArchiveSecurityBlocked, 403)
                   : ThemePackError::posix(errno);
    }
    // An existing destination fails here and is left as it was; from the next step on, a failure
    // removes the folder made here.
    if (::mkdir(destination.c_str(), 0700) != 0) {
        return ThemePackError::posix(errno);
    }
    const Fd to(::open(destination.c_str(), kDirectoryFlags));
    if (!to.valid()) {
        // Saved because removeTree() makes system calls that may change errno.
        const int error = errno;
        removeTree(destination);
        return ThemePackError::posix(error);
    }
    TreeWalk walk(limits, true);
    walk.walk(from.get(), to.get());
    auto error = walk.result(texts);
    if (error) {
        removeTree(destination);
    }
    return error;
}

// The destination folder must already exist. After an error it may hold part of the tree, which is
// left for the caller to remove.
std::optional<ThemePackError> extractZipPack(const ZipPackArchive& archive, const fs::path& destination,
                                             std::int64_t maxItems, std::uint64_t maxBytes,
                                             const app_locale::BundleAndValidationStrings& texts) {
    const Fd root(::open(destination.c_str(), kDirectoryFlags));
    if (!root.valid()) {
        return ThemePackError::posix(errno);
    }
    return Extraction(archive, maxItems, maxBytes, texts).run(root.get());
}

// A folder that is missing or can't be opened also gives true, so callers can treat every doubt as
// a link.
bool treeContainsLink(const fs::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return true;
    }
    const Fd root(::open(folder.c_str(), kDirectoryFlags));
    return !root.valid() || anyLinkBelow(root.get());
}

// True when nothing is left under that name, which includes an item that was not there to begin
// with, provided its parent opens.
bool removeTree(const fs::path& path) {
    const fs::path normal = path.lexically_normal();
    fs::path parent = normal.parent_path();
    const std::string name = normal.filename().string();
    // A path ending in "/" has an empty last part and is refused, as are the root and "..",
    // because none of them names an item inside a parent.
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    // A bare name has no parent part and is looked up in the current folder.
    const Fd parentDir(::open(parent.empty() ? "." : parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parentDir.valid()) {
        return false;
    }
    removeAt(parentDir.get(), name.c_str());
    struct stat info {};
    return ::fstatat(parentDir.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT;
}

// Returns 0 at the end of the input, an errno value on failure, or E2BIG when the limit would be
// passed. After an error, the target keeps what was written so far.
int copyBytes(int from, int to, std::uint64_t maxBytes, std::uint64_t& copied) {
    std::vector<char> buffer(kCopyChunk);
    copied = 0;
    while (true) {
        const ssize_t n = ::read(from, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return 0;
        }
        // Tested before writing, so a chunk that would pass the limit is dropped whole. With a
        // limit of 300,000 and a full first chunk of 262,144 bytes, 37,856 remain, and a second
        // read of 100,000 gives E2BIG.
        if (static_cast<std::uint64_t>(n) > maxBytes - copied) {
            return E2BIG;
        }
        copied += static_cast<std::uint64_t>(n);
        if (!writeAll(to, buffer.data(), static_cast<std::size_t>(n))) {
            return errno;
        }
    }
}

// Puts the staged folder at its destination and asks acceptInPlace() to judge it there. An
// installed folder is swapped into the staged path meanwhile, so it can be swapped back on
// refusal. After a refusal, error tells whether moving back worked (0 if it did).
Placement placeFolder(const fs::path& staged, const fs::path& destination,
                      const std::function<bool()>& acceptInPlace, int& error) {
    struct stat info {};
    bool exchanged = ::lstat(destination.c_str(), &info) == 0;
    error = exchanged ? exchangeItems(staged, destination) : moveWithoutReplacing(staged, destination);
    // Something appeared at the destination after the test above, so it is exchanged like an
    // installed folder.
    if (!exchanged && error == EEXIST) {
        exchanged = true;
        error = exchangeItems(staged, destination);
    }
    if (error != 0) {
        return Placement::failed;
    }
    if (acceptInPlace()) {
        if (exchanged) {
            // After an exchange the staged path holds the old folder, which is no longer needed
            // once the new one is accepted.
            removeTree(staged);
        }
        return Placement::placed;
    }
    error = exchanged ? exchangeItems(staged, destination)
                      : (::rename(destination.c_str(), staged.c_str()) == 0 ? 0 : errno);
    return Placement::refused;
}

// Swaps two existing items and returns 0 or an errno value.
int exchangeItems(const fs::path& a, const fs::path& b) {
    if (::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0) {
        return 0;
    }
    // These two errors say that the kernel or file system lacks this kind of rename; any other is
    // a real failure and is passed on.
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    // A file system without atomic exchange: three moves through a hidden name, undone on failure.
    const fs::path aside = a.parent_path() / (".exchange_" + newUUIDText());
    // With the new folder at a and the old one at b: new goes aside, old moves to a, new moves to
    // b. The hidden name is in a's own folder, and its UUID keeps it from meeting an existing
    // item.
    if (::rename(a.c_str(), aside.c_str()) != 0) {
        return errno;
    }
    if (::rename(b.c_str(), a.c_str()) != 0) {
        // Saved before the undoing rename, which may set errno itself.
        const int error = errno;
        ::rename(aside.c_str(), a.c_str());
        return error;
    }
    if (::rename(aside.c_str(), b.c_str()) != 0) {
        const int error = errno;
        ::rename(a.c_str(), b.c_str());
        ::rename(aside.c_str(), a.c_str());
        return error;
    }
    return 0;
}

// Returns EEXIST when the target exists, which placeFolder() takes as a cue to exchange the two.
int moveWithoutReplacing(const fs::path& from, const fs::path& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return errno;
    }
    struct stat info {};
    // Plain rename() would replace an existing file or empty folder, so the fallback looks for one
    // first; lstat also finds a dangling link.
    if (::lstat(to.c_str(), &info) == 0) {
        return EEXIST;
    }
    return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

std::string newUUIDText() {
    // Gives 36 characters, upper-case hex digits in groups joined by hyphens, which fit into a
    // file name as they are.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString();
}

} // namespace theme_pack_files
