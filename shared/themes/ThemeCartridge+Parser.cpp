/*
 * Reads theme.json from a theme's folder and builds a ThemeCartridge for one language. Small
 * readers return nothing when a member is absent or of the wrong type, and the caller then
 * supplies the default. load uses them in a fixed order, since later steps build on earlier ones:
 * texts need the id and the locale, the koi count needs the water atlas, and the controls need the
 * water and celestial switches. An unusable manifest, id or main picture, or an oversized picture,
 * ends the load with nothing, while other gaps are filled with defaults.
 */
#include "shared/themes/ThemeCartridge.h"

#include "platform/Files.h"
#include "platform/Text.h"
#include "shared/themes/ThemeDefaultTexts.h"
#include "shared/themes/ThemeText.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <iterator>
#include <limits>
#include <set>
#include <sys/stat.h>

using nlohmann::json;

namespace {

// A static object, so that section can return a reference that outlives the call.
const json& emptyObject() {
    static const json empty = json::object();
    return empty;
}

// The member `key` of an object, or null when absent (or when `object` is no object).
const json* member(const json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    // The pointer leads into the parsed document and lasts only as long as that does. A key
    // holding JSON null still counts as present, which matters where absent and wrong type are
    // treated differently.
    return it == object.end() ? nullptr : &*it;
}

// Absent and wrongly typed sections both read as empty, so the reads that follow simply find
// nothing and take their defaults.
const json& section(const json& object, std::string_view key) {
    const json* value = member(object, key);
    return (value && value->is_object()) ? *value : emptyObject();
}

// Nothing is converted: a number or null under the key is no text.
std::optional<std::string> text(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value && value->is_string()) {
        return value->get<std::string>();
    }
    return std::nullopt;
}

std::optional<bool> boolean(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value && value->is_boolean()) {
        return value->get<bool>();
    }
    return std::nullopt;
}

// Accepts integers and fractions alike; wholeNumber is the stricter reader.
std::optional<double> number(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (value && value->is_number()) {
        return value->get<double>();
    }
    return std::nullopt;
}

// A whole number that fits a 64-bit signed integer.
std::optional<std::int64_t> wholeNumber(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (!value) {
        return std::nullopt;
    }
    // The parser stores a literal without a minus sign, such as 26, as unsigned and -26 as signed,
    // so each kind has its own branch.
    if (value->is_number_integer() && !value->is_number_unsigned()) {
        return value->get<std::int64_t>();
    }
    if (value->is_number_unsigned()) {
        const auto u = value->get<std::uint64_t>();
        // Larger values would not survive the cast, so they count as absent.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            return static_cast<std::int64_t>(u);
        }
        return std::nullopt;
    }
    if (value->is_number_float()) {
        const double d = value->get<double>();
        // 26.0 is accepted as 26, while 26.5 is not. The bounds are -2^63, which fits, and 2^63,
        // which does not, hence >= on one side and < on the other; a cast outside them is
        // undefined.
        if (std::isfinite(d) && std::trunc(d) == d && d >= -9.2233720368547758e18 &&
            d < 9.2233720368547758e18) {
            return static_cast<std::int64_t>(d);
        }
    }
    return std::nullopt;
}

// One element that is not text spoils the whole list. An empty array gives an empty list, which
// callers can tell from none.
std::optional<std::vector<std::string>> textList(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) {
        return std::nullopt;
    }
    std::vector<std::string> list;
    for (const json& element : *value) {
        if (!element.is_string()) {
            return std::nullopt;
        }
        list.push_back(element.get<std::string>());
    }
    return list;
}

// Takes the value itself, not a key, so that it also serves the inner lists of coordinateList.
std::optional<std::vector<double>> numberList(const json& value) {
    if (!value.is_array()) {
        return std::nullopt;
    }
    std::vector<double> list;
    for (const json& element : value) {
        if (!element.is_number()) {
            return std::nullopt;
        }
        list.push_back(element.get<double>());
    }
    return list;
}

// Checked before narrowing, because casting a double outside the float range is undefined. NaN and
// infinity fail the comparison too.
bool fitsFloat(double d) {
    return std::fabs(d) <= static_cast<double>(FLT_MAX);
}

// A number beyond the range of a float counts as absent, so that it takes the key's default.
float floatOr(const json& object, std::string_view key, float fallback) {
    const auto value = number(object, key);
    return value && fitsFloat(*value) ? static_cast<float>(*value) : fallback;
}

