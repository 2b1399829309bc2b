#include "platform/DesktopPicturesPcmanfmQt.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <QSettings>
#include <QString>

#include <xcb/xcb.h>

#include <cstdlib>
#include <sstream>

namespace platform {
namespace {

constexpr const char* kScreenIdentity = "pcmanfm-qt";
constexpr const char* kNoPicture = "none";

bool isPlainProfile(const std::string& profile) {
    return !profile.empty() && profile != "." && profile != ".." && profile.find('/') == std::string::npos;
}

std::string sessionProfile() {
    const char* desktops = std::getenv("XDG_CURRENT_DESKTOP");
    return desktops != nullptr && std::string(desktops).find("LXQt") != std::string::npos ? "lxqt"
                                                                                          : "default";
}

// The modes of the settings file; "none" shows the background colour only.
bool isKnownMode(const std::string& mode) {
    for (const char* known : {"stretch", "fit", "center", "tile", "zoom"}) {
        if (mode == known) {
            return true;
        }
    }
    return false;
}

// The user's settings file, else the one pcmanfm-qt starts from while the user has none: the first
// of the system's configuration folders' (LXQt's session counts /usr/share among them, where
// pcmanfm-qt keeps its defaults).
std::filesystem::path readableSettings(const std::filesystem::path& user, const std::string& profile) {
    std::error_code error;
    if (std::filesystem::exists(user, error)) {
        return user;
    }
    const char* variable = std::getenv("XDG_CONFIG_DIRS");
    std::istringstream folders(variable != nullptr && variable[0] != '\0' ? variable : "/etc/xdg");
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::filesystem::path candidate =
            std::filesystem::path(folder) / "pcmanfm-qt" / profile / "settings.conf";
        if (!folder.empty() && folder.front() == '/' && std::filesystem::exists(candidate, error)) {
            return candidate;
        }
    }
    return user;
}

// The size of the X screen, which pcmanfm-qt's desktop covers with one picture; none off X11.
std::optional<PictureSize> screenSize() {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return std::nullopt;
    }
    int number = 0;
    xcb_connection_t* connection = xcb_connect(nullptr, &number);
    std::optional<PictureSize> size;
    if (xcb_connection_has_error(connection) == 0) {
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
        for (int i = 0; i < number && screens.rem > 0; ++i) {
            xcb_screen_next(&screens);
        }
        if (screens.rem > 0 && screens.data->width_in_pixels > 0 && screens.data->height_in_pixels > 0) {
            size = PictureSize{screens.data->width_in_pixels, screens.data->height_in_pixels};
        }
    }
    xcb_disconnect(connection);
    return size;
}

} // namespace

DesktopPicturesPcmanfmQt::DesktopPicturesPcmanfmQt(std::string profile) : fixedProfile_(std::move(profile)) {}

std::string DesktopPicturesPcmanfmQt::profile() const {
    std::string profile = fixedProfile_.empty()
                              ? runningDesktopProfile("pcmanfm-qt").value_or(sessionProfile())
                              : fixedProfile_;
    return isPlainProfile(profile) ? profile : "default";
}

std::filesystem::path DesktopPicturesPcmanfmQt::settingsFile() const {
    return configHomeDirectory() / "pcmanfm-qt" / profile() / "settings.conf";
}

std::vector<DesktopScreen> DesktopPicturesPcmanfmQt::screens() {
    return {{"All monitors", kScreenIdentity, -1}};
}

