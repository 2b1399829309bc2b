/*
 * Copies a source file into a subfolder of the support directory and returns the copy's path or a
 * FileStagingError. The copy's name is a hash of the source path, "_" and the file's own name, so
 * files of the same name from different folders don't collide. An index file in the subfolder
 * records which source each copy came from; with it, a repeated import finds and replaces its
 * earlier copy, and a name taken by another source is passed over. The folders are made first,
 * then the source is opened and checked, a name is chosen, and the index is updated last.
 */
#include "studio/StudioFileStaging.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/themes/CustomBackdropPhotos.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

// Which source each staged copy of a folder came from: {"<staged name>": "<source path>"}.
constexpr const char* kSourcesIndexName = ".staged-sources.json";
constexpr std::size_t kMaxSourcesIndexBytes = 8u * 1024u * 1024u;
// Names tried for one source before the folder counts as full.
constexpr int kMaxNameCandidates = 64;

FileStagingError failure(FileStagingError::Kind kind, std::string name = {}, int code = 0,
                         std::string message = {}) {
    return FileStagingError{kind, std::move(name), code, std::move(message)};
}

// Carries the system's error text in `message`, which localizedDescription returns as it is,
// whatever the language.
FileStagingError copyFailed(int error) {
    return failure(FileStagingError::Kind::copyFailed, {}, 0, std::strerror(error));
}

nlohmann::json readSourcesIndex(const fs::path& folder) {
    const std::optional<std::string> bytes =
        platform::readFileBytes(folder / kSourcesIndexName, kMaxSourcesIndexBytes);
    if (!bytes) {
        return nlohmann::json::object();
    }
    // Without exceptions, malformed JSON gives a discarded value, which is no object, so a damaged
    // index is treated like an absent one.
    nlohmann::json index = nlohmann::json::parse(*bytes, nullptr, false);
    return index.is_object() ? index : nlohmann::json::object();
}

void writeSourcesIndex(const fs::path& folder, const nlohmann::json& index) {
    try {
        platform::writeFileAtomically(folder / kSourcesIndexName, index.dump());
    } catch (const nlohmann::json::exception&) {
        // A path that is no valid UTF-8 can't be recorded; that copy then counts as another source's.
    }
}

// A missing or non-string entry counts as another source, so a copy of unknown origin is never
// overwritten.
bool recordedSourceIs(const nlohmann::json& index, const std::string& stagedName, const std::string& source) {
    const auto it = index.find(stagedName);
    return it != index.end() && it->is_string() && it->get_ref<const std::string&>() == source;
}

// The path with "." and ".." resolved against the working folder, links left as they are.
fs::path standardized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    // When the working folder can't be read, the path is normalized as given and may stay
    // relative.
    return (error ? path : absolute).lexically_normal();
}

std::string withoutTrailingSlash(std::string path) {
    // Stops at one character, so the root "/" stays whole.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

} // namespace

std::string FileStagingError::localizedDescription() const {
    return localizedDescription(AppLocalization::shared().activeLanguage());
}

std::string FileStagingError::localizedDescription(AppLanguage language) const {
    const auto& texts = AppLocaleStrings::forLanguage(language).system;
    switch (kind) {
    case Kind::sourceNotFoundOrUnreadable:
    case Kind::posixOpenFailed:
        return texts.errSourceUnreadable(name);
    case Kind::directoryCreationFailed:
        return texts.errDirectoryCreationFailed(message);
    case Kind::copyFailed:
        return message;
    case Kind::applicationSupportUnavailable:
        return std::string(texts.errAppSupportUnavailable);
    case Kind::invalidFileName:
        return std::string(texts.errInvalidFileName);
    }
    return message;
}

// Composed and decomposed spellings of the same text give the same hash, because both are brought
// to NFC first.
std::string stagedNameHash(std::string_view text) {
    return custom_backdrop_photos::stagedNameHash(platform::nfc(text));
}

