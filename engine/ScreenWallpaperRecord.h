#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One screen's entry in the backup of the user's desktop pictures ("ScreenBackup.json": a JSON array
// of these, the field names as keys).
struct ScreenWallpaperRecord {
    std::string screenName;
    std::string originalPath;     // NFC
    std::string backupPath;       // the private copy, or the original path when no copy was made (NFC)
    std::uint32_t scalingRaw = 3; // platform::PictureScaling
    bool allowClipping = true;
    std::optional<std::string> displayUUID; // the screen's identity; left out when absent
    // The dark-style picture where the desktop has one (GNOME), with its copy; left out when absent.
    std::optional<std::string> darkOriginalPath;
    std::optional<std::string> darkBackupPath;
    // The desktop's own settings beside the picture (see platform::DesktopPictureOptions::native);
    // left out when empty.
    std::map<std::string, std::string> desktopOptions;

    // A screen that showed no picture: both paths empty.
    bool showsNoPicture() const { return originalPath.empty() && backupPath.empty(); }

    bool operator==(const ScreenWallpaperRecord&) const = default;
};

std::string encodeScreenWallpaperRecords(const std::vector<ScreenWallpaperRecord>& records);

// "screenName", "originalPath", "backupPath", "scalingRaw" and "allowClipping" are required; one of them
// missing or of the wrong kind, or an optional key of the wrong kind, makes the whole list unreadable.
// Other keys are ignored.
std::optional<std::vector<ScreenWallpaperRecord>> decodeScreenWallpaperRecords(std::string_view json);
