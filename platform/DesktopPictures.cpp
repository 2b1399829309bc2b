#include "platform/DesktopPictures.h"

#include "platform/DesktopPicturesFile.h"
#include "platform/DesktopPicturesGnome.h"
#include "platform/DesktopPicturesKde.h"
#include "platform/DesktopPicturesLxde.h"
#include "platform/DesktopPicturesPcmanfmQt.h"
#include "platform/DesktopPicturesSway.h"
#include "platform/DesktopPicturesXfce.h"
#include "platform/Files.h"
#include "platform/Folders.h"

#include <glib.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <thread>

extern char** environ;

namespace platform {
namespace {

enum class DesktopKind { gnome = 1, kde, xfce, mate, cinnamon, lxde, lxqt, sway, other };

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
        if (name == "lxqt") {
            return DesktopKind::lxqt;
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

// The arguments (or, with "environ", the environment) of a running process, split at their NUL bytes.
std::vector<std::string> commandLineOf(const std::filesystem::path& process, const char* file = "cmdline") {
    std::ifstream in(process / file, std::ios::binary);
    std::vector<std::string> arguments;
    for (std::string argument; std::getline(in, argument, '\0');) {
        arguments.push_back(argument);
    }
    return arguments;
}

} // namespace

std::optional<std::string> runningDesktopProfile(const std::string& program) {
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        return std::nullopt;
    }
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
        if (arguments.empty() || std::filesystem::path(arguments.front()).filename() != program) {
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
        const std::vector<std::string> environment = commandLineOf(entry.path(), "environ");
        if (desktop && std::find(environment.begin(), environment.end(), std::string("DISPLAY=") + display) !=
                           environment.end()) {
            return profile;
        }
    }
    return std::nullopt;
}

bool runDesktopHelper(const std::vector<std::string>& arguments) {
    if (arguments.empty()) {
        return false;
    }
    std::vector<std::string> argv = arguments;
    std::vector<char*> pointers;
    for (std::string& argument : argv) {
        pointers.push_back(argument.data());
    }
    pointers.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const int spawned = posix_spawnp(&pid, argv.front().c_str(), &actions, nullptr, pointers.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return false;
    }
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopServiceTimeoutMs);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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
        return std::make_unique<DesktopPicturesKde>(resourcesDirectory() / "plasma");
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
    case DesktopKind::lxqt:
        return std::make_unique<DesktopPicturesPcmanfmQt>();
    case DesktopKind::sway:
        return std::make_unique<DesktopPicturesSway>();
    case DesktopKind::other:
        // A desktop of pcmanfm-qt's without a desktop name of its own.
        if (runningDesktopProfile("pcmanfm-qt")) {
            return std::make_unique<DesktopPicturesPcmanfmQt>();
        }
        break;
    }
    return std::make_unique<DesktopPicturesFile>(supportDirectory() / "DesktopPictures.json", screenKeys);
}

bool desktopShowsPicturesSet() {
    const char* file = std::getenv(kDesktopPicturesFileVariable);
    return !(file != nullptr && file[0] == '/') && runningDesktop() != DesktopKind::other;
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
