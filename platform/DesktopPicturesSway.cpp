#include "platform/DesktopPicturesSway.h"

#include <nlohmann/json.hpp>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace platform {
namespace {

using json = nlohmann::json;

struct SwayOutput {
    std::string name;
    std::string identifier; // "make model serial"
};

// The NUL-separated entries of a /proc file such as cmdline or environ.
std::vector<std::string> procEntries(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> entries;
    for (std::string entry; std::getline(in, entry, '\0');) {
        entries.push_back(entry);
    }
    return entries;
}

// The process's start time in clock ticks after boot; none for a zombie or a process gone.
std::optional<unsigned long long> startTimeOf(const std::filesystem::path& process) {
    std::ifstream in(process / "stat");
    std::string stat;
    std::getline(in, stat);
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream fields(stat.substr(end + 1));
    std::string state;
    fields >> state;
    if (state == "Z" || state == "X") {
        return std::nullopt;
    }
    std::string skipped;
    for (int i = 0; i < 18; ++i) { // fields 4 to 21
        fields >> skipped;
    }
    unsigned long long start = 0;
    if (!(fields >> start)) {
        return std::nullopt;
    }
    return start;
}

// The arguments of the newest swaybg started by the sway behind `socket` (it carries that SWAYSOCK
// in its environment); none when none runs.
std::optional<std::vector<std::string>> runningSwaybgArguments(const std::string& socket) {
    std::optional<std::vector<std::string>> newest;
    unsigned long long newestStart = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) {
            continue;
        }
        std::vector<std::string> arguments = procEntries(entry.path() / "cmdline");
        if (arguments.empty() || std::filesystem::path(arguments.front()).filename() != "swaybg") {
            continue;
        }
        const std::vector<std::string> environment = procEntries(entry.path() / "environ");
        if (std::find(environment.begin(), environment.end(), "SWAYSOCK=" + socket) == environment.end()) {
            continue;
        }
        const std::optional<unsigned long long> start = startTimeOf(entry.path());
        if (start && (!newest || *start >= newestStart)) {
            newestStart = *start;
            arguments.erase(arguments.begin());
            newest = std::move(arguments);
        }
    }
    return newest;
}

// How long sway may have run while its swaybg may still be on its way: sway starts swaybg only once
// its outputs are up (and a loaded machine takes a while to start it), so a reading in that time that
// finds no swaybg waits for one rather than take the user's picture for none.
constexpr std::chrono::seconds kSwaybgStartGrace{30};

