// The real engine driven over the link, as the studio and nimbrel-ctl drive it: the state it answers
// with, a theme switch that changes the screen, and commands that must change nothing.
#include "EngineShellTestSupport.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"
#include "tests/link/RecordingCenter.h"
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>

#include <csignal>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using shell_test::pumpUntil;
using shell_test::readFile;

// A command with only its action.
StudioIPCCommand named(std::string action) {
    StudioIPCCommand command;
    command.action = std::move(action);
    return command;
}

fs::path logFile() {
    return fs::path(std::getenv("XDG_STATE_HOME")) / "Nimbrel" / "logs" / "nimbrel.log";
}

// The output of a finished tool run.
struct ToolRun {
    int exitCode = -1;
    std::string out;
};

ToolRun runCtl(const QStringList& arguments) {
    QProcess tool;
    tool.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/nimbrel-ctl"));
    tool.setArguments(arguments);
    tool.start();
    if (!tool.waitForStarted() || !pumpUntil([&] { return tool.state() == QProcess::NotRunning; }, 30000ms)) {
        tool.kill();
        return {};
    }
    return {tool.exitCode(), tool.readAllStandardOutput().toStdString()};
}

// The mean absolute difference of two screenshots per channel, 0 to 255.
double meanDifference(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull()) {
        return 255;
    }
    const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); row += 4) {
        for (int col = 0; col < x.width(); col += 4) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            sum +=
                std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * (x.width() / 4) * (x.height() / 4));
}

class StudioLinkProcess : public ::testing::Test {
protected:
    void SetUp() override {
        auto defaults = platform::UserDefaults::openApplication(platform::DefaultsDomain::engine);
        defaults->set("NimbrelFirstRunOnboardedV1", true);
        defaults->flush();
        center = platform::makeDBusNotificationCenter();
        ASSERT_TRUE(center);
        center->observe(kStudioIPCStateNotification, [this](const platform::NotificationUserInfo& info) {
            if (auto snapshot = decodeStateNotification(info)) {
                latest = std::move(snapshot);
            }
        });
        ASSERT_NO_FATAL_FAILURE(startEngine());
    }
    // The engine started, its studio opened, and its first state received.
    void startEngine() {
        latest.reset();
        engine.setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/Nimbrel"));
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove(QStringLiteral("ORVANTA_TEST_MODE"));
        environment.insert(
            QStringLiteral("NIMBREL_DESKTOP_PICTURES"),
            QString::fromStdString((fs::path(std::getenv("HOME")) / "pictures.json").string()));
        engine.setProcessEnvironment(environment);
        engine.setProcessChannelMode(QProcess::ForwardedChannels);
        const std::size_t starts = runningLines();
        engine.start();
        ASSERT_TRUE(engine.waitForStarted());
        ASSERT_TRUE(pumpUntil([&] { return runningLines() > starts; }, 60000ms));
        // The engine sends its state while its studio runs: open it, then ask until the state comes.
        send(named("openStudio"));
        ASSERT_TRUE(pumpUntil(
            [this] {
                send(named("requestState"));
                return pumpUntil([this] { return latest.has_value(); }, 300ms);
            },
            60000ms));
    }
    void TearDown() override { stopEngine(); }
    void stopEngine() {
        if (engine.state() != QProcess::NotRunning) {
            test_support::signalProcess(engine.processId(), SIGTERM);
            pumpUntil([this] { return engine.state() == QProcess::NotRunning; }, 30000ms);
        }
    }
    // The engine's "Engine running" lines in its log so far.
    static std::size_t runningLines() {
        const std::string log = readFile(logFile());
        std::size_t count = 0;
        for (std::size_t at = log.find("] Engine running\n"); at != std::string::npos;
             at = log.find("] Engine running\n", at + 1)) {
            ++count;
        }
        return count;
    }
    void send(const StudioIPCCommand& command) {
        sendCommand(*center, command);
        center->flush();
    }
    // The state once the engine has handled `command`: a barrier command sent after it (in order on the
    // bus) sets the saver delay to a value of its own, and the first state showing that value follows it.
    StudioStateSnapshot stateAfter(const StudioIPCCommand& command) {
        send(command);
        StudioIPCCommand barrier = named("setSaverSeconds");
        barrier.intValue = ++barrierValue;
        send(barrier);
        EXPECT_TRUE(pumpUntil([&] { return latest && latest->autoSaverSeconds == barrierValue; }, 30000ms));
        return *latest;
    }
    static QImage screenshot() {
        QGuiApplication::processEvents();
        return QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    }

    QProcess engine;
    std::unique_ptr<platform::NotificationCenter> center;
    std::optional<StudioStateSnapshot> latest;
    std::int64_t barrierValue = 600;
};

