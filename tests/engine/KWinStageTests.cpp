// The engine's stages as native Wayland clients of KDE's compositor, a headless KWin of the test's
// own: each stage is its output's background surface through layer-shell, configured to the output's
// size and paced by KWin's frame callbacks.
#include "DesktopDelegateFixture.h"

#include "platform/DesktopSession.h"
#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalSharedResources.h"
#include "tests/support/ProcessTestSupport.h"
#include "tests/support/SessionUser.h"
#include "tests/support/SwaySession.h"

#include <QApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>

namespace {

namespace fs = std::filesystem;
using test_support::SessionUser;

constexpr const char* kKWin = "/usr/bin/kwin_wayland";

// A headless KWin (its virtual backend, one 1280x800 output) run by the session's user on its bus.
// It runs from a copy of its own: Debian gives kwin_wayland a file capability that a container may
// refuse to grant (the start fails), and KWin takes its own Qt platform only in a program of that
// name. Ends with the object.
class HeadlessKWin {
public:
    HeadlessKWin(const SessionUser& user, const QString& bus) : user_(user) {
        const fs::path program = user.folder("kwin") / "kwin_wayland";
        fs::create_directories(program.parent_path());
        std::error_code error;
        fs::copy_file(kKWin, program, error);
        user.handOver();
        QProcessEnvironment environment = user.environment();
        environment.insert("DBUS_SESSION_BUS_ADDRESS", bus);
        environment.insert("LIBGL_ALWAYS_SOFTWARE", "1");
        kwin_ = user.process({SessionUser::path(program), "--virtual", "--width", "1280", "--height", "800",
                              "--socket", "wayland-kwin", "--no-lockscreen", "--no-global-shortcuts"},
                             environment);
        kwin_->setStandardOutputFile(QProcess::nullDevice());
        kwin_->setStandardErrorFile(SessionUser::path(user.home() / "kwin.log"));
        kwin_->start();
        socket_ = (user.runtime() / "wayland-kwin").string();
        // Up once a client sees the layer shell and the output.
        ::setenv("WAYLAND_DISPLAY", socket_.c_str(), 1);
        running_ = kwin_->waitForStarted() &&
                   test_support::waitFor(
                       [&] {
                           return kwin_->state() != QProcess::Running ||
                                  (platform::waylandGlobalOffered("zwlr_layer_shell_v1") &&
                                   platform::waylandGlobalOffered("wl_output"));
                       },
                       std::chrono::seconds(60)) &&
                   kwin_->state() == QProcess::Running;
    }
    ~HeadlessKWin() {
        kwin_->terminate();
        if (!kwin_->waitForFinished(10000)) {
            kwin_->kill();
            kwin_->waitForFinished();
        }
    }
    HeadlessKWin(const HeadlessKWin&) = delete;
    HeadlessKWin& operator=(const HeadlessKWin&) = delete;

    bool running() const { return running_; }
    const std::string& socket() const { return socket_; }
    std::string log() const { return test_support::readFile(user_.home() / "kwin.log"); }

private:
    const SessionUser& user_;
    std::unique_ptr<QProcess> kwin_;
    std::string socket_;
    bool running_ = false;
};

std::string skipReason;

TEST(KWinStage, EachOutputsBackgroundIsAStageThatKWinShows) {
    if (!skipReason.empty()) {
        GTEST_SKIP() << skipReason;
    }
    ASSERT_NE(platform::WaylandStageShell::shared(), nullptr) << "KWin offers no layer shell to the engine";
    std::unique_ptr<desktop_test::StageDelegate> delegate;
    ASSERT_NO_FATAL_FAILURE(desktop_test::startStageDelegate(delegate));
    const auto shown = [&] {
        if (delegate->stageSet().size() != static_cast<std::size_t>(QGuiApplication::screens().size())) {
            return false;
        }
        return std::all_of(delegate->stageSet().begin(), delegate->stageSet().end(), [](const auto& stage) {
            return stage->drawsIntoBackgroundSurface() && stage->stageView->background()->configured() &&
                   stage->framesSubmitted > 10;
        });
    };
    EXPECT_TRUE(desktop_test::tickUntil(delegate.get(), shown, 60000))
        << "KWin does not show a stage on each output's background";
    for (const auto& stage : delegate->stageSet()) {
        ASSERT_NE(stage->screen, nullptr);
        const platform::WaylandBackgroundSurface& background = *stage->stageView->background();
        EXPECT_EQ(QSize(background.width(), background.height()), stage->screen->geometry().size());
    }
    delegate->tearDownStages();
}

} // namespace

// Listing the tests needs no KWin; without KWin installed the test skips.
int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (::testing::GTEST_FLAG(list_tests)) {
        return RUN_ALL_TESTS();
    }
    if (!fs::exists(kKWin)) {
        skipReason = "KWin is not installed (Debian: kwin-wayland), so the KDE stage test skips";
        return RUN_ALL_TESTS();
    }
    SessionUser user;
    test_support::SessionUserBus bus(user);
    HeadlessKWin kwin(user, bus.address());
    if (!kwin.running()) {
        std::fprintf(stderr, "KWin did not start: %s\n", kwin.log().c_str());
        return 1;
    }
    test_support::enterWaylandSession(kwin.socket());
    MetalSharedResources::configureProcess();
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);
    return RUN_ALL_TESTS();
}
