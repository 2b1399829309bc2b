#include "platform/DesktopPicturesKde.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>

#include <nlohmann/json.hpp>

namespace platform {
namespace {

using json = nlohmann::json;

constexpr const char* kImagePlugin = "org.kde.image";
constexpr const char* kIdentityPrefix = "containment-";
// The recorded settings groups, as JSON objects, among a picture's desktop options.
constexpr const char* kImageSettings = "imageSettings";
constexpr const char* kPluginSettings = "pluginSettings";

// A JavaScript string literal: JSON's escaping with every non-ASCII character as \u, so no text of
// a path or plugin name can end the literal or change the script.
std::string scriptLiteral(const std::string& text) {
    return json(text).dump(-1, ' ', true, json::error_handler_t::replace);
}

// Plasma runs its scripts on the shell's main thread, which a busy desktop (loading, repainting on a
// software renderer) keeps for seconds: a script's answer is waited for longer than other calls.
constexpr int kPlasmaScriptTimeoutMs = 4 * kDesktopServiceTimeoutMs;

std::optional<std::string> evaluate(const std::string& script, std::string& error) {
    QDBusMessage call = QDBusMessage::createMethodCall("org.kde.plasmashell", "/PlasmaShell",
                                                       "org.kde.PlasmaShell", "evaluateScript");
    call << QString::fromStdString(script);
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kPlasmaScriptTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        error = reply.errorMessage().toStdString();
        if (error.empty()) {
            error = "the Plasma shell did not answer";
        }
        return std::nullopt;
    }
    if (reply.signature() != QLatin1String("s")) {
        error = "the Plasma shell answered with the type \"" + reply.signature().toStdString() +
                "\" instead of a string";
        noteDesktopServiceAnswer("kde", error);
        return std::nullopt;
    }
    return reply.arguments().first().toString().toStdString();
}

struct Containment {
    long long id = 0;
    int screen = -1;
    std::string plugin;
    std::string image;
    std::string fillMode;
    json imageGroup = json::object();  // the image plugin's settings, as they are
    json pluginGroup = json::object(); // the containment's own plugin's settings, as they are
};

// A group of settings as read by the script: only strings, numbers, booleans and lists of strings.
json settingsGroup(const json& value) {
    json group = json::object();
    if (!value.is_object()) {
        return group;
    }
    for (const auto& [key, entry] : value.items()) {
        const bool list = entry.is_array() && std::all_of(entry.begin(), entry.end(),
                                                          [](const json& item) { return item.is_string(); });
        if (entry.is_string() || entry.is_number() || entry.is_boolean() || list) {
            group[key] = entry;
        }
    }
    return group;
}

// The JSON array a script prints, or an empty one when the shell can't be asked or prints another.
json evaluateList(const std::string& script) {
    std::string error;
    const auto output = evaluate(script, error);
    json list = output ? json::parse(*output, nullptr, false) : json();
    return list.is_array() ? list : json::array();
}

std::vector<Containment> readContainments() {
    const json list = evaluateList(DesktopPicturesKde::readScript());
    std::vector<Containment> result;
    for (const auto& item : list) {
        if (!item.is_object() || !item.value("id", json()).is_number_integer() ||
            !item.value("screen", json()).is_number_integer()) {
            continue;
        }
        Containment c;
        c.id = item["id"].get<long long>();
        c.screen = item["screen"].get<int>();
        const auto text = [&item](const char* key) {
            const json value = item.value(key, json());
            if (value.is_string()) {
                return value.get<std::string>();
            }
            return value.is_number_integer() ? std::to_string(value.get<long long>()) : std::string();
        };
        c.plugin = text("plugin");
        c.image = text("image");
        c.fillMode = text("fillMode");
        c.imageGroup = settingsGroup(item.value("imageGroup", json()));
        c.pluginGroup = settingsGroup(item.value("pluginGroup", json()));
        if (c.screen >= 0) {
            result.push_back(std::move(c));
        }
    }
    return result;
}

std::optional<long long> containmentId(const DesktopScreen& screen) {
    if (!screen.identity.starts_with(kIdentityPrefix)) {
        return std::nullopt;
    }
    try {
        std::size_t used = 0;
        const std::string digits = screen.identity.substr(std::char_traits<char>::length(kIdentityPrefix));
        const long long id = std::stoll(digits, &used);
        return used == digits.size() ? std::optional<long long>(id) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// The image plugin's FillMode: 0 stretch, 1 fit, 2 crop, 3–5 tiled, 6 centred.
void scalingFromFillMode(const std::string& fillMode, DesktopPictureOptions& options) {
    if (fillMode == "0") {
        options.scaling = PictureScaling::axesIndependently;
    } else if (fillMode == "1") {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = false;
    } else if (fillMode == "3" || fillMode == "4" || fillMode == "5" || fillMode == "6") {
        options.scaling = PictureScaling::none;
    } else {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = true;
    }
}

std::string fillModeFromScaling(const DesktopPictureOptions& options) {
    switch (options.scaling) {
    case PictureScaling::axesIndependently:
        return "0";
    case PictureScaling::none:
        return "6";
    case PictureScaling::proportionallyDown:
        return "1";
    case PictureScaling::proportionallyUpOrDown:
        break;
    }
    return options.allowClipping ? "2" : "1";
}

bool isFillMode(const std::string& text) {
    return text.size() == 1 && text[0] >= '0' && text[0] <= '6';
}

// The plugin's files are small text files.
constexpr std::size_t kPluginFileLimit = 256 * 1024;

} // namespace

std::filesystem::path plasmaWallpaperFramesFolder(int screenIndex) {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime == nullptr || runtime[0] != '/' || screenIndex < 0) {
        return {};
    }
    return std::filesystem::path(runtime) / "Nimbrel" / "plasma-wallpaper" /
           ("screen-" + std::to_string(screenIndex));
}

std::vector<PlasmaScreen> plasmaScreens() {
    const std::string script =
        "var out = [];\n"
        "var ds = desktops();\n"
        "for (var i = 0; i < ds.length; i++) {\n"
        "  var s = ds[i].screen;\n"
        "  if (s < 0) { continue; }\n"
        "  var g = screenGeometry(s);\n"
        "  out.push({screen: s, x: Number(g.x), y: Number(g.y), width: Number(g.width),\n"
        "            height: Number(g.height)});\n"
        "}\n"
        "print(JSON.stringify(out));\n";
    const json list = evaluateList(script);
    std::vector<PlasmaScreen> result;
    for (const auto& item : list) {
        const auto number = [&item](const char* key) {
            const json value = item.is_object() ? item.value(key, json()) : json();
            return value.is_number() ? std::optional<double>(value.get<double>()) : std::nullopt;
        };
        const auto screen = number("screen");
        const auto x = number("x");
        const auto y = number("y");
        const auto width = number("width");
        const auto height = number("height");
        if (!screen || !x || !y || !width || !height || *screen < 0 || *screen > 1000 || *width <= 0 ||
            *height <= 0) {
            continue;
        }
        const int n = static_cast<int>(*screen);
        if (std::none_of(result.begin(), result.end(),
                         [n](const PlasmaScreen& s) { return s.number == n; })) {
            result.push_back({n, {*x, *y, *width, *height}});
        }
    }
    return result;
}

std::optional<PlasmaIconArea> parsePlasmaIconArea(std::string_view text) {
    // A desktop full of icons makes a few hundred rows at most.
    constexpr std::size_t kTextLimit = 64 * 1024;
    constexpr std::size_t kRectLimit = 4096;
    if (text.empty() || text.size() > kTextLimit) {
        return std::nullopt;
    }
    std::vector<std::array<int, 4>> parts;
    std::vector<int> size;
    bool first = true;
    while (true) {
        const std::size_t end = std::min(text.find(';'), text.size());
        std::string_view part = text.substr(0, end);
        std::vector<int> values;
        while (!part.empty()) {
            const std::size_t space = std::min(part.find(' '), part.size());
            const std::string_view word = part.substr(0, space);
            int value = 0;
            const auto [at, error] = std::from_chars(word.data(), word.data() + word.size(), value);
            if (word.empty() || error != std::errc() || at != word.data() + word.size()) {
                return std::nullopt;
            }
            values.push_back(value);
            part.remove_prefix(std::min(space + 1, part.size()));
        }
        if (first) {
            if (values.size() != 2 || values[0] <= 0 || values[1] <= 0) {
                return std::nullopt;
            }
            size = values;
            first = false;
        } else if (values.size() != 4 || values[2] <= 0 || values[3] <= 0 || parts.size() == kRectLimit) {
            return std::nullopt;
        } else {
            parts.push_back({values[0], values[1], values[2], values[3]});
        }
        if (end == text.size()) {
            break;
        }
        text.remove_prefix(end + 1);
    }
    PlasmaIconArea area;
    area.width = size[0];
    area.height = size[1];
    for (const auto& [x, y, width, height] : parts) {
        area.icons.push_back({double(x), double(y), double(width), double(height)});
    }
    return area;
}

std::vector<PlasmaIconArea> plasmaIconAreas() {
    const std::string script =
        std::string("var out = [];\n"
                    "var ds = desktops();\n"
                    "for (var i = 0; i < ds.length; i++) {\n"
                    "  var d = ds[i];\n"
                    "  if (d.screen < 0 || String(d.wallpaperPlugin) !== ") +
        scriptLiteral(kPlasmaWallpaperPlugin) +
        ") { continue; }\n"
        "  d.currentConfigGroup = [\"Wallpaper\", " +
        scriptLiteral(kPlasmaWallpaperPlugin) +
        ", \"General\"];\n"
        "  out.push({screen: d.screen, icons: String(d.readConfig(\"IconArea\", \"\"))});\n"
        "}\n"
        "print(JSON.stringify(out));\n";
    std::vector<PlasmaIconArea> result;
    for (const auto& item : evaluateList(script)) {
        if (!item.is_object() || !item.value("screen", json()).is_number_integer() ||
            !item.value("icons", json()).is_string()) {
            continue;
        }
        const int screen = item["screen"].get<int>();
        std::optional<PlasmaIconArea> area = parsePlasmaIconArea(item["icons"].get<std::string>());
        if (!area || screen < 0 ||
            std::any_of(result.begin(), result.end(),
                        [screen](const PlasmaIconArea& a) { return a.screen == screen; })) {
            continue;
        }
        area->screen = screen;
        result.push_back(std::move(*area));
    }
    return result;
}

std::vector<int> plasmaScreenNumbers(const std::vector<PlasmaRect>& screens,
                                     const std::vector<PlasmaScreen>& plasma) {
    struct Pair {
        bool same = false;
        double overlap = 0;
        std::size_t screen = 0;
        std::size_t place = 0;
    };
    std::vector<Pair> pairs;
    for (std::size_t i = 0; i < screens.size(); ++i) {
        const PlasmaRect& a = screens[i];
        for (std::size_t j = 0; j < plasma.size(); ++j) {
            const PlasmaRect& b = plasma[j].geometry;
            const double w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
            const double h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
            if (w > 0 && h > 0) {
                pairs.push_back({a == b, w * h, i, j});
            }
        }
    }
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& l, const Pair& r) {
        return l.same != r.same ? l.same : l.overlap > r.overlap;
    });
    std::vector<int> numbers(screens.size(), -1);
    std::vector<bool> given(plasma.size(), false);
    for (const Pair& pair : pairs) {
        if (numbers[pair.screen] < 0 && !given[pair.place]) {
            numbers[pair.screen] = plasma[pair.place].number;
            given[pair.place] = true;
        }
    }
    const auto taken = [&numbers](int n) {
        return std::find(numbers.begin(), numbers.end(), n) != numbers.end();
    };
    // The rest: its own index where free, else a Plasma screen no geometry matched, else a new number.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        if (numbers[i] >= 0) {
            continue;
        }
        int n = static_cast<int>(i);
        for (std::size_t j = 0; j < plasma.size() && taken(n); ++j) {
            n = plasma[j].number;
        }
        for (int next = static_cast<int>(screens.size()); taken(n); ++next) {
            n = next;
        }
        numbers[i] = n;
    }
    return numbers;
}

