// The studio as a program: started by the real engine, or by hand beside one, on the test's session
// bus and X server; and the studio's shell in this process beside the real engine.
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"
#include "shared/stage/MetalSharedResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/support/EngineProcess.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QProcess>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>

#include <chrono>
#include <csignal>

namespace {

using namespace std::chrono_literals;
using test_support::childrenNamed;
using test_support::pressKeysInWindowOf;
using test_support::processEnded;

// A full application, set up as the studio's main does, so that a studio can also run in this process.
QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "studio_process_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = [] {
        MetalSharedResources::configureProcess();
        return new QApplication(argc, argv);
    }();
    return *app;
}

using test_support::pumpUntil;

// The link as another process of the session sees it: every verified command, focus request and
// quit notice.
class LinkListener {
public:
    LinkListener() : center(platform::makeDBusNotificationCenter()) {
        if (!center) {
            return;
        }
        center->observe(kStudioIPCCommandNotification, [this](const platform::NotificationUserInfo& info) {
            if (std::optional<StudioIPCCommand> command = receiveCommand(info)) {
                commands.push_back(*command);
            }
        });
        center->observe(kStudioIPCFocusNotification, [this](const platform::NotificationUserInfo& info) {
            if (std::optional<StudioFocusRequest> request = decodeFocusRequest(info)) {
                focusRequests.push_back(*request);
            }
        });
    }

    std::size_t countOf(const std::string& action) const {
        return static_cast<std::size_t>(std::count_if(
            commands.begin(), commands.end(), [&](const StudioIPCCommand& c) { return c.action == action; }));
    }

    std::unique_ptr<platform::NotificationCenter> center;
    std::vector<StudioIPCCommand> commands;
    std::vector<StudioFocusRequest> focusRequests;
};

std::unique_ptr<QProcess> startStudio(const QStringList& arguments = {}) {
    auto studio = std::make_unique<QProcess>();
    studio->setProgram(QStringLiteral(NIMBREL_BUILD_DIR "/bin/NimbrelStudio"));
    studio->setArguments(arguments);
    studio->setProcessChannelMode(QProcess::ForwardedChannels);
    studio->start();
    return studio;
}

void sendAction(platform::NotificationCenter& center, const std::string& action) {
    StudioIPCCommand command;
    command.action = action;
    sendCommand(center, command);
    center.flush();
}

TEST(StudioProcess, TheEnginesStudioAsksForStateAndEndsWithTheEngine) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(test_support::engineRunning));

    sendAction(*link.center, "openStudio");
    std::vector<long> studios;
    ASSERT_TRUE(pumpUntil([&] {
        studios = childrenNamed(engine->processId(), "NimbrelStudio");
        return studios.size() == 1 && link.countOf("requestState") == 1;
    }));

    // Killed outright, the engine sends nothing more: the studio ends through its watch alone.
    test_support::signalProcess(engine->processId(), SIGKILL);
    EXPECT_TRUE(pumpUntil([&] { return processEnded(studios.front()); }));
    engine->waitForFinished();
}

TEST(StudioProcess, ASecondStudioBringsTheFirstForwardAndExitsZero) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    auto first = startStudio();
    ASSERT_TRUE(pumpUntil([&] { return link.countOf("requestState") == 1; }));

    for (const bool pond : {false, true}) {
        SCOPED_TRACE(pond);
        link.focusRequests.clear();
        auto second = startStudio(pond ? QStringList{QStringLiteral("--open-pond")} : QStringList{});
        ASSERT_TRUE(pumpUntil([&] { return second->state() == QProcess::NotRunning; }));
        EXPECT_EQ(second->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(second->exitCode(), 0);
        ASSERT_TRUE(pumpUntil([&] { return link.focusRequests.size() == 1; }));
        EXPECT_EQ(link.focusRequests.front().pond, pond);
    }
    // Only the first one ever asked the engine for its state.
    EXPECT_EQ(link.countOf("requestState"), 1u);
    EXPECT_EQ(first->state(), QProcess::Running);

    // The engine's quit notice ends it with status 0.
    postQuitNotice(*link.center);
    link.center->flush();
    ASSERT_TRUE(pumpUntil([&] { return first->state() == QProcess::NotRunning; }));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
}

// The language preference the studio has stored for itself, as another process reads it.
std::optional<std::string> storedStudioLanguage() {
    return platform::UserDefaults::openApplication(platform::DefaultsDomain::studio)
        ->stringValue("AppLanguagePref");
}

TEST(StudioProcess, ShowsTheDiskSnapshotFirstThenTheEnginesAnswer) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    // What an engine wrote before starting its studio.
    StudioStateSnapshot onDisk;
    onDisk.activeThemeId = "01-velmora";
    onDisk.appLanguagePref = "ja";
    writeSnapshotToDisk(onDisk);

    auto studio = startStudio();
    ASSERT_TRUE(pumpUntil([&] { return link.countOf("requestState") == 1; }));
    EXPECT_TRUE(pumpUntil([] { return storedStudioLanguage() == std::optional<std::string>("ja"); }));

    // The answer, with another language.
    StudioStateSnapshot answer = onDisk;
    answer.appLanguagePref = "de";
    publishState(*link.center, answer, false);
    link.center->flush();
    EXPECT_TRUE(pumpUntil([] { return storedStudioLanguage() == std::optional<std::string>("de"); }));

    postQuitNotice(*link.center);
    link.center->flush();
    ASSERT_TRUE(pumpUntil([&] { return studio->state() == QProcess::NotRunning; }));
    EXPECT_EQ(studio->exitCode(), 0);
}

