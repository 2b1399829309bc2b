#pragma once

#include <filesystem>

// Whether the program runs from a place it should not stay in, and the offer to move it.
//
// A Linux install lives in a system or user prefix (a package, `make install`), and there is no
// Applications folder to move a program tree into, so the offer never shows for an installed tree: a
// tree only needs a move when its folder is named like an application bundle ("….app") and lies
// outside the program folders or on a removable volume, and even then nothing is moved.
namespace AppLocationManager {

// The predicates, for a program tree at `treePath` (the prefix above bin/ and share/).
// On a removable volume: below "/media/" or "/run/media/", where the desktop mounts them.
bool isEphemeralPath(const std::filesystem::path& treePath);
// Below "/usr/", "/opt/", or the home folder's ".local/" or "Applications/".
bool isPathInApplicationsFolder(const std::filesystem::path& treePath,
                                const std::filesystem::path& homeDirectory);
// The path ends with ".app", holds neither "/.build/" nor "/DerivedData/", and is outside the program
// folders or on a removable volume.
bool needsMoveToApplications(const std::filesystem::path& treePath,
                             const std::filesystem::path& homeDirectory);

// The same for the running program's tree and the user's home folder.
bool isRunningFromEphemeralLocation();
bool isInApplicationsFolder();
bool needsMoveToApplications();

// Shows the offer when the running tree needs a move; never in test mode. Any thread.
void checkAndPromptMove();
// The offer itself. This build has no target to move into, so it shows nothing and the program stays
// where it is, as when the user declines. Main thread.
void promptUserToMove();

} // namespace AppLocationManager
