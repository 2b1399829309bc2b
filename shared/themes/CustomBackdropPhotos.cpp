/*
 * Stores a picked photo in the store folder and points a display's mode at it. choosePhoto gathers
 * the paths other displays show, has importPhoto store the file under the name from
 * sanitizePhotoFileName, then updates the settings and removes the display's earlier photo. Paths
 * are compared as standardized text, and those in the keep set are also in canonical composition,
 * so both sides of a comparison must go through the same helper. The only state is the caller's
 * settings maps and the files themselves.
 */
#include "shared/themes/CustomBackdropPhotos.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "shared/themes/ThemeImageProbe.h"
#include "shared/themes/ThemeText.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace custom_backdrop_photos {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxBaseCharacters = 48;
constexpr std::string_view kPhotoModePrefix = "photo:";

// The text with every character that is no letter, digit, "_" or "-" replaced by "_", then "_"
// trimmed from both ends. Ill-formed bytes count as characters to replace.
std::string keepLettersAndDigits(std::string_view text) {
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const std::int32_t start = i;
        UChar32 c = 0;
        // Moves i past one character and sets c negative for ill-formed bytes, which is why c >= 0
        // is tested before the category lookup.
        U8_NEXT(bytes, i, length, c);
        const bool kept =
            c == '_' || c == '-' || (c >= 0 && (U_GET_GC_MASK(c) & (U_GC_L_MASK | U_GC_N_MASK)) != 0);
        if (kept) {
            out.append(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(i - start)));
        } else {
            out.push_back('_');
        }
    }
    // "(My Photo)" has become "_My_Photo_" and is trimmed to "My_Photo". Text with nothing to keep
    // gives an empty string, which the caller replaces with a default.
    const auto first = out.find_first_not_of('_');
    if (first == std::string::npos) {
        return {};
    }
    return out.substr(first, out.find_last_not_of('_') - first + 1);
}

// The first `count` characters (code points) of UTF-8 text.
std::string firstCharacters(const std::string& text, std::size_t count) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    for (std::size_t taken = 0; taken < count && i < length; ++taken) {
        // Steps over whole code points, so the cut never falls inside a well-formed character.
        U8_FWD_1(bytes, i, length);
    }
    return text.substr(0, static_cast<std::size_t>(i));
}

// The extension lower-cased with everything but a-z and 0-9 removed.
std::string extensionPart(const fs::path& source) {
    std::string extension = source.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    extension = ThemeText::nfc(extension);
    std::string out;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(extension.data());
    const auto length = static_cast<std::int32_t>(extension.size());
    for (std::int32_t i = 0; i < length;) {
        UChar32 c = 0;
        U8_NEXT(bytes, i, length, c);
        if (c >= 0) {
            c = u_tolower(c);
        }
        // Only ASCII passes, which also drops ill-formed bytes with their negative c: "JPÉG" gives
        // "jpg".
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            out.push_back(static_cast<char>(c));
        }
    }
    return out.empty() ? "jpg" : out;
}

// Matches eight lower-case hex digits and "_", the digits in the form stagedNameHash prints them.
// The length test comes first because text[8] is read.
bool isHexPrefix(std::string_view text) {
    if (text.size() < 9 || text[8] != '_') {
        return false;
    }
    for (const char c : text.substr(0, 8)) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) {
            return false;
        }
    }
    return true;
}

std::string standardized(const fs::path& path) {
    return ThemeText::standardizedPath(path.native());
}

std::string parentOf(const fs::path& path) {
    // Standardized again after taking the parent, so the result can be compared directly with a
    // standardized folder.
    return standardized(fs::path(standardized(path)).parent_path());
}

// The key a path is kept under: standardized, canonical composition.
std::string keepKey(const fs::path& path) {
    return ThemeText::nfc(standardized(path));
}

bool isImage(const fs::path& file) {
    const std::optional<ThemeImageProbe> probe = ThemeImageProbe::read(file, 1);
    return probe && !probe->images.empty() && probe->images.front().width > 0 &&
           probe->images.front().height > 0;
}

} // namespace

fs::path storeFolder(const std::optional<fs::path>& folder) {
    fs::path store;
    if (folder) {
        store = *folder;
    } else {
        const fs::path support = platform::supportDirectory();
        platform::ensurePrivateDirectory(support);
        store = support / "CustomBackdrops";
    }
    platform::ensurePrivateDirectory(store);
    return store;
}

std::string sanitizePhotoFileName(const fs::path& source, std::string_view displayKey,
                                  const std::optional<fs::path>& destination) {
    std::string display = keepLettersAndDigits(ThemeText::nfc(displayKey));
    if (display.empty()) {
        display = "display";
    }
    std::string base = ThemeText::nfc(source.stem().string());
    // A file "1a2b3c4d_beach" inside the store is named after "beach"; the same name picked from
    // another folder keeps its prefix, which may be the user's own.
    if (destination && parentOf(source) == standardized(*destination) && isHexPrefix(base)) {
        base.erase(0, 9);
    }
    base = keepLettersAndDigits(base);
    // The limit counts code points, not bytes, so 48 characters can take up to 192 bytes of the
    // file name.
    base = base.empty() ? "custom_photo" : firstCharacters(base, kMaxBaseCharacters);
    // The path hash keeps photos of the same name from different folders apart, while the same
    // source and display give the same name again.
    return display + "_" + base + "_" + stagedNameHash(standardized(source)) + "." + extensionPart(source);
}

