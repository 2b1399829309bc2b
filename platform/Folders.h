#pragma once

#include <filesystem>

// The application's folders on this desktop, following the XDG base directories.
// Each call creates the folder (and missing parents) with mode 0700 and returns its path;
// creation failures are ignored and the path is returned all the same. Thread-safe.
namespace platform {

// $XDG_DATA_HOME/Nimbrel (default ~/.local/share/Nimbrel): pond files, themes, language file.
std::filesystem::path supportDirectory();

// $XDG_CACHE_HOME/com.nimbrel.studio (default ~/.cache/com.nimbrel.studio): link files, locks, caches.
std::filesystem::path cachesDirectory();

// $XDG_STATE_HOME/Nimbrel/logs (default ~/.local/state/Nimbrel/logs).
std::filesystem::path logsDirectory();

// $XDG_CONFIG_HOME/Nimbrel (default ~/.config/Nimbrel): the user-defaults files.
std::filesystem::path configDirectory();

// The XDG base folders themselves ($XDG_DATA_HOME, default ~/.local/share; $XDG_STATE_HOME, default
// ~/.local/state), not created.
std::filesystem::path dataHomeDirectory();
std::filesystem::path stateHomeDirectory();
// $XDG_CONFIG_HOME (default ~/.config), not created.
std::filesystem::path configHomeDirectory();

// The user's home folder: $HOME, else the password database entry.
std::filesystem::path homeDirectory();

// Creates `dir` and its missing parents; every folder this call creates gets mode 0700.
// Returns false when the folder does not exist afterwards.
bool createPrivateDirectories(const std::filesystem::path& dir);

} // namespace platform
