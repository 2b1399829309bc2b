// Each scenario runs as a process of its own (CTest starts one per test) with an X server, a window
// manager (openbox), a session bus and a tray (trayer) of its own, so scenarios running beside each
// other never meet.
#include "tests/support/PrivateDisplay.h"
#include "tests/support/XWindowTree.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

namespace {

// The tray host beside the window manager, up before the first scenario and stopped after the last.
class TrayHost : public ::testing::Environment {
public:
    void SetUp() override {
        tray_.setProgram(QStringLiteral("trayer"));
        tray_.setArguments({"--edge", "top", "--align", "right", "--widthtype", "pixel", "--width", "120",
                            "--height", "32"});
        tray_.setStandardOutputFile(QProcess::nullDevice());
        tray_.setStandardErrorFile(QProcess::nullDevice());
        tray_.start();
        ASSERT_TRUE(tray_.waitForStarted()) << "trayer could not be started";
        test_support::XWindowTree x;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!x.trayHasOwner() && std::chrono::steady_clock::now() < deadline) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        ASSERT_TRUE(x.trayHasOwner()) << "the tray did not come up";
    }
    void TearDown() override {
        tray_.terminate();
        if (!tray_.waitForFinished(10000)) {
            tray_.kill();
            tray_.waitForFinished();
        }
    }

private:
    QProcess tray_;
};

} // namespace

int main(int argc, char** argv) {
    ::testing::AddGlobalTestEnvironment(new TrayHost);
    return testsupport::runTestsOnPrivateDisplay(
        argc, argv, {.screen = "1280x800x24", .windowManager = true, .sessionBus = true},
        testsupport::TestApplication::widgets);
}
