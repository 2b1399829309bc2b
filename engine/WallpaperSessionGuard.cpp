#include "engine/WallpaperSessionGuard.h"

#include "platform/Files.h"
#include "platform/Folders.h"
#include "platform/Text.h"

#include <QBuffer>
#include <QImage>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;
using json = nlohmann::json;

namespace {

constexpr std::size_t kMaxGuardFileBytes = 64 * 1024 * 1024;
constexpr std::string_view kStagedPrefix = "active_backdrop_";

std::string lowered(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string trimmedAscii(std::string_view text) {
    const auto isSpace = [](char c) {
        return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
    };
    while (!text.empty() && isSpace(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isSpace(text.back())) {
        text.remove_suffix(1);
    }
    return std::string(text);
}

// A decimal 32-bit signed integer with an optional sign and nothing else.
std::optional<std::int32_t> parseInt32(std::string_view text) {
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
            return std::nullopt;
        }
    }
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The text behind `key` on the flag's first line that begins with it (lines trimmed of blanks, empty
// lines dropped), trimmed too; none without such a line.
std::optional<std::string> flagValue(std::string_view flag, std::string_view key) {
    std::size_t start = 0;
    while (start < flag.size()) {
        const std::size_t end = std::min(flag.find('\n', start), flag.size());
        const std::string line = trimmedAscii(flag.substr(start, end - start));
        start = end + 1;
        if (line.starts_with(key)) {
            return trimmedAscii(std::string_view(line).substr(key.size()));
        }
    }
    return std::nullopt;
}

// True when `path` equals `folder` or lies below it.
bool liesAt(std::string_view path, std::string_view folder) {
    return path == folder ||
           (path.starts_with(folder) && path.size() > folder.size() && path[folder.size()] == '/');
}

std::string normalizedPath(std::string_view path) {
    return platform::nfc(fs::path(path).lexically_normal().string());
}

bool pathExists(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool isLink(const fs::path& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// The mount point and file system type of every mount, from /proc/self/mountinfo (which never touches
// the mounts themselves).
std::vector<std::pair<std::string, std::string>> mountTable() {
    const auto bytes =
        platform::readFileBytes("/proc/self/mountinfo", 16 * 1024 * 1024, platform::FileOwner::anyone);
    std::vector<std::pair<std::string, std::string>> mounts;
    if (!bytes) {
        return mounts;
    }
    const auto unescaped = [](std::string_view field) {
        std::string out;
        for (std::size_t i = 0; i < field.size(); ++i) {
            if (field[i] == '\\' && i + 3 < field.size()) {
                const std::string octal(field.substr(i + 1, 3));
                if (octal.size() == 3 &&
                    std::all_of(octal.begin(), octal.end(), [](char c) { return c >= '0' && c <= '7'; })) {
                    out.push_back(static_cast<char>(std::stoi(octal, nullptr, 8)));
                    i += 3;
                    continue;
                }
            }
            out.push_back(field[i]);
        }
        return out;
    };
    std::string_view rest(*bytes);
    while (!rest.empty()) {
        const std::size_t lineEnd = std::min(rest.find('\n'), rest.size());
        const std::string_view line = rest.substr(0, lineEnd);
        rest.remove_prefix(std::min(lineEnd + 1, rest.size()));
        std::vector<std::string_view> fields;
        std::size_t start = 0;
        while (start < line.size()) {
            const std::size_t end = std::min(line.find(' ', start), line.size());
            fields.push_back(line.substr(start, end - start));
            start = end + 1;
        }
        // id parent major:minor root mount-point options [optional…] - type source super-options
        const auto separator = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || separator == fields.end() || separator + 1 == fields.end()) {
            continue;
        }
        mounts.emplace_back(unescaped(fields[4]), std::string(*(separator + 1)));
    }
    return mounts;
}

bool isNetworkFileSystem(const std::string& type) {
    static const std::set<std::string> network = {"nfs",
                                                  "nfs4",
                                                  "cifs",
                                                  "smb3",
                                                  "smbfs",
                                                  "ncpfs",
                                                  "afs",
                                                  "9p",
                                                  "ceph",
                                                  "glusterfs",
                                                  "lustre",
                                                  "davfs",
                                                  "fuse.sshfs",
                                                  "fuse.rclone",
                                                  "fuse.gvfsd-fuse",
                                                  "fuse.s3fs",
                                                  "fuse.glusterfs",
                                                  "fuse.curlftpfs"};
    return network.contains(type);
}

std::string extensionWithoutDot(const fs::path& path) {
    const std::string ext = path.extension().string();
    return ext.size() > 1 ? ext.substr(1) : std::string();
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// Set-up

WallpaperSessionGuard::WallpaperSessionGuard(std::shared_ptr<platform::DesktopPictures> desktop,
                                             std::optional<fs::path> baseDir, ScreensProvider screensProvider)
    : desktop_(desktop ? std::move(desktop)
                       : std::shared_ptr<platform::DesktopPictures>(platform::openDesktopPictures())),
      baseDir_(baseDir ? *baseDir : platform::supportDirectory()),
      backupDir_(baseDir_ / "WallpaperSessionBackup"), imagesDir_(backupDir_ / "images"),
      activeBackdropDir_(backupDir_ / "ActiveBackdrop"), lockFile_(backupDir_ / "guard.lock"),
      sessionFlagFile_(backupDir_ / "session_active.flag"),
      originalIndexFile_(backupDir_ / "OriginalIndex.plist"), imageMapFile_(backupDir_ / "ImageMap.json"),
      screenRecordsFile_(backupDir_ / "ScreenBackup.json"), screensProvider_(std::move(screensProvider)) {
    for (const auto& dir : {baseDir_, backupDir_, imagesDir_, activeBackdropDir_}) {
        ensurePrivateDirectory(dir);
    }
    if (!baseDir) {
        migrateFormerFolder(platform::dataHomeDirectory());
    }
    for (const auto& file :
         {lockFile_, sessionFlagFile_, originalIndexFile_, imageMapFile_, screenRecordsFile_}) {
        secureOwnedFile(file);
    }
}

WallpaperSessionGuard& WallpaperSessionGuard::shared() {
    static WallpaperSessionGuard guard;
    return guard;
}

void WallpaperSessionGuard::migrateFormerFolder(const fs::path& supportRoot) {
    const fs::path former = supportRoot / "VelmoraStudio" / "WallpaperSessionBackup";
    if (pathExists(screenRecordsFile_) || pathExists(originalIndexFile_) || !pathExists(former)) {
        return;
    }
    for (const char* name : {"OriginalIndex.plist", "ImageMap.json", "ScreenBackup.json"}) {
        if (const auto bytes = readFile(former / name)) {
            writeFileAtomically(*bytes, backupDir_ / name);
        }
    }
    std::error_code ec;
    for (fs::directory_iterator it(former / "images", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path target = imagesDir_ / it->path().filename();
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0) {
            continue;
        }
        if (const auto bytes = readFile(it->path())) {
            writeFileAtomically(*bytes, target);
        }
    }
}

std::vector<platform::DesktopScreen> WallpaperSessionGuard::screens() {
    return screensProvider_ ? screensProvider_() : desktop_->screens();
}

// ---------------------------------------------------------------------------------------------------
// File primitives

void WallpaperSessionGuard::ensurePrivateDirectory(const fs::path& dir) {
    platform::ensurePrivateDirectory(dir);
}

std::optional<std::string> WallpaperSessionGuard::readFile(const fs::path& file) {
    auto bytes = platform::readFileBytes(file, kMaxGuardFileBytes);
    if (!bytes || bytes->empty()) {
        return std::nullopt;
    }
    return bytes;
}

bool WallpaperSessionGuard::writeFileAtomically(std::string_view bytes, const fs::path& target) {
    if (isLink(target)) {
        return false;
    }
    return platform::writeFileAtomically(target, bytes);
}

void WallpaperSessionGuard::secureOwnedFile(const fs::path& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::getuid()) {
        ::chmod(file.c_str(), 0600);
    }
}

bool WallpaperSessionGuard::isRegularFile(const fs::path& file) {
    struct stat st {};
    return ::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string WallpaperSessionGuard::hashedName(std::string_view path) {
    char text[17];
    std::snprintf(text, sizeof text, "%016" PRIx64, platform::fnv1a64(platform::nfc(path)));
    return text;
}

std::optional<std::string> WallpaperSessionGuard::screenIdentity(const platform::DesktopScreen& screen) {
    if (screen.identity.empty()) {
        return std::nullopt;
    }
    return screen.identity;
}

std::string WallpaperSessionGuard::screenKey(const platform::DesktopScreen& screen) {
    return screenIdentity(screen).value_or(screen.name);
}

bool WallpaperSessionGuard::isAppOwnedPicture(std::string_view path) {
    static constexpr std::array<std::string_view, 11> marks = {
        "/nimbrel.app/", "/nimbrel/activebackdrop/", "/nimbrel/custombackdrops/", "/nimbrel/themes/",
        "/velmora.app/", "/velmorastudio/activebackdrop/", "/velmorastudio/themes/", "/quillmere/themes/",
        "wallpaper_static_4k", "active_backdrop_",
        // The installed tree's resources (<prefix>/share/nimbrel/), the built-in themes among them.
        "/share/nimbrel/"};
    const std::string p = lowered(path);
    return std::any_of(marks.begin(), marks.end(),
                       [&p](std::string_view mark) { return p.find(mark) != std::string::npos; });
}

std::optional<pid_t> WallpaperSessionGuard::sessionFlagPid(std::string_view flag) {
    if (!platform::isValidUtf8(flag)) {
        return std::nullopt;
    }
    const auto text = flagValue(flag, "pid=");
    const auto value = text ? parseInt32(*text) : std::nullopt;
    if (!value || *value <= 1) {
        return std::nullopt;
    }
    return static_cast<pid_t>(*value);
}

std::optional<std::uint64_t> WallpaperSessionGuard::sessionFlagStartTime(std::string_view flag) {
    const auto digits = flagValue(flag, "start=");
    std::uint64_t value = 0;
    if (!digits || digits->empty()) {
        return std::nullopt;
    }
    const auto [last, error] = std::from_chars(digits->data(), digits->data() + digits->size(), value);
    if (error != std::errc() || last != digits->data() + digits->size()) {
        return std::nullopt;
    }
    return value;
}

std::string WallpaperSessionGuard::sessionFlagText(const ProcessIdentity& owner) {
    std::string text = "pid=" + std::to_string(owner.pid) + "\n";
    if (owner.startTime) {
        text += "start=" + std::to_string(*owner.startTime) + "\n";
    }
    return text;
}

std::optional<std::uint64_t> WallpaperSessionGuard::processStartTime(pid_t pid) {
    if (pid <= 0) {
        return std::nullopt;
    }
    const auto stat = platform::readFileBytes("/proc/" + std::to_string(pid) + "/stat", 64 * 1024,
                                              platform::FileOwner::anyone);
    if (!stat) {
        return std::nullopt;
    }
    // The command name in parentheses may hold blanks and parentheses; fields count from the last ")".
    const std::size_t close = stat->rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::string_view rest = std::string_view(*stat).substr(close + 1);
    // Field 22 (starttime) is the 20th field after the command name.
    for (int field = 0; field < 20; ++field) {
        const std::size_t start = rest.find_first_not_of(' ');
        if (start == std::string_view::npos) {
            return std::nullopt;
        }
        rest.remove_prefix(start);
        const std::size_t end = std::min(rest.find(' '), rest.size());
        if (field == 19) {
            std::uint64_t value = 0;
            const auto [last, error] = std::from_chars(rest.data(), rest.data() + end, value);
            if (error != std::errc() || last != rest.data() + end) {
                return std::nullopt;
            }
            return value;
        }
        rest.remove_prefix(end);
    }
    return std::nullopt;
}

bool WallpaperSessionGuard::processAlive(const ProcessIdentity& process) {
    if (process.pid <= 1) {
        return false;
    }
    if (::kill(process.pid, 0) != 0 && errno == ESRCH) {
        return false;
    }
    // A process that has ended but was not reaped yet is gone for us.
    const auto stat = platform::readFileBytes("/proc/" + std::to_string(process.pid) + "/stat", 64 * 1024,
                                              platform::FileOwner::anyone);
    if (stat) {
        const std::size_t close = stat->rfind(')');
        if (close != std::string::npos && close + 2 < stat->size() &&
            ((*stat)[close + 2] == 'Z' || (*stat)[close + 2] == 'X')) {
            return false;
        }
    }
    if (!process.startTime) {
        return true;
    }
    // A process with another start time took over the pid; one whose start time can't be read is
    // taken for the same (a pid that is there may be the owner).
    const auto now = processStartTime(process.pid);
    return !now || *now == *process.startTime;
}

// ---------------------------------------------------------------------------------------------------
// Path classification

bool WallpaperSessionGuard::classifyVolumePath(std::string_view path) {
    const std::string p = normalizedPath(path);
    if (p.empty() || p.front() != '/') {
        return false;
    }
    std::vector<std::string> removable = {"/media", "/run/media", "/mnt", "/net", "/afs"};
    removable.push_back("/run/user/" + std::to_string(::getuid()) + "/gvfs");
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        removable.push_back(normalizedPath(std::string(runtime) + "/gvfs"));
    }
    removable.push_back(normalizedPath(platform::homeDirectory().string() + "/.gvfs"));
    if (std::any_of(removable.begin(), removable.end(),
                    [&p](const std::string& f) { return liesAt(p, f); })) {
        return true;
    }
    // The innermost mount that holds the path decides.
    std::string innermost;
    std::string innermostType;
    for (const auto& [mountPoint, type] : mountTable()) {
        if (liesAt(p, mountPoint) || mountPoint == "/") {
            if (mountPoint.size() >= innermost.size()) {
                innermost = mountPoint;
                innermostType = type;
            }
        }
    }
    return isNetworkFileSystem(innermostType);
}

bool WallpaperSessionGuard::isSystemWallpaperPath(std::string_view path) {
    static constexpr std::array<std::string_view, 8> folders = {
        "/usr/share/backgrounds",         "/usr/share/wallpapers",
        "/usr/share/images/desktop-base", "/usr/share/desktop-base",
        "/usr/share/pixmaps/backgrounds", "/usr/local/share/backgrounds",
        "/usr/local/share/wallpapers",    "/usr/share/gnome-background-properties"};
    const std::string p = normalizedPath(path);
    return std::any_of(folders.begin(), folders.end(), [&p](std::string_view f) { return liesAt(p, f); });
}

bool WallpaperSessionGuard::isUsableOriginalPath(std::string_view path) {
    const std::string q = platform::nfc(path);
    if (q.empty() || isAppOwnedPicture(q)) {
        return false;
    }
    if (classifyVolumePath(q)) {
        return true;
    }
    return pathExists(q);
}

// ---------------------------------------------------------------------------------------------------
// Guard lock

template <typename Body> auto WallpaperSessionGuard::withGuardLock(Body&& body) {
    ensurePrivateDirectory(baseDir_);
    ensurePrivateDirectory(backupDir_);
    platform::UniqueFd fd(::open(lockFile_.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.valid()) {
        return body();
    }
    ::fchmod(fd.get(), 0600);
    // Waited for with a deadline, never without end: a stuck holder can't freeze the main thread.
    // Past the deadline the body runs without the lock, as when the lock file can't be opened.
    const auto deadline = std::chrono::steady_clock::now() + kLockDeadline;
    bool locked = false;
    for (;;) {
        if (::flock(fd.get(), LOCK_EX | LOCK_NB) == 0) {
            locked = true;
            break;
        }
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    struct Unlock {
        int fd;
        bool locked;
        ~Unlock() {
            if (locked) {
                ::flock(fd, LOCK_UN);
            }
        }
    } unlock{fd.get(), locked};
    return body();
}

// ---------------------------------------------------------------------------------------------------
// Backup

std::map<std::string, std::string> WallpaperSessionGuard::readImageMap() const {
    std::map<std::string, std::string> map;
    const auto bytes = readFile(imageMapFile_);
    if (!bytes) {
        return map;
    }
    const json decoded = json::parse(*bytes, nullptr, false);
    if (!decoded.is_object()) {
        return map;
    }
    for (const auto& [key, value] : decoded.items()) {
        if (!value.is_string()) {
            return {};
        }
        map[platform::nfc(key)] = platform::nfc(value.get<std::string>());
    }
    return map;
}

std::vector<ScreenWallpaperRecord> WallpaperSessionGuard::readRecords() const {
    const auto bytes = readFile(screenRecordsFile_);
    if (!bytes) {
        return {};
    }
    return decodeScreenWallpaperRecords(*bytes).value_or(std::vector<ScreenWallpaperRecord>{});
}

std::optional<fs::path> WallpaperSessionGuard::backupOriginalPicture(const fs::path& picture) {
    const std::string p = platform::nfc(picture.string());
    // Our own pictures are never kept; pictures on removable or network mounts are recorded by path
    // only and never opened.
    if (p.empty() || isAppOwnedPicture(p) || classifyVolumePath(p)) {
        return std::nullopt;
    }
    if (!pathExists(p) || isSystemWallpaperPath(p)) {
        return std::nullopt;
    }
    ensurePrivateDirectory(imagesDir_);
    const fs::path copy = imagesDir_ / (hashedName(p) + "_" + platform::nfc(picture.filename().string()));
    if (!isRegularFile(copy) && !isLink(copy)) {
        // Streamed and size-capped; a link in the picture's place is not followed.
        platform::copyFileAtomically(p, copy, kMaxPictureBytes, platform::FileOwner::anyone);
    }
    if (!isRegularFile(copy)) {
        return std::nullopt;
    }
    secureOwnedFile(copy);
    return copy;
}

namespace {

bool sameScreen(const ScreenWallpaperRecord& a, const ScreenWallpaperRecord& b) {
    return a.displayUUID && b.displayUUID ? *a.displayUUID == *b.displayUUID : a.screenName == b.screenName;
}

} // namespace

void WallpaperSessionGuard::backupOriginalsIfNeeded() {
    const bool hasBackup = isRegularFile(screenRecordsFile_) || isRegularFile(originalIndexFile_);
    const bool sessionOpen = isRegularFile(sessionFlagFile_);
    const std::vector<ScreenWallpaperRecord> earlierRecords = readRecords();
    const std::vector<platform::DesktopScreen> current = screens();
    std::vector<std::pair<platform::DesktopScreen, platform::DesktopPicture>> userPictures;
    std::vector<ScreenWallpaperRecord> records;
    for (const auto& screen : current) {
        auto picture = desktop_->picture(screen);
        // A picture without a path is a state of the desktop without a picture file that it records
        // with its settings (a slideshow, a colour, Plasma's default): recorded like a picture, it
        // comes back as "no picture" with those settings.
        if (picture && !isAppOwnedPicture(picture->path.string())) {
            userPictures.emplace_back(screen, std::move(*picture));
        } else if (!picture) {
            // A screen that shows no picture gets that back at the restore. Within a session an
            // earlier record of it wins: the engine's own picture may have failed to show there.
            ScreenWallpaperRecord none;
            none.screenName = screen.name;
            none.displayUUID = screenIdentity(screen);
            const bool recorded =
                std::any_of(earlierRecords.begin(), earlierRecords.end(),
                            [&none](const ScreenWallpaperRecord& r) { return sameScreen(r, none); });
            if (!sessionOpen || !recorded) {
                records.push_back(std::move(none));
            }
        }
    }
    // Whatever the session flag says, a screen that shows a user's picture now is recorded: a flag
    // left by an engine that died, or a picture the user chose while the engine ran, can't make the
    // guard give back an older picture in its place.
    if (hasBackup && userPictures.empty() && records.empty()) {
        return;
    }
    std::map<std::string, std::string> map = readImageMap();
    const auto copyOf = [this, &map](const fs::path& picture) -> std::string {
        const std::string original = platform::nfc(picture.string());
        const auto copy = backupOriginalPicture(picture);
        if (!copy) {
            return original;
        }
        map[original] = platform::nfc(copy->string());
        return platform::nfc(copy->string());
    };
    for (const auto& [screen, picture] : userPictures) {
        ScreenWallpaperRecord record;
        record.screenName = screen.name;
        record.originalPath = platform::nfc(picture.path.string());
        record.backupPath = copyOf(picture.path);
        record.scalingRaw = static_cast<std::uint32_t>(picture.options.scaling);
        record.allowClipping = picture.options.allowClipping;
        record.displayUUID = screenIdentity(screen);
        if (!picture.darkPath.empty() && !isAppOwnedPicture(picture.darkPath.string())) {
            record.darkOriginalPath = platform::nfc(picture.darkPath.string());
            record.darkBackupPath =
                picture.darkPath == picture.path ? record.backupPath : copyOf(picture.darkPath);
        }
        record.desktopOptions = picture.options.native;
        records.push_back(std::move(record));
    }
    if (!records.empty()) {
        // Records of screens that show none of the user's pictures now (they show ours, or are not
        // connected) stay: they are the only trace of those screens' pictures.
        for (const auto& earlier : earlierRecords) {
            const bool covered =
                std::any_of(records.begin(), records.end(),
                            [&earlier](const ScreenWallpaperRecord& r) { return sameScreen(earlier, r); });
            if (!covered) {
                records.push_back(earlier);
            }
        }
        writeFileAtomically(encodeScreenWallpaperRecords(records), screenRecordsFile_);
    }
    writeFileAtomically(json(map).dump(-1, ' ', false, json::error_handler_t::replace), imageMapFile_);
}

// ---------------------------------------------------------------------------------------------------
// Staging and apply

namespace {

// `source` scaled to cover `size` and cropped from the middle, in the format `target`'s extension
// names; none where it can't be read or written so.
std::optional<std::string> fittedPicture(const fs::path& source, const fs::path& target,
                                         platform::PictureSize size, std::uint64_t maxBytes) {
    const std::optional<std::string> bytes =
        platform::readFileBytes(source, maxBytes, platform::FileOwner::anyone);
    if (!bytes || size.width <= 0 || size.height <= 0 || size.width > 16384 || size.height > 16384) {
        return std::nullopt;
    }
    QImage image =
        QImage::fromData(reinterpret_cast<const uchar*>(bytes->data()), static_cast<int>(bytes->size()));
    if (image.isNull()) {
        return std::nullopt;
    }
    image = image.scaled(size.width, size.height, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    image = image.copy((image.width() - size.width) / 2, (image.height() - size.height) / 2, size.width,
                       size.height);
    std::string extension = target.extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const char* format = extension == ".jpg" || extension == ".jpeg" ? "JPG"
                         : extension == ".png"                       ? "PNG"
                                                                     : nullptr;
    QByteArray encoded;
    QBuffer buffer(&encoded);
    if (format == nullptr || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, format, 92)) {
        return std::nullopt;
    }
    return encoded.toStdString();
}

// The staged name of `key` without size or extension: the prefix, then the key with one "_" for
// every character outside [a-zA-Z0-9_-], however many bytes it takes in UTF-8.
std::string stagedStem(const std::string& key) {
    std::string stem(kStagedPrefix);
    for (const char c : key) {
        if ((static_cast<unsigned char>(c) & 0xC0) == 0x80) {
            continue;
        }
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          c == '_' || c == '-';
        stem.push_back(keep ? c : '_');
    }
    return stem;
}

// Whether `name` is a staged picture of `stem` at some size: "<stem>_<width>x<height>.<extension>".
bool isSizedStagedName(std::string_view name, std::string_view stem) {
    if (!name.starts_with(stem) || name.size() <= stem.size() || name[stem.size()] != '_') {
        return false;
    }
    name.remove_prefix(stem.size() + 1);
    const auto digits = [&name] {
        const std::size_t count = std::min(name.find_first_not_of("0123456789"), name.size());
        name.remove_prefix(count);
        return count > 0;
    };
    if (!digits() || !name.starts_with('x')) {
        return false;
    }
    name.remove_prefix(1);
    return digits() && name.starts_with('.') && name.find('.', 1) == std::string_view::npos;
}

} // namespace

std::optional<fs::path> WallpaperSessionGuard::stagePicture(const std::optional<fs::path>& picture,
                                                            const std::string& key,
                                                            std::optional<platform::PictureSize> fitted) {
    if (!picture || picture->empty() || !pathExists(*picture)) {
        return std::nullopt;
    }
    std::string extension = extensionWithoutDot(*picture);
    if (extension.empty()) {
        extension = "jpg";
    }
    // A picture at a place's size is named after that size too: a desktop given the same name again
    // keeps showing the picture it loaded before, so a new size must come under a new name.
    std::string name = stagedStem(key);
    if (fitted) {
        name += "_" + std::to_string(fitted->width) + "x" + std::to_string(fitted->height);
    }
    const fs::path staged = activeBackdropDir_ / (name + "." + extension);
    if (!isLink(staged)) {
        const std::optional<std::string> fittedBytes =
            fitted ? fittedPicture(*picture, staged, *fitted, kMaxPictureBytes) : std::nullopt;
        if (!fittedBytes || !writeFileAtomically(*fittedBytes, staged)) {
            platform::copyFileAtomically(*picture, staged, kMaxPictureBytes, platform::FileOwner::anyone);
        }
    }
    secureOwnedFile(staged);
    // A failed copy still yields an older staged picture of the same key.
    if (!isRegularFile(staged)) {
        return std::nullopt;
    }
    return staged;
}

void WallpaperSessionGuard::applyStaticWallpaperToAllScreens(const std::string& name,
                                                             const std::optional<fs::path>& picture) {
    std::vector<ApplyEntry> entries;
    const auto all = desktop_->screens();
    for (std::size_t i = 0; i < all.size(); ++i) {
        entries.push_back({all[i], std::to_string(i) + "_" + name, picture});
    }
    applyStaticWallpaper(entries, picture, "0_" + name);
}

void WallpaperSessionGuard::applyStaticWallpaper(const std::vector<ApplyEntry>& entries,
                                                 const std::optional<fs::path>& fallbackPicture,
                                                 const std::string& fallbackKey) {
    withGuardLock([&] { applyStagedUnlocked(entries, fallbackPicture, fallbackKey); });
}

void WallpaperSessionGuard::applyStagedUnlocked(const std::vector<ApplyEntry>& entries,
                                                const std::optional<fs::path>& fallbackPicture,
                                                const std::string& fallbackKey) {
    ensurePrivateDirectory(activeBackdropDir_);
    // The backup always comes before any picture of ours is set.
    backupOriginalsIfNeeded();
    writeFileAtomically(sessionFlagText({::getpid(), processStartTime(::getpid())}), sessionFlagFile_);

    const auto fallbackStaged = stagePicture(fallbackPicture, fallbackKey);
    struct Applied {
        platform::DesktopScreen screen;
        fs::path staged;
    };
    std::vector<Applied> applied;
    std::vector<fs::path> stagedByPosition; // empty where the entry was skipped
    std::vector<std::string> sizedStems;    // of the places that get the still at their size
    for (const auto& entry : entries) {
        const std::optional<platform::PictureSize> fitted = desktop_->fittedPictureSize(entry.screen);
        auto staged = stagePicture(entry.picture, entry.key, fitted);
        if (!staged) {
            staged = fallbackStaged;
        }
        stagedByPosition.push_back(staged ? staged->lexically_normal() : fs::path());
        if (!staged) {
            continue;
        }
        if (fitted && isSizedStagedName(staged->filename().string(), stagedStem(entry.key))) {
            sizedStems.push_back(stagedStem(entry.key));
        }
        applied.push_back({entry.screen, *staged});
        expectedStagedByScreenKey_[screenKey(entry.screen)] = *staged;
    }
    reconcileStagedFolder(stagedByPosition, fallbackStaged);

    platform::DesktopPicture ours;
    ours.options.scaling = platform::PictureScaling::proportionallyUpOrDown;
    ours.options.allowClipping = true;
    bool allShown = true;
    for (const auto& [screen, staged] : applied) {
        const auto current = desktop_->picture(screen);
        if (current && current->path.lexically_normal() == staged.lexically_normal() &&
            (current->darkPath.empty() ||
             current->darkPath.lexically_normal() == staged.lexically_normal())) {
            continue;
        }
        ours.path = staged;
        allShown = desktop_->setPicture(screen, ours).ok && allShown;
    }
    // The still at the places' earlier sizes, once every place shows what it was given now (until
    // then a place may still show one, which reconciling filled with the current still).
    if (!allShown || sizedStems.empty()) {
        return;
    }
    std::set<std::string> shown;
    for (const Applied& place : applied) {
        shown.insert(place.staged.filename().string());
    }
    platform::removeStaleEntries(
        activeBackdropDir_,
        [&](std::string_view name) {
            return !shown.contains(std::string(name)) &&
                   std::any_of(sizedStems.begin(), sizedStems.end(),
                               [name](const std::string& stem) { return isSizedStagedName(name, stem); });
        },
        std::chrono::milliseconds(0));
}

void WallpaperSessionGuard::reconcileStagedFolder(const std::vector<fs::path>& stagedByPosition,
                                                  const std::optional<fs::path>& fallbackStaged) {
    std::set<fs::path> keep;
    fs::path firstApplied;
    for (const auto& staged : stagedByPosition) {
        if (!staged.empty()) {
            keep.insert(staged);
            if (firstApplied.empty()) {
                firstApplied = staged;
            }
        }
    }
    std::vector<fs::path> listed;
    std::error_code ec;
    for (fs::directory_iterator it(activeBackdropDir_, ec), end; !ec && it != end; it.increment(ec)) {
        listed.push_back(it->path());
    }
    bool removed = false;
    for (const auto& file : listed) {
        const std::string name = file.filename().string();
        if (keep.contains(file.lexically_normal()) || !name.starts_with(kStagedPrefix)) {
            continue;
        }
        fs::path target;
        for (std::size_t i = 0; i < stagedByPosition.size() && target.empty(); ++i) {
            if (!stagedByPosition[i].empty() &&
                name.starts_with(std::string(kStagedPrefix) + std::to_string(i) + "_")) {
                target = stagedByPosition[i];
            }
        }
        if (target.empty()) {
            target = firstApplied.empty() && fallbackStaged ? *fallbackStaged : firstApplied;
        }
        // A stale staged picture that a screen may still show takes the content of a current one;
        // one that can't is removed.
        if (target.empty() || !isRegularFile(file) ||
            lowered(extensionWithoutDot(target)) != lowered(extensionWithoutDot(file))) {
            removed = ::unlink(file.c_str()) == 0 || removed;
            continue;
        }
        platform::copyFileAtomically(target, file, kMaxPictureBytes, platform::FileOwner::user);
        secureOwnedFile(file);
    }
    if (removed) {
        platform::syncDirectory(activeBackdropDir_);
    }
}

bool WallpaperSessionGuard::stagedWallpapersStillApplied(
    const std::vector<platform::DesktopScreen>& screens) {
    return withGuardLock([&] { return stillAppliedUnlocked(screens); });
}

bool WallpaperSessionGuard::stillAppliedUnlocked(const std::vector<platform::DesktopScreen>& screens) {
    if (expectedStagedByScreenKey_.empty()) {
        return false;
    }
    for (const auto& screen : screens) {
        const auto expected = expectedStagedByScreenKey_.find(screenKey(screen));
        if (expected == expectedStagedByScreenKey_.end()) {
            return false;
        }
        const auto current = desktop_->picture(screen);
        if (!current || current->path.lexically_normal() != expected->second.lexically_normal()) {
            return false;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Restore

std::optional<fs::path> WallpaperSessionGuard::plainNamedCopy(const fs::path& picture) {
    const std::string p = platform::nfc(picture.string());
    // Files on removable or network mounts are never opened.
    if (p.empty() || classifyVolumePath(p) || !isRegularFile(p)) {
        return std::nullopt;
    }
    std::string extension = extensionWithoutDot(picture);
    const bool plainExtension =
        !extension.empty() && extension.size() <= 8 &&
        std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c) != 0; });
    const fs::path copy =
        imagesDir_ / ("restored_" + hashedName(p) + (plainExtension ? "." + extension : std::string()));
    if (copy == picture) {
        return std::nullopt;
    }
    ensurePrivateDirectory(imagesDir_);
    if (!isLink(copy)) {
        platform::copyFileAtomically(p, copy, kMaxPictureBytes, platform::FileOwner::anyone);
    }
    if (!isRegularFile(copy)) {
        return std::nullopt;
    }
    secureOwnedFile(copy);
    return copy;
}

bool WallpaperSessionGuard::setUsersPicture(const platform::DesktopScreen& screen,
                                            platform::DesktopPicture picture) {
    const platform::SetPictureResult result = desktop_->setPicture(screen, picture);
    if (result.ok || picture.path.empty()) {
        return result.ok;
    }
    // A desktop that refuses the name (characters its settings can't carry) takes the same picture
    // under a plain name of the backup folder.
    const auto plain = plainNamedCopy(picture.path);
    if (!plain) {
        return false;
    }
    if (!picture.darkPath.empty()) {
        picture.darkPath =
            picture.darkPath == picture.path ? *plain : plainNamedCopy(picture.darkPath).value_or(*plain);
    }
    picture.path = *plain;
    return desktop_->setPicture(screen, picture).ok;
}

bool WallpaperSessionGuard::restoreOriginalWallpapers(bool clearing, bool watchdogMode, pid_t ownerPid,
                                                      std::optional<std::uint64_t> ownerStartTime) {
    const ProcessIdentity owner{ownerPid, ownerStartTime};
    return withGuardLock([&] { return restoreUnlocked(clearing, watchdogMode, owner); });
}

bool WallpaperSessionGuard::restoreUnlocked(bool clearing, bool watchdogMode, const ProcessIdentity& owner) {
    const auto flag = readFile(sessionFlagFile_);
    if (!flag) {
        if (clearing) {
            expectedStagedByScreenKey_.clear();
        }
        return false;
    }
    if (const auto flagPid = sessionFlagPid(*flag)) {
        const ProcessIdentity flagOwner{*flagPid, sessionFlagStartTime(*flag)};
        // The session of another engine than the one restored for, told apart by the pid and, where
        // both are known, the start time.
        const bool otherEngine =
            owner.pid > 1 && (owner.pid != flagOwner.pid || (owner.startTime && flagOwner.startTime &&
                                                             *owner.startTime != *flagOwner.startTime));
        // A live engine that is not the caller still owns it (a reused pid is not that engine).
        const bool liveOtherOwner = (watchdogMode || flagOwner.pid != ::getpid()) && processAlive(flagOwner);
        if (otherEngine || liveOtherOwner) {
            return false;
        }
    }
    // The screens this process set (none known after a kill: the watchdog's guard restores for all).
    const std::map<std::string, fs::path> setHere = expectedStagedByScreenKey_;
    if (clearing) {
        expectedStagedByScreenKey_.clear();
    }
    const std::map<std::string, std::string> map = readImageMap();
    const std::vector<ScreenWallpaperRecord> records = readRecords();

    const auto choose = [&map](const std::string& originalPath,
                               const std::string& backupPath) -> std::optional<fs::path> {
        const std::string o = platform::nfc(originalPath);
        const std::string b = platform::nfc(backupPath);
        if (isUsableOriginalPath(o)) {
            return fs::path(o);
        }
        if (isUsableOriginalPath(b)) {
            return fs::path(b);
        }
        if (const auto found = map.find(o);
            found != map.end() && !found->second.empty() && pathExists(found->second)) {
            return fs::path(found->second);
        }
        return std::nullopt;
    };
    const auto choice = [&choose](const ScreenWallpaperRecord& record) {
        return choose(record.originalPath, record.backupPath);
    };

    std::optional<fs::path> fallback;
    for (const auto& record : records) {
        if ((fallback = choice(record))) {
            break;
        }
    }
    if (!fallback) {
        for (const auto& [key, value] : map) {
            if (!key.empty() && !isAppOwnedPicture(key) && (classifyVolumePath(key) || pathExists(key))) {
                fallback = fs::path(key);
                break;
            }
            if (!value.empty() && pathExists(value)) {
                fallback = fs::path(value);
                break;
            }
        }
    }

    // Gives one screen its record's picture back; true when it shows one of the user's afterwards.
    const auto giveBack = [&](const platform::DesktopScreen& screen, const ScreenWallpaperRecord* record) {
        // A screen that shows a picture of the user already (chosen while the engine ran) keeps it.
        const auto current = desktop_->picture(screen);
        if (current && !isAppOwnedPicture(current->path.string())) {
            return true;
        }
        if (record && record->showsNoPicture()) {
            // An empty path: no picture file, as before the engine, with the desktop's own settings of
            // that state (Plasma's wallpaper plugin and its settings).
            // A desktop that didn't answer may still show ours: set it, and fail where that fails.
            platform::DesktopPicture none;
            none.options.native = record->desktopOptions;
            return desktop_->setPicture(screen, none).ok;
        }
        platform::DesktopPicture picture;
        if (record) {
            picture.options.scaling =
                static_cast<platform::PictureScaling>(std::min<std::uint32_t>(record->scalingRaw, 3));
            picture.options.allowClipping = record->allowClipping;
            picture.options.native = record->desktopOptions;
        }
        const auto chosen = record ? choice(*record) : std::nullopt;
        if (chosen || fallback) {
            picture.path = chosen ? *chosen : *fallback;
        } else if (record && !isAppOwnedPicture(record->originalPath)) {
            // None of the user's files is left (or the desktop named a file it lacks, as MATE's
            // default does): the setting goes back as it was, and the desktop shows what it showed
            // before instead of the engine's still.
            picture.path = record->originalPath;
            if (record->darkOriginalPath && !isAppOwnedPicture(*record->darkOriginalPath)) {
                picture.darkPath = *record->darkOriginalPath;
            }
        } else {
            return false;
        }
        if (chosen && record->darkOriginalPath) {
            picture.darkPath =
                choose(*record->darkOriginalPath, record->darkBackupPath.value_or(*record->darkOriginalPath))
                    .value_or(picture.path);
        }
        return setUsersPicture(screen, picture);
    };

    bool restored = false;
    const std::vector<platform::DesktopScreen> current = screens();
    std::set<const ScreenWallpaperRecord*> matched;
    for (const auto& screen : current) {
        const ScreenWallpaperRecord* record = nullptr;
        if (const auto identity = screenIdentity(screen)) {
            for (const auto& r : records) {
                if (r.displayUUID && *r.displayUUID == *identity) {
                    record = &r;
                    break;
                }
            }
        }
        if (!record) {
            for (const auto& r : records) {
                if (r.screenName == screen.name) {
                    record = &r;
                    break;
                }
            }
        }
        if (record) {
            matched.insert(record);
        } else if (!records.empty()) {
            record = &records.front();
        }
        if (giveBack(screen, record)) {
            restored = true;
        }
    }
    // Screens gone since the engine set them keep their setting for when they come back (sway keeps
    // an output's picture by its name): theirs is given back too.
    for (const auto& record : records) {
        if (matched.contains(&record) || !record.displayUUID ||
            (!setHere.empty() && !setHere.contains(*record.displayUUID))) {
            continue;
        }
        giveBack({record.screenName, *record.displayUUID, -1}, &record);
    }
    if (!restored) {
        return false;
    }
    ::unlink(sessionFlagFile_.c_str());
    platform::syncDirectory(backupDir_);
    return true;
}