std::filesystem::path plasmaWallpaperPackage(const std::filesystem::path& packages, int plasmaMajor) {
    if (packages.empty() || (plasmaMajor != 5 && plasmaMajor != 6)) {
        return {};
    }
    return packages / ("plasma" + std::to_string(plasmaMajor)) / kPlasmaWallpaperPlugin;
}

std::optional<int> plasmaMajorVersion(const std::string& version) {
    std::size_t end = 0;
    while (end < version.size() && end < 3 && version[end] >= '0' && version[end] <= '9') {
        ++end;
    }
    if (end == 0 || (end < version.size() && version[end] != '.')) {
        return std::nullopt;
    }
    return std::stoi(version.substr(0, end));
}

bool installPlasmaWallpaperPlugin(const std::filesystem::path& source) {
    std::error_code error;
    const std::filesystem::path target =
        dataHomeDirectory() / "plasma" / "wallpapers" / kPlasmaWallpaperPlugin;
    bool found = false;
    for (auto it = std::filesystem::recursive_directory_iterator(source, error);
         !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
        if (!it->is_regular_file(error)) {
            continue;
        }
        const std::optional<std::string> bytes =
            readFileBytes(it->path(), kPluginFileLimit, FileOwner::anyone);
        if (!bytes) {
            return false;
        }
        found = true;
        const std::filesystem::path installed = target / it->path().lexically_relative(source);
        if (readFileBytes(installed, kPluginFileLimit, FileOwner::anyone) == bytes) {
            continue;
        }
        std::filesystem::create_directories(installed.parent_path(), error);
        if (!writeFileAtomically(installed, *bytes)) {
            return false;
        }
    }
    return found && !error;
}

