/*
 * Derives new theme values from an existing cartridge: its secondary scene, a user's photo in its
 * scene, or a mirrored copy. Each derivation starts from a full copy of the cartridge, so a field
 * it does not set carries over from the source. The variants mark their kind in the id, and
 * flipped() later reads that mark to treat photos differently. Mirroring belongs last, because
 * photoVariant() clears flipHorizontal and panoramaVariant() sets an unmirrored focal point. The
 * rest compares cartridges, prepares the user's themes folder and collects photo paths from
 * backdrop modes.
 */
#include "shared/themes/ThemeCartridge.h"

#include "platform/Folders.h"
#include "shared/themes/ThemeImageProbe.h"
#include "shared/themes/ThemeText.h"

#include <algorithm>
#include <cmath>
#include <sys/stat.h>

namespace {

// Reflects a horizontal fraction about the middle of the picture, so 0.36 becomes 0.64; a value
// outside 0...1 lands on the nearer edge.
float mirror(float x) {
    return std::clamp(1.0f - x, 0.0f, 1.0f);
}

bool closeEnough(float a, float b) {
    return std::fabs(a - b) < 0.001f;
}

// One file name can be stored composed or decomposed; normalizing makes both spellings compare
// equal.
std::string nfcPath(const std::filesystem::path& path) {
    return ThemeText::nfc(path.native());
}

// Creates the folder (mode 0700) when missing and tightens it to 0700 when it is a real directory.
void ensurePrivateFolder(const std::filesystem::path& dir) {
    platform::createPrivateDirectories(dir);
    struct stat info {};
    // lstat looks at the item itself, so a symbolic link here is left alone; chmod would otherwise
    // change the link's target.
    if (lstat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) {
        chmod(dir.c_str(), 0700);
    }
}

} // namespace

ThemeCartridge ThemeCartridge::panoramaVariant() const {
    std::error_code ec;
    // The error code overload does not throw, and a failed lookup counts as a missing picture.
    if (!secondaryBgImageURL || !std::filesystem::exists(*secondaryBgImageURL, ec)) {
        return *this;
    }
    ThemeCartridge c = *this;
    // Built from pondSaveId and not from id, so a suffix already on the id is not stacked.
    c.id = pondSaveId + "#panorama";
    c.displayTitle = displayTitle + " \u00B7 " + secondarySceneLabel;
    c.bgImageURL = *secondaryBgImageURL;
    c.staticMenuBarURL = *secondaryBgImageURL;
    c.focalX = 0.36f;
    c.celestialEnabled = false;
    c.initialSkyCoords.clear();
    c.initialWaterCoords.clear();
    return c;
}

