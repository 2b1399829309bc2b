#include "engine/WallpaperSessionGuard.h"
#include "platform/DesktopPicturesFile.h"
#include "platform/Files.h"
#include "tests/engine/MemoryDesktop.h"
#include "tests/support/ProcessTestSupport.h"

#include "tests/support/FileTestSupport.h"

#include <QImage>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <csignal>
#include <fstream>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>

namespace fs = std::filesystem;
using Guard = WallpaperSessionGuard;

using test_support::modeOf;
using test_support::slurp;
using test_support::spit;

namespace {

fs::path home() {
    return fs::path(std::getenv("HOME"));
}

// A live process of ours that is not the test: `sleep`, ended with the object.
struct LiveProcess {
    pid_t pid = -1;
    LiveProcess() {
        char program[] = "/bin/sleep";
        char seconds[] = "60";
        char* argv[] = {program, seconds, nullptr};
        posix_spawn(&pid, program, nullptr, nullptr, argv, nullptr);
    }
    ~LiveProcess() {
        test_support::signalProcess(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
};

ScreenWallpaperRecord record(const std::string& name, const std::string& original, const std::string& backup,
                             std::uint32_t scaling, bool clipping, std::optional<std::string> uuid) {
    ScreenWallpaperRecord r;
    r.screenName = name;
    r.originalPath = original;
    r.backupPath = backup;
    r.scalingRaw = scaling;
    r.allowClipping = clipping;
    r.displayUUID = std::move(uuid);
    return r;
}

class GuardTest : public testing::Test {
protected:
    void SetUp() override {
        desktop = std::make_shared<MemoryDesktop>();
        base = home() / testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    Guard makeGuard() { return Guard(desktop, base); }

    std::vector<ScreenWallpaperRecord> records(const Guard& guard) {
        return decodeScreenWallpaperRecords(slurp(guard.screenRecordsFile()))
            .value_or(std::vector<ScreenWallpaperRecord>{});
    }
    nlohmann::json imageMap(const Guard& guard) { return nlohmann::json::parse(slurp(guard.imageMapFile())); }

    std::shared_ptr<MemoryDesktop> desktop;
    fs::path base;
};

} // namespace

// ---------------------------------------------------------------------------------------------------
// File primitives and texts

TEST(GuardFiles, ReadFileTakesOnlyTheUsersRegularFilesOfOneByteTo64MiB) {
    const fs::path dir = home() / "reads";
    spit(dir / "plain", "hello");
    spit(dir / "empty", "");
    fs::create_symlink(dir / "plain", dir / "link");
    fs::create_directories(dir / "folder");
    ::mkfifo((dir / "pipe").c_str(), 0600);
    spit(dir / "huge", "");
    fs::resize_file(dir / "huge", 64ull * 1024 * 1024 + 1);
    spit(dir / "largest", "");
    fs::resize_file(dir / "largest", 64ull * 1024 * 1024);

    EXPECT_EQ(Guard::readFile(dir / "plain"), "hello");
    EXPECT_EQ(Guard::readFile(dir / "largest")->size(), 64u * 1024 * 1024);
    for (const char* refused : {"empty", "link", "folder", "pipe", "huge", "missing"}) {
        EXPECT_FALSE(Guard::readFile(dir / refused)) << refused;
    }
    if (::getuid() == 0) {
        spit(dir / "theirs", "not ours");
        ASSERT_EQ(::chown((dir / "theirs").c_str(), 65534, 65534), 0);
        EXPECT_FALSE(Guard::readFile(dir / "theirs"));
    }
}

TEST(GuardFiles, WriteNeverReplacesALinkAndLeavesAPrivateFile) {
    const fs::path dir = home() / "writes";
    spit(dir / "target", "kept");
    fs::create_symlink(dir / "target", dir / "link");
    EXPECT_FALSE(Guard::writeFileAtomically("new", dir / "link"));
    EXPECT_TRUE(fs::is_symlink(dir / "link"));
    EXPECT_EQ(slurp(dir / "target"), "kept");

    EXPECT_TRUE(Guard::writeFileAtomically("fresh", dir / "file"));
    EXPECT_EQ(slurp(dir / "file"), "fresh");
    EXPECT_EQ(modeOf(dir / "file"), 0600u);
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) {
        ++entries;
    }
    EXPECT_EQ(entries, 3u); // target, link, file: no temporary left
}

TEST(GuardTexts, SessionFlagPid) {
    const std::vector<std::pair<std::string, std::optional<pid_t>>> cases = {
        {"pid=4321\n", 4321},
        {"  pid=  77  \n", 77},
        {"junk\n\npid=55\n", 55},
        {"pid=+44\n", 44},
        {"pid=12\npid=34\n", 12},
        {"pid=0\n", std::nullopt},
        {"pid=1\n", std::nullopt},
        {"pid=-5\n", std::nullopt},
        {"pid=\npid=9\n", std::nullopt},
        {"pid=abc\n", std::nullopt},
        {"pid=12x\n", std::nullopt},
        {"pid=99999999999\n", std::nullopt},
        {"pid=\xff\n", std::nullopt},
        {"", std::nullopt},
        {"no pid here", std::nullopt},
    };
    for (const auto& [flag, pid] : cases) {
        EXPECT_EQ(Guard::sessionFlagPid(flag), pid) << flag;
    }
    EXPECT_EQ(Guard::sessionFlagStartTime("pid=5\nstart=123456\n"), 123456u);
    EXPECT_EQ(Guard::sessionFlagStartTime("pid=5\n"), std::nullopt);
    EXPECT_EQ(Guard::sessionFlagText({42, 99}), "pid=42\nstart=99\n");
}

TEST(GuardTexts, PathClassification) {
    const std::string uid = std::to_string(::getuid());
    const std::vector<std::pair<std::string, bool>> volumes = {
        {"/media/user/USB/sea.jpg", true},
        {"/run/media/user/disk/sea.jpg", true},
        {"/mnt/share/sea.jpg", true},
        {"/run/user/" + uid + "/gvfs/smb-share:server=nas/sea.jpg", true},
        {"/mediafiles/sea.jpg", false},
        {home().string() + "/Pictures/sea.jpg", false},
        {"/usr/share/backgrounds/sea.jpg", false},
    };
    for (const auto& [path, expected] : volumes) {
        EXPECT_EQ(Guard::classifyVolumePath(path), expected) << path;
    }
    EXPECT_TRUE(Guard::isSystemWallpaperPath("/usr/share/backgrounds/gnome/adwaita-l.jpg"));
    EXPECT_TRUE(Guard::isSystemWallpaperPath("/usr/share/wallpapers/Next/contents/images/1920x1080.png"));
    EXPECT_FALSE(Guard::isSystemWallpaperPath("/usr/share/BACKGROUNDS/x.jpg"));

    for (const char* ours :
         {"/home/u/.local/share/Nimbrel/WallpaperSessionBackup/ActiveBackdrop/Active_Backdrop_0_x.jpg",
          "/opt/Nimbrel.app/pic.jpg", "/usr/share/nimbrel/themes/koi/still.jpg",
          "/home/u/.local/share/Nimbrel/Themes/pack/bg.png", "/tmp/WALLPAPER_STATIC_4K.png"}) {
        EXPECT_TRUE(Guard::isAppOwnedPicture(ours)) << ours;
    }
    EXPECT_FALSE(Guard::isAppOwnedPicture("/home/u/Pictures/nimbrel-fan-art.jpg"));
    // Removable pictures are usable without a look at the file; others must exist.
    EXPECT_TRUE(Guard::isUsableOriginalPath("/media/user/USB/gone.jpg"));
    EXPECT_FALSE(Guard::isUsableOriginalPath(home().string() + "/gone.jpg"));
    EXPECT_FALSE(Guard::isUsableOriginalPath(""));
}

TEST(GuardTexts, HashedNameIsStableAndComposed) {
    const std::string composed = "/home/u/caf\xc3\xa9.jpg";
    const std::string decomposed = "/home/u/cafe\xcc\x81.jpg";
    EXPECT_EQ(Guard::hashedName(composed), Guard::hashedName(decomposed));
    EXPECT_EQ(Guard::hashedName(composed).size(), 16u);
    EXPECT_NE(Guard::hashedName("/a/sea.jpg"), Guard::hashedName("/b/sea.jpg"));
    EXPECT_EQ(Guard::hashedName(""), "cbf29ce484222325");
}

// ---------------------------------------------------------------------------------------------------
// Backup

TEST_F(GuardTest, BackupRecordsEveryScreenAndCopiesWhatItMay) {
    const fs::path mine = home() / "Pictures" / "sea.jpg";
    spit(mine, "my sea");
    const fs::path linked = home() / "link.jpg";
    fs::create_symlink(mine, linked);
    desktop->addScreen("HDMI-1", "hdmi", mine);
    desktop->addScreen("DP-1", "dp", "/usr/share/backgrounds/debian.png");
    desktop->addScreen("DP-2", "dp2", "/media/user/USB/holiday.jpg");
    desktop->addScreen("DP-3", "dp3", linked);
    desktop->addScreen("DP-4", "dp4",
                       (base / "WallpaperSessionBackup/ActiveBackdrop/active_backdrop_0_x.jpg").string());
    desktop->pictures["hdmi"].options = {
        platform::PictureScaling::none, false, {{"picture-options", "centered"}}};
    desktop->pictures["hdmi"].darkPath = mine;

    Guard guard = makeGuard();
    guard.backupOriginalsIfNeeded();

    const auto list = records(guard);
    ASSERT_EQ(list.size(), 4u); // the engine's own picture gets no record
    const fs::path copy = guard.imagesDir() / (Guard::hashedName(mine.string()) + "_sea.jpg");
    EXPECT_EQ(list[0].screenName, "HDMI-1");
    EXPECT_EQ(list[0].displayUUID, "hdmi");
    EXPECT_EQ(list[0].originalPath, mine.string());
    EXPECT_EQ(list[0].backupPath, copy.string());
    EXPECT_EQ(list[0].darkBackupPath, copy.string());
    EXPECT_EQ(list[0].scalingRaw, 2u);
    EXPECT_FALSE(list[0].allowClipping);
    EXPECT_EQ(list[0].desktopOptions.at("picture-options"), "centered");
    EXPECT_EQ(slurp(copy), "my sea");
    EXPECT_EQ(modeOf(copy), 0600u);
    // System folders are recorded, not copied; removable media never opened; a link not followed.
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(list[i].backupPath, list[i].originalPath) << list[i].screenName;
    }
    EXPECT_EQ(imageMap(guard), nlohmann::json({{mine.string(), copy.string()}}));
    EXPECT_EQ(modeOf(guard.backupDir()), 0700u);
}

TEST_F(GuardTest, AnExistingCopyIsReusedAndOurOwnScreensKeepTheBackup) {
    const fs::path mine = home() / "sea.jpg";
    spit(mine, "first");
    desktop->addScreen("A", "a", mine);
    Guard guard = makeGuard();
    guard.backupOriginalsIfNeeded();
    spit(mine, "changed");
    guard.backupOriginalsIfNeeded();
    EXPECT_EQ(slurp(guard.imagesDir() / (Guard::hashedName(mine.string()) + "_sea.jpg")), "first");

    // Screens that show only the engine's pictures leave the stored backup alone.
    const std::string before = slurp(guard.screenRecordsFile());
    desktop->pictures["a"].path = guard.activeBackdropDir() / "active_backdrop_0_t.jpg";
    guard.backupOriginalsIfNeeded();
    EXPECT_EQ(slurp(guard.screenRecordsFile()), before);
}

TEST_F(GuardTest, AStaleSessionOrANewUserPictureIsBackedUpAgainKeepingOtherScreens) {
    const fs::path first = home() / "first.jpg";
    const fs::path second = home() / "second.jpg";
    spit(first, "1");
    spit(second, "2");
    desktop->addScreen("A", "a", first);
    desktop->addScreen("B", "b", first);
    Guard guard = makeGuard();
    guard.backupOriginalsIfNeeded();
    // A flag left by an engine that is gone, screen B now showing ours, screen A a new picture of the user.
    Guard::writeFileAtomically("pid=999999\n", guard.sessionFlagFile());
    desktop->pictures["b"].path = guard.activeBackdropDir() / "active_backdrop_1_t.jpg";
    desktop->pictures["a"].path = second;
    guard.backupOriginalsIfNeeded();
    const auto list = records(guard);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].displayUUID, "a");
    EXPECT_EQ(list[0].originalPath, second.string());
    EXPECT_EQ(list[1].displayUUID, "b");
    EXPECT_EQ(list[1].originalPath, first.string());
    EXPECT_EQ(imageMap(guard).size(), 2u);
}