// How long the sway behind `socket` has run; none when that is not known. The socket is named
// "sway-ipc.UID.PID.sock" after sway's process.
std::optional<std::chrono::milliseconds> swayAge(const std::string& socket) {
    const std::string name = std::filesystem::path(socket).filename().string();
    const std::size_t end = name.rfind(".sock");
    const std::size_t start = end == std::string::npos ? std::string::npos : name.rfind('.', end - 1);
    if (!name.starts_with("sway-ipc.") || start == std::string::npos || start + 1 >= end) {
        return std::nullopt;
    }
    const std::string pid = name.substr(start + 1, end - start - 1);
    if (pid.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    const std::optional<unsigned long long> started = startTimeOf(std::filesystem::path("/proc") / pid);
    std::ifstream uptimeFile("/proc/uptime");
    double uptime = 0;
    const long ticks = ::sysconf(_SC_CLK_TCK);
    if (!started || !(uptimeFile >> uptime) || ticks <= 0) {
        return std::nullopt;
    }
    const double age = uptime - static_cast<double>(*started) / static_cast<double>(ticks);
    return std::chrono::milliseconds(static_cast<long long>(std::max(age, 0.0) * 1000));
}

// A member of one of sway's JSON answers, read only when it has the type sway gives it: anything
// else reads as absent (nlohmann's value() would throw on it).
std::string textMember(const json& object, const char* key) {
    if (!object.is_object()) {
        return {};
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_string() ? found->get<std::string>() : std::string();
}

bool flagMember(const json& object, const char* key) {
    if (!object.is_object()) {
        return false;
    }
    const auto found = object.find(key);
    return found != object.end() && found->is_boolean() && found->get<bool>();
}

bool isKnownMode(const std::string& mode) {
    for (const char* known : {"stretch", "fill", "fit", "center", "tile"}) {
        if (mode == known) {
            return true;
        }
    }
    return false;
}

bool isColour(const std::string& text) {
    if (text.size() != 7 && text.size() != 9) {
        return text.empty();
    }
    return text[0] == '#' && text.find_first_not_of("0123456789abcdefABCDEF", 1) == std::string::npos;
}

// Output names go into sway's command line as they are: connector names only.
bool isPlainOutputName(const std::string& name) {
    return !name.empty() &&
           name.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.") ==
               std::string::npos;
}

// The entry that swaybg uses for `output`: its own by name or identifier, else the one for "*".
const SwaybgOutput* entryFor(const std::vector<SwaybgOutput>& entries, const SwayOutput& output) {
    const SwaybgOutput* wildcard = nullptr;
    for (const SwaybgOutput& entry : entries) {
        if (entry.output == output.name || entry.output == output.identifier) {
            return &entry;
        }
        if (entry.output == "*" && wildcard == nullptr) {
            wildcard = &entry;
        }
    }
    return wildcard;
}

} // namespace

std::vector<SwaybgOutput> parseSwaybgArguments(const std::vector<std::string>& arguments) {
    std::vector<SwaybgOutput> entries;
    for (std::size_t i = 0; i + 1 < arguments.size(); i += 2) {
        const std::string& option = arguments[i];
        const std::string& value = arguments[i + 1];
        if (option == "-o" || option == "--output") {
            entries.push_back({value, {}, {}, {}});
            continue;
        }
        if (entries.empty()) {
            break;
        }
        if (option == "-i" || option == "--image") {
            entries.back().image = value;
        } else if (option == "-m" || option == "--mode") {
            entries.back().mode = value;
        } else if (option == "-c" || option == "--color") {
            entries.back().colour = value;
        } else {
            break;
        }
    }
    return entries;
}

std::optional<std::string> swayCommandWord(const std::string& path) {
    if (path.empty() || path.front() != '/') {
        return std::nullopt;
    }
    std::string word;
    for (std::size_t i = 0; i < path.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(path[i]);
        if (c < 0x20 || c == 0x7f || (c == '$' && path[i - 1] == '\\')) {
            return std::nullopt;
        }
        const bool plain = c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || std::strchr("/._-+@:=%", c) != nullptr;
        if (!plain) {
            word.push_back('\\');
        }
        word.push_back(static_cast<char>(c));
    }
    return word;
}

DesktopPicturesSway::DesktopPicturesSway(std::string socket, std::chrono::milliseconds answerLimit)
    : ipc_(std::move(socket)), answerLimit_(answerLimit) {}

std::optional<SwayBarColours> parseSwayBarColours(const std::string& barConfig) {
    const json bar = json::parse(barConfig, nullptr, false);
    if (!bar.is_object() || !bar.contains("colors") || !bar["colors"].is_object()) {
        return std::nullopt;
    }
    const json& colours = bar["colors"];
    const auto colour = [&](const char* key, std::uint32_t fallback) -> std::optional<std::uint32_t> {
        const std::string text = textMember(colours, key);
        if (text.empty()) {
            return fallback;
        }
        if ((text.size() != 7 && text.size() != 9) || text[0] != '#' ||
            !std::all_of(text.begin() + 1, text.end(), [](unsigned char c) { return std::isxdigit(c); })) {
            return std::nullopt;
        }
        return static_cast<std::uint32_t>(std::stoul(text.substr(1, 6), nullptr, 16));
    };
    const SwayBarColours defaults;
    const std::optional<std::uint32_t> background = colour("background", defaults.background);
    const std::optional<std::uint32_t> statusline = colour("statusline", defaults.statusline);
    if (!background || !statusline) {
        return std::nullopt;
    }
    return SwayBarColours{*background, *statusline};
}

std::optional<SwayBarColours> readSwayBarColours(const std::string& socket) {
    const SwayIpc ipc(socket);
    const auto ask = [&ipc](const std::string& payload) {
        return ipc
            .request(SwayIpc::Message::getBarConfig, payload,
                     std::chrono::milliseconds(kDesktopServiceTimeoutMs))
            .payload;
    };
    const json bars = json::parse(ask("").value_or(""), nullptr, false);
    if (!bars.is_array()) {
        return std::nullopt;
    }
    for (const json& id : bars) {
        if (!id.is_string()) {
            continue;
        }
        const std::optional<std::string> answer = ask(id.get<std::string>());
        const json bar = json::parse(answer.value_or(""), nullptr, false);
        // A bar whose tray is off ("tray_output none") shows no icon of ours.
        const bool trayOff = bar.is_object() && bar.contains("tray_outputs") &&
                             bar["tray_outputs"].is_array() && bar["tray_outputs"].size() == 1 &&
                             bar["tray_outputs"][0] == "none";
        if (trayOff) {
            continue;
        }
        if (auto colours = parseSwayBarColours(answer.value_or(""))) {
            return colours;
        }
    }
    return std::nullopt;
}

std::vector<SwaybgOutput> DesktopPicturesSway::swaybgOutputs() {
    const std::string& socket = ipc_.socket();
    if (socket.empty()) {
        return {};
    }
    std::optional<std::vector<std::string>> arguments = runningSwaybgArguments(socket);
    const std::optional<std::chrono::milliseconds> age = swayAge(socket);
    if (!arguments && age && *age < kSwaybgStartGrace) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopServiceTimeoutMs);
        while (!arguments && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
            arguments = runningSwaybgArguments(socket);
        }
    }
    return parseSwaybgArguments(arguments.value_or(std::vector<std::string>{}));
}

