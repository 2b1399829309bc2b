#pragma once

#include "engine/ScreenWallpaperRecord.h"
#include "platform/DesktopPictures.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

// Keeps the user's own desktop pictures safe while the engine shows its staged pictures. Before the
// first staged picture of a session reaches the desktop, every screen's picture and options are
// recorded, with a private copy of the picture where its location allows; a restore (at quit, or from
// the watchdog when the engine died) puts them back. The engine and its watchdog share the folder
// "WallpaperSessionBackup" of the support folder and exclude each other with a lock on "guard.lock".
//
// One thread at a time. Its calls wait for the desktop's service and for the guard lock (up to
// kLockDeadline), so in the engine they run only on the desktop's service worker (platform/ServiceWorker.h);
// the watchdog, which has nothing else to do, calls them on its main thread. Every file and desktop failure
// is ignored; the next step works with what exists.
class WallpaperSessionGuard final {
public:
    using ScreensProvider = std::function<std::vector<platform::DesktopScreen>()>;

    // One screen of an apply: the screen, its key for the staged name, and its picture.
    struct ApplyEntry {
        platform::DesktopScreen screen;
        std::string key;
        std::optional<std::filesystem::path> picture;
    };

    // The owner of a session: a process and, when known, its start time (so a reused pid is told apart).
    struct ProcessIdentity {
        pid_t pid = 0;
        std::optional<std::uint64_t> startTime;
    };

    // `desktop`: the desktop's pictures (the running desktop's backend when null). `baseDir`: the
    // engine's folder (the support folder when absent; only then does the migration from the former
    // studio folder run). `screensProvider`: the screens that backup and restore walk (the desktop's
    // when empty).
    explicit WallpaperSessionGuard(std::shared_ptr<platform::DesktopPictures> desktop = nullptr,
                                   std::optional<std::filesystem::path> baseDir = std::nullopt,
                                   ScreensProvider screensProvider = {});

    // The process's guard, made on first use with the defaults.
    static WallpaperSessionGuard& shared();

    // --- The four public operations ---
    // Applies `picture` to every screen of the desktop, keyed by index + "_" + name.
    void applyStaticWallpaperToAllScreens(const std::string& name,
                                          const std::optional<std::filesystem::path>& picture);
    // Backs up the originals (when needed), writes the session flag, stages every entry's picture (or the
    // fallback) in "ActiveBackdrop", brings the other staged files in line and sets the pictures.
    void applyStaticWallpaper(const std::vector<ApplyEntry>& entries,
                              const std::optional<std::filesystem::path>& fallbackPicture,
                              const std::string& fallbackKey);
    // True while every screen still shows the staged picture this process expects on it.
    bool stagedWallpapersStillApplied(const std::vector<platform::DesktopScreen>& screens);
    // Gives the user's pictures back, unless the session belongs to another live engine (or, with an
    // owner pid > 1, to another engine than that owner, told apart by its start time where known).
    // `clearing` empties the expectations. True when at least one screen shows a picture of the user
    // afterwards; the session flag is removed then.
    bool restoreOriginalWallpapers(bool clearing, bool watchdogMode, pid_t ownerPid = 0,
                                   std::optional<std::uint64_t> ownerStartTime = std::nullopt);

    // --- Backup ---
    static void ensurePrivateDirectory(const std::filesystem::path& dir);
    // Removable media and network mounts: recorded by path, never opened (a dead network mount would
    // hang the call), and given back without a look at the file.
    static bool classifyVolumePath(std::string_view path);
    // The desktop's own picture folders: recorded, not copied.
    static bool isSystemWallpaperPath(std::string_view path);
    static bool isUsableOriginalPath(std::string_view path);
    std::optional<std::filesystem::path> backupOriginalPicture(const std::filesystem::path& picture);
    void backupOriginalsIfNeeded();
    // A copy of `picture` in the backup's images under a name of letters and digits only, for a desktop
    // that refuses the picture's own name; none for a file that can't be copied.
    std::optional<std::filesystem::path> plainNamedCopy(const std::filesystem::path& picture);
    // Our picture for a place in the staged folder under `key`; at `fitted` size where the desktop
    // needs that size to fill the place (cropped from the middle as the still's own style would), its
    // name then carrying the size, so that a new size reaches the desktop under a new name.
    std::optional<std::filesystem::path> stagePicture(const std::optional<std::filesystem::path>& picture,
                                                      const std::string& key,
                                                      std::optional<platform::PictureSize> fitted = {});