// Each setting is read with a text default, so that Plasma gives its stored text as it is (without
// a default it gives nothing for a key of a type it is not told), and written back as that text.
std::string DesktopPicturesKde::readScript() {
    return "function group(d, names) {\n"
           "  d.currentConfigGroup = names;\n"
           "  var keys = d.configKeys, values = {};\n"
           "  for (var k = 0; k < keys.length; k++) {\n"
           "    var v = d.readConfig(keys[k], \"\");\n"
           "    values[keys[k]] = (typeof v === \"number\" || typeof v === \"boolean\") ? v\n"
           "        : (Array.isArray(v) ? v.map(String) : String(v));\n"
           "  }\n"
           "  return values;\n"
           "}\n"
           "var out = [];\n"
           "var ds = desktops();\n"
           "for (var i = 0; i < ds.length; i++) {\n"
           "  var d = ds[i];\n"
           "  var plugin = String(d.wallpaperPlugin);\n"
           "  var own = plugin === \"org.kde.image\" ? {} : group(d, [\"Wallpaper\", plugin, \"General\"]);\n"
           "  var image = group(d, [\"Wallpaper\", \"org.kde.image\", \"General\"]);\n"
           "  out.push({id: d.id, screen: d.screen, plugin: plugin,\n"
           "            image: String(d.readConfig(\"Image\", \"\")), fillMode: "
           "String(d.readConfig(\"FillMode\", \"\")),\n"
           "            imageGroup: image, pluginGroup: own});\n"
           "}\n"
           "print(JSON.stringify(out));\n";
}