// ---------------------------------------------------------------------------------------------------
// Staging and apply

TEST_F(GuardTest, ApplyStagesPrivateCopiesWritesTheFlagAndSetsEachScreenOnce) {
    const fs::path theme = home() / "theme" / "still.png";
    const fs::path bare = home() / "theme" / "bare";
    spit(theme, "theme picture");
    spit(bare, "no extension");
    desktop->addScreen("A", "a", (home() / "mine.jpg").string());
    desktop->addScreen("B", "b");
    Guard guard = makeGuard();
    guard.applyStaticWallpaper(
        {{desktop->screenList[0], "0_my th\xc3\xa9me/x.y", theme}, {desktop->screenList[1], "1_t", bare}},
        theme, "0_t");

    const fs::path stagedA = guard.activeBackdropDir() / "active_backdrop_0_my_th_me_x_y.png";
    const fs::path stagedB = guard.activeBackdropDir() / "active_backdrop_1_t.jpg";
    EXPECT_EQ(slurp(stagedA), "theme picture");
    EXPECT_EQ(slurp(stagedB), "no extension");
    EXPECT_EQ(modeOf(stagedA), 0600u);
    EXPECT_EQ(desktop->shown("a"), stagedA.string());
    EXPECT_EQ(desktop->shown("b"), stagedB.string());
    EXPECT_EQ(desktop->pictures["a"].options.scaling, platform::PictureScaling::proportionallyUpOrDown);
    EXPECT_TRUE(desktop->pictures["a"].options.allowClipping);
    const auto flag = Guard::readFile(guard.sessionFlagFile());
    ASSERT_TRUE(flag);
    EXPECT_EQ(Guard::sessionFlagPid(*flag), ::getpid());
    EXPECT_EQ(Guard::sessionFlagStartTime(*flag), Guard::processStartTime(::getpid()));
    EXPECT_TRUE(guard.stagedWallpapersStillApplied(desktop->screenList));

    // Again: copied again, but no screen is set a second time.
    spit(theme, "theme picture v2");
    const std::size_t calls = desktop->calls.size();
    guard.applyStaticWallpaper(
        {{desktop->screenList[0], "0_my th\xc3\xa9me/x.y", theme}, {desktop->screenList[1], "1_t", bare}},
        theme, "0_t");
    EXPECT_EQ(slurp(stagedA), "theme picture v2");
    EXPECT_EQ(desktop->calls.size(), calls);
}

