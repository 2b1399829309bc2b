#pragma once

#include <filesystem>
#include <string>
#include <vector>

// The application's folders on this desktop, following the XDG base directories.
// Each call creates the folder (and missing parents) with mode 0700 and returns its path;
// creation failures are ignored and the path is returned all the same. A folder that is the user's own
// link to a folder of the user that neither group nor others may write in is used through the link (its
// target is returned); any other link is returned as it is, noted once with its reason, and nothing is
// written or made through it. Thread-safe.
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

// The application folders refused so far in this process (a link in a folder's place that is not the
// user's own link to a folder only the user may write in), one line each as the log has it ("Folder …
// is a link of another user: nothing is saved in it"), for a program that shows them to the user.
std::vector<std::string> refusedFolderNotices();

// Creates `dir` and its missing parents; every folder this call creates gets mode 0700.
// Returns false when the folder does not exist afterwards.
bool createPrivateDirectories(const std::filesystem::path& dir);

} // namespace platform