ThemeCartridge ThemeCartridge::photoVariant(const std::filesystem::path& photoURL, bool pondEnabled,
                                            bool particlesOn, std::optional<float> wantedHorizonUv,
                                            float wantedFocalX) const {
    // A photo over the size limit is never handed to a stage: the display keeps the theme's own scene.
    if (imageExceedsLimit(photoURL, kImageSizeLimit)) {
        return *this;
    }
    const std::optional<ThemeImageProbe> probe = ThemeImageProbe::read(photoURL, 1);
    ThemeCartridge c = *this;
    if (probe && !probe->images.empty() && probe->images.front().width > 0 &&
        probe->images.front().height > 0) {
        c.texWidth = static_cast<float>(probe->images.front().width);
        c.texHeight = static_cast<float>(probe->images.front().height);
    } else {
        // An unreadable size falls back on a 16:9 picture, which keeps both sides above zero.
        c.texWidth = 3840;
        c.texHeight = 2160;
    }

    const std::string fileName = photoURL.filename().string();
    const std::string baseName = photoURL.stem().string();
    // flipped() searches the id for "#photo:", so the two must change together.
    c.id = pondSaveId + "#photo:" + fileName;
    c.pondSaveId = pondSaveId;
    c.title = baseName;
    c.displayTitle = baseName;
    c.primarySceneLabel = baseName;
    c.secondarySceneLabel.clear();
    c.localizedEyebrow.clear();
    c.rawManifestJSON = "{}";

    c.bgImageURL = photoURL;
    c.staticMenuBarURL = photoURL;
    c.previewImageURL = photoURL;
    c.secondaryBgImageURL.reset();
    c.customShaderURL.reset();
    c.customScriptURL.reset();

    c.focalX = std::clamp(wantedFocalX, 0.0f, 1.0f);
    if (pondEnabled) {
        // The caller's wish comes first, then the theme's own horizon if it has water, then 0.46.
        // The clamp follows, so a wish of 0.9 gives 0.72.
        const float horizon = wantedHorizonUv ? *wantedHorizonUv : (waterEnabled ? horizonUv : 0.46f);
        c.horizonUv = std::clamp(horizon, 0.18f, 0.72f);
    } else {
        c.horizonUv = 0.02f;
    }

    c.waterEnabled = pondEnabled;
    // Koi need both the pond and their atlas. A theme count of 5 is raised to 22, while 30 stays
    // 30.
    c.koiCount = (pondEnabled && underwaterAtlasURL) ? std::max<std::int64_t>(koiCount, 22) : 0;

    c.celestialEnabled = false;
    c.mistEnabled = pondEnabled ? mistEnabled : false;
    c.mistOpacity = mistOpacity * 0.65f;
    c.weatherDefaultEnabled = pondEnabled ? weatherDefaultEnabled : false;

    if (!particlesOn) {
        c.particlesEnabled = false;
        c.skyCount = 0;
        c.waterCount = 0;
        c.breezeExtraCount = 0;
    } else {
        // The sky count and the theme's own particlesEnabled stay as they are; water particles
        // also need the pond.
        c.waterCount = pondEnabled ? waterCount : 0;
    }
    c.initialSkyCoords.clear();
    c.initialWaterCoords.clear();
    c.flipHorizontal = false;
    return c;
}

ThemeCartridge ThemeCartridge::flipped(bool flip) const {
    if (flip == flipHorizontal) {
        return *this;
    }
    ThemeCartridge c = *this;
    // A photo's focal point was passed in for that photo, so it keeps its value when the scene is
    // mirrored.
    if (id.find("#photo:") == std::string::npos) {
        c.focalX = mirror(focalX);
    }
    c.celestialCenter[0] = mirror(celestialCenter[0]);
    for (ThemeVec3& p : c.initialSkyCoords) {
        p[0] = mirror(p[0]);
    }
    for (ThemeVec3& p : c.initialWaterCoords) {
        p[0] = mirror(p[0]);
    }
    c.flipHorizontal = flip;
    return c;
}

bool operator==(const ThemeCartridge& a, const ThemeCartridge& b) {
    // Titles, presets, palette and particle counts are left out, so cartridges differing just in
    // those count as equal.
    return a.id == b.id && a.version == b.version && nfcPath(a.folderURL) == nfcPath(b.folderURL) &&
           nfcPath(a.bgImageURL) == nfcPath(b.bgImageURL) && a.celestialEnabled == b.celestialEnabled &&
           a.waterEnabled == b.waterEnabled && a.koiCount == b.koiCount &&
           a.particlesEnabled == b.particlesEnabled && a.flipHorizontal == b.flipHorizontal &&
           closeEnough(a.horizonUv, b.horizonUv) && closeEnough(a.focalX, b.focalX);
}

std::filesystem::path ThemeCartridge::userThemesFolder() {
    const std::filesystem::path support = platform::supportDirectory();
    ensurePrivateFolder(support);
    const std::filesystem::path themes = support / "Themes";
    ensurePrivateFolder(themes);
    return themes;
}

std::vector<std::string> photoBackdropURLs(const std::map<std::string, std::string>& modes) {
    static constexpr std::string_view prefix = "photo:";
    std::vector<std::string> paths;
    for (const auto& [display, mode] : modes) {
        // A bare "photo:" names no file and is skipped. Two displays with the same photo give two
        // equal paths.
        if (!mode.starts_with(prefix) || mode.size() == prefix.size()) {
            continue;
        }
        paths.push_back(ThemeText::nfc(ThemeText::standardizedPath(mode.substr(prefix.size()))));
    }
    return paths;
}

std::vector<std::filesystem::path>
compactFileURLs(const std::vector<std::optional<std::filesystem::path>>& urls) {
    std::vector<std::filesystem::path> present;
    for (const auto& url : urls) {
        if (url) {
            present.push_back(*url);
        }
    }
    return present;
}