// A desktop that shows pictures unscaled gets the still at its size, cut from the middle of the still
// scaled to cover it; a file that isn't a picture is copied as it is.
TEST_F(GuardTest, APlaceThatNeedsItsSizeGetsTheStillCutToThatSize) {
    const fs::path theme = home() / "theme" / "wide.png";
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    for (int y = 0; y < 200; ++y) {
        for (int x = 100; x < 300; ++x) {
            wide.setPixel(x, y, qRgb(0, 0, 255));
        }
    }
    fs::create_directories(theme.parent_path());
    ASSERT_TRUE(wide.save(QString::fromStdString(theme.string())));
    const fs::path bare = home() / "theme" / "notes.png";
    spit(bare, "not a picture");
    desktop->addScreen("A", "a");
    desktop->addScreen("B", "b");
    desktop->addScreen("C", "c");
    desktop->fittedSizes["a"] = {100, 100};
    desktop->fittedSizes["c"] = {100, 100};
    Guard guard = makeGuard();
    guard.applyStaticWallpaper({{desktop->screenList[0], "0_t", theme},
                                {desktop->screenList[1], "1_t", theme},
                                {desktop->screenList[2], "2_t", bare}},
                               theme, "0_t");

    const QImage fitted(QString::fromStdString(desktop->shown("a")));
    ASSERT_EQ(fitted.size(), QSize(100, 100));
    for (const QPoint point : {QPoint(1, 1), QPoint(50, 50), QPoint(98, 98)}) {
        EXPECT_EQ(fitted.pixel(point), qRgb(0, 0, 255)) << point.x() << "," << point.y();
    }
    EXPECT_EQ(QImage(QString::fromStdString(desktop->shown("b"))).size(), QSize(400, 200));
    EXPECT_EQ(slurp(desktop->shown("c")), "not a picture");
    EXPECT_TRUE(guard.stagedWallpapersStillApplied(desktop->screenList));
}