std::string stagedNameHash(std::string_view text) {
    const std::uint64_t hash = platform::fnv1a64(text);
    char out[9];
    // Folding a hash of 0x0000000100000003 gives 1 XOR 3, printed as "00000002". The buffer holds
    // eight digits and the terminator.
    std::snprintf(out, sizeof out, "%08x", static_cast<unsigned>((hash >> 32) ^ (hash & 0xFFFFFFFFu)));
    return out;
}

bool isSameFile(const fs::path& a, const fs::path& b) {
    struct stat first {};
    struct stat second {};
    return ::lstat(a.c_str(), &first) == 0 && ::lstat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

std::optional<fs::path> importPhoto(const fs::path& source, std::string_view displayKey,
                                    const fs::path& folder, const std::set<std::string>& keeping,
                                    bool commit) {
    // Only a regular file is opened as an image: a pipe in its place would block the reader.
    struct stat info {};
    // stat looks through links, so a link to a regular file passes as well.
    if (::stat(source.c_str(), &info) != 0 || !S_ISREG(info.st_mode) || !isImage(source)) {
        return std::nullopt;
    }
    storeFolder(folder);
    const fs::path target = folder / sanitizePhotoFileName(source, displayKey, folder);
    // The photo is already in place. Going on could unlink the target below and with it the source
    // itself; the inode test also catches a second hard link, which the path text does not show.
    if (standardized(source) == standardized(target) || isSameFile(source, target)) {
        ::chmod(target.c_str(), 0600);
        return target;
    }

    bool removeSource = false;
    // A staged file that another display shows must stay where it is, so it is copied instead of
    // moved.
    if (commit && parentOf(source) == standardized(folder) && !keeping.contains(keepKey(source))) {
        // A photo the studio staged in the store becomes the stored photo without a second copy.
        ::unlink(target.c_str());
        if (::rename(source.c_str(), target.c_str()) == 0) {
            ::chmod(target.c_str(), 0600);
            return target;
        }
        // The move failed, so the copy below takes over, and the staged file is removed only once
        // that copy exists.
        removeSource = true;
    }

    // The copy replaces a stored photo of the same name in one step; a link the user picked is followed.
    std::error_code error;
    const fs::path picked = fs::canonical(source, error);
    if (error || !platform::copyFileAtomically(picked, target, std::numeric_limits<std::uint64_t>::max(),
                                               platform::FileOwner::anyone)) {
        return std::nullopt;
    }
    ::chmod(target.c_str(), 0600);
    if (removeSource && !isSameFile(source, target)) {
        ::unlink(source.c_str());
    }
    return target;
}

bool choosePhoto(const fs::path& source, const std::string& displayKey, bool commit,
                 const DisplayPhotoSettings& settings) {
    const fs::path store = storeFolder();
    std::set<std::string> keeping;
    for (const auto& [key, mode] : settings.backdropModes) {
        // The display's own photo is left out of the set, since it is the one being replaced and
        // may be removed.
        if (key != displayKey && mode.starts_with(kPhotoModePrefix)) {
            const std::string path = mode.substr(kPhotoModePrefix.size());
            keeping.insert(path.empty() ? std::string() : keepKey(path));
        }
    }
    const auto current = settings.backdropModes.find(displayKey);
    // Copied now because the new mode overwrites the entry before the old photo is dealt with.
    const std::string previous = current == settings.backdropModes.end() ? std::string() : current->second;

    // The settings are first touched after this succeeds, so a failed import leaves the display
    // with its earlier photo.
    const std::optional<fs::path> stored = importPhoto(source, displayKey, store, keeping, commit);
    if (!stored) {
        return false;
    }
    settings.backdropModes[displayKey] = std::string(kPhotoModePrefix) + stored->string();

    if (previous.starts_with(kPhotoModePrefix)) {
        const fs::path old = previous.substr(kPhotoModePrefix.size());
        // Runs after the mode points to the new photo. Picking the same source again can give the
        // same stored path, so the old path is compared first to keep the new photo from being
        // deleted.
        if (standardized(old) != standardized(*stored) && parentOf(old) == standardized(store) &&
            !keeping.contains(keepKey(old))) {
            ::unlink(old.c_str());
        }
    }
    // try_emplace leaves an existing entry alone, so a display with the pond or particles switched
    // off keeps them off.
    settings.photoPondEnabled.try_emplace(displayKey, true);
    settings.photoParticlesEnabled.try_emplace(displayKey, true);
    return true;
}

} // namespace custom_backdrop_photos
