/*
 * Supplies smaller services of the studio's shell: listing themes on disk, taking the instance
 * lock, sending commands, reading the clock and ending the process. The static functions use no
 * delegate state. The sending and ending methods go through `environment`, whose members are
 * tested first because they may be unset, and endProcess flushes what send posted before it exits.
 */
#include "studio/StudioHelperAppDelegate.h"

#include "shared/link/CommandChannel.h"
#include "shared/link/IPCFiles.h"

#include <algorithm>
#include <chrono>
#include <set>

namespace fs = std::filesystem;

StudioHelperAppDelegate::StudioHelperAppDelegate(StudioEnvironment environment)
    : environment(std::move(environment)) {}

StudioHelperAppDelegate::~StudioHelperAppDelegate() = default;

fs::path StudioHelperAppDelegate::studioInstanceLockURL() {
    return ipcDirectoryURL() / "studio_instance.lock";
}

platform::InstanceLockOutcome StudioHelperAppDelegate::acquireStudioInstanceLock(const fs::path& lockURL) {
    return platform::acquireInstanceLock(lockURL);
}

std::vector<ThemeCartridge> StudioHelperAppDelegate::loadLocalThemes(AppLanguage language) {
    std::vector<fs::path> roots;
    const fs::path resources = platform::resourcesDirectory();
    roots.push_back(resources.empty() ? fs::path(".") / "themes" : resources / "themes");
    roots.push_back(ThemeCartridge::userThemesFolder());

    std::vector<ThemeCartridge> themes;
    std::set<std::string> seen;
    for (const fs::path& root : roots) {
        std::error_code error;
        std::vector<fs::path> entries;
        for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
            entries.push_back(it->path());
        }
        // A missing root, or a failure partway through the listing, skips the whole root,
        // including the entries already collected.
        if (error) {
            continue;
        }
        // Directory iteration has no specified order; sorting by name makes the winner repeatable
        // when two folders of one root share an id.
        std::sort(entries.begin(), entries.end(), [](const fs::path& a, const fs::path& b) {
            return a.filename().string() < b.filename().string();
        });
        for (const fs::path& entry : entries) {
            const std::string name = entry.filename().string();
            if (name.starts_with('_') || name.starts_with('.')) {
                continue;
            }
            std::optional<ThemeCartridge> theme = ThemeCartridge::load(entry, language);
            // The id is claimed only after a successful load, so a folder that fails to load can't
            // shut out a later one with the same id.
            if (theme && seen.insert(theme->id).second) {
                themes.push_back(std::move(*theme));
            }
        }
    }
    return themes;
}

void StudioHelperAppDelegate::send(const StudioIPCCommand& command) const {
    if (environment.notifications) {
        sendCommand(*environment.notifications, command);
    }
}

void StudioHelperAppDelegate::sendAction(StudioIPCAction action) const {
    send(makeStudioIPCCommand(action));
}

// The clock's epoch is arbitrary, so only the difference between two readings means anything.
double StudioHelperAppDelegate::systemUptime() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void StudioHelperAppDelegate::endProcess(bool syncPreferences) const {
    // A command or notice posted just before must leave the process first.
    if (environment.notifications) {
        environment.notifications->flush();
    }
    if (environment.exitProcess) {
        environment.exitProcess(syncPreferences);
    }
}
