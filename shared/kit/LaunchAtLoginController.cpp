/*
 * Turns opening at login on and off by writing or deleting one autostart entry. The file is the
 * truth and `isEnabled_` only its last reading: for an installed program `setEnabled` changes the
 * file and then reads it back through `refreshStatus`, so its result shows what is on disk, not
 * what was asked for. The write and remove helpers return a description on failure and none on
 * success. Assignments to the observable fields go through `set` or `setError`, which tell the
 * observers.
 */
#include "shared/kit/LaunchAtLoginController.h"
#include "platform/WorkQueue.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"
#include "shared/kit/AppLocationManager.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kMaxEntryBytes = 64 * 1024;
constexpr std::string_view kEntryGroup = "[Desktop Entry]";

fs::path autostartDirectory() {
    return platform::configHomeDirectory() / "autostart";
}

// A file name from an identifier: no folder separators, never hidden, never empty.
std::string entryFileName(std::string identifier) {
    // "a/b" gives "a_b.desktop", ".x" gives "app.x.desktop" and an empty identifier gives
    // "app.desktop".
    std::replace(identifier.begin(), identifier.end(), '/', '_');
    if (identifier.empty() || identifier.front() == '.') {
        identifier.insert(0, "app");
    }
    return identifier + ".desktop";
}

// An `error` of 0 means that a helper failed without setting errno; EIO stands in, so that the
// message doesn't describe a success.
std::string errorDescription(const fs::path& path, int error) {
    return path.string() + ": " + std::strerror(error != 0 ? error : EIO);
}

// True for the bytes a desktop-entry value can't hold even escaped.
bool isForbiddenControl(unsigned char c) {
    // Newline, tab and carriage return pass because `escapedValue` has an escape for each. The
    // parameter must be unsigned: as a signed char, the UTF-8 bytes from 0x80 up would be negative
    // and count as control characters.
    return (c < 0x20 && c != '\n' && c != '\t' && c != '\r') || c == 0x7f;
}

// The value escapes of the desktop-entry format.
std::string escapedValue(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    // Readers drop blanks after the "=", so a leading space would be lost unescaped: " a" becomes
    // "\sa". Spaces further in stay as they are.
    if (!out.empty() && out.front() == ' ') {
        out.replace(0, 1, "\\s");
    }
    return out;
}

bool isUsableValue(std::string_view text) {
    return platform::isValidUtf8(text) && std::none_of(text.begin(), text.end(), [](char c) {
               return isForbiddenControl(static_cast<unsigned char>(c));
           });
}

// A carriage return is cut only at the end, so lines that end in CR LF read like those that end in
// LF.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) {
        text.remove_suffix(1);
    }
    return text;
}

// Whether an entry's main group leaves it active at login.
bool entryIsActive(std::string_view text) {
    // An entry is active unless a line switches it off, so an empty text counts as active. One
    // such line is enough: a later "Hidden=false" doesn't turn it on again. Keys and values are
    // compared with case, and those in other groups are ignored.
    bool inMainGroup = false;
    bool active = true;
    while (!text.empty()) {
        // Without a newline `find` gives npos, which is cut down to the text's size. The last line
        // then takes all that is left, and the next `min` keeps `remove_prefix` within the text,
        // so the loop ends.
        const std::size_t end = std::min(text.find('\n'), text.size());
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            inMainGroup = line == kEntryGroup;
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inMainGroup || equals == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, equals));
        const std::string_view value = trimmed(line.substr(equals + 1));
        if ((key == "Hidden" && value == "true") ||
            (key == "X-GNOME-Autostart-enabled" && value == "false")) {
            active = false;
        }
    }
    return active;
}

