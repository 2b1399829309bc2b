#pragma once

#include "shared/localization/AppLocaleStrings+Bundle.h"
#include "shared/themes/ThemePackError.h"
#include "shared/themes/ZipPackArchive.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

// File work of the theme pack import. Every tree is walked through folder descriptors without
// following a link anywhere; files are created with O_CREAT|O_EXCL|O_NOFOLLOW (mode 0600), folders
// with mode 0700; modes and owners of the source are never copied. Blocking, caller's thread.
namespace theme_pack_files {

// Files and folders an unpacked or staged pack may hold, its folders included: twice the entries a
// pack may declare, so that folders implied by entry names fit, while a name can't make a tree that
// is deeper or wider than that.
inline constexpr std::int64_t kMaxUnpackedItems = 2 * kPackMaxEntries;

// How much a tree may hold: files and folders below its top, and the bytes of its files.
struct TreeLimits {
    std::int64_t maxEntries = kPackMaxEntries;
    std::uint64_t maxBytes = kPackMaxUncompressedBytes;
};

// Checks a folder pack before anything is written: only folders and regular files, within the limits.
// A link (the folder itself included), pipe, socket or device gives 403 `errArchiveSecurityBlocked`,
// too many entries 413 `errArchiveTooManyFiles` with the full count, too many bytes 413
// `errArchiveTooLarge`, all of the domain "Nimbrel". A folder that can't be read: the system's error.
std::optional<ThemePackError> checkFolderPack(const std::filesystem::path& folder, const TreeLimits& limits,
                                              const app_locale::BundleAndValidationStrings& texts);

// Copies the folder tree `source` into the new folder `destination` (which must not exist), with the
// checks and errors of checkFolderPack applied again while copying. On failure the partial copy is
// removed.
std::optional<ThemePackError> copyFolderPack(const std::filesystem::path& source,
                                             const std::filesystem::path& destination,
                                             const TreeLimits& limits,
                                             const app_locale::BundleAndValidationStrings& texts);

// Extracts the validated entries of `archive` into the empty private folder `destination`, by their
// validated names (empty and "." components dropped). Each entry is inflated from its own local
// header; bytes beyond its declared size, or beyond `maxBytes` in all, stop the extraction with
// "Nimbrel.ZipSecurity" 403, as do more than `maxItems` files and folders created. Entries
// that can't be inflated or collide fail with "Nimbrel" 422 `errArchiveExtractFailed`; a failing
// write is the system's error. What was written stays for the caller to remove.
std::optional<ThemePackError> extractZipPack(const ZipPackArchive& archive,
                                             const std::filesystem::path& destination, std::int64_t maxItems,
                                             std::uint64_t maxBytes,
                                             const app_locale::BundleAndValidationStrings& texts);

// True when `folder` is a link, or anything below it is, or it can't be walked.
bool treeContainsLink(const std::filesystem::path& folder);

// Removes `path` and, when it is a folder, everything below it, without following links. Errors are
// ignored; true when nothing is left at the path.
bool removeTree(const std::filesystem::path& path);

// How putting a staged folder in place ended.
enum class Placement { placed = 1, refused, failed };

// Puts the folder `staged` at `destination`, then asks `acceptInPlace` about it there. An item already
// at the destination (or one that appears there meanwhile) is exchanged with the new folder, waits at
// `staged` and is removed only once the new folder is accepted; a refused folder is swapped back, so
// the old item is in place again and the new one at `staged`. `error` holds the errno value of a
// failed move or exchange.
Placement placeFolder(const std::filesystem::path& staged, const std::filesystem::path& destination,
                      const std::function<bool()>& acceptInPlace, int& error);

// Swaps the items at `a` and `b` (both must exist); atomically where the file system offers it.
// 0 or the errno value of the failure, after which both items are where they were.
int exchangeItems(const std::filesystem::path& a, const std::filesystem::path& b);

// Moves `from` to the absent `to`; EEXIST when something is at `to`. 0 or the errno value.
int moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to);

// Copies what `from` reads into `to`, at most `maxBytes` (more gives E2BIG); `copied` counts the bytes
// written. 0 or the errno value.
int copyBytes(int from, int to, std::uint64_t maxBytes, std::uint64_t& copied);

// A new random UUID in its standard upper-case text form.
std::string newUUIDText();

} // namespace theme_pack_files
