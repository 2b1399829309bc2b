#pragma once

#include "studio/FileStagingError.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

// Copies of the user's files in private folders of the support folder, which the engine reads long
// after the studio's access to the originals has ended. Main thread (the copy is synchronous).

// The staging folders inside the support folder.
inline constexpr std::string_view kStagedMusicFolder = "UserMusic";
inline constexpr std::string_view kStagedSoundFontFolder = "SoundFonts";
inline constexpr std::string_view kStagedPhotoFolder = "CustomBackdrops";

// The photo store's name hash of the text in canonical composition (NFC): 8 lowercase hexadecimal digits.
std::string stagedNameHash(std::string_view text);

using StagingResult = std::variant<std::filesystem::path, FileStagingError>;

// Copies `source` into `subfolder` of the support folder (both made private, 0700) as
// "<hash of the source path>_<NFC file name>", mode 0600, replacing the earlier copy of the same
// source. A source that is a link, a folder or not readable is refused; a file that already lies in
// the folder is returned as it is. A copy of another source whose path has the same hash is never
// replaced: the new copy takes the next free name. The staged file's path, or why it failed.
StagingResult stageImportedFile(const std::filesystem::path& source, std::string_view subfolder);