StagingResult stageImportedFile(const fs::path& source, std::string_view subfolder) {
    const fs::path base = platform::supportDirectory();
    if (base.empty()) {
        return failure(FileStagingError::Kind::applicationSupportUnavailable);
    }
    // The base comes first because the subfolder lies inside it.
    for (const fs::path& dir : {base, base / subfolder}) {
        if (!platform::ensurePrivateDirectory(dir)) {
            const int error = errno != 0 ? errno : ENOTDIR;
            return failure(FileStagingError::Kind::directoryCreationFailed, {}, 0,
                           dir.string() + ": " + std::strerror(error));
        }
    }
    const fs::path folder = base / subfolder;

    const std::string name = platform::nfc(source.filename().string());
    // A path that ends in a slash has an empty file name and is refused here as well.
    if (name.empty() || name == "." || name == "..") {
        return failure(FileStagingError::Kind::invalidFileName);
    }

    // Opened without following a link in the file's place and without blocking on a pipe.
    platform::UniqueFd fd(::open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
        return failure(FileStagingError::Kind::posixOpenFailed, name, errno);
    }
    struct stat st {};
    // Checks the opened file itself, so a later change of what the path names can't alter the
    // answer. A file without any read bit is refused even if this process could open it.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 0444) == 0) {
        return failure(FileStagingError::Kind::sourceNotFoundOrUnreadable, name);
    }

    const fs::path sourcePath = standardized(source);
    const std::string sourceText = platform::nfc(sourcePath.string());
    // A file that already lies in the target folder is returned as it is; copying it would put a
    // second hash before its name. Trailing slashes are dropped because normalizing keeps them:
    // "/a/b/" and "/a/b" are the same folder.
    if (platform::nfc(withoutTrailingSlash(sourcePath.parent_path().string())) ==
        platform::nfc(withoutTrailingSlash(standardized(folder).string()))) {
        struct stat existing {};
        if (::lstat((folder / name).c_str(), &existing) == 0 && S_ISREG(existing.st_mode)) {
            return folder / name;
        }
        return failure(FileStagingError::Kind::sourceNotFoundOrUnreadable, name);
    }

    // The first name that is free or already holds this source's copy.
    nlohmann::json index = readSourcesIndex(folder);
    std::optional<std::string> stagedName;
    for (int candidate = 0; candidate < kMaxNameCandidates && !stagedName; ++candidate) {
        // The first try hashes the plain path, later ones add a counter: "/a/x.png", then
        // "/a/x.png#1", "/a/x.png#2". The order is fixed, so a later import of the same source
        // meets its recorded copy again.
        const std::string hashed = candidate == 0 ? sourceText : sourceText + "#" + std::to_string(candidate);
        const std::string nameHere = stagedNameHash(hashed) + "_" + name;
        struct stat existing {};
        // lstat doesn't follow links, so even a dangling link counts as taken.
        if (::lstat((folder / nameHere).c_str(), &existing) != 0) {
            stagedName = nameHere;
        } else if (!S_ISREG(existing.st_mode)) {
            // A folder, link or other special file in the name's place ends the import instead of
            // moving on to the next name.
            return copyFailed(EEXIST);
        } else if (recordedSourceIs(index, nameHere, sourceText)) {
            stagedName = nameHere;
        }
    }
    if (!stagedName) {
        return copyFailed(EEXIST);
    }

    const fs::path target = folder / *stagedName;
    // Hands over the descriptor checked above rather than the path, so the file that is copied is
    // the one that was checked; `fd` is empty from here on.
    platform::OpenedFile opened{std::move(fd), static_cast<std::uint64_t>(st.st_size)};
    // Cleared so that a failure that sets no errno is reported as EIO and not with an older call's
    // code.
    errno = 0;
    if (!platform::copyFileAtomically(opened, target, std::numeric_limits<std::uint64_t>::max())) {
        return copyFailed(errno != 0 ? errno : EIO);
    }
    // Recorded only after the copy has succeeded, so a failed import adds no entry; an entry that
    // already fits needs no rewrite.
    if (!recordedSourceIs(index, *stagedName, sourceText)) {
        index[*stagedName] = sourceText;
        writeSourcesIndex(folder, index);
    }
    return target;
}