TEST_F(StudioLinkProcess, CtlPrintsTheWholeStateAndSwitchesTheTheme) {
    const ToolRun state = runCtl({"requestState"});
    ASSERT_EQ(state.exitCode, 0);
    const auto json = linkjson::json::parse(state.out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << state.out;
    StudioStateSnapshot decoded;
    ASSERT_TRUE(decodeRecord(json, decoded));
    // Every field but the two anchors, which only the snapshot that opens the studio carries.
    EXPECT_EQ(json.size(), 49u);
    EXPECT_FALSE(json.contains("anchorX"));
    EXPECT_TRUE(json.contains("appLanguagePref") && json.contains("automaticUpdateChecks"));
    EXPECT_EQ(decoded.displays.size(), 1u);
    EXPECT_EQ(decoded.activeThemeId, "01-velmora");

    const QImage before = screenshot();
    const ToolRun select = runCtl({"selectTheme", "stringValue=04-pixel-campfire-cabin"});
    EXPECT_EQ(select.exitCode, 0);
    ASSERT_TRUE(pumpUntil([&] { return latest->activeThemeId == "04-pixel-campfire-cabin"; }, 30000ms));
    // The new stages draw: the screen shows another scene.
    EXPECT_TRUE(pumpUntil([&] { return meanDifference(before, screenshot()) > 8; }, 30000ms));

    EXPECT_EQ(runCtl({"selectTheme", "bogusField=1"}).exitCode, 2);
}

TEST_F(StudioLinkProcess, ForgedReplayedAndMiscasedCommandsChangeNothing) {
    RecordingCenter recorder;
    StudioIPCCommand toCabin = named("selectTheme");
    toCabin.stringValue = "04-pixel-campfire-cabin";
    StudioIPCCommand toVelmora = named("selectTheme");
    toVelmora.stringValue = "01-velmora";
    sendCommand(recorder, toCabin);
    sendCommand(recorder, toVelmora);
    ASSERT_EQ(recorder.posted.size(), 2u);

    center->post(recorder.posted[0].name, recorder.posted[0].userInfo);
    EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "04-pixel-campfire-cabin");
    center->post(recorder.posted[1].name, recorder.posted[1].userInfo);
    EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "01-velmora");
    // The first one again: a replay.
    center->post(recorder.posted[0].name, recorder.posted[0].userInfo);
    EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "01-velmora");

    // Forged: the payload changed after signing.
    RecordingCenter forger;
    sendCommand(forger, toCabin);
    platform::NotificationUserInfo forged = forger.posted[0].userInfo;
    for (auto& [key, value] : forged) {
        if (auto* text = std::get_if<std::string>(&value);
            text && text->find("04-pixel") != std::string::npos) {
            text->replace(text->find("04-pixel"), 8, "04-pixeL");
        }
    }
    center->post(forger.posted[0].name, forged);
    StudioIPCCommand miscased = named("SelectTheme");
    miscased.stringValue = "04-pixel-campfire-cabin";
    EXPECT_EQ(stateAfter(miscased).activeThemeId, "01-velmora");
}

// Xvfb's Mesa renders on the CPU: with the default settings the engine runs eco at the low-power pace
// and says why; a tier the user picks holds, also after a restart.
TEST_F(StudioLinkProcess, ASoftwareRendererRunsEcoAtTheLowPowerPaceUntilATierIsPicked) {
    const StudioStateSnapshot first = stateAfter(named("requestState"));
    EXPECT_EQ(first.qualityTier, "eco");
    EXPECT_EQ(first.qualityTierReason, std::optional<std::string>("softwareRenderer"));
    EXPECT_EQ(first.stageFramesPerSecond, std::optional<double>(20));
    ASSERT_TRUE(pumpUntil(
        [&] {
            const auto drew = [&] {
                return latest->stageFramesSubmitted.value_or(0) > first.stageFramesSubmitted.value_or(0);
            };
            send(named("requestState"));
            return pumpUntil(drew, 300ms);
        },
        30000ms))
        << "the stage draws";

    StudioIPCCommand balanced = named("setQuality");
    balanced.stringValue = "balanced";
    StudioStateSnapshot picked = stateAfter(balanced);
    EXPECT_EQ(picked.qualityTier, "balanced");
    EXPECT_FALSE(picked.qualityTierReason.has_value());
    EXPECT_GT(picked.stageFramesPerSecond.value_or(0), 24);

    stopEngine();
    ASSERT_NO_FATAL_FAILURE(startEngine());
    picked = stateAfter(named("requestState"));
    EXPECT_EQ(picked.qualityTier, "balanced");
    EXPECT_FALSE(picked.qualityTierReason.has_value());
    EXPECT_GT(picked.stageFramesPerSecond.value_or(0), 24);
}

} // namespace