// A desktop keeps showing the picture it loaded while it is given the same name again: a new size
// comes under a new name, and the earlier size's file goes once the desktop shows the new one (while
// it can't be told, the earlier name shows the current still).
TEST_F(GuardTest, APlaceThatChangesSizeGetsTheStillAtItsNewSizeUnderANewName) {
    const fs::path theme = home() / "theme" / "wide.png";
    QImage wide(400, 200, QImage::Format_RGB32);
    wide.fill(Qt::red);
    fs::create_directories(theme.parent_path());
    ASSERT_TRUE(wide.save(QString::fromStdString(theme.string())));
    desktop->addScreen("A", "a");
    desktop->fittedSizes["a"] = {100, 100};
    Guard guard = makeGuard();
    const auto apply = [&] {
        guard.applyStaticWallpaper({{desktop->screenList[0], "0_t", theme}}, theme, "0_t");
    };
    apply();
    const fs::path first = desktop->shown("a");
    ASSERT_EQ(QImage(QString::fromStdString(first.string())).size(), QSize(100, 100));

    desktop->fittedSizes["a"] = {60, 40};
    desktop->failingScreens.insert("a");
    apply();
    EXPECT_EQ(desktop->shown("a"), first);
    EXPECT_EQ(QImage(QString::fromStdString(first.string())).size(), QSize(60, 40))
        << "the name the desktop still shows holds the current still";

    desktop->failingScreens.clear();
    apply();
    const fs::path second = desktop->shown("a");
    EXPECT_NE(second, first);
    EXPECT_EQ(second.parent_path(), guard.activeBackdropDir());
    EXPECT_EQ(QImage(QString::fromStdString(second.string())).size(), QSize(60, 40));
    EXPECT_FALSE(fs::exists(first)) << "the earlier size's file is gone";
    EXPECT_TRUE(guard.stagedWallpapersStillApplied(desktop->screenList));

    const std::size_t calls = desktop->calls.size();
    apply();
    EXPECT_EQ(desktop->calls.size(), calls) << "the same size is not set again";
    EXPECT_TRUE(fs::exists(second));
}

