/*
 * Brings a theme from an archive or a folder into the themes folder and returns it as loaded.
 * importThemePack chooses the route by file type; each route checks its source, loads the theme
 * and settles the id. Unless the folder chosen is already the installed theme, both then meet in
 * installFolder, which stages the theme, validates it there and puts it in place. The canonical
 * themes prefix, ending in a slash, is worked out once and handed down for the tests that keep
 * destinations inside the themes folder. Working folders are removed when their scope ends.
 */
#include "shared/themes/ThemeCartridge.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/ThemePackFiles.h"
#include "shared/themes/ThemeText.h"
#include "shared/themes/ZipPackArchive.h"

#include <algorithm>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace files = theme_pack_files;
using Texts = app_locale::BundleAndValidationStrings;

constexpr std::string_view kManifestName = "theme.json";
// Archives made on macOS may carry this folder beside the real content, so it is neither searched
// for a theme nor installed.
constexpr std::string_view kMacMetadataFolder = "__MACOSX";

AppLanguage activeLanguage() {
    return AppLocalization::shared().activeLanguage();
}

Texts activeTexts() {
    return app_locale::makeBundleAndValidationStrings(activeLanguage());
}

// Uses lstat, so a link whose target is gone still counts as existing.
bool lexists(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

bool isRealFolder(const fs::path& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The path with every link resolved, when it exists.
std::optional<std::string> resolved(const fs::path& path) {
    std::error_code ec;
    fs::path real = fs::canonical(path, ec);
    return ec ? std::nullopt : std::optional(real.string());
}

// The folder inside the unpacked archive that holds the theme: the top when it holds theme.json,
// else the first top-level folder (by code point) that does, else the top.
fs::path findPackRoot(const fs::path& unpacked) {
    // Only presence is tested here; whether the manifest is usable is left to
    // ThemeCartridge::load.
    if (lexists(unpacked / kManifestName)) {
        return unpacked;
    }
    std::vector<std::string> candidates;
    std::error_code ec;
    for (fs::directory_iterator it(unpacked, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Links to folders are passed over along with hidden entries, because isRealFolder does
        // not follow links.
        if (name.starts_with('.') || name == kMacMetadataFolder || !isRealFolder(it->path())) {
            continue;
        }
        candidates.push_back(name);
    }
    // A listing that broke off might lack the right folder, so no choice is made from it.
    if (ec) {
        return unpacked;
    }
    // UTF-8 byte order is code point order.
    std::sort(candidates.begin(), candidates.end());
    // Sorting makes the choice independent of directory order: with theme.json in both "b" and
    // "a", "a" wins.
    for (const std::string& name : candidates) {
        if (lexists(unpacked / name / kManifestName)) {
            return unpacked / name;
        }
    }
    return unpacked;
}

// Removes a folder when the scope ends.
struct RemovedOnExit {
    fs::path path;
    ~RemovedOnExit() {
        // An empty path disarms the removal, which installFolder uses to keep a theme that could
        // not be put back.
        if (!path.empty()) {
            files::removeTree(path);
        }
    }
};

// How the theme reaches the staging folder: copied, or moved when it is the import's own unpacked
// folder (copied after all when the two folders lie on different file systems).
enum class Transfer { copy = 1, moveOwnFolder };

// Expects an id that has passed isValidThemeId, since it is joined into paths as it stands. The
// theme is staged, checked there, and only then placed at its destination.
ThemePackResult<ThemeCartridge> installFolder(const fs::path& folder, const std::string& id,
                                              const fs::path& themesFolder, const std::string& themesPrefix,
                                              Transfer transfer) {
    const Texts texts = activeTexts();
    const fs::path destination = themesFolder / id;
    // The canonical form is compared, so a destination that is a link leading out of the themes
    // folder fails here.
    if (!ThemeCartridge::canonicalPath(destination).starts_with(themesPrefix)) {
        return ThemePackError::theme(texts.errThemeInstallPathBlocked, 403);
    }
    struct stat info {};
    // A link to another place inside the themes folder would pass the prefix test, so the link
    // itself is refused.
    if (::lstat(destination.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        return ThemePackError::theme(texts.errArchiveSecurityBlocked, 403);
    }

    // The copy is staged as a folder named by the id inside the hidden staging folder, so that a theme
    // whose id comes from its folder's name parses there as it will in place.
    const fs::path staging = themesFolder / (".staging_" + id + "_" + files::newUUIDText());
    // mkdir fails on a path that exists, so the staging folder is always a new one, open to its
    // owner alone.
    if (::mkdir(staging.c_str(), 0700) != 0) {
        return ThemePackError::posix(errno);
    }
    // Set up only after mkdir has succeeded, so it never removes a folder that was not made here.
    RemovedOnExit cleanup{staging};
    const fs::path staged = staging / id;
    // For Transfer::copy the rename is not even tried. Any failed rename, such as one across file
    // systems, leads to the copy below.
    const bool moved = transfer == Transfer::moveOwnFolder && ::rename(folder.c_str(), staged.c_str()) == 0;
    if (!moved) {
        if (auto error = files::copyFolderPack(folder, staged, {files::kMaxUnpackedItems}, texts)) {
            return *error;
        }
    }
    // The staged theme is checked, not the source, because the source could change while it is
    // being copied.
    if (ThemeCartridge::containsSymbolicLink(staged) || !ThemeCartridge::load(staged, activeLanguage())) {
        return ThemePackError::theme(texts.errThemeManifestValidationFailed, 422);
    }

    std::optional<ThemeCartridge> installed;
    int error = 0;
    const files::Placement placement = files::placeFolder(
        staged, destination,
        [&] {
            // Loading from the destination makes the returned theme's paths point there and not
            // into the staging folder, which is about to go.
            installed = ThemeCartridge::load(destination, activeLanguage());
            return installed.has_value();
        },
        error);
    if (placement == files::Placement::placed) {
        return *std::move(installed);
    }
    if (placement == files::Placement::failed) {
        return ThemePackError::posix(error);
    }
    if (error != 0) {
        // The old theme could not be put back: it stays, hidden, in the staging folder.
        cleanup.path.clear();
    }
    return ThemePackError::theme(texts.errThemeFileReplaceFailed, 500);
}

// Unpacks into a new folder under the caches, which belongs to this import, so the theme can be
// moved out of it instead of copied.
ThemePackResult<ThemeCartridge> importZipPack(const fs::path& source, const fs::path& themes,
                                              const std::string& prefix, const Texts& texts) {
    ThemePackResult<ZipPackArchive> archive =
        ZipPackArchive::read(source, kPackMaxUncompressedBytes, kPackMaxEntries, texts);
    if (auto* error = std::get_if<ThemePackError>(&archive)) {
        return *error;
    }
    const fs::path unpacked = platform::cachesDirectory() / ("nb_unpack_" + files::newUUIDText());
    if (::mkdir(unpacked.c_str(), 0700) != 0) {
        return ThemePackError::posix(errno);
    }
    // Removes what is left at the end. If the top folder itself was the theme and was moved,
    // nothing remains at this path; if the theme was a subfolder, its surroundings do.
    const RemovedOnExit cleanup{unpacked};
    if (auto error = files::extractZipPack(std::get<ZipPackArchive>(archive), unpacked,
                                           files::kMaxUnpackedItems, kPackMaxUncompressedBytes, texts)) {
        return *error;
    }
    // Comes before the search for the theme and the first load, so neither works on a tree with
    // links.
    if (ThemeCartridge::containsSymbolicLink(unpacked)) {
        return ThemePackError::theme(texts.errArchiveSecurityBlocked, 403);
    }
    const fs::path root = findPackRoot(unpacked);
    // Must happen before installFolder, which takes the root folder whole.
    files::removeTree(root / kMacMetadataFolder);
    const std::optional<ThemeCartridge> parsed = ThemeCartridge::load(root, activeLanguage());
    const std::optional<std::string> id = parsed ? ThemeCartridge::isValidThemeId(parsed->id) : std::nullopt;
    // A theme that does not load and an id that does not pass end in the same error.
    if (!id) {
        return ThemePackError::theme(texts.errInvalidNimpackFormat, 422);
    }
    return installFolder(root, *id, themes, prefix, Transfer::moveOwnFolder);
}

// The source belongs to the caller, so it is copied and stays where it is.
ThemePackResult<ThemeCartridge> importFolderPack(const fs::path& source, const fs::path& themes,
                                                 const std::string& prefix, const Texts& texts) {
    std::error_code ec;
    // With the error code form a failed lookup gives false instead of throwing, and so counts as a
    // missing manifest.
    if (!fs::exists(source / kManifestName, ec)) {
        return ThemePackError::theme(texts.errMissingThemeJson, 400);
    }
    if (auto refused = files::checkFolderPack(source, {}, texts)) {
        return *refused;
    }
    std::optional<ThemeCartridge> parsed = ThemeCartridge::load(source, activeLanguage());
    if (!parsed) {
        return ThemePackError::theme(texts.errThemeManifestValidationFailed, 422);
    }
    std::optional<std::string> id = ThemeCartridge::isValidThemeId(parsed->id);
    if (!id) {
        id = ThemeCartridge::isValidThemeId(fs::path(source).lexically_normal().filename().string());
    }
    if (!id) {
        return ThemePackError::theme(texts.errThemeManifestValidationFailed, 422);
    }
    const std::string from = ThemeCartridge::canonicalPath(source);
    const std::string to = ThemeCartridge::canonicalPath(themes / *id);
    if (!to.starts_with(prefix)) {
        return ThemePackError::theme(texts.errThemeInstallPathBlocked, 403);
    }
    // The source is the installed theme itself, or lies inside it, so nothing is copied. The added
    // slash keeps "/t/moon2" from counting as inside "/t/moon".
    if (from == to || from.starts_with(to + "/")) {
        return *std::move(parsed);
    }
    // Here the destination lies inside the source, so the copy would be written into the folder
    // being copied.
    if (to.starts_with(from + "/")) {
        return ThemePackError::theme(texts.errSelfParentFolderInvalid, 400);
    }
    return ThemeCartridge::installThemeFolder(source, *id, themes, prefix);
}

} // namespace

// Reads the archive under the given limits and passes on only the error; nothing is installed.
std::optional<ThemePackError> ThemeCartridge::validatePackArchive(const fs::path& archive,
                                                                  std::uint64_t maxUncompressedBytes,
                                                                  std::int64_t maxEntries) {
    ThemePackResult<ZipPackArchive> result =
        ZipPackArchive::read(archive, maxUncompressedBytes, maxEntries, activeTexts());
    if (auto* error = std::get_if<ThemePackError>(&result)) {
        return *error;
    }
    return std::nullopt;
}

ThemePackResult<ThemeCartridge> ThemeCartridge::importThemePack(const fs::path& source,
                                                                const std::optional<fs::path>& themesFolder) {
    const Texts texts = activeTexts();
    struct stat info {};
    // stat follows links, so a link to a folder takes the folder route. Anything that is not a
    // folder is treated as an archive.
    if (::stat(source.c_str(), &info) != 0) {
        return ThemePackError::theme(texts.errSelectedFileNotFound, 404);
    }
    fs::path themes;
    if (themesFolder) {
        themes = *themesFolder;
        platform::ensurePrivateDirectory(themes);
    } else {
        themes = userThemesFolder();
    }
    // Worked out after the folder has been set up, because canonicalPath can resolve a last
    // component that is a link only when it exists.
    std::string prefix = canonicalPath(themes);
    // The root already ends in a slash; a second one would give "//", which no canonical path
    // starts with.
    if (prefix != "/") {
        prefix += "/";
    }
    return S_ISDIR(info.st_mode) ? importFolderPack(source, themes, prefix, texts)
                                 : importZipPack(source, themes, prefix, texts);
}

ThemePackResult<ThemeCartridge> ThemeCartridge::installThemeFolder(const fs::path& folder,
                                                                   const std::string& id,
                                                                   const fs::path& themesFolder,
                                                                   const std::string& themesPrefix) {
    return installFolder(folder, id, themesFolder, themesPrefix, Transfer::copy);
}

bool ThemeCartridge::containsSymbolicLink(const fs::path& folder) {
    return files::treeContainsLink(folder);
}

// Gives paths a form fit for prefix tests, even for a theme not yet installed. If "/link" leads to
// "/real", a missing "/link/new" becomes "/real/new". When the parent cannot be resolved either,
// the normalised text is used as it is.
std::string ThemeCartridge::canonicalPath(const fs::path& file) {
    const fs::path absolute = fs::path(file).lexically_normal();
    std::string path;
    if (std::optional<std::string> real = resolved(absolute)) {
        path = *real;
    } else {
        fs::path parent = absolute.parent_path();
        fs::path name = absolute.filename();
        // A trailing slash leaves an empty file name: "/a/b/" splits into "/a/b" and "". One step
        // up gives "/a" and "b".
        if (name.empty()) {
            name = parent.filename();
            parent = parent.parent_path();
        }
        const std::optional<std::string> realParent = resolved(parent);
        path = ((realParent ? fs::path(*realParent) : parent) / name).lexically_normal().string();
    }
    // One Unicode form lets two spellings of the same name compare equal.
    path = ThemeText::nfc(path);
    if (path.size() >= 2 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}