std::optional<DesktopPicture> DesktopPicturesPcmanfmQt::picture(const DesktopScreen& screen) {
    if (screen.identity != kScreenIdentity) {
        return std::nullopt;
    }
    const std::filesystem::path file = readableSettings(settingsFile(), profile());
    std::error_code error;
    if (!std::filesystem::exists(file, error)) {
        return std::nullopt;
    }
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Desktop"));
    std::string mode = settings.value(QStringLiteral("WallpaperMode")).toString().toStdString();
    if (!isKnownMode(mode)) {
        mode = kNoPicture;
    }
    const std::string wallpaper = settings.value(QStringLiteral("Wallpaper")).toString().toStdString();
    DesktopPicture picture;
    picture.options.native["WallpaperMode"] = mode;
    if (mode == kNoPicture) {
        if (!wallpaper.empty()) {
            picture.options.native["Wallpaper"] = wallpaper;
        }
        return picture;
    }
    picture.path = pathFromPictureLocation(wallpaper);
    if (picture.path.empty()) {
        return std::nullopt;
    }
    scalingFromModeName(mode == "zoom" ? "fill" : mode, picture.options);
    return picture;
}

std::optional<PictureSize> DesktopPicturesPcmanfmQt::fittedPictureSize(const DesktopScreen& screen) {
    return screen.identity == kScreenIdentity ? screenSize() : std::nullopt;
}

SetPictureResult DesktopPicturesPcmanfmQt::setPicture(const DesktopScreen& screen,
                                                      const DesktopPicture& picture) {
    if (screen.identity != kScreenIdentity) {
        return {false, "unknown screen"};
    }
    const bool none = picture.path.empty();
    if (!none && !picture.path.is_absolute()) {
        return {false, "not an absolute picture path"};
    }
    // A running desktop shows a mode given on its command line without saving it, and takes no
    // mode back that equals its saved one: a mode once changed there would stay on screen after
    // the user's picture came back. So ours never changes the mode: it keeps the user's, in which a
    // picture of the screen's size (fittedPictureSize) fills the screen; and a desktop that shows a
    // plain colour keeps it (so does one without settings: pcmanfm-qt shows a colour then).
    const auto& native = picture.options.native;
    const auto recordedMode = native.find("WallpaperMode");
    const bool users = recordedMode != native.end() &&
                       (isKnownMode(recordedMode->second) || recordedMode->second == kNoPicture);
    const std::optional<DesktopPicture> shown = this->picture(screen);
    if (shown && shown->path == picture.path && (!users || shown->options.native == native)) {
        return {true, {}};
    }
    std::string mode = users ? recordedMode->second : kNoPicture;
    if (!users && !none) {
        if (!shown || shown->path.empty()) {
            return {false, "the desktop shows a plain colour, which it keeps"};
        }
        mode = shown->options.native.at("WallpaperMode");
    }
    std::string wallpaper = picture.path.string();
    if (const auto found = native.find("Wallpaper");
        none && found != native.end() && !found->second.empty() && found->second.front() == '/') {
        wallpaper = found->second;
    }
    if (runningDesktopProfile("pcmanfm-qt")) {
        // The running desktop takes the picture over D-Bus from this short-lived instance and saves it.
        const std::string shownMode = shown ? shown->options.native.at("WallpaperMode") : kNoPicture;
        if (shownMode != mode) {
            return {false, "pcmanfm-qt can't be told to show another mode while it runs"};
        }
        if (wallpaper.empty()) {
            return {true, {}};
        }
        if (runDesktopHelper({"pcmanfm-qt", "--set-wallpaper", wallpaper})) {
            return {true, {}};
        }
        return {false, "pcmanfm-qt refused the picture or did not answer in time"};
    }
    const std::filesystem::path file = settingsFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
    if (const std::filesystem::path start = readableSettings(file, profile()); start != file) {
        // A new user's file starts from the one pcmanfm-qt would read, so that it keeps its defaults.
        copyFileAtomically(start, file, 1 << 20, FileOwner::anyone);
    }
    QSettings settings(QString::fromStdString(file.string()), QSettings::IniFormat);
    settings.beginGroup(QStringLiteral("Desktop"));
    if (!wallpaper.empty()) {
        settings.setValue(QStringLiteral("Wallpaper"), QString::fromStdString(wallpaper));
    }
    settings.setValue(QStringLiteral("WallpaperMode"), QString::fromStdString(mode));
    settings.endGroup();
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        return {false, "the pcmanfm-qt settings could not be written"};
    }
    return {true, {}};
}

} // namespace platform