TEST_F(GuardTest, ReconcilingBringsStaleStagedFilesInLineOrRemovesThem) {
    const fs::path png = home() / "a.png";
    const fs::path jpg = home() / "b.jpg";
    spit(png, "png content");
    spit(jpg, "jpg content");
    desktop->addScreen("A", "a");
    desktop->addScreen("B", "b");
    Guard guard = makeGuard();
    const fs::path dir = guard.activeBackdropDir();
    spit(dir / "active_backdrop_2_old.png", "stale");
    spit(dir / "active_backdrop_1_old.jpg", "stale");
    spit(dir / "active_backdrop_5_old.gif", "stale");
    spit(dir / ".stage_leftover.png", "temporary");
    guard.applyStaticWallpaper({{desktop->screenList[0], "0_t", png}, {desktop->screenList[1], "1_t", jpg}},
                               png, "0_t");
    EXPECT_EQ(slurp(dir / "active_backdrop_2_old.png"), "png content");
    EXPECT_EQ(slurp(dir / "active_backdrop_1_old.jpg"), "jpg content");
    EXPECT_FALSE(fs::exists(dir / "active_backdrop_5_old.gif"));
    EXPECT_TRUE(fs::exists(dir / ".stage_leftover.png"));

    // Nothing to stage at all: nothing is set, every unkept staged file goes, the flag is written.
    ::unlink(guard.sessionFlagFile().c_str());
    desktop->calls.clear();
    guard.applyStaticWallpaper({{desktop->screenList[0], "0_u", home() / "missing.png"}}, std::nullopt,
                               "0_u");
    EXPECT_TRUE(desktop->calls.empty());
    EXPECT_FALSE(fs::exists(dir / "active_backdrop_0_t.png"));
    EXPECT_TRUE(fs::exists(dir / ".stage_leftover.png"));
    EXPECT_TRUE(Guard::readFile(guard.sessionFlagFile()));
}

TEST_F(GuardTest, StillAppliedAnswers) {
    const fs::path theme = home() / "still.png";
    spit(theme, "x");
    desktop->addScreen("A", "a", (home() / "mine.jpg").string());
    Guard guard = makeGuard();
    EXPECT_FALSE(guard.stagedWallpapersStillApplied(desktop->screenList)); // nothing applied here
    guard.applyStaticWallpaperToAllScreens("t", theme);
    EXPECT_TRUE(guard.stagedWallpapersStillApplied(desktop->screenList));
    EXPECT_TRUE(guard.stagedWallpapersStillApplied({}));
    EXPECT_FALSE(guard.stagedWallpapersStillApplied({{"New", "new"}}));
    desktop->pictures.erase("a");
    EXPECT_FALSE(guard.stagedWallpapersStillApplied(desktop->screenList));

    // A failed set keeps the expectation, so the next test says false and the caller applies again.
    desktop->failingScreens.insert("a");
    desktop->pictures["a"].path = home() / "mine.jpg";
    guard.applyStaticWallpaperToAllScreens("t", theme);
    EXPECT_FALSE(guard.stagedWallpapersStillApplied(desktop->screenList));
    EXPECT_EQ(guard.expectedStagedPictures().size(), 1u);
}

// ---------------------------------------------------------------------------------------------------
// Restore

TEST_F(GuardTest, RestoreGivesBackTheOriginalsWithTheirOptionsAndEndsTheSession) {
    const fs::path mine = home() / "sea.jpg";
    const fs::path theme = home() / "still.png";
    spit(mine, "my sea");
    spit(theme, "theme");
    desktop->addScreen("A", "a", mine);
    desktop->pictures["a"].options = {platform::PictureScaling::axesIndependently, true, {{"FillMode", "0"}}};
    Guard guard = makeGuard();
    guard.applyStaticWallpaperToAllScreens("t", theme);
    ASSERT_NE(desktop->shown("a"), mine.string());

    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), mine.string());
    EXPECT_EQ(desktop->pictures["a"].options,
              (platform::DesktopPictureOptions{
                  platform::PictureScaling::axesIndependently, true, {{"FillMode", "0"}}}));
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
    EXPECT_TRUE(guard.expectedStagedPictures().empty());
    // No flag: nothing is set.
    const std::size_t calls = desktop->calls.size();
    EXPECT_FALSE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->calls.size(), calls);
}

// A desktop state without a picture file but with settings of its own (Plasma's default wallpaper, a
// slideshow): recorded with those settings and given back with them, at quit as after a kill.
TEST_F(GuardTest, AStateWithoutAPictureFileComesBackWithItsSettings) {
    const fs::path theme = home() / "still.png";
    spit(theme, "theme");
    desktop->addScreen("A", "a");
    desktop->addScreen("B", "b");
    const std::map<std::string, std::string> slideshow = {{"wallpaperPlugin", "org.kde.slideshow"},
                                                          {"pluginSettings", R"({"SlideInterval":600})"}};
    desktop->pictures["a"] = {{}, {}, {platform::PictureScaling::proportionallyUpOrDown, true, slideshow}};
    desktop->pictures["b"] = {{},
                              {},
                              {platform::PictureScaling::proportionallyUpOrDown,
                               true,
                               {{"wallpaperPlugin", "org.kde.image"}, {"imageSettings", "{}"}}}};
    const auto before = desktop->pictures;
    {
        Guard guard = makeGuard();
        guard.applyStaticWallpaperToAllScreens("t", theme);
        ASSERT_FALSE(desktop->shown("a").empty());
    }
    // A new guard, that knows only the files (as the watchdog's after a kill).
    Guard guard = makeGuard();
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    ASSERT_EQ(desktop->calls.size(), 4u);
    for (const char* screen : {"a", "b"}) {
        EXPECT_TRUE(desktop->calls[2].screen == screen || desktop->calls[3].screen == screen);
    }
    for (const auto& call : {desktop->calls[2], desktop->calls[3]}) {
        EXPECT_TRUE(call.picture.path.empty());
        EXPECT_EQ(call.picture.options.native, before.at(call.screen).options.native) << call.screen;
    }
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
}

