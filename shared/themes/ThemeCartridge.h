#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/themes/ThemeColorPreset.h"
#include "shared/themes/ThemePackError.h"
#include "shared/themes/ThemeUIControls.h"

#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// A position (x, y, z) of a particle as fractions of the picture.
using ThemeVec3 = std::array<float, 3>;
// A point (x, y) as fractions of the picture width and height.
using ThemeVec2 = std::array<float, 2>;

// One theme as the system uses it, read from a theme folder's theme.json or derived from another
// cartridge for one display's backdrop. A plain value; copies share nothing. Every file path in a
// parsed cartridge has passed the safe asset lookup (inside the theme folder, no symbolic link on
// the way, a regular file, pictures within the size limit).
struct ThemeCartridge {
    std::string id;
    std::string pondSaveId;
    std::string title;
    std::string displayTitle;
    std::string subtitle = "Cozy & Interactive 4K Scene";
    std::string author = "Nimbrel Studio";
    std::string version = "1.0.0";
    std::vector<std::string> tags{"Interactive", "4K", "Spatial Audio"};
    std::filesystem::path folderURL;
    std::string rawManifestJSON;
    std::filesystem::path bgImageURL;
    std::optional<std::filesystem::path> secondaryBgImageURL;
    std::string primarySceneLabel;
    std::string secondarySceneLabel;
    std::optional<std::filesystem::path> staticMenuBarURL;
    std::optional<std::filesystem::path> previewImageURL;
    std::optional<std::filesystem::path> skyAtlasURL;
    std::optional<std::filesystem::path> waterAtlasURL;
    std::optional<std::filesystem::path> underwaterAtlasURL;
    std::optional<std::filesystem::path> customShaderURL;
    std::optional<std::filesystem::path> customScriptURL;
    float texWidth = 3840;
    float texHeight = 2144;
    float focalX = 0.5f;
    bool waterEnabled = true;
    float horizonUv = 0.493f;
    std::int64_t koiCount = 0;
    bool celestialEnabled = true;
    ThemeVec2 celestialCenter{0.682f, 0.64f};
    float celestialRadius = 0.165f;
    bool mistEnabled = true;
    float mistOpacity = 1.0f;
    std::string weatherType = "rain";
    bool weatherDefaultEnabled = true;
    bool particlesEnabled = true;
    std::string particleMode = "atlas_dual";
    std::int64_t skyCount = 26;
    std::int64_t waterCount = 42;
    std::int64_t breezeExtraCount = 22;
    std::vector<ThemeRGB> paletteRGB;
    std::vector<ThemeVec3> initialSkyCoords;
    std::vector<ThemeVec3> initialWaterCoords;
    std::vector<ThemeColorPreset> presets;
    ThemeUIControls uiControls;
    bool flipHorizontal = false;
    std::string localizedEyebrow;

    // Pictures wider or higher than this many pixels are refused.
    static constexpr int kImageSizeLimit = 8192;
    // A theme.json longer than this is not read; the theme does not load.
    static constexpr std::size_t kManifestByteLimit = 1 << 20;

    // Reads the theme folder's theme.json for one language. None when the folder is no usable theme.
    // Blocking file input on the caller's thread.
    static std::optional<ThemeCartridge> load(const std::filesystem::path& folder, AppLanguage language);

    // The theme's secondary scene as the picture of its own backdrop; an unchanged copy when the
    // theme has no secondary picture or its file is gone. Tests the file system.
    ThemeCartridge panoramaVariant() const;

    // A user's photo shown with this theme's scene. Reads the photo's header (never decodes it).
    ThemeCartridge photoVariant(const std::filesystem::path& photoURL, bool pondEnabled,
                                bool particlesEnabled, std::optional<float> horizonUv, float focalX) const;

    // This cartridge with the wanted left-right mirroring.
    ThemeCartridge flipped(bool flip) const;

    // Equal when a running stage would show the same thing: id, version, folder and background
    // paths (canonical composition), the scene switches, koi count, mirroring, horizon and focal point.
    friend bool operator==(const ThemeCartridge& a, const ThemeCartridge& b);

    // The installed-themes folder "Themes" in the support folder, created with mode 0700 when missing.
    // Returned whether or not it could be created.
    static std::filesystem::path userThemesFolder();

    // The file `name` inside `folder`, or none when the name is unsafe, anything on the way is a
    // symbolic link, the file is no regular file or lies outside the folder.
    static std::optional<std::filesystem::path> resolveThemeAsset(const std::optional<std::string>& name,
                                                                  const std::filesystem::path& folder);
    static bool isSafeRelativePath(const std::optional<std::string>& path);
    // The id trimmed of white space, or none when it is refused.
    static std::optional<std::string> isValidThemeId(std::string_view id);
    // True when the picture must be refused: wider or higher than `limit`, or a PNG declaring a zero side.
    // Reads only the header and the image properties.
    static bool imageExceedsLimit(const std::filesystem::path& file, int limit);

    // Theme packs: a zip archive or a folder from outside, untrusted to the last byte. Blocking file
    // work on the caller's thread; error texts in the language active when the call starts.

    // None when the zip archive may be extracted, else its refusal (domain "Nimbrel.ZipSecurity"), or
    // the system's error when it can't be read. Reads only its end record, central directory and local
    // headers.
    static std::optional<ThemePackError> validatePackArchive(const std::filesystem::path& archive,
                                                             std::uint64_t maxUncompressedBytes,
                                                             std::int64_t maxEntries);
    // Installs a folder that holds theme.json, or a zip archive (any source that is no folder), into
    // `themesFolder` (none: userThemesFolder()), replacing an installed theme of the same id. The
    // cartridge read from the installed folder. Temporary folders are gone when it returns.
    static ThemePackResult<ThemeCartridge>
    importThemePack(const std::filesystem::path& source,
                    const std::optional<std::filesystem::path>& themesFolder = std::nullopt);
    // Copies `folder` into a staging folder inside `themesFolder`, checks and parses the copy, and puts
    // it in place under `id`. An installed theme of that id is kept until the new one has parsed in
    // place. `themesPrefix` is the canonical path of the Themes folder followed by "/" ("/" alone for
    // the root).
    static ThemePackResult<ThemeCartridge> installThemeFolder(const std::filesystem::path& folder,
                                                              const std::string& id,
                                                              const std::filesystem::path& themesFolder,
                                                              const std::string& themesPrefix);
    // True when the folder is a symbolic link, anything below it is, or it can't be walked.
    static bool containsSymbolicLink(const std::filesystem::path& folder);
    // The path with links resolved (of its parent, for an item that doesn't exist), standardized, in
    // canonical composition, without a final "/".
    static std::string canonicalPath(const std::filesystem::path& file);
};

// Paths (canonical composition) of the photos that "photo:" backdrop modes name, in the map's order.
std::vector<std::string> photoBackdropURLs(const std::map<std::string, std::string>& modes);

// True when the 24 bytes start with the PNG signature followed by an IHDR chunk.
// False when fewer than 24 bytes are given.
bool hasPNGHeader(std::span<const std::uint8_t> bytes);

// "#rrggbb" or "rrggbb" (either case, white space around ignored), else the fallback.
ThemeRGB parseHexColor(std::string_view text, ThemeRGB fallback);
std::vector<ThemeRGB> themeColorsFromHexList(const std::vector<std::string>& texts);

// The present paths, in order.
std::vector<std::filesystem::path>
compactFileURLs(const std::vector<std::optional<std::filesystem::path>>& urls);
