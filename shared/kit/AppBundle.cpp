#include "shared/kit/AppBundle.h"

#include "platform/Files.h"

namespace {

// Info.json holds a few deployment values; anything far larger is not one.
constexpr std::size_t kMaxInfoBytes = 1024 * 1024;

nlohmann::json readInfo(const std::filesystem::path& file, const std::string& programName) {
    // Installed resources belong to whoever installed them, not necessarily the user.
    const std::optional<std::string> text =
        platform::readFileBytes(file, kMaxInfoBytes, platform::FileOwner::anyone);
    if (!text) {
        return nlohmann::json::object();
    }
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        return nlohmann::json::object();
    }
    if (auto executables = parsed.find("Executables"); executables != parsed.end()) {
        if (executables->is_object()) {
            if (auto own = executables->find(programName); own != executables->end() && own->is_object()) {
                for (const auto& [key, value] : own->items()) {
                    parsed[key] = value;
                }
            }
        }
        parsed.erase("Executables");
    }
    return parsed;
}

} // namespace

AppBundle AppBundle::forExecutable(const std::filesystem::path& executablePath) {
    AppBundle bundle;
    bundle.executablePath = executablePath;
    if (!executablePath.empty()) {
        bundle.resourcesDirectory = platform::resourcesDirectoryFor(executablePath);
        bundle.info = readInfo(bundle.resourcesDirectory / "Info.json", executablePath.filename().string());
    }
    return bundle;
}

const AppBundle& AppBundle::main() {
    // Kept until the process ends (never destroyed, so it stays usable from exit-time code).
    static const AppBundle* const bundle = new AppBundle(forExecutable(platform::executablePath()));
    return *bundle;
}

std::optional<std::string> AppBundle::infoString(std::string_view key) const {
    auto found = info.find(key);
    if (found == info.end() || !found->is_string()) {
        return std::nullopt;
    }
    return found->get<std::string>();
}

std::optional<std::string> AppBundle::bundleIdentifier() const {
    auto identifier = infoString("CFBundleIdentifier");
    if (!identifier || identifier->empty()) {
        return std::nullopt;
    }
    return identifier;
}

bool AppBundle::runsFromInstalledTree() const {
    std::error_code ec;
    return !resourcesDirectory.empty() &&
           std::filesystem::is_regular_file(resourcesDirectory / "Info.json", ec);
}

std::filesystem::path AppBundle::installedTreePath() const {
    if (resourcesDirectory.empty()) {
        return {};
    }
    return resourcesDirectory.parent_path().parent_path();
}
