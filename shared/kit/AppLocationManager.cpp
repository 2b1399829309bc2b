#include "shared/kit/AppLocationManager.h"

#include "platform/Folders.h"
#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"

#include <string>
#include <string_view>

namespace {

std::string normalized(const std::filesystem::path& path) {
    return path.lexically_normal().string();
}

bool contains(std::string_view text, std::string_view part) {
    return text.find(part) != std::string_view::npos;
}

} // namespace

namespace AppLocationManager {

bool isEphemeralPath(const std::filesystem::path& treePath) {
    const std::string p = normalized(treePath);
    return p.starts_with("/media/") || p.starts_with("/run/media/");
}

bool isPathInApplicationsFolder(const std::filesystem::path& treePath,
                                const std::filesystem::path& homeDirectory) {
    const std::string p = normalized(treePath);
    if (p.starts_with("/usr/") || p.starts_with("/opt/")) {
        return true;
    }
    std::string home = normalized(homeDirectory);
    while (home.size() > 1 && home.back() == '/') {
        home.pop_back();
    }
    return p.starts_with(home + "/.local/") || p.starts_with(home + "/Applications/");
}

bool needsMoveToApplications(const std::filesystem::path& treePath,
                             const std::filesystem::path& homeDirectory) {
    const std::string p = normalized(treePath);
    if (!p.ends_with(".app") || contains(p, "/.build/") || contains(p, "/DerivedData/")) {
        return false;
    }
    return !isPathInApplicationsFolder(treePath, homeDirectory) || isEphemeralPath(treePath);
}

bool isRunningFromEphemeralLocation() {
    return isEphemeralPath(AppBundle::main().installedTreePath());
}

bool isInApplicationsFolder() {
    return isPathInApplicationsFolder(AppBundle::main().installedTreePath(), platform::homeDirectory());
}

bool needsMoveToApplications() {
    return needsMoveToApplications(AppBundle::main().installedTreePath(), platform::homeDirectory());
}

void checkAndPromptMove() {
    if (Orvanta::isRunningTests() || !needsMoveToApplications()) {
        return;
    }
    promptUserToMove();
}

void promptUserToMove() {}

} // namespace AppLocationManager