// A list of numbers that all fit a float; none when any does not, as for any other unreadable list.
std::optional<std::vector<float>> floatList(const json& value) {
    const auto numbers = numberList(value);
    if (!numbers || !std::all_of(numbers->begin(), numbers->end(), fitsFloat)) {
        return std::nullopt;
    }
    return std::vector<float>(numbers->begin(), numbers->end());
}

// A number that is present is pulled into the range, while an absent or fractional one takes the
// fallback. With fallback 26 and range 0 to 80, 500 gives 80 and 26.5 gives 26.
std::int64_t countOr(const json& object, std::string_view key, std::int64_t fallback, std::int64_t low,
                     std::int64_t high) {
    const auto value = wholeNumber(object, key);
    return value ? std::clamp(*value, low, high) : fallback;
}

// An unreadable inner list discards everything, but one that is merely too short is skipped.
// [[0.1,0.2,1],[0.5,0.5]] gives one coordinate; [[0.1,0.2,1],["x"]] gives none.
std::vector<ThemeVec3> coordinateList(const json& object, std::string_view key) {
    const json* value = member(object, key);
    if (!value || !value->is_array()) {
        return {};
    }
    std::vector<ThemeVec3> coords;
    for (const json& inner : *value) {
        const auto numbers = floatList(inner);
        if (!numbers) {
            return {};
        }
        if (numbers->size() >= 3) {
            // Numbers after the third are ignored.
            coords.push_back({(*numbers)[0], (*numbers)[1], (*numbers)[2]});
        }
    }
    return coords;
}

std::string lastPathComponent(const std::filesystem::path& folder) {
    std::string p = folder.native();
    // filename() of "moon/" is empty, so trailing slashes go first; a lone "/" is kept.
    while (p.size() > 1 && p.back() == '/') {
        p.pop_back();
    }
    return std::filesystem::path(p).filename().native();
}

// A resolved file, or none, for a name that is text; none for any other value.
std::optional<std::filesystem::path> resolvedText(const json& object, std::string_view key,
                                                  const std::filesystem::path& folder) {
    const auto name = text(object, key);
    return name ? ThemeCartridge::resolveThemeAsset(name, folder) : std::nullopt;
}

// A named picture with a fallback: the fallback only when nothing at all lies at the name.
std::optional<std::filesystem::path> pictureOrFallback(const std::string& name,
                                                       const std::filesystem::path& folder,
                                                       const std::filesystem::path& fallback) {
    // A name that is unsafe in itself gives no picture at all, not the fallback.
    if (!ThemeCartridge::isSafeRelativePath(name)) {
        return std::nullopt;
    }
    if (auto resolved = ThemeCartridge::resolveThemeAsset(name, folder)) {
        return resolved;
    }
    std::error_code ec;
    const std::filesystem::path root = std::filesystem::canonical(folder, ec);
    if (ec) {
        return std::nullopt;
    }
    struct stat info {};
    // lstat also sees a link whose target is gone. So a link, a folder or a refused file at the
    // name gives none, and the fallback is left for a name where nothing is found.
    if (lstat((root / name).c_str(), &info) != 0) {
        return fallback;
    }
    return std::nullopt;
}

// Three cases: an absent key takes the conventional name, or the fallback directly if there is no
// such name; a value that is not text gives none; a text goes through pictureOrFallback.
std::optional<std::filesystem::path> pictureByRule(const json& background, std::string_view key,
                                                   const char* absentName,
                                                   const std::filesystem::path& folder,
                                                   const std::filesystem::path& fallback) {
    const json* value = member(background, key);
    if (!value) {
        if (!absentName) {
            return fallback;
        }
        return pictureOrFallback(absentName, folder, fallback);
    }
    if (!value->is_string()) {
        return std::nullopt;
    }
    return pictureOrFallback(value->get<std::string>(), folder, fallback);
}

// An optional file: the named one when "key" is text, none when it holds anything else, and the
// first of the conventional names that resolves when the key is absent.
std::optional<std::filesystem::path> fileWithConventionalNames(const json& root, std::string_view key,
                                                               const char* first, const char* second,
                                                               const std::filesystem::path& folder) {
    const json* value = member(root, key);
    // Once the key is present the conventional names are out of play, even if the file it names
    // does not resolve.
    if (value) {
        return value->is_string() ? ThemeCartridge::resolveThemeAsset(value->get<std::string>(), folder)
                                  : std::nullopt;
    }
    if (auto resolved = ThemeCartridge::resolveThemeAsset(std::string(first), folder)) {
        return resolved;
    }
    return ThemeCartridge::resolveThemeAsset(std::string(second), folder);
}

