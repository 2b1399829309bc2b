#include "platform/DesktopPicturesLxde.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <glib.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>

namespace platform {
namespace {

constexpr const char* kScreenIdentity = "pcmanfm";
constexpr const char* kGroup = "*";
constexpr std::size_t kMaxConfigBytes = 1 << 20;

struct KeyFileDeleter {
    void operator()(GKeyFile* file) const { g_key_file_free(file); }
};
using KeyFile = std::unique_ptr<GKeyFile, KeyFileDeleter>;

struct GFreeDeleter {
    void operator()(gchar* text) const { g_free(text); }
};
using GText = std::unique_ptr<gchar, GFreeDeleter>;

// A value of the [*] group as its bytes: pcmanfm writes file names as they are, which need not be
// UTF-8 (GLib's string reading refuses those). Key-file escapes are undone.
std::optional<std::string> rawValue(GKeyFile* file, const char* key) {
    GText value(g_key_file_get_value(file, kGroup, key, nullptr));
    if (!value) {
        return std::nullopt;
    }
    std::string out;
    for (const char* c = value.get(); *c != '\0'; ++c) {
        if (*c != '\\' || c[1] == '\0') {
            out.push_back(*c);
            continue;
        }
        ++c;
        switch (*c) {
        case 's':
            out.push_back(' ');
            break;
        case 'n':
            out.push_back('\n');
            break;
        case 't':
            out.push_back('\t');
            break;
        case 'r':
            out.push_back('\r');
            break;
        default:
            out.push_back(*c);
            break;
        }
    }
    return out;
}

// `text` as a key-file value that reads back as the same bytes.
std::string escapedValue(const std::string& text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\\\";
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\t') {
            out += "\\t";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == ' ' && i == 0) {
            out += "\\s";
        } else {
            out.push_back(c);
        }
    }
    return out;
}

std::string sessionProfile() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return desktops != nullptr && std::string(desktops).find("LXDE") != std::string::npos ? "LXDE"
                                                                                          : "default";
}

// A profile names one folder: no separators, no dot entries.
bool isPlainProfile(const std::string& profile) {
    return !profile.empty() && profile != "." && profile != ".." && profile.find('/') == std::string::npos;
}

// wallpaper_mode: color (no picture), stretch, fit, crop, center, tile, screen (across monitors).
bool isKnownMode(const std::string& mode) {
    for (const char* known : {"stretch", "fit", "crop", "center", "tile", "screen"}) {
        if (mode == known) {
            return true;
        }
    }
    return false;
}

KeyFile loadConfig(const std::filesystem::path& file) {
    KeyFile keys(g_key_file_new());
    if (const std::optional<std::string> bytes = readFileBytes(file, kMaxConfigBytes)) {
        g_key_file_load_from_data(keys.get(), bytes->data(), bytes->size(), G_KEY_FILE_KEEP_COMMENTS,
                                  nullptr);
    }
    return keys;
}

} // namespace

DesktopPicturesLxde::DesktopPicturesLxde(std::string profile) : fixedProfile_(std::move(profile)) {}

std::string DesktopPicturesLxde::profile() const {
    // pcmanfm's desktop may start after the engine: the profile is the one it runs with now.
    std::string profile =
        fixedProfile_.empty() ? runningDesktopProfile("pcmanfm").value_or(sessionProfile()) : fixedProfile_;
    return isPlainProfile(profile) ? profile : "default";
}

std::filesystem::path DesktopPicturesLxde::configFile() const {
    return configHomeDirectory() / "pcmanfm" / profile() / "desktop-items-0.conf";
}

std::vector<DesktopScreen> DesktopPicturesLxde::screens() {
    return {{"All monitors", kScreenIdentity, -1}};
}

std::optional<DesktopPicture> DesktopPicturesLxde::picture(const DesktopScreen& screen) {
    if (screen.identity != kScreenIdentity) {
        return std::nullopt;
    }
    const std::filesystem::path file = configFile();
    if (!readFileBytes(file, kMaxConfigBytes)) {
        return std::nullopt;
    }
    const KeyFile keys = loadConfig(file);
    const std::string mode = rawValue(keys.get(), "wallpaper_mode").value_or("color");
    const std::optional<std::string> wallpaper = rawValue(keys.get(), "wallpaper");
    DesktopPicture picture;
    picture.options.native["wallpaper_mode"] = mode;
    if (mode == "color") {
        // A plain colour shows no picture; the picture it keeps set comes back with it.
        if (wallpaper) {
            picture.options.native["wallpaper"] = *wallpaper;
        }
        return picture;
    }
    picture.path = pathFromPictureLocation(wallpaper.value_or(""));
    if (picture.path.empty()) {
        return std::nullopt;
    }
    scalingFromModeName(mode, picture.options);
    return picture;
}

SetPictureResult DesktopPicturesLxde::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    if (screen.identity != kScreenIdentity) {
        return {false, "unknown screen"};
    }
    // No picture: pcmanfm's plain colour, keeping the picture it had set where that is recorded.
    const bool none = picture.path.empty();
    if (!none && !picture.path.is_absolute()) {
        return {false, "not an absolute picture path"};
    }
    std::string mode = none ? "color" : modeNameFromScaling(picture.options, "crop");
    const auto& native = picture.options.native;
    if (const auto found = native.find("wallpaper_mode");
        !none && found != native.end() && isKnownMode(found->second)) {
        mode = found->second;
    }
    std::string wallpaper = picture.path.string();
    if (const auto found = native.find("wallpaper");
        none && found != native.end() && !found->second.empty() && found->second.front() == '/') {
        wallpaper = found->second;
    }
    if (runningDesktopProfile("pcmanfm")) {
        // The running desktop shows it at once and writes its file itself. pcmanfm hands these
        // options to the running instance and ends; it opens no window for them.
        std::vector<std::string> arguments = {"pcmanfm", "--wallpaper-mode=" + mode};
        if (!wallpaper.empty()) {
            arguments.push_back("--set-wallpaper=" + wallpaper);
        }
        if (runDesktopHelper(arguments)) {
            return {true, {}};
        }
        return {false, "pcmanfm refused the picture or did not answer in time"};
    }
    const std::filesystem::path file = configFile();
    const KeyFile keys = loadConfig(file);
    if (!wallpaper.empty()) {
        g_key_file_set_value(keys.get(), kGroup, "wallpaper", escapedValue(wallpaper).c_str());
    }
    g_key_file_set_value(keys.get(), kGroup, "wallpaper_mode", mode.c_str());
    gsize length = 0;
    const GText data(g_key_file_to_data(keys.get(), &length, nullptr));
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (!data || !writeFileAtomically(file, std::string_view(data.get(), length))) {
        return {false, "the pcmanfm settings could not be written"};
    }
    return {true, {}};
}

} // namespace platform
