#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"
#include "shared/link/LinkJSON.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDeadlineTimer>
#include <QProcess>
#include <QVariantMap>

#include <gtest/gtest.h>

#include <functional>

namespace {

QCoreApplication& application() {
    static int argc = 1;
    static char name[] = "link_tests";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return *app;
}

bool waitFor(const std::function<bool()>& done, int timeoutMs = 10'000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

QString peerPath() {
    return QString::fromUtf8(NIMBREL_BUILD_DIR) + "/bin/link_peer";
}

class DBusLink : public testing::Test {
protected:
    void SetUp() override {
        application();
        center = platform::makeDBusNotificationCenter();
        ASSERT_TRUE(center) << "no session bus";
        ASSERT_TRUE(loadSessionKey());
    }

    std::unique_ptr<platform::NotificationCenter> center;
};

StudioIPCCommand selectTheme(const std::string& theme, std::vector<std::string> paths = {}) {
    StudioIPCCommand command;
    command.action = "selectTheme";
    command.stringValue = theme;
    if (!paths.empty()) {
        command.stringArrayValue = std::move(paths);
    }
    return command;
}

} // namespace

TEST_F(DBusLink, TwoProcessesExchangeCommandsAndStateOnlyWhenGenuine) {
    std::vector<StudioStateSnapshot> states;
    center->observe(kStudioIPCStateNotification, [&](const platform::NotificationUserInfo& info) {
        if (std::optional<StudioStateSnapshot> snapshot = decodeStateNotification(info)) {
            states.push_back(*snapshot);
        }
    });
    center->flush();

    QProcess peer;
    QByteArray output;
    QObject::connect(&peer, &QProcess::readyReadStandardOutput,
                     [&] { output += peer.readAllStandardOutput(); });
    peer.start(peerPath(), {"echo"});
    ASSERT_TRUE(waitFor([&] { return output.contains("ready\n"); })) << output.toStdString();

    sendCommand(*center, selectTheme("inline-theme"));
    ASSERT_TRUE(waitFor([&] { return states.size() == 1; }));
    EXPECT_EQ(states[0].activeThemeId, "inline-theme");

    const std::vector<std::string> longPaths(3, std::string(kIPCInlineLimitBytes / 2, 'p'));
    sendCommand(*center, selectTheme("spilled-theme", longPaths));
    ASSERT_TRUE(waitFor([&] { return states.size() == 2; }));
    EXPECT_EQ(states[1].activeThemeId, "spilled-theme");
    EXPECT_EQ(states[1].themeFolderPaths, longPaths) << "the state came back spilled too";

    const SessionKey key = *loadSessionKey();
    const std::string forgedJson = *encodeStudioIPCCommand(selectTheme("forged"));
    platform::NotificationUserInfo forged =
        signIPCEnvelope(kStudioIPCCommandNotification, forgedJson, {{"json", forgedJson}}, key);
    std::string sig = std::get<std::string>(forged["sig"]);
    sig[0] = sig[0] == 'a' ? 'b' : 'a';
    forged["sig"] = sig;
    center->post(kStudioIPCCommandNotification, forged);

    const std::string staleJson = *encodeStudioIPCCommand(selectTheme("stale"));
    center->post(kStudioIPCCommandNotification,
                 signIPCEnvelope(kStudioIPCCommandNotification, staleJson, {{"json", staleJson}}, key,
                                 uptimeMilliseconds() - kIPCTimeWindowMillis - 5'000));

    const std::string onceJson = *encodeStudioIPCCommand(selectTheme("once"));
    const platform::NotificationUserInfo once =
        signIPCEnvelope(kStudioIPCCommandNotification, onceJson, {{"json", onceJson}}, key);
    center->post(kStudioIPCCommandNotification, once);
    center->post(kStudioIPCCommandNotification, once);

    // A genuine envelope whose "ts" travels as a 64-bit integer instead of a text is not accepted.
    const std::string typedJson = *encodeStudioIPCCommand(selectTheme("typed"));
    platform::NotificationUserInfo typed =
        signIPCEnvelope(kStudioIPCCommandNotification, typedJson, {{"json", typedJson}}, key);
    QVariantMap raw;
    for (const auto& [k, v] : typed) {
        raw.insert(QString::fromStdString(k), QString::fromStdString(std::get<std::string>(v)));
    }
    raw.insert("ts", QVariant::fromValue<qlonglong>(std::stoll(std::get<std::string>(typed["ts"]))));
    QDBusMessage signal =
        QDBusMessage::createSignal("/com/nimbrel/studio/ipc", "com.nimbrel.studio.ipc", "CommandV1");
    signal << raw;
    QDBusConnection::sessionBus().send(signal);

    sendCommand(*center, selectTheme("marker"));
    ASSERT_TRUE(waitFor([&] { return output.contains("command selectTheme marker"); }))
        << output.toStdString();
    ASSERT_TRUE(waitFor([&] { return states.size() == 4; }));
    EXPECT_EQ(states[2].activeThemeId, "once");
    EXPECT_EQ(states[3].activeThemeId, "marker");
    const std::string log = output.toStdString();
    EXPECT_EQ(log.find("forged"), std::string::npos);
    EXPECT_EQ(log.find("stale"), std::string::npos);
    EXPECT_EQ(log.find("typed"), std::string::npos);
    EXPECT_EQ(log.find("once"), log.rfind("once")) << "the replay was dropped";

    StudioIPCCommand exit;
    exit.action = "exit";
    sendCommand(*center, exit);
    ASSERT_TRUE(waitFor([&] { return peer.state() == QProcess::NotRunning; }));
    EXPECT_EQ(peer.exitCode(), 0);
}

TEST_F(DBusLink, AProcessThatPostsAndExitsAtOnceStillDelivers) {
    std::optional<StudioFocusRequest> request;
    center->observe(kStudioIPCFocusNotification,
                    [&](const platform::NotificationUserInfo& info) { request = decodeFocusRequest(info); });
    center->flush();
    QProcess peer;
    peer.start(peerPath(), {"focus-and-exit"});
    ASSERT_TRUE(peer.waitForFinished(10'000));
    EXPECT_EQ(peer.exitCode(), 0);
    ASSERT_TRUE(waitFor([&] { return request.has_value(); }));
    EXPECT_TRUE(request->pond);
}

TEST_F(DBusLink, ProgressWithTextsTheBusCantCarryStillArrives) {
    std::optional<StudioMusicProgress> progress;
    center->observe(kStudioIPCMusicProgressNotification, [&](const platform::NotificationUserInfo& info) {
        progress = decodeMusicProgress(info);
    });
    center->flush();
    postMusicProgress(*center, std::string("user:\xc3"), true, std::string("bad \xff file\0 end", 15), 1.5,
                      3.0);
    ASSERT_TRUE(waitFor([&] { return progress.has_value(); }));
    EXPECT_EQ(progress->trackId, "user:\uFFFD");
    EXPECT_EQ(progress->errorMessage, "bad \uFFFD file\uFFFD end");
    EXPECT_EQ(progress->positionSeconds, 1.5);
    EXPECT_TRUE(progress->isPlaying);
}

// nimbrel-ctl prints one state, however many arrive at once: its output is one JSON document.
TEST_F(DBusLink, CtlPrintsTheFirstOfStatesThatArriveTogether) {
    int requests = 0;
    center->observe(kStudioIPCCommandNotification, [&](const platform::NotificationUserInfo& info) {
        const std::optional<StudioIPCCommand> command = receiveCommand(info);
        if (!command || command->action != "requestState") {
            return;
        }
        ++requests;
        for (const char* theme : {"first", "second", "third"}) {
            StudioStateSnapshot snapshot;
            snapshot.activeThemeId = theme;
            publishState(*center, snapshot, false);
        }
        center->flush();
    });
    center->flush();

    QProcess ctl;
    ctl.start(QString::fromUtf8(NIMBREL_BUILD_DIR) + "/bin/nimbrel-ctl", {"requestState"});
    ASSERT_TRUE(waitFor([&] { return ctl.state() == QProcess::NotRunning; }, 30'000));
    EXPECT_EQ(ctl.exitCode(), 0);
    EXPECT_EQ(requests, 1);
    const std::string out = ctl.readAllStandardOutput().toStdString();
    const auto json = linkjson::json::parse(out, nullptr, false);
    ASSERT_TRUE(json.is_object()) << out;
    EXPECT_EQ(json.value("activeThemeId", ""), "first");
}

TEST(DBusNames, EveryNotificationHasItsMember) {
    const std::vector<std::pair<const char*, const char*>> table = {
        {kStudioIPCCommandNotification, "CommandV1"},
        {kStudioIPCStateNotification, "StateV1"},
        {kStudioIPCFocusNotification, "FocusV1"},
        {kStudioIPCQuitNotification, "QuitV1"},
        {kStudioIPCMusicProgressNotification, "MusicProgressV1"},
    };
    for (const auto& [name, member] : table) {
        EXPECT_STREQ(platform::dbusMemberForNotification(name), member);
        EXPECT_EQ(platform::notificationForDBusMember(member), name);
    }
    EXPECT_STREQ(platform::dbusMemberForNotification("com.nimbrel.studio.ipc.other.v1"), "");
}