// The texts of one locale: its own value first, then English's.
struct LocaleLookup {
    // Both are references into the parsed document or the shared empty object, so a lookup must
    // not outlive the document.
    const json& loc;
    const json& locEn;

    std::optional<std::string> text(std::string_view key) const {
        // The leading :: is needed because the member function of the same name hides the free
        // one.
        if (auto value = ::text(loc, key)) {
            return value;
        }
        return ::text(locEn, key);
    }
    std::optional<std::vector<std::string>> list(std::string_view key) const {
        // Lists are taken whole, never merged by element, and an own list that is empty still wins
        // over the English one.
        if (auto value = textList(loc, key)) {
            return value;
        }
        return textList(locEn, key);
    }
    const json* object(std::string_view key) const {
        for (const json* source : {&loc, &locEn}) {
            const json* value = member(*source, key);
            // An own value of the wrong type does not block the English one.
            if (value && value->is_object()) {
                return value;
            }
        }
        return nullptr;
    }
};

// Stands in when the manifest has no usable presets. The decimal triples are the same colours as
// the hex texts: 0x3c is 60, and 60 / 255 is about 0.235.
ThemeColorPreset cyanSupermoon() {
    return {"Cyan Supermoon",
            parseHexColor("#3ce8ff", {0.235f, 0.91f, 1.0f}),
            parseHexColor("#ff82df", {1.0f, 0.51f, 0.875f}),
            {1, 1, 1}};
}

// The result is never empty: an absent, wrongly typed or empty list gives the one built-in preset.
std::vector<ThemeColorPreset> readPresets(const json& root, const LocaleLookup& locale) {
    const json* list = member(root, "presets");
    if (!list || !list->is_array() || list->empty()) {
        return {cyanSupermoon()};
    }
    const std::optional<std::vector<std::string>> names = locale.list("presets");
    std::vector<ThemeColorPreset> presets;
    for (size_t i = 0; i < list->size(); ++i) {
        const json& element = (*list)[i];
        // One element that is not an object replaces the whole list, including the presets already
        // read.
        if (!element.is_object()) {
            return {cyanSupermoon()};
        }
        ThemeColorPreset preset;
        preset.name = text(element, "name").value_or("Default");
        // Localised names are matched by position. A shorter list or an empty text leaves the
        // preset's own name standing.
        if (names && i < names->size() && !(*names)[i].empty()) {
            preset.name = (*names)[i];
        }
        // An absent colour takes the default hex text and an unreadable one takes the decimal
        // triple, so both end at practically the same colour.
        preset.glowRGB = parseHexColor(text(element, "glow").value_or("#3ce8ff"), {0.235f, 0.91f, 1.0f});
        preset.accentRGB = parseHexColor(text(element, "accent").value_or("#ff82df"), {1.0f, 0.51f, 0.875f});
        preset.petalTintRGB = parseHexColor(text(element, "petalTint").value_or("#ffffff"), {1, 1, 1});
        presets.push_back(std::move(preset));
    }
    return presets;
}