std::vector<DesktopScreen> DesktopPicturesSway::screens() {
    std::vector<DesktopScreen> result;
    const json outputs = json::parse(ask(SwayIpc::Message::getOutputs).payload.value_or(""), nullptr, false);
    if (!outputs.is_array()) {
        return result;
    }
    for (const json& output : outputs) {
        const std::string name = textMember(output, "name");
        if (!flagMember(output, "active") || name.empty()) {
            continue;
        }
        if (isPlainOutputName(name)) {
            result.push_back({name, name, -1});
        }
    }
    return result;
}

std::optional<DesktopPicture> DesktopPicturesSway::picture(const DesktopScreen& screen) {
    if (!isPlainOutputName(screen.identity)) {
        return std::nullopt;
    }
    SwayOutput output{screen.identity, {}};
    const json outputs = json::parse(ask(SwayIpc::Message::getOutputs).payload.value_or(""), nullptr, false);
    for (const json& o : outputs.is_array() ? outputs : json::array()) {
        if (textMember(o, "name") == output.name) {
            output.identifier =
                textMember(o, "make") + " " + textMember(o, "model") + " " + textMember(o, "serial");
        }
    }
    const std::vector<SwaybgOutput> entries = swaybgOutputs();
    const SwaybgOutput* entry = entryFor(entries, output);
    if (entry == nullptr || entry->image.empty() || entry->mode == "solid_color") {
        return std::nullopt;
    }
    DesktopPicture picture;
    picture.path = pathFromPictureLocation(entry->image);
    if (picture.path.empty()) {
        return std::nullopt;
    }
    if (!entry->mode.empty()) {
        picture.options.native["mode"] = entry->mode;
    }
    if (!entry->colour.empty()) {
        picture.options.native["colour"] = entry->colour;
    }
    scalingFromModeName(entry->mode, picture.options);
    return picture;
}

SetPictureResult DesktopPicturesSway::setPicture(const DesktopScreen& screen, const DesktopPicture& picture) {
    if (!isPlainOutputName(screen.identity)) {
        return {false, "unknown screen"};
    }
    // The output's name is plain (checked above) and the path one escaped word: nothing in either can
    // end the command or start another.
    std::string command = "output " + screen.identity + " bg ";
    if (picture.path.empty()) {
        // No picture: sway's plain black.
        command += "#000000 solid_color";
    } else {
        const std::string path = picture.path.string();
        if (!picture.path.is_absolute()) {
            return {false, "not an absolute picture path"};
        }
        const std::optional<std::string> word = swayCommandWord(path);
        if (!word) {
            return {false, "the picture's path holds characters that sway's command line can't carry"};
        }
        std::string mode = modeNameFromScaling(picture.options, "fill");
        if (const auto native = picture.options.native.find("mode");
            native != picture.options.native.end() && isKnownMode(native->second)) {
            mode = native->second;
        }
        command += *word + " " + mode;
        if (const auto colour = picture.options.native.find("colour");
            colour != picture.options.native.end() && !colour->second.empty() && isColour(colour->second)) {
            command += " " + colour->second;
        }
    }
    const SwayIpc::Answer reply = ask(SwayIpc::Message::runCommand, command);
    if (!reply.payload) {
        return {false, "sway: " + reply.failure};
    }
    const json results = json::parse(*reply.payload, nullptr, false);
    if (!results.is_array() || results.size() != 1 || !flagMember(results[0], "success")) {
        const std::string error =
            results.is_array() && !results.empty() ? textMember(results[0], "error") : "";
        return {false, error.empty() ? "sway refused the picture" : "sway: " + error};
    }
    if (picture.path.empty()) {
        return {true, {}};
    }
    // sway answers success also for a picture it can't open (it only logs that), and starts the new
    // swaybg a moment later: the picture counts as set once swaybg shows it.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kDesktopServiceTimeoutMs);
    while (true) {
        const std::optional<DesktopPicture> shown = this->picture(screen);
        if (shown && shown->path == picture.path.lexically_normal()) {
            return {true, {}};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return {false, "sway did not show the picture"};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
}

} // namespace platform
