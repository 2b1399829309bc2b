#include "platform/DesktopPictures.h"

#include "platform/DesktopPicturesFile.h"
#include "platform/DesktopPicturesGnome.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/DesktopPicturesLxde.h"
#include "platform/DesktopPicturesSway.h"
#include "platform/DesktopPicturesXfce.h"
#include "platform/Files.h"
#include "platform/Folders.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace platform {
namespace {

enum class DesktopKind { gnome = 1, kde, xfce, mate, cinnamon, lxde, sway, other };

DesktopKind runningDesktop() {
    const char* value = std::getenv("XDG_CURRENT_DESKTOP");
    std::string desktops = value ? value : "";
    std::transform(desktops.begin(), desktops.end(), desktops.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    std::size_t start = 0;
    while (start <= desktops.size()) {
        const std::size_t end = std::min(desktops.find(':', start), desktops.size());
        const std::string name = desktops.substr(start, end - start);
        if (name == "gnome" || name == "unity" || name == "budgie" || name == "pantheon") {
            return DesktopKind::gnome;
        }
        if (name == "kde") {
            return DesktopKind::kde;
        }
        if (name == "xfce") {
            return DesktopKind::xfce;
        }
        if (name == "mate") {
            return DesktopKind::mate;
        }
        if (name == "x-cinnamon" || name == "cinnamon") {
            return DesktopKind::cinnamon;
        }
        if (name == "lxde") {
            return DesktopKind::lxde;
        }
        if (name == "sway") {
            return DesktopKind::sway;
        }
        start = end + 1;
    }
    // sway sets no desktop name of its own, but its IPC socket.
    const char* swaySocket = std::getenv("SWAYSOCK");
    return swaySocket != nullptr && swaySocket[0] == '/' ? DesktopKind::sway : DesktopKind::other;
}

} // namespace

std::unique_ptr<DesktopPictures> openDesktopPictures(const std::vector<std::string>& screenKeys) {
    if (const char* file = std::getenv(kDesktopPicturesFileVariable); file && file[0] == '/') {
        return std::make_unique<DesktopPicturesFile>(file, screenKeys);
    }
    const DesktopKind desktop = runningDesktop();
    switch (desktop) {
    case DesktopKind::gnome:
        if (auto gnome = std::make_unique<DesktopPicturesGnome>(); gnome->available()) {
            return gnome;
        }
        break;
    case DesktopKind::kde:
        return std::make_unique<DesktopPicturesKde>();
    case DesktopKind::xfce:
        return std::make_unique<DesktopPicturesXfce>();
    case DesktopKind::mate:
    case DesktopKind::cinnamon: {
        auto settings = std::make_unique<DesktopPicturesGnome>(
            desktop == DesktopKind::mate ? kMateBackground : kCinnamonBackground);
        if (settings->available()) {
            return settings;
        }
        break;
    }
    case DesktopKind::lxde:
        return std::make_unique<DesktopPicturesLxde>();
    case DesktopKind::sway:
        return std::make_unique<DesktopPicturesSway>();
    case DesktopKind::other:
        break;
    }
    return std::make_unique<DesktopPicturesFile>(supportDirectory() / "DesktopPictures.json", screenKeys);
}

void noteDesktopServiceAnswer(std::string_view backend, std::string_view problem) {
    std::string line = "Desktop pictures (";
    line.append(backend).append("): ").append(problem);
    noteFileRefusal(line);
}

std::filesystem::path pathFromPictureLocation(const std::string& location) {
    if (location.starts_with("/")) {
        return std::filesystem::path(location).lexically_normal();
    }
    if (!location.starts_with("file:")) {
        return {};
    }
    gchar* path = g_filename_from_uri(location.c_str(), nullptr, nullptr);
    if (!path) {
        return {};
    }
    std::filesystem::path result = std::filesystem::path(path).lexically_normal();
    g_free(path);
    return result;
}

std::string fileUriFromPath(const std::filesystem::path& path) {
    if (!path.is_absolute()) {
        return {};
    }
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, nullptr);
    if (!uri) {
        return {};
    }
    std::string result = uri;
    g_free(uri);
    return result;
}

void scalingFromModeName(const std::string& mode, DesktopPictureOptions& options) {
    if (mode == "stretch") {
        options.scaling = PictureScaling::axesIndependently;
    } else if (mode == "fit") {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = false;
    } else if (mode == "center" || mode == "tile") {
        options.scaling = PictureScaling::none;
    } else {
        options.scaling = PictureScaling::proportionallyUpOrDown;
        options.allowClipping = true;
    }
}

std::string modeNameFromScaling(const DesktopPictureOptions& options, const std::string& fillMode) {
    switch (options.scaling) {
    case PictureScaling::axesIndependently:
        return "stretch";
    case PictureScaling::none:
        return "center";
    case PictureScaling::proportionallyDown:
        return "fit";
    case PictureScaling::proportionallyUpOrDown:
        break;
    }
    return options.allowClipping ? fillMode : "fit";
}

} // namespace platform
