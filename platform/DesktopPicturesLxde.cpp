#include "platform/DesktopPicturesLxde.h"

#include "platform/Files.h"
#include "platform/Folders.h"

#include <QProcess>

#include <glib.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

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

std::optional<std::string> stringValue(GKeyFile* file, const char* key) {
    GText value(g_key_file_get_string(file, kGroup, key, nullptr));
    if (!value) {
        return std::nullopt;
    }
    return std::string(value.get());
}

// The arguments of a running process, split at their NUL bytes.
std::vector<std::string> commandLineOf(const std::filesystem::path& process) {
    std::ifstream in(process / "cmdline", std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) {
        arguments.push_back(argument);
    }
    return arguments;
}

// The profile of a pcmanfm desktop of this user that runs now; none when none runs.
std::optional<std::string> runningDesktopProfile() {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        struct stat info {};
        if (::stat(entry.path().c_str(), &info) != 0 || info.st_uid != ::getuid()) {
            continue;
        }
        const std::vector<std::string> arguments = commandLineOf(entry.path());
        if (arguments.empty() || std::filesystem::path(arguments.front()).filename() != "pcmanfm") {
            continue;
        }
        bool desktop = false;
        std::string profile = "default";
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const std::string& a = arguments[i];
            desktop = desktop || a == "--desktop" || a == "-d";
            if ((a == "--profile" || a == "-p") && i + 1 < arguments.size()) {
                profile = arguments[++i];
            } else if (a.starts_with("--profile=")) {
                profile = a.substr(std::strlen("--profile="));
            }
        }
        if (desktop) {
            return profile;
        }
    }
    return std::nullopt;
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

// Whether pcmanfm answers on its socket for this display ($XDG_RUNTIME_DIR/pcmanfm-socket-<host>-<n>).
bool pcmanfmAnswers() {
    const char* display = std::getenv("DISPLAY");
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (display == nullptr || runtime == nullptr) {
        return false;
    }
    const std::string name(display);
    const std::size_t colon = name.rfind(':');
    if (colon == std::string::npos) {
        return false;
    }
    const std::string host = name.substr(0, colon);
    const int number = std::atoi(name.c_str() + colon + 1);
    const std::string path = std::string(runtime) + "/pcmanfm-socket-" + host + "-" + std::to_string(number);
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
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

DesktopPicturesLxde::DesktopPicturesLxde(std::string profile) : profile_(std::move(profile)) {
    if (profile_.empty()) {
        profile_ = runningDesktopProfile().value_or(sessionProfile());
    }
    if (!isPlainProfile(profile_)) {
        profile_ = "default";
    }
}

std::filesystem::path DesktopPicturesLxde::configFile() const {
    return configHomeDirectory() / "pcmanfm" / profile_ / "desktop-items-0.conf";
}

std::vector<DesktopScreen> DesktopPicturesLxde::screens() {
    return {{"All monitors", kScreenIdentity, -1}};
}

std::optional<DesktopPicture> DesktopPicturesLxde::picture(const DesktopScreen& screen) {
    if (screen.identity != kScreenIdentity) {
        return std::nullopt;
    }
    const KeyFile keys = loadConfig(configFile());
    const std::string mode = stringValue(keys.get(), "wallpaper_mode").value_or("color");
    if (mode == "color") {
        return std::nullopt;
    }
    DesktopPicture picture;
    picture.path = pathFromPictureLocation(stringValue(keys.get(), "wallpaper").value_or(""));
    if (picture.path.empty()) {
        return std::nullopt;
    }
    picture.options.native["wallpaper_mode"] = mode;
    scalingFromModeName(mode, picture.options);
    return picture;
}

SetPictureResult DesktopPicturesLxde::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    if (screen.identity != kScreenIdentity) {
        return {false, "unknown screen"};
    }
    // No picture: pcmanfm's plain colour.
    const bool none = picture.path.empty();
    if (!none && !picture.path.is_absolute()) {
        return {false, "not an absolute picture path"};
    }
    std::string mode = none ? "color" : modeNameFromScaling(picture.options, "crop");
    if (const auto native = picture.options.native.find("wallpaper_mode");
        !none && native != picture.options.native.end() && isKnownMode(native->second)) {
        mode = native->second;
    }
    if (pcmanfmAnswers()) {
        // The running desktop shows it at once and writes its file itself.
        QProcess pcmanfm;
        pcmanfm.setProgram(QStringLiteral("pcmanfm"));
        QStringList arguments = {QStringLiteral("--profile"), QString::fromStdString(profile_),
                                 QStringLiteral("--wallpaper-mode=") + QString::fromStdString(mode)};
        if (!none) {
            arguments << QStringLiteral("--set-wallpaper=") + QString::fromStdString(picture.path.string());
        }
        pcmanfm.setArguments(arguments);
        pcmanfm.setStandardOutputFile(QProcess::nullDevice());
        pcmanfm.setStandardErrorFile(QProcess::nullDevice());
        pcmanfm.start();
        if (!pcmanfm.waitForFinished(kDesktopServiceTimeoutMs)) {
            pcmanfm.kill();
            pcmanfm.waitForFinished(500);
            return {false, "pcmanfm did not answer in time"};
        }
        if (pcmanfm.exitStatus() == QProcess::NormalExit && pcmanfm.exitCode() == 0) {
            return {true, {}};
        }
        return {false, "pcmanfm refused the picture"};
    }
    const std::filesystem::path file = configFile();
    const KeyFile keys = loadConfig(file);
    if (!none) {
        g_key_file_set_string(keys.get(), kGroup, "wallpaper", picture.path.c_str());
    }
    g_key_file_set_string(keys.get(), kGroup, "wallpaper_mode", mode.c_str());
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
