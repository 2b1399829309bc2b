#pragma once

#include "shared/link/IPCFiles.h"
#include "shared/records/MusicTrackItem.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Files handed to the engine from outside: the theme packs it is asked to open and the file
// references of the studio's drop commands.

// A dropped reference turned into a file path. `staged` marks a temporary copy that lies directly
// in the link folder under a "drop_stage_" name; the caller deletes it after the import.
struct ResolvedFileReference {
    std::filesystem::path url;
    bool staged = false;
    bool operator==(const ResolvedFileReference&) const = default;
};

// References in order: "bmk:" and a base64 bookmark (here: the file's absolute path), else a path.
// Empty texts, bad base64 and bookmarks that resolve to nothing are dropped. `linkFolder` is the
// link folder the staged copies lie in. Paths are not checked for existence.
std::vector<ResolvedFileReference>
resolveDroppedFileReferences(const std::vector<std::string>& references,
                             const std::filesystem::path& linkFolder = ipcDirectoryURL());

// The form in which file paths are compared: "." and ".." removed, canonical composition (NFC). The
// empty path stays empty.
std::string standardizedPath(const std::string& path);

// The first track whose file path standardizes to the same path; none for an empty path.
std::optional<MusicTrackItem> findMusicTrack(const std::string& path,
                                             const std::vector<MusicTrackItem>& tracks);

// Deletes a staged drop copy, but only a regular file whose real place is directly inside the link
// folder: the folder is opened without following links and the name is removed through it. False
// when anything does not hold or the removal fails.
bool deleteStagedDropCopy(const std::filesystem::path& url,
                          const std::filesystem::path& linkFolder = ipcDirectoryURL());

// Whether an opened item goes to the theme-pack import: a folder, a file with the extension
// "nimpack", "ravadazu" or "zip" in any letter case, or a path that can't be looked at (a loop of
// links, a name too long, no permission), whose import then tells why. Nothing at the path is no pack.
bool isThemePackCandidate(const std::filesystem::path& url);

// A file path as a second start hands it to the running engine in the "openFiles" command: the path
// itself when it is UTF-8, else "b64:" and the base64 of its bytes. The paths it hands over are
// absolute, so no path itself begins with "b64:".
std::string openedFileReference(const std::filesystem::path& file);
// The path a reference names, byte for byte; none for an empty one or bad base64.
std::optional<std::filesystem::path> openedFileFromReference(const std::string& reference);

// The files named on the command line: every argument that is not an option ("--..."), with
// "file://" URLs taken as their paths and relative paths made absolute against `workingDirectory`.
std::vector<std::filesystem::path> openedFilesInArguments(const std::vector<std::string>& arguments,
                                                          const std::filesystem::path& workingDirectory);