// A desktop that lists its screens but answers nothing about their pictures (a busy Plasma shell)
// has not taken the state back: the session stays open for the next restore, which puts it back.
TEST_F(GuardTest, ADesktopThatDoesNotAnswerKeepsTheSessionUntilTheStateIsBack) {
    const fs::path theme = home() / "still.png";
    spit(theme, "theme");
    desktop->addScreen("A", "a");
    const std::map<std::string, std::string> slideshow = {{"wallpaperPlugin", "org.kde.slideshow"},
                                                          {"pluginSettings", R"({"SlideInterval":600})"}};
    desktop->pictures["a"] = {{}, {}, {platform::PictureScaling::proportionallyUpOrDown, true, slideshow}};
    Guard guard = makeGuard();
    guard.applyStaticWallpaperToAllScreens("t", theme);
    const std::string still = desktop->shown("a");
    ASSERT_FALSE(still.empty());

    desktop->picturesUnanswered = true;
    EXPECT_FALSE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_TRUE(fs::exists(guard.sessionFlagFile()));
    EXPECT_EQ(desktop->shown("a"), still);

    desktop->picturesUnanswered = false;
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_TRUE(desktop->shown("a").empty());
    EXPECT_EQ(desktop->pictures.count("a"), 0u);
    EXPECT_EQ(desktop->calls.back().picture.options.native, slideshow);
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
}

// A screen removed while the engine ran gets its picture back as well (the desktop keeps it for when
// the screen returns).
TEST_F(GuardTest, AScreenGoneSinceTheApplyGetsItsPictureBackToo) {
    const fs::path a = home() / "a.jpg";
    const fs::path b = home() / "b.jpg";
    const fs::path theme = home() / "still.png";
    spit(a, "a");
    spit(b, "b");
    spit(theme, "theme");
    desktop->addScreen("A", "a", a);
    desktop->addScreen("B", "b", b);
    Guard guard = makeGuard();
    guard.applyStaticWallpaperToAllScreens("t", theme);
    ASSERT_NE(desktop->shown("b"), b.string());
    desktop->screenList.pop_back(); // B unplugged

    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), a.string());
    EXPECT_EQ(desktop->shown("b"), b.string());
}

// A desktop that refuses a picture's name at the restore gets the same picture under a plain name of
// the backup folder, with its options; the session ends as after any restore.
TEST_F(GuardTest, ARefusedNameIsRestoredFromAPlainNamedCopy) {
    const fs::path beach = home() / "beach (1).jpg";
    const fs::path tom = home() / "Tom's holiday.png";
    const fs::path theme = home() / "still.png";
    spit(beach, "beach");
    spit(tom, "tom");
    spit(theme, "theme");
    desktop->addScreen("A", "a", beach);
    desktop->addScreen("B", "b", tom);
    desktop->pictures["b"].options = {platform::PictureScaling::none, true, {{"mode", "center"}}};
    Guard guard = makeGuard();
    guard.applyStaticWallpaperToAllScreens("t", theme);
    desktop->refusedCharacters = "()'";

    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    for (const auto& [screen, original, bytes] :
         {std::tuple{"a", beach, "beach"}, std::tuple{"b", tom, "tom"}}) {
        const fs::path shown = desktop->shown(screen);
        EXPECT_EQ(shown.parent_path(), guard.imagesDir()) << screen;
        EXPECT_EQ(shown.filename().string().find_first_of("()' "), std::string::npos) << shown;
        EXPECT_EQ(shown.extension(), original.extension());
        EXPECT_EQ(slurp(shown), bytes);
    }
    EXPECT_EQ(desktop->pictures["b"].options,
              (platform::DesktopPictureOptions{platform::PictureScaling::none, true, {{"mode", "center"}}}));
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
}

// With the file-backed desktop: a screen that showed no picture shows none again, its entry as it
// was, and the session ends; a later session does not bring back a picture the user has removed since.
TEST_F(GuardTest, ScreensWithoutAPictureGetNoPictureBackAndTheSessionEnds) {
    const fs::path mine = home() / "mine.jpg";
    const fs::path theme = home() / "still.png";
    spit(mine, "mine");
    spit(theme, "theme");
    const fs::path file = base / "desktop.json";
    const auto mapping = [&file] { return nlohmann::json::parse(slurp(file)); };
    struct Case {
        const char* what;
        nlohmann::json before;
    };
    const std::vector<Case> cases = {
        {"one screen without a picture", {{"A", mine.string()}}},
        // The backup of the first case holds a picture of A, which the user has removed since.
        {"no picture anywhere", nlohmann::json::object()},
    };
    auto files = std::make_shared<platform::DesktopPicturesFile>(file, std::vector<std::string>{"A", "B"});
    Guard guard(files, base);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        spit(file, c.before.dump());
        guard.applyStaticWallpaperToAllScreens("t", theme);
        ASSERT_TRUE(fs::exists(guard.sessionFlagFile()));
        ASSERT_NE(files->picture({"B", "B", -1}), std::nullopt);

        EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
        EXPECT_EQ(mapping(), c.before);
        EXPECT_EQ(files->picture({"B", "B", -1}), std::nullopt);
        EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));
    }
}