std::string DesktopPicturesKde::setScript(long long containmentId, const std::string& plugin,
                                          const std::string& imageSettings, const std::string& pluginSettings,
                                          const std::string& imageDefaults) {
    // The plugin is chosen before its settings are written: Plasma hands them to the plugin it shows.
    return "var d = desktopById(" + std::to_string(containmentId) +
           ");\n"
           "function write(names, values) {\n"
           "  d.currentConfigGroup = names;\n"
           "  for (var key in values) { d.writeConfig(key, values[key]); }\n"
           "}\n"
           "function resetPresent(names, values) {\n"
           "  d.currentConfigGroup = names;\n"
           "  var keys = d.configKeys;\n"
           "  for (var key in values) { if (keys.indexOf(key) >= 0) { d.writeConfig(key, values[key]); } }\n"
           "}\n"
           "if (d) {\n"
           "  d.wallpaperPlugin = \"org.kde.image\";\n"
           "  write([\"Wallpaper\", \"org.kde.image\", \"General\"], " +
           imageSettings +
           ");\n"
           "  resetPresent([\"Wallpaper\", \"org.kde.image\", \"General\"], " +
           imageDefaults +
           ");\n"
           "  var plugin = " +
           scriptLiteral(plugin) +
           ";\n"
           "  if (plugin !== \"org.kde.image\") {\n"
           "    d.wallpaperPlugin = plugin;\n"
           "    write([\"Wallpaper\", plugin, \"General\"], " +
           pluginSettings +
           ");\n"
           "  }\n"
           "  print(\"ok\");\n"
           "}\n";
}

