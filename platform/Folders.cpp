#include "platform/Folders.h"

#include <cerrno>
#include <cstdlib>
#include <pwd.h>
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

std::filesystem::path ensured(const std::filesystem::path& dir) {
    createPrivateDirectories(dir);
    return dir;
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

bool createPrivateDirectories(const std::filesystem::path& dir) {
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
