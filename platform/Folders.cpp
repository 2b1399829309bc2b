#include "platform/Folders.h"

#include "platform/Files.h"

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {
namespace {

std::filesystem::path xdgBase(const char* variable, const char* fallbackBelowHome) {
    const char* value = std::getenv(variable);
    // The XDG rules ignore relative values.
    if (value && value[0] == '/') {
        return value;
    }
    return homeDirectory() / fallbackBelowHome;
}

// What an application folder stands for. A link in its place is followed one step when the link is
// the user's and points to a folder (not a link) of the user that neither group nor others may write
// in, as a synced folder or a dotfile manager leaves it; `folder` is then that folder. Any other link
// is refused: `folder` is `dir` itself, and files are never written through it (the atomic write
// opens its folder without following a link), and `refusal` says why. No link: `dir` itself.
struct FolderBehind {
    std::filesystem::path folder;
    std::optional<std::string> refusal;
};

FolderBehind folderBehind(const std::filesystem::path& dir) {
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        return {dir, std::nullopt};
    }
    const auto refused = [&](std::string why) { return FolderBehind{dir, std::move(why)}; };
    if (st.st_uid != ::getuid()) {
        return refused("a link of another user");
    }
    std::error_code ec;
    std::filesystem::path to = std::filesystem::read_symlink(dir, ec);
    if (ec || to.empty()) {
        return refused("a link that can't be read");
    }
    if (to.is_relative()) {
        to = dir.parent_path() / to;
    }
    to = to.lexically_normal();
    // One step, as for a linked settings file: a link to a link is refused.
    struct stat target {};
    if (::lstat(to.c_str(), &target) != 0) {
        return refused("a link to " + to.string() + ", which is missing");
    }
    if (!S_ISDIR(target.st_mode)) {
        return refused("a link to " + to.string() + ", which is not a folder");
    }
    if (target.st_uid != ::getuid()) {
        return refused("a link to " + to.string() + ", a folder of another user");
    }
    if ((target.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return refused("a link to " + to.string() + ", a folder others may write in");
    }
    return {to, std::nullopt};
}

// The application folders refused in this process: nothing is made below them either (a subfolder
// would be made through the link). Kept for the process's life; never destroyed.
struct RefusedFolders {
    std::mutex lock;
    std::set<std::string> paths;
    std::vector<std::string> notices;
};

RefusedFolders& refusedFolders() {
    static auto* refused = new RefusedFolders;
    return *refused;
}

bool isInRefusedFolder(const std::filesystem::path& dir) {
    RefusedFolders& refused = refusedFolders();
    std::lock_guard guard(refused.lock);
    if (refused.paths.empty()) {
        return false;
    }
    std::filesystem::path built;
    for (const auto& part : dir.lexically_normal()) {
        built /= part;
        if (refused.paths.contains(built.string())) {
            return true;
        }
    }
    return false;
}

// Says once per process why a folder is refused: the folders are asked for again and again.
void noteRefusedFolder(const std::filesystem::path& dir, const std::string& why) {
    const std::string notice = "Folder " + dir.string() + " is " + why + ": nothing is saved in it";
    {
        RefusedFolders& refused = refusedFolders();
        std::lock_guard guard(refused.lock);
        if (!refused.paths.insert(dir.lexically_normal().string()).second) {
            return;
        }
        refused.notices.push_back(notice);
    }
    noteFileRefusal(notice);
}

std::filesystem::path ensured(const std::filesystem::path& dir) {
    const FolderBehind behind = folderBehind(dir);
    if (behind.refusal) {
        noteRefusedFolder(dir, *behind.refusal);
        return dir;
    }
    if (behind.folder == dir) {
        createPrivateDirectories(dir);
    }
    return behind.folder;
}

} // namespace

std::filesystem::path homeDirectory() {
    if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        return home;
    }
    // getpwuid_r: other threads may ask at the same time.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/') {
        return found->pw_dir;
    }
    return "/tmp";
}

std::vector<std::string> refusedFolderNotices() {
    RefusedFolders& refused = refusedFolders();
    std::lock_guard guard(refused.lock);
    return refused.notices;
}

bool createPrivateDirectories(const std::filesystem::path& dir) {
    if (isInRefusedFolder(dir)) {
        return false;
    }
    std::error_code ec;
    std::filesystem::path built;
    for (const auto& part : dir) {
        built /= part;
        if (std::filesystem::is_directory(built, ec)) {
            continue;
        }
        if (mkdir(built.c_str(), 0700) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return std::filesystem::is_directory(dir, ec);
}

std::filesystem::path dataHomeDirectory() {
    return xdgBase("XDG_DATA_HOME", ".local/share");
}

std::filesystem::path stateHomeDirectory() {
    return xdgBase("XDG_STATE_HOME", ".local/state");
}

std::filesystem::path configHomeDirectory() {
    return xdgBase("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path supportDirectory() {
    return ensured(xdgBase("XDG_DATA_HOME", ".local/share") / "Nimbrel");
}

std::filesystem::path cachesDirectory() {
    return ensured(xdgBase("XDG_CACHE_HOME", ".cache") / "com.nimbrel.studio");
}

std::filesystem::path logsDirectory() {
    return ensured(xdgBase("XDG_STATE_HOME", ".local/state") / "Nimbrel" / "logs");
}

std::filesystem::path configDirectory() {
    return ensured(xdgBase("XDG_CONFIG_HOME", ".config") / "Nimbrel");
}

} // namespace platform
