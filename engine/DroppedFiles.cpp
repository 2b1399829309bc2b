#include "engine/DroppedFiles.h"

#include "platform/Base64.h"
#include "platform/Text.h"
#include "shared/themes/ThemeText.h"

#include <QUrl>

#include <algorithm>
#include <cctype>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr std::string_view bookmarkPrefix = "bmk:";
constexpr std::string_view stagedPrefix = "drop_stage_";
constexpr std::string_view openedFilePrefix = "b64:";

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The absolute form of a path with "." and ".." removed and no trailing separator.
fs::path standardized(const fs::path& path) {
    std::error_code error;
    fs::path absolute = path.is_absolute() ? path : fs::absolute(path, error);
    if (error) {
        absolute = path;
    }
    return ThemeText::standardizedPath(absolute.native());
}

// A bookmark on this desktop is the file's absolute path as UTF-8.
std::optional<fs::path> resolveBookmark(const std::string& data) {
    if (data.empty() || data.front() != '/' || !platform::isValidUtf8(data) ||
        data.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return fs::path(data);
}

std::string lowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

} // namespace

std::vector<ResolvedFileReference> resolveDroppedFileReferences(const std::vector<std::string>& references,
                                                                const fs::path& linkFolder) {
    const fs::path linkPath = standardized(linkFolder);
    std::vector<ResolvedFileReference> resolved;
    for (const std::string& reference : references) {
        if (reference.empty()) {
            continue;
        }
        if (startsWith(reference, bookmarkPrefix)) {
            const std::optional<std::string> data =
                platform::base64Decode(std::string_view(reference).substr(bookmarkPrefix.size()));
            if (!data) {
                continue;
            }
            if (const std::optional<fs::path> url = resolveBookmark(*data)) {
                resolved.push_back({*url, false});
            }
            continue;
        }
        const fs::path url(reference);
        const bool staged =
            standardized(url).parent_path() == linkPath && startsWith(url.filename().string(), stagedPrefix);
        resolved.push_back({url, staged});
    }
    return resolved;
}

std::string standardizedPath(const std::string& path) {
    if (path.empty()) {
        return {};
    }
    return platform::nfc(standardized(path).string());
}

std::optional<MusicTrackItem> findMusicTrack(const std::string& path,
                                             const std::vector<MusicTrackItem>& tracks) {
    const std::string wanted = standardizedPath(path);
    if (wanted.empty()) {
        return std::nullopt;
    }
    for (const MusicTrackItem& track : tracks) {
        if (track.filePath && standardizedPath(*track.filePath) == wanted) {
            return track;
        }
    }
    return std::nullopt;
}

bool deleteStagedDropCopy(const fs::path& url, const fs::path& linkFolder) {
    const fs::path name = url.filename();
    if (!startsWith(name.string(), stagedPrefix) ||
        standardized(url).parent_path() != standardized(linkFolder)) {
        return false;
    }
    const int folder = ::open(linkFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (folder < 0) {
        return false;
    }
    // The copy's folder is the link folder itself, reached through no link, and the name is a
    // regular file there, not a link.
    struct stat folderInfo {};
    struct stat parentInfo {};
    struct stat entry {};
    bool removed = false;
    if (::fstat(folder, &folderInfo) == 0 &&
        ::stat(standardized(url).parent_path().c_str(), &parentInfo) == 0 &&
        folderInfo.st_dev == parentInfo.st_dev && folderInfo.st_ino == parentInfo.st_ino &&
        ::fstatat(folder, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(entry.st_mode)) {
        removed = ::unlinkat(folder, name.c_str(), 0) == 0;
    }
    ::close(folder);
    return removed;
}

bool isThemePackCandidate(const fs::path& url) {
    std::error_code error;
    const fs::file_status status = fs::status(url, error);
    if (error && error != std::errc::no_such_file_or_directory && error != std::errc::not_a_directory) {
        return true;
    }
    if (error || !fs::exists(status)) {
        return false;
    }
    if (fs::is_directory(status)) {
        return true;
    }
    std::string extension = url.extension().string();
    if (!extension.empty()) {
        extension.erase(0, 1);
    }
    extension = lowercased(extension);
    return extension == "nimpack" || extension == "ravadazu" || extension == "zip";
}

std::string openedFileReference(const fs::path& file) {
    const std::string& bytes = file.native();
    if (platform::isValidUtf8(bytes) && !startsWith(bytes, openedFilePrefix)) {
        return bytes;
    }
    return std::string(openedFilePrefix) + platform::base64Encode(bytes);
}

std::optional<fs::path> openedFileFromReference(const std::string& reference) {
    if (reference.empty()) {
        return std::nullopt;
    }
    if (!startsWith(reference, openedFilePrefix)) {
        return fs::path(reference);
    }
    const std::optional<std::string> bytes =
        platform::base64Decode(std::string_view(reference).substr(openedFilePrefix.size()));
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return fs::path(*bytes);
}

std::vector<fs::path> openedFilesInArguments(const std::vector<std::string>& arguments,
                                             const fs::path& workingDirectory) {
    std::vector<fs::path> files;
    for (std::size_t index = 1; index < arguments.size(); ++index) {
        const std::string& argument = arguments[index];
        if (argument.empty() || startsWith(argument, "-")) {
            continue;
        }
        fs::path file;
        const std::size_t scheme = argument.find("://");
        if (scheme != std::string::npos && !startsWith(argument, "file://")) {
            continue;
        }
        if (startsWith(argument, "file:")) {
            const QUrl url(QString::fromStdString(argument));
            if (!url.isLocalFile()) {
                continue;
            }
            // The bytes the URL's escapes stand for, whether or not they are UTF-8.
            const QByteArray bytes = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
            file = fs::path(std::string(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        } else {
            file = fs::path(argument);
        }
        files.push_back(file.is_absolute() ? file : workingDirectory / file);
    }
    return files;
}
