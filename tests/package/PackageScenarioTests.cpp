// The Debian package as a user's system meets it: installed with apt into a fresh root of this
// system's release (package-root, beside this file), its engine started from there shows the scene,
// the tray icon and the studio as the build's own programs do on the same desktop, draws its scene as
// the background of a headless sway run by an ordinary user, and removing the package leaves no file
// of it behind.
#include "tests/support/ProcessTestSupport.h"
#include "tests/support/SwaySession.h"
#include "tests/system/DesktopSession.h"

#include <cstdlib>
#include <iostream>

namespace system_test {
namespace {

const QString kPackageRoot = QStringLiteral(NIMBREL_SOURCE_DIR "/tests/package/package-root");
const fs::path kRoot = NIMBREL_BUILD_DIR "/package-test/root";

// The processes whose root folder is `root`.
std::vector<long> processesIn(const fs::path& root) {
    std::vector<long> found;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator("/proc", error)) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") == std::string::npos &&
            fs::read_symlink(entry.path() / "root", error) == root) {
            found.push_back(std::stol(name));
        }
    }
    return found;
}

// What the engine shows: the scene below the icons, its icon in the tray, the studio's window.
struct Looks {
    QImage scene;
    QImage trayIcon;
    QImage studio;
};

// The picture cut to a few blocks of averaged colour: an animated scene and text drawn a little
// differently compare by their colours and layout.
QImage blocks(const QImage& image, QSize size) {
    return image.convertToFormat(QImage::Format_RGB32)
        .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

// The mean difference of two pictures' blocks, per channel, 0–255; 255 when their sizes differ.
double difference(const QImage& a, const QImage& b, QSize size) {
    if (a.isNull() || b.isNull() || a.size() != b.size()) {
        return 255;
    }
    const QImage x = blocks(a, size);
    const QImage y = blocks(b, size);
    double sum = 0;
    for (int row = 0; row < size.height(); ++row) {
        for (int column = 0; column < size.width(); ++column) {
            const QColor p = x.pixelColor(column, row);
            const QColor q = y.pixelColor(column, row);
            sum +=
                std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue());
        }
    }
    return sum / (3.0 * size.width() * size.height());
}

// How far the picture is from one flat colour: a drawn scene, icon or window is not flat.
double spread(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(blocks(image, {1, 1}).pixelColor(0, 0));
    return difference(image, flat, {16, 16});
}

// The share of an output's pixels that differ clearly from its top-left one: near none for sway's
// empty background, most of it for a drawn scene.
double variedShare(const QImage& image) {
    if (image.isNull()) {
        return 0;
    }
    const QRgb first = image.pixel(0, 0);
    long varied = 0;
    long seen = 0;
    for (int y = 0; y < image.height(); y += 4) {
        for (int x = 0; x < image.width(); x += 4, ++seen) {
            const QRgb p = image.pixel(x, y);
            varied += std::abs(qRed(p) - qRed(first)) + std::abs(qGreen(p) - qGreen(first)) +
                          std::abs(qBlue(p) - qBlue(first)) >
                      24;
        }
    }
    return static_cast<double>(varied) / static_cast<double>(std::max(seen, 1L));
}

constexpr QSize kSceneBlocks{16, 10};
constexpr QSize kStudioBlocks{12, 8};
constexpr QSize kIconBlocks{4, 4};
// Mean differences allowed between the two runs: the scene moves (water, rain) and the studio's
// previews play, but a missing font, plugin, picture or shader changes far more.
constexpr double kSceneTolerance = 10;
constexpr double kStudioTolerance = 10;
constexpr double kIconTolerance = 10;
// How far the studio's drawn window differs from the scene it covers.
constexpr double kStudioDrawn = 12;

class PackageScenario : public DesktopSession {
protected:
    void SetUp() override {
        if (::geteuid() != 0) {
            GTEST_SKIP() << "installing into a Debian root needs root (debootstrap, chroot)";
        }
        DesktopSession::SetUp();
    }

    // The package's own tool on the root; its output goes to the test's log.
    static int packageRoot(const QStringList& arguments) {
        QProcess tool;
        tool.setProcessChannelMode(QProcess::ForwardedChannels);
        tool.start(kPackageRoot, arguments);
        if (!tool.waitForStarted() || !tool.waitForFinished(-1)) {
            return -1;
        }
        return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    }

