// A drag with the pointer from a scene card onto the display unit of the real engine's screen: the
// studio's shell (in this process, as the studio program runs it) sends one signed command, and the
// engine, on the test's bus and X server, shows the scene.
#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCFiles.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/support/EngineProcess.h"

#include <QProcess>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

namespace {

namespace fs = std::filesystem;

// The mean absolute difference of two pictures per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); row += 2) {
        for (int col = 0; col < x.width(); col += 2) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * ((x.width() + 1) / 2) * ((x.height() + 1) / 2));
}

class DisplayDragWithTheEngine : public ::testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v xdotool >/dev/null 2>&1") != 0) {
            GTEST_SKIP() << "xdotool is not installed";
        }
        center = platform::makeDBusNotificationCenter();
        ASSERT_TRUE(center);
        center->observe(kStudioIPCCommandNotification, [this](const platform::NotificationUserInfo& info) {
            if (std::optional<StudioIPCCommand> command = receiveCommand(info)) {
                commands.push_back(*command);
            }
        });
        center->observe(kStudioIPCFocusNotification,
                        [this](const platform::NotificationUserInfo&) { ++focusRequests; });
        engine = test_support::startEngine();
        ASSERT_TRUE(engine->waitForStarted());
        ASSERT_TRUE(waitUntil(test_support::engineRunning, 60000));

        std::shared_ptr<platform::NotificationCenter> studioCenter = platform::makeDBusNotificationCenter();
        ASSERT_TRUE(studioCenter);
        shell =
            std::make_unique<StudioHelperAppDelegate>(StudioEnvironment::desktop(studioCenter, [](bool) {}));
        shell->launch({NIMBREL_BUILD_DIR "/bin/NimbrelStudio"});
        ASSERT_NE(shell->controller, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&shell->controller->window()));
    }
    void TearDown() override {
        shell.reset();
        if (engine && engine->state() != QProcess::NotRunning) {
            test_support::signalProcess(engine->processId(), SIGTERM);
            waitUntil([this] { return engine->state() == QProcess::NotRunning; }, 30000);
        }
    }

    // The engine's whole state as it hands it to a studio it opens. The studio of this process holds
    // the one-studio lock, so the engine's own child only brings it forward and leaves.
    std::optional<StudioStateSnapshot> engineState() {
        std::error_code error;
        fs::remove(snapshotFileURL(), error);
        const int focusBefore = focusRequests;
        StudioIPCCommand open;
        open.action = "openStudio";
        sendCommand(*center, open);
        center->flush();
        std::optional<StudioStateSnapshot> snapshot;
        waitUntil([&] { return (snapshot = loadDiskSnapshot()).has_value(); }, 30000);
        EXPECT_TRUE(waitUntil([&] { return focusRequests > focusBefore; }, 30000));
        return snapshot;
    }

    // Where `item`'s point is on the screen, once the layout has stopped moving it.
    QPoint settledScreenPoint(QQuickItem* item, QPointF point) {
        QWindow& window = shell->controller->window();
        QPoint last;
        int unchanged = 0;
        waitUntil([&] {
            const QPoint now = window.mapToGlobal(item->mapToScene(point).toPoint());
            unchanged = now == last ? unchanged + 1 : 0;
            last = now;
            return unchanged >= 10;
        });
        return last;
    }

    // The screen left of the studio's window: the engine's desktop picture.
    QImage screenBesideTheStudio() const {
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect studio = shell->controller->window().frameGeometry();
        return screen.copy(QRect(0, 0, std::max(studio.left(), 40), screen.height()));
    }

    std::unique_ptr<platform::NotificationCenter> center;
    std::vector<StudioIPCCommand> commands;
    int focusRequests = 0;
    std::unique_ptr<QProcess> engine;
    std::unique_ptr<StudioHelperAppDelegate> shell;
};