TEST_F(GuardTest, RestoreOwnerRule) {
    const fs::path mine = home() / "sea.jpg";
    const fs::path theme = home() / "still.png";
    spit(mine, "my sea");
    spit(theme, "theme");
    desktop->addScreen("A", "a", mine);
    LiveProcess other;
    ASSERT_GT(other.pid, 1);
    const auto otherStart = Guard::processStartTime(other.pid);
    ASSERT_TRUE(otherStart);
    const auto self = Guard::processStartTime(::getpid());

    struct Case {
        const char* what;
        std::string flag;
        bool watchdog;
        pid_t owner;
        std::optional<std::uint64_t> ownerStart;
        bool restores;
    };
    const std::vector<Case> cases = {
        {"our own flag at quit", Guard::sessionFlagText({::getpid(), self}), false, 0, {}, true},
        {"an engine that is gone", "pid=999999\n", false, 0, {}, true},
        {"another engine that runs", Guard::sessionFlagText({other.pid, otherStart}), false, 0, {}, false},
        {"a reused pid", Guard::sessionFlagText({other.pid, *otherStart + 1}), false, 0, {}, true},
        {"watchdog, engine alive", Guard::sessionFlagText({other.pid, otherStart}), true, other.pid,
         otherStart, false},
        {"watchdog, engine gone", "pid=999999\nstart=5\n", true, 999999, 5, true},
        {"watchdog, another engine's flag", "pid=999998\n", true, 999999, {}, false},
        {"watchdog, pid reused by another engine", "pid=999999\nstart=6\n", true, 999999, 5, false},
        {"watchdog, reused pid now alive", Guard::sessionFlagText({other.pid, *otherStart + 1}), true,
         other.pid, *otherStart + 1, true},
        {"a flag without a pid", "garbage\n", true, 999999, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        desktop->pictures["a"] = platform::DesktopPicture{mine, {}, {}};
        Guard guard = makeGuard();
        guard.applyStaticWallpaperToAllScreens("t", theme);
        desktop->pictures["a"].path = guard.activeBackdropDir() / "active_backdrop_0_t.png";
        ASSERT_TRUE(Guard::writeFileAtomically(c.flag, guard.sessionFlagFile()));
        EXPECT_EQ(guard.restoreOriginalWallpapers(true, c.watchdog, c.owner, c.ownerStart), c.restores);
        EXPECT_EQ(desktop->shown("a") == mine.string(), c.restores);
        EXPECT_EQ(fs::exists(guard.sessionFlagFile()), !c.restores);
        // A blocked restore changes nothing, the expectations included.
        EXPECT_EQ(guard.expectedStagedPictures().empty(), c.restores);
        ::unlink(guard.sessionFlagFile().c_str());
    }
}

TEST_F(GuardTest, RestoreChoosesRecordsAndFallbacks) {
    const fs::path mine = home() / "sea.jpg";
    spit(mine, "my sea");
    Guard guard = makeGuard();
    const fs::path copy = guard.imagesDir() / "copy_lake.jpg";
    spit(copy, "lake copy");
    const fs::path staged = guard.activeBackdropDir() / "active_backdrop_0_t.jpg";
    const auto writeState = [&](const std::vector<ScreenWallpaperRecord>& list, const nlohmann::json& map) {
        Guard::writeFileAtomically(encodeScreenWallpaperRecords(list), guard.screenRecordsFile());
        Guard::writeFileAtomically(map.dump(), guard.imageMapFile());
        Guard::writeFileAtomically("pid=999999\n", guard.sessionFlagFile());
    };
    const auto reset = [&] {
        desktop->screenList.clear();
        desktop->pictures.clear();
    };

    // By identity, then by name, then the first record.
    reset();
    desktop->addScreen("Same", "x", staged);
    desktop->addScreen("Same", "", staged);
    desktop->addScreen("Other", "", staged);
    writeState(
        {record("Left", home().string() + "/lost.jpg", copy.string(), 1, false, "x"),
         record("Same", mine.string(), mine.string(), 2, true, std::nullopt),
         record("Right", "/media/user/USB/away.jpg", "/media/user/USB/away.jpg", 0, true, std::nullopt)},
        nlohmann::json::object());
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("x"), copy.string()); // the original is gone: its copy
    EXPECT_EQ(desktop->pictures["x"].options.scaling, platform::PictureScaling::axesIndependently);
    EXPECT_EQ(desktop->shown(""), mine.string());

    // No records, a map: every screen takes the map's picture with scaling 3 and clipping.
    reset();
    desktop->addScreen("A", "a", staged);
    writeState({}, {{home().string() + "/lost.jpg", copy.string()}});
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), copy.string());
    EXPECT_EQ(desktop->pictures["a"].options, platform::DesktopPictureOptions{});

    // A picture on removable media comes back without a look at the file.
    reset();
    desktop->addScreen("A", "a", staged);
    writeState({record("A", "/media/user/USB/away.jpg", "/media/user/USB/away.jpg", 3, true, "a")},
               nlohmann::json::object());
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), "/media/user/USB/away.jpg");

    // Nothing of the user's left to show, not even a copy: the setting as it was, never our still.
    reset();
    desktop->addScreen("A", "a", staged);
    writeState(
        {record("A", "/usr/share/backgrounds/gone.png", "/usr/share/backgrounds/gone.png", 3, true, "a")},
        nlohmann::json::object());
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), "/usr/share/backgrounds/gone.png");
    EXPECT_FALSE(fs::exists(guard.sessionFlagFile()));

    // A screen showing a picture of the user already keeps it; one that can't be set leaves the flag.
    reset();
    desktop->addScreen("A", "a", home().string() + "/chosen-meanwhile.jpg");
    writeState({record("A", mine.string(), mine.string(), 3, true, "a")}, nlohmann::json::object());
    EXPECT_TRUE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_EQ(desktop->shown("a"), home().string() + "/chosen-meanwhile.jpg");
    reset();
    desktop->addScreen("A", "a", staged);
    desktop->failingScreens.insert("a");
    writeState({record("A", mine.string(), mine.string(), 3, true, "a")}, nlohmann::json::object());
    EXPECT_FALSE(guard.restoreOriginalWallpapers(true, false));
    EXPECT_TRUE(fs::exists(guard.sessionFlagFile()));
}