    // Starts the engine with the studio, waits until the scene, the tray icon and the studio's window
    // are drawn, takes their pixels once each matches `like` (when given), then quits the engine.
    Looks looks(const std::optional<Looks>& like = std::nullopt) {
        Looks seen;
        startEngine({QStringLiteral("--open-studio")});
        if (HasFatalFailure()) {
            return seen;
        }
        EXPECT_TRUE(pumpUntil([&] {
            const std::vector<xcb_window_t> stages = x.desktopWindowsOf(enginePid());
            seen.scene = stages.empty() ? QImage() : x.pixels(stages.front());
            return spread(seen.scene) > 4 &&
                   (!like || difference(seen.scene, like->scene, kSceneBlocks) < kSceneTolerance);
        })) << "scene: "
            << (like ? difference(seen.scene, like->scene, kSceneBlocks) : spread(seen.scene));
        EXPECT_TRUE(pumpUntil([&] {
            const std::optional<xcb_window_t> icon = x.dockedIcon(enginePid());
            seen.trayIcon = icon ? x.pixels(*icon) : QImage();
            return spread(seen.trayIcon) > 4 &&
                   (!like || difference(seen.trayIcon, like->trayIcon, kIconBlocks) < kIconTolerance);
        })) << "tray icon: "
            << (like ? difference(seen.trayIcon, like->trayIcon, kIconBlocks) : spread(seen.trayIcon));
        // The studio's window, once drawn: until then the screen shows the scene where it is.
        EXPECT_TRUE(studioOpens());
        double drawn = 0;
        double fromBuild = like ? 255 : 0;
        EXPECT_TRUE(pumpUntil(
            [&] {
                const std::optional<xcb_window_t> window = studioWindow();
                const std::optional<QRect> place = window ? x.screenRect(*window) : std::nullopt;
                seen.studio = window ? x.pixels(*window) : QImage();
                if (!place || seen.studio.isNull()) {
                    return false;
                }
                drawn = difference(seen.studio, seen.scene.copy(*place), kStudioBlocks);
                fromBuild = like ? difference(seen.studio, like->studio, kStudioBlocks) : 0;
                return drawn > kStudioDrawn && fromBuild < kStudioTolerance;
            },
            180s))
            << "the studio's window differs from the scene behind it by " << drawn
            << " and from the build's by " << fromBuild;
        if (like) {
            std::cout << "differences from the build: scene "
                      << difference(seen.scene, like->scene, kSceneBlocks) << ", tray icon "
                      << difference(seen.trayIcon, like->trayIcon, kIconBlocks) << ", studio " << fromBuild
                      << " (drawn over the scene: " << drawn << ")" << std::endl;
        }
        if (const char* keep = std::getenv("NIMBREL_PACKAGE_TEST_PICTURES")) {
            const QString prefix = QString::fromUtf8(keep) + (like ? "/installed-" : "/build-");
            seen.scene.save(prefix + "scene.png");
            seen.trayIcon.save(prefix + "tray.png");
            seen.studio.save(prefix + "studio.png");
        }
        test_support::signalProcess(engine->processId(), SIGTERM);
        EXPECT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
        EXPECT_EQ(engine->exitCode(), 0);
        return seen;
    }

    // What the installed engine did in a Wayland session.
    struct SwayRun {
        double shown = 0; // the share of the output's pixels drawn, see variedShare()
        bool ended = false;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        int exitCode = 0;
        bool windowOfItsOwn = false;
    };

    // The installed engine in a Wayland session, as its user starts it there: a headless sway and a
    // session bus of an ordinary user, the engine on Qt's Wayland platform (the session says it is a
    // Wayland one), its scene the output's background, seen through grim. Waits until the scene shows
    // or the engine ends, then quits it.
    SwayRun runUnderSway() {
        SwayRun run;
        test_support::SessionUser user;
        test_support::SessionUserBus bus(user);
        test_support::SwaySession sway(user);
        const QImage before = sway.running() ? sway.screenshot() : QImage();
        EXPECT_FALSE(bus.address().isEmpty()) << "the user's session bus did not start";
        EXPECT_TRUE(sway.running()) << sway.failure();
        EXPECT_FALSE(before.isNull()) << "grim took no picture of the output";
        if (bus.address().isEmpty() || before.isNull()) {
            return run;
        }
        EXPECT_LT(variedShare(before), 0.1) << "sway's background is empty before the engine starts";
        // Past the first run, so that no studio window covers the output.
        const auto defaults =
            platform::UserDefaults::openFile(user.folder("config") / "Nimbrel" / "engine.json");
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->flush();
        user.handOver();

        QProcessEnvironment environment = sway.environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
        environment.insert("XDG_SESSION_TYPE", "wayland");
        environment.insert("XDG_CURRENT_DESKTOP", "sway");
        environment.insert("SDL_AUDIODRIVER", "dummy");
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        environment.insert("LP_NUM_THREADS", "2");
        environment.insert("PATH", "/usr/sbin:/usr/bin:/sbin:/bin");
        // Into the root first (that takes root), then the user's own process there.
        QProcess installed;
        installed.setProcessEnvironment(environment);
        installed.setProcessChannelMode(QProcess::ForwardedChannels);
        installed.setWorkingDirectory(test_support::SessionUser::path(user.home()));
        installed.start(kPackageRoot,
                        {QStringLiteral("run"), QStringLiteral(NIMBREL_BUILD_DIR), QStringLiteral("setpriv"),
                         QStringLiteral("--reuid"), QStringLiteral("65534"), QStringLiteral("--regid"),
                         QStringLiteral("65534"), QStringLiteral("--clear-groups"), QStringLiteral("--"),
                         QStringLiteral("/usr/bin/Nimbrel")});
        EXPECT_TRUE(installed.waitForStarted());
        EXPECT_TRUE(pumpUntil(
            [&] {
                run.shown = variedShare(sway.screenshot());
                return run.shown > 0.3 || installed.state() == QProcess::NotRunning;
            },
            180s))
            << "the installed engine neither showed its scene nor ended (share of drawn pixels " << run.shown
            << ")";
        const std::vector<long> pids = sway.windowPids();
        run.windowOfItsOwn =
            std::count(pids.begin(), pids.end(), static_cast<long>(installed.processId())) > 0;
        run.ended = installed.state() == QProcess::NotRunning;
        if (!run.ended) {
            test_support::signalProcess(installed.processId(), SIGTERM);
            EXPECT_TRUE(pumpUntil([&] { return installed.state() == QProcess::NotRunning; }));
        }
        run.exitStatus = installed.exitStatus();
        run.exitCode = installed.exitCode();
        return run;
    }