TEST_F(DisplayDragWithTheEngine, ASceneCardDraggedOntoTheDisplaySendsOneCommandAndTheEngineShowsIt) {
    const std::optional<StudioStateSnapshot> before = engineState();
    ASSERT_TRUE(before && before->displayBackdrops.size() == 1);
    const std::string key = before->displayBackdrops.front().displayKey;
    const std::string secondary = "scene:" + before->activeThemeId + ":secondary";
    ASSERT_NE(before->displayBackdrops.front().mode, secondary);
    shell->applyStateSnapshot(*before);
    shell->vm.selectTab(StudioTab::system);
    shell->controller->window().raise();

    QQuickItem* root = shell->controller->rootView();
    QQuickItem* card = nullptr;
    QQuickItem* unit = nullptr;
    QQuickItem* screen = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = findItem(root, QString::fromStdString("sceneCard:" + secondary));
        unit = findItem(root, QString::fromStdString("monitorUnit:" + key));
        screen = unit ? findItem(unit, "monitorScreen") : nullptr;
        return card && screen && card->isVisible() && screen->isVisible();
    }));
    const QPoint from = settledScreenPoint(card, QPointF(card->width() / 2, 40));
    const QPoint to = settledScreenPoint(screen, QPointF(screen->width() / 2, screen->height() / 2));
    const QImage screenBefore = screenBesideTheStudio();

    // Press on the card and move towards the display until the drag runs, then onto the display's
    // screen until it takes the drag, and release. The pointer is driven from a thread of its own, as
    // the drag runs a loop of its own on this one.
    std::mutex stateLock;
    std::condition_variable stateChanged;
    bool dragged = false;
    bool targeted = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        {
            const std::lock_guard lock(stateLock);
            dragged = card->property("isDragged").toBool();
            targeted = unit->property("isDropTargeted").toBool();
        }
        stateChanged.notify_all();
    });
    watch.start(10);
    std::atomic<bool> released = false;
    std::thread pointer([&] {
        const auto xdotool = [](const std::string& arguments) {
            return std::system(("xdotool " + arguments).c_str());
        };
        const auto at = [&](int step) {
            const QPoint p = from + (to - from) * step / 12;
            return std::to_string(p.x()) + " " + std::to_string(p.y());
        };
        const auto waitFor = [&](const bool& flag) {
            std::unique_lock lock(stateLock);
            stateChanged.wait_for(lock, std::chrono::seconds(30), [&] { return flag; });
        };
        xdotool("mousemove " + at(0) + " mousedown 1");
        for (int step = 1; step <= 3; ++step) {
            xdotool("mousemove " + at(step));
        }
        waitFor(dragged);
        for (int step = 4; step <= 12; ++step) {
            xdotool("mousemove " + at(step));
        }
        // A last small move so that the display's drop target sees the pointer over it.
        xdotool("mousemove_relative 1 1");
        waitFor(targeted);
        xdotool("mouseup 1");
        released = true;
    });

    const auto isModeCommand = [](const StudioIPCCommand& c) { return c.action == "setDisplayBackdropMode"; };
    const bool sentOne = waitUntil(
        [&] { return released && std::any_of(commands.begin(), commands.end(), isModeCommand); }, 90000);
    waitUntil([&] { return released.load(); }, 90000);
    pointer.join();
    watch.stop();
    ASSERT_TRUE(sentOne);
    // Nothing else follows: the engine's state after a barrier holds just the one change.
    const std::optional<StudioStateSnapshot> after = engineState();
    ASSERT_EQ(std::count_if(commands.begin(), commands.end(), isModeCommand), 1);
    const StudioIPCCommand& sent = *std::find_if(commands.begin(), commands.end(), isModeCommand);
    EXPECT_EQ(sent.key, std::optional<std::string>(key));
    EXPECT_EQ(sent.stringValue, std::optional<std::string>(secondary));
    EXPECT_EQ(shell->vm.selectedMonitorKey(), key);

    // The engine took it: its state has the scene on that display, and its screen shows another picture.
    ASSERT_TRUE(after && after->displayBackdrops.size() == 1);
    EXPECT_EQ(after->displayBackdrops.front().mode, secondary);
    EXPECT_TRUE(waitUntil([&] { return meanDifference(screenBefore, screenBesideTheStudio()) > 8; }, 30000));
}

} // namespace