    // --- File primitives ---
    // A regular file of the user (no link followed), 1 byte to 64 MiB.
    static std::optional<std::string> readFile(const std::filesystem::path& file);
    // Atomic replace that never replaces a symbolic link; the file and its folder are flushed to disk.
    static bool writeFileAtomically(std::string_view bytes, const std::filesystem::path& target);
    static void secureOwnedFile(const std::filesystem::path& file);
    static bool isRegularFile(const std::filesystem::path& file);
    static std::string hashedName(std::string_view path);
    static std::optional<std::string> screenIdentity(const platform::DesktopScreen& screen);
    static std::string screenKey(const platform::DesktopScreen& screen);
    static bool isAppOwnedPicture(std::string_view path);
    static std::optional<pid_t> sessionFlagPid(std::string_view flag);
    static std::optional<std::uint64_t> sessionFlagStartTime(std::string_view flag);
    // "pid=" + pid + "\n" + "start=" + start time + "\n" (the start line only when known).
    static std::string sessionFlagText(const ProcessIdentity& owner);
    // The process's start time (clock ticks after boot, /proc/<pid>/stat); none when it can't be read.
    static std::optional<std::uint64_t> processStartTime(pid_t pid);
    // True while `process` runs: the pid is there, not a zombie and, when a start time is known, the
    // same process.
    static bool processAlive(const ProcessIdentity& process);

    // How long the guard lock is waited for before the body runs without it.
    static constexpr std::chrono::milliseconds kLockDeadline{5000};
    // The largest picture that is copied (backups and staged pictures).
    static constexpr std::uint64_t kMaxPictureBytes = 256ull * 1024 * 1024;

    const std::filesystem::path& baseDir() const { return baseDir_; }
    const std::filesystem::path& backupDir() const { return backupDir_; }
    const std::filesystem::path& imagesDir() const { return imagesDir_; }
    const std::filesystem::path& activeBackdropDir() const { return activeBackdropDir_; }
    const std::filesystem::path& lockFile() const { return lockFile_; }
    const std::filesystem::path& sessionFlagFile() const { return sessionFlagFile_; }
    const std::filesystem::path& originalIndexFile() const { return originalIndexFile_; }
    const std::filesystem::path& imageMapFile() const { return imageMapFile_; }
    const std::filesystem::path& screenRecordsFile() const { return screenRecordsFile_; }
    // The places of the desktop that show a picture (the desktop's own list, not the screens provider).
    std::vector<platform::DesktopScreen> desktopScreens() { return desktop_->screens(); }
    const std::map<std::string, std::filesystem::path>& expectedStagedPictures() const {
        return expectedStagedByScreenKey_;
    }

private:
    template <typename Body> auto withGuardLock(Body&& body);
    void migrateFormerFolder(const std::filesystem::path& supportRoot);
    void applyStagedUnlocked(const std::vector<ApplyEntry>& entries,
                             const std::optional<std::filesystem::path>& fallbackPicture,
                             const std::string& fallbackKey);
    void reconcileStagedFolder(const std::vector<std::filesystem::path>& applied,
                               const std::optional<std::filesystem::path>& fallbackStaged);
    bool stillAppliedUnlocked(const std::vector<platform::DesktopScreen>& screens);
    // Sets one of the user's pictures, under a plain-named copy where the desktop refuses its name.
    bool setUsersPicture(const platform::DesktopScreen& screen, platform::DesktopPicture picture);
    bool restoreUnlocked(bool clearing, bool watchdogMode, const ProcessIdentity& owner);
    std::map<std::string, std::string> readImageMap() const;
    std::vector<ScreenWallpaperRecord> readRecords() const;
    std::vector<platform::DesktopScreen> screens();

    std::shared_ptr<platform::DesktopPictures> desktop_;
    std::filesystem::path baseDir_;
    std::filesystem::path backupDir_;
    std::filesystem::path imagesDir_;
    std::filesystem::path activeBackdropDir_;
    std::filesystem::path lockFile_;
    std::filesystem::path sessionFlagFile_;
    std::filesystem::path originalIndexFile_;
    std::filesystem::path imageMapFile_;
    std::filesystem::path screenRecordsFile_;
    ScreensProvider screensProvider_;
    std::map<std::string, std::filesystem::path> expectedStagedByScreenKey_;
};