TEST_F(GuardTest, TheFormerStudioFolderIsCopiedOnceIntoAnEmptyBackup) {
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path former = data / "VelmoraStudio" / "WallpaperSessionBackup";
    spit(former / "ScreenBackup.json", "[]");
    spit(former / "ImageMap.json", "{}");
    spit(former / "OriginalIndex.plist", "index");
    spit(former / "images" / "a_sea.jpg", "sea copy");
    const fs::path backup = data / "Nimbrel" / "WallpaperSessionBackup";
    spit(backup / "images" / "b_hill.jpg", "kept");
    spit(former / "images" / "b_hill.jpg", "former");

    {
        Guard guard(desktop);
        EXPECT_EQ(slurp(guard.originalIndexFile()), "index");
        EXPECT_EQ(slurp(guard.screenRecordsFile()), "[]");
        EXPECT_EQ(slurp(guard.imagesDir() / "a_sea.jpg"), "sea copy");
        EXPECT_EQ(slurp(guard.imagesDir() / "b_hill.jpg"), "kept");
    }
    // With a backup of its own (or a base folder given), nothing is copied again.
    spit(former / "images" / "c_new.jpg", "new");
    Guard again(desktop);
    EXPECT_FALSE(fs::exists(again.imagesDir() / "c_new.jpg"));
    Guard elsewhere(desktop, base);
    EXPECT_FALSE(fs::exists(elsewhere.originalIndexFile()));
    EXPECT_TRUE(fs::exists(former / "OriginalIndex.plist"));
}

TEST(ScreenWallpaperRecordCoding, RoundTripAndStrictKeys) {
    const std::vector<ScreenWallpaperRecord> list = {
        {"HDMI-1", "/a.jpg", "/b.jpg", 1, false, "uuid", "/d.jpg", "/e.jpg", {{"picture-options", "zoom"}}},
        record("DP-1", "/c.jpg", "/c.jpg", 3, true, std::nullopt)};
    const std::string encoded = encodeScreenWallpaperRecords(list);
    EXPECT_EQ(decodeScreenWallpaperRecords(encoded), list);
    EXPECT_EQ(nlohmann::json::parse(encoded)[1].contains("displayUUID"), false);
    EXPECT_TRUE(decodeScreenWallpaperRecords(
        R"([{"screenName":"A","originalPath":"/a","backupPath":"/a","scalingRaw":3,"allowClipping":true,"extra":1}])"));
    for (
        const char* bad :
        {R"([{"screenName":"A","originalPath":"/a","backupPath":"/a","scalingRaw":3}])",
         R"([{"screenName":"A","originalPath":"/a","backupPath":"/a","scalingRaw":-1,"allowClipping":true}])",
         R"([{"screenName":1,"originalPath":"/a","backupPath":"/a","scalingRaw":3,"allowClipping":true}])",
         R"({"screenName":"A"})", "not json"}) {
        EXPECT_FALSE(decodeScreenWallpaperRecords(bad)) << bad;
    }
}