std::string DesktopPicturesKde::setOursScript(long long containmentId, const std::string& stillUri,
                                              const std::string& framesUri) {
    // Plasma's list of wallpaper plugins is keyed by their names; without ours (not installed, or a
    // shell that can't load it) the image plugin shows the still.
    return "var d = desktopById(" + std::to_string(containmentId) +
           ");\n"
           "var known = typeof knownWallpaperPlugins === \"function\" ? knownWallpaperPlugins() : {};\n"
           "if (d) {\n"
           "  if (" +
           scriptLiteral(kPlasmaWallpaperPluginName) +
           " in known) {\n"
           "    d.wallpaperPlugin = " +
           scriptLiteral(kPlasmaWallpaperPlugin) +
           ";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", " +
           scriptLiteral(kPlasmaWallpaperPlugin) +
           ", \"General\"];\n"
           "    d.writeConfig(\"Still\", " +
           scriptLiteral(stillUri) +
           ");\n"
           "    d.writeConfig(\"Frames\", " +
           scriptLiteral(framesUri) +
           ");\n"
           "    print(\"ours\");\n"
           "  } else {\n"
           "    d.wallpaperPlugin = \"org.kde.image\";\n"
           "    d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
           "    d.writeConfig(\"Image\", " +
           scriptLiteral(stillUri) +
           ");\n"
           "    d.writeConfig(\"FillMode\", 2);\n"
           "    print(\"image\");\n"
           "  }\n"
           "}\n";
}

bool DesktopPicturesKde::installPlugin() {
    if (pluginPackages_.empty()) {
        return false;
    }
    // The shell says its version; a shell not up yet (the engine started first) can't, and then
    // the session's own word is taken, so that the plugin is there before the shell lists its
    // wallpapers (Plasma keeps that list a while).
    std::string error;
    const std::optional<std::string> version = evaluate("print(applicationVersion);", error);
    std::optional<int> major = version ? plasmaMajorVersion(*version) : std::nullopt;
    if (const char* session = std::getenv("KDE_SESSION_VERSION"); !major && session != nullptr) {
        major = plasmaMajorVersion(session);
    }
    const std::filesystem::path package =
        major ? plasmaWallpaperPackage(pluginPackages_, *major) : std::filesystem::path();
    return !package.empty() && installPlasmaWallpaperPlugin(package);
}

std::vector<DesktopScreen> DesktopPicturesKde::screens() {
    std::vector<DesktopScreen> result;
    for (const auto& c : readContainments()) {
        result.push_back(
            {"screen " + std::to_string(c.screen), kIdentityPrefix + std::to_string(c.id), c.screen});
    }
    return result;
}

std::optional<DesktopPicture> DesktopPicturesKde::picture(const DesktopScreen& screen) {
    const auto id = containmentId(screen);
    if (!id) {
        return std::nullopt;
    }
    for (const auto& c : readContainments()) {
        if (c.id != *id) {
            continue;
        }
        // Every containment has a wallpaper: a picture of the image plugin, or another plugin's (a
        // slideshow, a colour), or Plasma's default (the image plugin without a picture). The ones
        // without a picture file have an empty path; their plugin and settings come back all the same.
        DesktopPicture picture;
        if (c.plugin == kImagePlugin) {
            picture.path = pathFromPictureLocation(c.image);
        } else if (c.plugin == kPlasmaWallpaperPlugin && c.pluginGroup.value("Still", json()).is_string()) {
            // Ours shows the still while no live frame is there: that is its picture.
            picture.path = pathFromPictureLocation(c.pluginGroup["Still"].get<std::string>());
        }
        picture.options.native["wallpaperPlugin"] = c.plugin;
        picture.options.native["FillMode"] = c.fillMode;
        picture.options.native[kImageSettings] =
            c.imageGroup.dump(-1, ' ', true, json::error_handler_t::replace);
        if (c.plugin != kImagePlugin) {
            picture.options.native[kPluginSettings] =
                c.pluginGroup.dump(-1, ' ', true, json::error_handler_t::replace);
        }
        scalingFromFillMode(c.fillMode, picture.options);
        return picture;
    }
    return std::nullopt;
}