// Labels depend on the language, while the icon and the channel switches come from the root
// section alone.
ThemeUIControls readControls(const json& root, const LocaleLookup& locale, bool korean,
                             const ThemeUIControls& defaults) {
    const json& rootUI = section(root, "uiControls");
    const json* localeUI = locale.object("uiControls");
    // The root section's texts serve as Korean ones, so only Korean falls back to them when no
    // locale holds an object of controls.
    const json& locUI = localeUI ? *localeUI : (korean ? rootUI : emptyObject());

    // The order is locale text, then root text for Korean, then an empty root text for any
    // language, then the default. So in English a root "presetTitle" of "" blanks the label, while
    // a root text with content is passed over for the default.
    const auto textField = [&](std::string_view key, const std::string& fallback) {
        if (auto value = text(locUI, key)) {
            return *value;
        }
        const auto rootValue = text(rootUI, key);
        if (korean && rootValue) {
            return *rootValue;
        }
        if (rootValue && rootValue->empty()) {
            return std::string();
        }
        return fallback;
    };

    // Starting from the defaults means that a field not set below keeps its default value.
    ThemeUIControls c = defaults;
    c.visualSubtitle = textField("visualSubtitle", defaults.visualSubtitle);
    c.presetTitle = textField("presetTitle", defaults.presetTitle);
    c.rainToggleLabel = textField("rainToggleLabel", defaults.rainToggleLabel);
    c.secondaryToggleLabel = textField("secondaryToggleLabel", defaults.secondaryToggleLabel);
    c.actionButtonLabel = textField("actionButtonLabel", defaults.actionButtonLabel);
    c.rainSliderLabel = textField("rainSliderLabel", defaults.rainSliderLabel);
    c.secondarySliderLabel = textField("secondarySliderLabel", defaults.secondarySliderLabel);
    c.masterAudioSubtitle = textField("masterAudioSubtitle", defaults.masterAudioSubtitle);
    c.instrumentSectionSubtitle = textField("instrumentSectionSubtitle", defaults.instrumentSectionSubtitle);
    c.mixerSubtitle = textField("mixerSubtitle", defaults.mixerSubtitle);
    c.touchSoundLabel = textField("touchSoundLabel", defaults.touchSoundLabel);
    c.celestialSoundLabel = textField("celestialSoundLabel", defaults.celestialSoundLabel);
    c.rainSoundLabel = textField("rainSoundLabel", defaults.rainSoundLabel);
    c.musicReactiveToggleLabel = textField("musicReactiveToggleLabel", defaults.musicReactiveToggleLabel);

    // Follows the rule of textField for a list: an empty root list clears the labels in any
    // language, while one with content counts only for Korean.
    if (auto labels = textList(locUI, "rainStyleLabels")) {
        c.rainStyleLabels = *labels;
    } else if (const json* rootLabels = member(rootUI, "rainStyleLabels");
               rootLabels && rootLabels->is_array() && rootLabels->empty()) {
        c.rainStyleLabels.clear();
    } else if (auto rootList = textList(rootUI, "rainStyleLabels"); korean && rootList) {
        c.rainStyleLabels = *rootList;
    }

    c.actionButtonIcon = text(rootUI, "actionButtonIcon").value_or(defaults.actionButtonIcon);
    c.showCelestialChannel = boolean(rootUI, "showCelestialChannel").value_or(defaults.showCelestialChannel);
    c.showRainChannel = boolean(rootUI, "showRainChannel").value_or(defaults.showRainChannel);
    c.showWaterLooper = boolean(rootUI, "showWaterLooper").value_or(defaults.showWaterLooper);
    c.showWaveDrivesMusic = boolean(rootUI, "showWaveDrivesMusic").value_or(defaults.showWaveDrivesMusic);
    return c;
}

} // namespace

