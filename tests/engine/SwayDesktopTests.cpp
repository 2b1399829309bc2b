// The engine in a sway session: the desktop pictures sway shows, seen in screenshots of a headless
// sway, with the engine and its watchdog run by the session's user. The stages draw on an X server of
// the test's own; the pictures go to sway.
#include "platform/UserDefaults.h"
#include "tests/stage/PrivateXServer.h"
#include "tests/support/ProcessTestSupport.h"
#include "tests/support/SwaySession.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include <csignal>

namespace {

using test_support::SessionUser;
using test_support::SessionUserBus;
using test_support::SwaySession;

const QColor mine(250, 20, 200);

bool near(const QColor& a, const QColor& b) {
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 12;
}

// The small picture centred on sway's background: the middle shows it, the corner does not.
bool showsMineCentred(const QImage& shot) {
    return !shot.isNull() && near(shot.pixelColor(shot.width() / 2, shot.height() / 2), mine) &&
           !near(shot.pixelColor(2, 2), mine);
}

bool showsMineNowhere(const QImage& shot) {
    return !shot.isNull() && !near(shot.pixelColor(shot.width() / 2, shot.height() / 2), mine);
}

// The same picture in the same place: a grid of points over the screen agree.
bool sameScreen(const QImage& a, const QImage& b) {
    if (a.isNull() || a.size() != b.size()) {
        return false;
    }
    for (int y = 1; y < a.height(); y += a.height() / 16) {
        for (int x = 1; x < a.width(); x += a.width() / 16) {
            if (!near(a.pixelColor(x, y), b.pixelColor(x, y))) {
                return false;
            }
        }
    }
    return true;
}

TEST(SwayDesktop, TheUsersPictureIsBackAfterATermAndAfterAKill) {
    int argc = 1;
    char name[] = "sway_desktop_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);

    SessionUser user;
    const std::filesystem::path picture = user.home() / "Pictures" / "my picture.png";
    std::filesystem::create_directories(picture.parent_path());
    QImage small(64, 48, QImage::Format_RGB32);
    small.fill(mine);
    ASSERT_TRUE(small.save(SessionUser::path(picture)));
    auto defaults = platform::UserDefaults::openFile(user.folder("config") / "Nimbrel" / "engine.json");
    defaults->set("NimbrelFirstRunOnboardedV1", true);
    defaults->flush();

    stagetest::PrivateXServer x;
    ASSERT_FALSE(x.display().empty());
    SessionUserBus bus(user);
    ASSERT_FALSE(bus.address().isEmpty());
    SwaySession sway(user, "output * bg " + picture.string() + " center\n");
    ASSERT_TRUE(sway.running()) << sway.log();
    ASSERT_TRUE(
        test_support::waitFor([&] { return showsMineCentred(sway.screenshot()); }, std::chrono::seconds(20)))
        << "sway shows the user's picture: " << sway.log();
    const QImage original = sway.screenshot();

    QProcessEnvironment environment = sway.environment();
    // The stages stay on the X server; only the pictures are sway's.
    environment.remove("WAYLAND_DISPLAY");
    environment.insert("DISPLAY", QString::fromStdString(x.display()));
    environment.insert("QT_QPA_PLATFORM", "xcb");
    environment.insert("DBUS_SESSION_BUS_ADDRESS", bus.address());
    environment.insert("XDG_CURRENT_DESKTOP", "sway");
    environment.insert("SDL_AUDIODRIVER", "dummy");
    environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
    std::unique_ptr<QProcess> engine;
    const auto startEngine = [&] {
        engine = user.process({NIMBREL_BUILD_DIR "/bin/Nimbrel"}, environment);
        engine->setProcessChannelMode(QProcess::ForwardedChannels);
        engine->start();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(test_support::waitFor([&] { return showsMineNowhere(sway.screenshot()); },
                                          std::chrono::seconds(60)))
            << "the engine shows its still on sway's desktop";
    };

    ASSERT_NO_FATAL_FAILURE(startEngine());
    test_support::signalProcess(engine->processId(), SIGTERM);
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::waitFor([&] { return sameScreen(sway.screenshot(), original); },
                                      std::chrono::seconds(10)))
        << "after SIGTERM the picture is back, centred as before";

    ASSERT_NO_FATAL_FAILURE(startEngine());
    engine->kill();
    ASSERT_TRUE(engine->waitForFinished(60000));
    EXPECT_TRUE(test_support::waitFor([&] { return sameScreen(sway.screenshot(), original); },
                                      std::chrono::seconds(30)))
        << "after SIGKILL the watchdog puts the picture back";
}

} // namespace