// Starts a program with default signal handling and reaps it on a thread of its own.
void spawnDetached(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        // The pointers borrow from `arguments`, which has to stay unchanged until the spawn. The
        // cast is there for the parameter type of `posix_spawnp`.
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t all, none;
    sigfillset(&all);
    sigemptyset(&none);
    // Ignored signals and the signal mask survive an exec, so without these two settings the child
    // would start with whatever this program ignores or blocks.
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid = 0;
    const int result = posix_spawnp(&pid, argv[0], nullptr, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    if (result == 0) {
        // A child that nobody waits for stays a zombie after it ends. The wait has its own thread
        // so that the caller isn't held up, and it is repeated when a signal interrupts it.
        std::thread([pid] {
            platform::nameCurrentThread("LoginItemWait");
            int status = 0;
            while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    }
}

} // namespace

LaunchAtLoginController& LaunchAtLoginController::shared() {
    static LaunchAtLoginController* const controller = new LaunchAtLoginController(AppBundle::main());
    return *controller;
}

LaunchAtLoginController::LaunchAtLoginController(AppBundle bundle) : bundle_(std::move(bundle)) {
    refreshStatus();
}

LaunchAtLoginController::ObserverId LaunchAtLoginController::addObserver(Observer observer) {
    // Ids count up and are not reused, so removing the same observer twice can't hit a newer one.
    const ObserverId id = nextObserverId_++;
    observers_.emplace_back(id, std::move(observer));
    return id;
}

void LaunchAtLoginController::removeObserver(ObserverId id) {
    std::erase_if(observers_, [id](const auto& entry) { return entry.first == id; });
}

void LaunchAtLoginController::notify(Field which) {
    // A copy, so that an observer may add or remove observers.
    const auto observers = observers_;
    // An observer removed during this round is still called in it, and one added is first called
    // in the next.
    for (const auto& [id, observer] : observers) {
        observer(which);
    }
}

void LaunchAtLoginController::set(bool& field, bool value, Field which) {
    field = value;
    notify(which);
}

void LaunchAtLoginController::setError(std::optional<std::string> description) {
    lastErrorDescription_ = std::move(description);
    notify(Field::lastErrorDescription);
}

fs::path LaunchAtLoginController::autostartEntryPath() const {
    return autostartDirectory() / entryFileName(Orvanta::config().bundleIdentifier);
}

std::string LaunchAtLoginController::quotedExecArgument(std::string_view argument) {
    constexpr std::string_view reserved = " \t\n\r\"'\\><~|&;$*?#()`";
    std::string quoted;
    // An empty argument has to be quoted too, as it would otherwise vanish from the command line.
    if (argument.empty() || argument.find_first_of(reserved) != std::string_view::npos) {
        quoted += '"';
        for (char c : argument) {
            // These four keep a special meaning inside double quotes. The backslash added here is
            // doubled again by `escapedValue`: "a $b" is first quoted with "\$" and ends up in the
            // file with "\\$".
            if (c == '"' || c == '`' || c == '$' || c == '\\') {
                quoted += '\\';
            }
            quoted += c;
        }
        quoted += '"';
    } else {
        quoted = argument;
    }
    // "%" starts a field code in an Exec line, so a literal one is doubled: "50%" becomes "50%%".
    std::string fieldCodesEscaped;
    for (char c : quoted) {
        fieldCodesEscaped += c;
        if (c == '%') {
            fieldCodesEscaped += '%';
        }
    }
    return escapedValue(fieldCodesEscaped);
}

std::optional<std::string> LaunchAtLoginController::autostartEntry(const fs::path& executable,
                                                                   std::string_view name) {
    const std::string path = executable.string();
    if (!isUsableValue(path) || !isUsableValue(name)) {
        return std::nullopt;
    }
    // `TryExec` takes the path as a plain value, `Exec` as a command-line argument, so a path with
    // a space gets quotes only in `Exec`.
    std::string entry(kEntryGroup);
    // GLib checks that the program exists before it expands "%%", so a path holding "%" is handed to
    // env(1), which every launcher finds.
    const std::string exec =
        (path.find('%') != std::string::npos ? "/usr/bin/env " : "") + quotedExecArgument(path);
    // TryExec: once the program is gone (the package removed), a session skips the entry instead of
    // failing to start it at every login.
    entry += "\nType=Application\nName=" + escapedValue(name) + "\nTryExec=" + escapedValue(path) +
             "\nExec=" + exec + "\nTerminal=false\nX-GNOME-Autostart-enabled=true\n";
    return entry;
}

void LaunchAtLoginController::refreshStatus() {
    bool enabled = false;
    // A program outside an installed tree doesn't look at the file, so an entry that an installed
    // copy wrote doesn't make it read as on.
    if (bundle_.runsFromInstalledTree()) {
        const auto text = platform::readFileBytes(autostartEntryPath(), kMaxEntryBytes);
        enabled = text && entryIsActive(*text);
    }
    set(isEnabled_, enabled, Field::isEnabled);
    set(requiresApproval_, false, Field::requiresApproval);
}

bool LaunchAtLoginController::setEnabled(bool enabled, bool promptMoveIfEphemeral) {
    setError(std::nullopt);
    // Comes before the write, so that a legacy label equal to the current identifier can't delete
    // the new entry, and before the check below, so that old entries go even when nothing is
    // registered.
    removeLegacyLaunchAgents();
    if (!bundle_.runsFromInstalledTree()) {
        return false;
    }
    std::optional<std::string> failure;
    // Switching off never prompts. When the move is offered, the file stays untouched and
    // `failure` empty, and the refresh below reports the state as it was.
    if (enabled && promptMoveIfEphemeral &&
        AppLocationManager::isEphemeralPath(bundle_.installedTreePath())) {
        AppLocationManager::promptUserToMove();
    } else {
        failure = enabled ? writeEntry() : removeEntry();
    }
    if (failure) {
        setError(failure);
        AppLogger::warning("LaunchAtLogin status change failed: " + *failure);
    }
    refreshStatus();
    return isEnabled_;
}

std::optional<std::string> LaunchAtLoginController::writeEntry() {
    const fs::path target = autostartEntryPath();
    const auto entry = autostartEntry(bundle_.executablePath, Orvanta::config().appName);
    // Built before any folder is made, so an unusable path or name leaves the disk unchanged.
    if (!entry) {
        return errorDescription(bundle_.executablePath, EILSEQ);
    }
    // Cleared so that a helper that fails without setting errno doesn't report a stale error from
    // an earlier call.
    errno = 0;
    if (!platform::createPrivateDirectories(target.parent_path())) {
        return errorDescription(target.parent_path(), errno);
    }
    errno = 0;
    if (!platform::writeFileAtomically(target, *entry)) {
        return errorDescription(target, errno);
    }
    return std::nullopt;
}

std::optional<std::string> LaunchAtLoginController::removeEntry() {
    const fs::path target = autostartEntryPath();
    // A missing entry counts as removed, so switching off twice is no error.
    if (::unlink(target.c_str()) != 0 && errno != ENOENT) {
        return errorDescription(target, errno);
    }
    return std::nullopt;
}

void LaunchAtLoginController::removeLegacyLaunchAgents() {
    const fs::path folder = autostartDirectory();
    for (const std::string& label : Orvanta::config().legacyLaunchAgentLabels) {
        // The label becomes a file name: one with a "/" could reach outside the autostart folder,
        // and an empty one would name a file called just ".desktop".
        if (label.empty() || label.find('/') != std::string::npos) {
            continue;
        }
        ::unlink((folder / (label + ".desktop")).c_str());
    }
}

void LaunchAtLoginController::openSystemLoginItemsSettings() {
    const fs::path folder = autostartDirectory();
    // The folder may not exist before the first entry is written, and the file manager needs one
    // to open.
    platform::createPrivateDirectories(folder);
    spawnDetached({"xdg-open", folder.string()});
}