// The folder is stored as given, not resolved, though each asset inside it goes through
// resolveThemeAsset. Members given no value here keep the initial values of ThemeCartridge.
std::optional<ThemeCartridge> ThemeCartridge::load(const std::filesystem::path& folder,
                                                   AppLanguage language) {
    // Manifest.
    const auto manifestURL = resolveThemeAsset(std::string("theme.json"), folder);
    if (!manifestURL) {
        return std::nullopt;
    }
    std::optional<std::string> manifest =
        platform::readFileBytes(*manifestURL, kManifestByteLimit, platform::FileOwner::anyone);
    if (!manifest || !platform::isValidUtf8(*manifest)) {
        return std::nullopt;
    }
    // The last argument turns exceptions off, so malformed text comes back as a discarded value
    // and is caught by the test below.
    const json root = json::parse(*manifest, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        return std::nullopt;
    }

    ThemeCartridge c;
    c.folderURL = folder;
    // The text may be moved only now, after parsing; the parsed document holds its own copies and
    // does not need it.
    c.rawManifestJSON = std::move(*manifest);

    // Id.
    std::string givenId;
    // Only an absent id falls back to the folder's name; one of another type ends the load.
    if (const json* id = member(root, "id")) {
        if (!id->is_string()) {
            return std::nullopt;
        }
        givenId = id->get<std::string>();
    } else {
        givenId = lastPathComponent(folder);
    }
    // The trimmed form is kept, so an id of " moon " is stored as "moon".
    const std::optional<std::string> id = isValidThemeId(givenId);
    if (!id) {
        return std::nullopt;
    }
    c.id = *id;
    c.pondSaveId = *id;

    // Locales.
    const std::string_view code = rawValue(language);
    const bool korean = language == AppLanguage::ko;
    const json& locales = section(root, "locales");
    const json& locEn = section(locales, "en");
    const json* ownLocale = member(locales, code);
    // Without a usable locale of its own, the language reads English, and loc and locEn are then
    // the same object. If English is missing too, both are empty.
    const json& loc = (ownLocale && ownLocale->is_object()) ? *ownLocale : locEn;
    const LocaleLookup locale{loc, locEn};
    const ThemeDefaultTexts defaults = themeDefaultTexts(language);

    // Texts.
    c.title = text(root, "title").value_or(c.id);
    // The locale's name comes first, then the root's Korean name if the language is Korean, then
    // the title, which itself falls back to the id.
    if (auto name = text(loc, "displayName")) {
        c.displayTitle = *name;
    } else if (auto korean_name = text(root, "displayNameKo"); korean && korean_name) {
        c.displayTitle = *korean_name;
    } else {
        c.displayTitle = c.title;
    }
    // Needs displayTitle to be settled. The English eyebrow is looked at only after the title, so
    // a theme titled "Moon Pond" but shown under a translated name gets "Moon Pond" as its
    // eyebrow, even if English has one.
    if (auto eyebrow = text(loc, "eyebrow")) {
        c.localizedEyebrow = *eyebrow;
    } else if (c.displayTitle != c.title && !c.title.empty()) {
        c.localizedEyebrow = c.title;
    } else if (auto english = text(locEn, "eyebrow")) {
        c.localizedEyebrow = *english;
    } else {
        c.localizedEyebrow = defaults.interactiveEyebrow;
    }
    // The locale texts, English included, win over the root's description. With neither, the
    // initial subtitle stays.
    if (auto description = locale.text("description")) {
        c.subtitle = *description;
    } else if (auto top = text(root, "description")) {
        c.subtitle = *top;
    }
    c.author = text(root, "author").value_or(c.author);
    c.version = text(root, "version").value_or(c.version);
    // An empty list in the locale also counts, and hides the root's tags.
    if (auto tags = locale.list("tags")) {
        c.tags = *tags;
    } else if (auto top = textList(root, "tags")) {
        c.tags = *top;
    }

    // Sections.
    const json& background = section(root, "background");
    const json& water = section(root, "water");
    const json& celestial = section(root, "celestial");
    const json& mist = section(root, "mist");
    const json& weather = section(root, "weather");
    const json& particles = section(root, "particles");

    // Pictures.
    std::string backgroundName = "bg_4k.jpg";
    // An absent name means bg_4k.jpg, while a value that is not text ends the load.
    if (const json* file = member(background, "file")) {
        if (!file->is_string()) {
            return std::nullopt;
        }
        backgroundName = file->get<std::string>();
    }
    // The main picture is the one asset a theme cannot do without; it is also the fallback for the
    // menu bar picture and the preview.
    const auto backgroundURL = resolveThemeAsset(backgroundName, folder);
    if (!backgroundURL) {
        return std::nullopt;
    }
    c.bgImageURL = *backgroundURL;
    // Optional: an unusable name simply leaves it empty.
    c.secondaryBgImageURL = resolvedText(background, "secondaryFile", folder);

    // Own and English locale texts come first, and then for Korean alone the label in the
    // background section. An English label therefore wins over that one even in Korean.
    const auto sceneLabel = [&](std::string_view key, const std::string& fallback) {
        if (auto label = locale.text(key)) {
            return *label;
        }
        if (auto label = text(background, key); korean && label) {
            return *label;
        }
        return fallback;
    };
    c.primarySceneLabel = sceneLabel("primarySceneLabel", defaults.primarySceneLabel);
    c.secondarySceneLabel = sceneLabel("secondarySceneLabel", defaults.secondarySceneLabel);

    // No conventional name exists for this picture, so an absent key goes straight to the main
    // picture.
    c.staticMenuBarURL = pictureByRule(background, "staticMenuBarFile", nullptr, folder, c.bgImageURL);
    // An absent key tries preview.jpg first and falls back to the main picture if no such file
    // lies there.
    c.previewImageURL = pictureByRule(background, "previewFile", "preview.jpg", folder, c.bgImageURL);
    c.skyAtlasURL = resolvedText(particles, "skyAtlas", folder);
    c.waterAtlasURL = resolvedText(particles, "waterAtlas", folder);
    c.underwaterAtlasURL = resolvedText(water, "underwaterAtlas", folder);

    // Remembers the paths already measured, because the fallbacks above often name the main
    // picture more than once.
    std::set<std::string> tested;
    for (const std::filesystem::path& picture :
         compactFileURLs({c.bgImageURL, c.secondaryBgImageURL, c.staticMenuBarURL, c.previewImageURL,
                          c.skyAtlasURL, c.waterAtlasURL, c.underwaterAtlasURL})) {
        // insert reports false for a path already in the set, which skips a second measurement. A
        // single oversized picture, even an optional one, rejects the whole theme.
        if (tested.insert(ThemeText::nfc(picture.native())).second &&
            imageExceedsLimit(picture, kImageSizeLimit)) {
            return std::nullopt;
        }
    }

    // The name ending in .fx is tried before the one ending in .metal.
    c.customShaderURL = fileWithConventionalNames(root, "shaderFile", "scene.fx", "scene.metal", folder);
    c.customScriptURL = fileWithConventionalNames(root, "scriptFile", "theme.js", "logic.js", folder);

    // Numbers and switches.
    c.texWidth = floatOr(background, "width", c.texWidth);
    // Passing the member's current value as the fallback keeps its initial value when the manifest
    // has no usable number.
    c.texHeight = floatOr(background, "height", c.texHeight);
    c.focalX = floatOr(background, "focalX", c.focalX);

    c.waterEnabled = boolean(water, "enabled").value_or(true);
    c.horizonUv = floatOr(water, "horizonUv", c.horizonUv);
    // Without an underwater atlas the count is zero whatever the manifest says, so the atlas must
    // be resolved first. With one, 40 becomes 28.
    c.koiCount = c.underwaterAtlasURL ? countOr(water, "koiCount", 0, 0, 28) : 0;

    c.celestialEnabled = boolean(celestial, "enabled").value_or(true);
    if (const json* center = member(celestial, "centerUv")) {
        // Fewer than two numbers, or any unreadable one, leave the initial centre; numbers after
        // the second are ignored.
        if (const auto numbers = floatList(*center); numbers && numbers->size() >= 2) {
            c.celestialCenter = {(*numbers)[0], (*numbers)[1]};
        }
    }
    c.celestialRadius = floatOr(celestial, "radius", c.celestialRadius);

    c.mistEnabled = boolean(mist, "enabled").value_or(true);
    c.mistOpacity = floatOr(mist, "opacity", c.mistOpacity);
    c.weatherType = text(weather, "type").value_or(c.weatherType);
    c.weatherDefaultEnabled = boolean(weather, "defaultEnabled").value_or(true);

    c.particlesEnabled = boolean(particles, "enabled").value_or(true);
    c.particleMode = text(particles, "mode").value_or(c.particleMode);
    c.skyCount = countOr(particles, "skyCount", 26, 0, 80);
    c.waterCount = countOr(particles, "waterCount", 42, 0, 100);
    // The range starts at 4, so a manifest that gives 0 gets 4, while one that gives nothing gets
    // 22.
    c.breezeExtraCount = countOr(particles, "breezeExtraCount", 22, 4, 60);
    // The three default colours apply only when the list is absent or holds something other than
    // text. Text that is no colour becomes white in its place.
    c.paletteRGB = themeColorsFromHexList(
        textList(particles, "palette").value_or(std::vector<std::string>{"#ffffff", "#fff2fd", "#ffe6fa"}));
    // An empty list in the manifest is a valid list, so it needs this step to keep the palette
    // from ever being empty.
    if (c.paletteRGB.empty()) {
        c.paletteRGB.push_back({1, 1, 1});
    }
    c.initialSkyCoords = coordinateList(particles, "initialSkyCoords");
    c.initialWaterCoords = coordinateList(particles, "initialWaterCoords");

    c.presets = readPresets(root, locale);
    // Must follow the water and celestial switches read above, since the default labels are chosen
    // from them.
    c.uiControls = readControls(root, locale, korean,
                                ThemeUIControls::defaults(c.waterEnabled, c.celestialEnabled, language));
    // Set here and not read from the manifest, so every freshly loaded theme starts unflipped.
    c.flipHorizontal = false;
    return c;
}