    void showsItsSceneUnderSway() {
        const SwayRun run = runUnderSway();
        EXPECT_FALSE(run.ended) << "the installed engine ended before its scene showed as sway's background "
                                << "(share of drawn pixels " << run.shown << ", "
                                << (run.exitStatus == QProcess::CrashExit ? "crashed" : "exit code ")
                                << (run.exitStatus == QProcess::CrashExit ? "" : std::to_string(run.exitCode))
                                << ")";
        EXPECT_GT(run.shown, 0.3) << "the installed engine's scene never showed as sway's background";
        EXPECT_FALSE(run.windowOfItsOwn)
            << "sway lists a window of the engine: its scene must be the background";
        EXPECT_EQ(run.exitStatus, QProcess::NormalExit);
        EXPECT_EQ(run.exitCode, 0);
    }
};

TEST_F(PackageScenario, TheInstalledPackageLooksAsTheBuildDoesAndLeavesNothingWhenRemoved) {
    ASSERT_EQ(packageRoot({"install", NIMBREL_BUILD_DIR}), 0) << "the package installs into a fresh root";

    // The build's own programs first, then the same from the package, on the same desktop.
    const Looks build = looks();
    ASSERT_FALSE(HasFailure()) << "the build's programs show the scene, the tray icon and the studio";
    programFolder = QStringLiteral("/usr/bin");
    programLauncher = {kPackageRoot, QStringLiteral("run"), QStringLiteral(NIMBREL_BUILD_DIR)};
    looks(build);
    // Nothing of the package runs on after the quit.
    EXPECT_TRUE(pumpUntil([] { return processesIn(kRoot).empty(); })) << processesIn(kRoot).size();

    showsItsSceneUnderSway();
    EXPECT_TRUE(pumpUntil([] { return processesIn(kRoot).empty(); })) << processesIn(kRoot).size();

    // Qt's Wayland platform comes only with the package's dependency on it: without it the engine
    // ends on sway without drawing.
    ASSERT_EQ(packageRoot({"drop", NIMBREL_BUILD_DIR, "qt6-wayland"}), 0)
        << "nothing but the package brings Qt's Wayland platform into the root";
    const SwayRun withoutPlatform = runUnderSway();
    EXPECT_TRUE(withoutPlatform.ended && withoutPlatform.shown <= 0.3 &&
                (withoutPlatform.exitStatus == QProcess::CrashExit || withoutPlatform.exitCode != 0))
        << "without qt6-wayland the engine " << (withoutPlatform.ended ? "ended" : "ran on") << " and drew "
        << withoutPlatform.shown << " of sway's background";
    EXPECT_TRUE(pumpUntil([] { return processesIn(kRoot).empty(); })) << processesIn(kRoot).size();
    ASSERT_EQ(packageRoot({"restore", NIMBREL_BUILD_DIR, "qt6-wayland"}), 0);

    ASSERT_EQ(packageRoot({"remove", NIMBREL_BUILD_DIR}), 0)
        << "apt-get remove and purge leave no file behind";
    EXPECT_EQ(packageRoot({"clean", NIMBREL_BUILD_DIR}), 0);
}

} // namespace
} // namespace system_test
