#include "platform/DesktopPicturesPcmanfmQt.h"

#include "platform/Folders.h"

#include <QSettings>
#include <QString>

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

// The modes that pcmanfm-qt's --wallpaper-mode takes ("color" for "none"); "zoom" is not among them.
std::optional<std::string> commandLineMode(const std::string& mode) {
    if (mode == kNoPicture) {
        return "color";
    }
    if (mode == "zoom" || !isKnownMode(mode)) {
        return std::nullopt;
    }
    return mode;
}

// The user's settings file, else the first of the system's configuration folders that has one.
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

SetPictureResult DesktopPicturesPcmanfmQt::setPicture(const DesktopScreen& screen,
                                                      const DesktopPicture& picture) {
    if (screen.identity != kScreenIdentity) {
        return {false, "unknown screen"};
    }
    const bool none = picture.path.empty();
    if (!none && !picture.path.is_absolute()) {
        return {false, "not an absolute picture path"};
    }
    const auto& native = picture.options.native;
    const auto recordedMode = native.find("WallpaperMode");
    std::string mode = none ? kNoPicture : modeNameFromScaling(picture.options, "zoom");
    if (!none && recordedMode != native.end() && isKnownMode(recordedMode->second)) {
        mode = recordedMode->second;
    }
    std::string wallpaper = picture.path.string();
    if (const auto found = native.find("Wallpaper");
        none && found != native.end() && !found->second.empty() && found->second.front() == '/') {
        wallpaper = found->second;
    }
    if (runningDesktopProfile("pcmanfm-qt")) {
        // The running desktop takes it over D-Bus from this short-lived instance and saves it. Its
        // command line has no "zoom", and it shows a mode given there without saving it: ours keeps
        // the user's mode and leaves only "none", where no picture would show, so that the user's
        // mode is the one it keeps.
        std::vector<std::string> arguments = {"pcmanfm-qt"};
        if (!wallpaper.empty()) {
            arguments.insert(arguments.end(), {"--set-wallpaper", wallpaper});
        }
        std::optional<std::string> cliMode = commandLineMode(mode);
        if (!none && recordedMode == native.end()) {
            const std::optional<DesktopPicture> shown = this->picture(screen);
            const bool showsColour = shown && shown->path.empty();
            cliMode = showsColour ? std::optional<std::string>("stretch") : std::nullopt;
        }
        if (cliMode) {
            arguments.insert(arguments.end(), {"--wallpaper-mode", *cliMode});
        }
        if (arguments.size() > 1 && runDesktopHelper(arguments)) {
            return {true, {}};
        }
        return {false, "pcmanfm-qt refused the picture or did not answer in time"};
    }
    if (!none && recordedMode == native.end()) {
        // Ours keeps the user's mode where it shows a picture, as on a running desktop (whose command
        // line can't set every mode, and which saves none it is given there).
        const std::optional<DesktopPicture> shown = this->picture(screen);
        const auto shownMode = shown ? shown->options.native.find("WallpaperMode") : native.end();
        if (shown && !shown->path.empty() && shownMode != shown->options.native.end()) {
            mode = shownMode->second;
        }
    }
    const std::filesystem::path file = settingsFile();
    std::error_code error;
    std::filesystem::create_directories(file.parent_path(), error);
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