TEST(StudioProcess, QuitFromTheKeyboardNeverSignalsAForeignParent) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    // A process that did not start the studio, named as its parent.
    QProcess stranger;
    stranger.start(QStringLiteral("sleep"), {QStringLiteral("120")});
    ASSERT_TRUE(stranger.waitForStarted());
    auto studio = startStudio({QStringLiteral("--parent-pid"), QString::number(stranger.processId())});
    ASSERT_TRUE(pumpUntil([&] { return link.countOf("requestState") == 1; }));

    ASSERT_TRUE(pressKeysInWindowOf(studio->processId(), QStringLiteral("ctrl+q")));
    ASSERT_TRUE(pumpUntil([&] { return studio->state() == QProcess::NotRunning; }));
    EXPECT_EQ(studio->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([&] { return link.countOf("quitEngine") == 1; }));
    // A signal would have reached it before the studio ended.
    EXPECT_FALSE(processEnded(stranger.processId()));
    EXPECT_EQ(stranger.state(), QProcess::Running);
    stranger.kill();
    stranger.waitForFinished();
}

TEST(StudioProcess, QuitFromTheKeyboardEndsTheEngineThatStartedIt) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(test_support::engineRunning));
    sendAction(*link.center, "openStudio");
    std::vector<long> studios;
    ASSERT_TRUE(pumpUntil([&] {
        studios = childrenNamed(engine->processId(), "NimbrelStudio");
        return studios.size() == 1 && link.countOf("requestState") == 1;
    }));

    ASSERT_TRUE(pressKeysInWindowOf(studios.front(), QStringLiteral("ctrl+q")));
    ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
    EXPECT_EQ(engine->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(engine->exitCode(), 0);
    EXPECT_TRUE(pumpUntil([&] { return processEnded(studios.front()); }));
    const std::string log = test_support::readFile(test_support::engineLogFile());
    EXPECT_EQ(log.find("] Quit cleanup done\n"), log.rfind("] Quit cleanup done\n"));
    EXPECT_NE(log.find("] Quit cleanup done\n"), std::string::npos);
}

// The studio's shell, view model and window in this process, on the bus beside the real engine: a
// click on an installed theme's card reaches the engine as one verified "selectTheme", and the engine
// switches to that theme and keeps it.
TEST(StudioProcess, ClickingAThemeCardSwitchesTheEnginesTheme) {
    application();
    LinkListener link;
    ASSERT_TRUE(link.center);
    auto engine = test_support::startEngine();
    ASSERT_TRUE(engine->waitForStarted());
    ASSERT_TRUE(pumpUntil(test_support::engineRunning));
    const auto enginesTheme = [] {
        return platform::UserDefaults::openApplication(platform::DefaultsDomain::engine)
            ->stringValue("ActiveThemeIdPref");
    };
    const std::string chosen = "04-pixel-campfire-cabin";
    ASSERT_NE(enginesTheme(), chosen);

    std::vector<bool> exits;
    StudioHelperAppDelegate studio(StudioEnvironment::desktop(platform::makeDBusNotificationCenter(),
                                                              [&](bool sync) { exits.push_back(sync); }));
    studio.launch({"NimbrelStudio"});
    ASSERT_NE(studio.controller, nullptr);
    QQuickWindow& window = studio.controller->window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QQuickItem* root = studio.controller->rootView();
    QQuickItem* card = nullptr;
    ASSERT_TRUE(
        pumpUntil([&] { return (card = findItem(root, QString::fromStdString("themeCard:" + chosen))); }));
    // The cards sit below the hero; scroll this one into the window.
    QQuickItem* scroller = findItem(root, QStringLiteral("scroller"));
    ASSERT_NE(scroller, nullptr);
    QQmlProperty(scroller, QStringLiteral("contentY"))
        .write(std::max(0.0, card->mapToItem(scroller, QPointF(0, 0)).y() - 40));
    const QPoint centre = card->mapToScene(QPointF(card->width() / 2, card->height() / 2)).toPoint();
    ASSERT_TRUE(window.contentItem()->contains(centre));
    QTest::mouseClick(&window, Qt::LeftButton, {}, centre);

    ASSERT_TRUE(pumpUntil([&] { return link.countOf("selectTheme") == 1; }));
    const auto selected = std::find_if(link.commands.begin(), link.commands.end(),
                                       [](const StudioIPCCommand& c) { return c.action == "selectTheme"; });
    EXPECT_EQ(selected->stringValue, std::optional<std::string>(chosen));
    EXPECT_TRUE(pumpUntil([&] { return enginesTheme() == chosen; }));
    EXPECT_EQ(engine->state(), QProcess::Running);

    engine->terminate();
    EXPECT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
}

} // namespace