SetPictureResult DesktopPicturesKde::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    const auto id = containmentId(screen);
    if (!id) {
        return {false, "unknown screen"};
    }
    const auto& native = picture.options.native;
    const auto recorded = [&native](const char* key) {
        const auto found = native.find(key);
        const json group = found == native.end() ? json() : json::parse(found->second, nullptr, false);
        return group.is_object() ? std::optional<json>(settingsGroup(group)) : std::nullopt;
    };
    std::optional<json> imageSettings = recorded(kImageSettings);
    // A picture of ours (no plugin of Plasma's recorded with it): our plugin shows it, and the live
    // frames of the containment's screen.
    if (!imageSettings && native.find("wallpaperPlugin") == native.end() && !picture.path.empty()) {
        const std::string uri = fileUriFromPath(picture.path);
        if (uri.empty()) {
            return {false, "not an absolute picture path"};
        }
        installPlugin();
        // The folder is there before the plugin looks at it: it watches only a folder that exists.
        const std::filesystem::path frames = plasmaWallpaperFramesFolder(screen.screenIndex);
        if (!frames.empty()) {
            std::error_code made;
            std::filesystem::create_directories(frames, made);
            std::filesystem::permissions(frames.parent_path(), std::filesystem::perms::owner_all, made);
            std::filesystem::permissions(frames, std::filesystem::perms::owner_all, made);
        }
        std::string error;
        const auto output = evaluate(
            setOursScript(*id, uri, frames.empty() ? std::string() : fileUriFromPath(frames)), error);
        if (!output) {
            return {false, error};
        }
        if (output->find("ours") == std::string::npos && output->find("image") == std::string::npos) {
            return {false, "the desktop containment is gone"};
        }
        return {true, {}};
    }
    std::string plugin = kImagePlugin;
    if (const auto found = native.find("wallpaperPlugin");
        imageSettings && found != native.end() && !found->second.empty()) {
        plugin = found->second;
    }
    if (picture.path.empty() && !imageSettings) {
        return {false, "no picture and no recorded wallpaper"};
    }
    // The image plugin's settings as recorded (none for ours); the keys a picture of ours may have
    // written there (where our plugin was missing) that the record lacks take Plasma's defaults again,
    // so that Plasma's default wallpaper shows where it did; a key that isn't there stays away.
    json image = imageSettings.value_or(json::object());
    json imageDefaults = json::object();
    if (!picture.path.empty()) {
        const std::string uri = fileUriFromPath(picture.path);
        if (uri.empty()) {
            return {false, "not an absolute picture path"};
        }
        image["Image"] = uri;
        std::string fillMode = fillModeFromScaling(picture.options);
        if (const auto found = native.find("FillMode"); found != native.end() && isFillMode(found->second)) {
            fillMode = found->second;
        }
        image["FillMode"] = std::stoi(fillMode);
    } else {
        if (!image.contains("Image")) {
            imageDefaults["Image"] = "";
        }
        if (!image.contains("FillMode")) {
            imageDefaults["FillMode"] = 2;
        }
    }
    const json pluginSettings =
        plugin == kImagePlugin ? json::object() : recorded(kPluginSettings).value_or(json::object());
    std::string error;
    const auto output =
        evaluate(setScript(*id, plugin, image.dump(-1, ' ', true, json::error_handler_t::replace),
                           pluginSettings.dump(-1, ' ', true, json::error_handler_t::replace),
                           imageDefaults.dump(-1, ' ', true, json::error_handler_t::replace)),
                 error);
    if (!output) {
        return {false, error};
    }
    if (output->find("ok") == std::string::npos) {
        return {false, "the desktop containment is gone"};
    }
    return {true, {}};
}

} // namespace platform
