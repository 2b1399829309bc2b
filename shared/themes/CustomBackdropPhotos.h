#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The user's own photos shown as display backdrops. A photo is never shown from where the user
// picked it: it is checked to be an image and copied (or, when the studio staged it in the store,
// moved) into the private store folder "CustomBackdrops", under a name made of the display, the
// photo's name and a hash of its path. Blocking file work on the caller's thread (the main thread).
namespace custom_backdrop_photos {

// The store folder: `folder`, or "CustomBackdrops" in the support folder, created with mode 0700 when
// missing and tightened to 0700. Returned whether or not that worked.
std::filesystem::path storeFolder(const std::optional<std::filesystem::path>& folder = std::nullopt);

// The stored photo's file name: display part, "_", up to 48 characters of the photo's name, "_", the
// hash of the source's standardized path, ".", the lower-cased extension ("jpg" when none is left).
// A name in `destination` already loses an earlier "xxxxxxxx_" hash prefix.
std::string sanitizePhotoFileName(const std::filesystem::path& source, std::string_view displayKey,
                                  const std::optional<std::filesystem::path>& destination);

// 64-bit FNV-1a of the text's bytes folded to 32 bits (upper half XOR lower half), as "%08x".
std::string stagedNameHash(std::string_view text);

// True when both paths name one file (device and inode), final links not followed; false when either
// can't be examined.
bool isSameFile(const std::filesystem::path& a, const std::filesystem::path& b);

// Stores the photo `source` for the display `displayKey` in the store folder `folder`, by copy, or by
// a move when `commit` is set, the photo lies in the store already and no path of `keeping` (paths
// other displays show, standardized, canonical composition) is its own. The stored photo's path (mode
// 0600), or none when the source is missing, is no image with a positive size, or can't be copied.
std::optional<std::filesystem::path> importPhoto(const std::filesystem::path& source,
                                                 std::string_view displayKey,
                                                 const std::filesystem::path& folder,
                                                 const std::set<std::string>& keeping, bool commit);

// The per-display settings a photo choice changes.
struct DisplayPhotoSettings {
    std::map<std::string, std::string>& backdropModes;
    std::map<std::string, bool>& photoPondEnabled;
    std::map<std::string, bool>& photoParticlesEnabled;
};

// Gives the display `displayKey` the photo `source`: stores it, sets the display's mode to "photo:" +
// the stored path, removes the display's previous stored photo unless another display shows it (photos
// outside the store are never removed), and switches the pond and particles on where the display has
// no entry yet. False, with nothing changed, when the photo can't be stored. Writes no defaults.
bool choosePhoto(const std::filesystem::path& source, const std::string& displayKey, bool commit,
                 const DisplayPhotoSettings& settings);

} // namespace custom_backdrop_photos
