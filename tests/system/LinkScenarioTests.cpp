// What crosses between the studio and the engine while the user works: a theme and a preset, a
// mixer drag, a playlist too large for one message, a seek, and messages that must change nothing.
// Commands are sent as the studio sends them, signed with the session's key, to the real engine
// while its real studio runs.
#include "DesktopSession.h"
#include "tests/support/ProcessTestSupport.h"

#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"
#include "shared/link/LinkJSON.h"
#include "shared/link/SessionKey.h"
#include "tests/link/RecordingCenter.h"

#include <QWidget>

#include <cmath>
#include <cstdint>

namespace system_test {
namespace {

// A mono 16-bit WAV file of `seconds` of a quiet tone.
void writeWav(const fs::path& file, double seconds, int rate = 8000) {
    const auto frames = static_cast<std::uint32_t>(seconds * rate);
    std::string bytes = "RIFF";
    const auto put = [&bytes](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) {
            bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xff));
        }
    };
    put(36 + frames * 2, 4);
    bytes += "WAVEfmt ";
    put(16, 4);
    put(1, 2);
    put(1, 2);
    put(static_cast<std::uint32_t>(rate), 4);
    put(static_cast<std::uint32_t>(rate * 2), 4);
    put(2, 2);
    put(16, 2);
    bytes += "data";
    put(frames * 2, 4);
    for (std::uint32_t i = 0; i < frames; ++i) {
        put(static_cast<std::uint16_t>(static_cast<std::int16_t>(2000 * std::sin(i * 0.3))), 2);
    }
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

// The "addMusicFiles" command the studio sends for files it has staged.
StudioIPCCommand addMusic(const std::vector<MusicTrackItem>& items) {
    linkjson::ordered_json array = linkjson::ordered_json::array();
    for (const MusicTrackItem& item : items) {
        linkjson::ordered_json record;
        EXPECT_TRUE(encodeRecord(item, record));
        array.push_back(std::move(record));
    }
    StudioIPCCommand command = named("addMusicFiles");
    command.stringValue = linkjson::dumpText(array).value_or("");
    return command;
}

MusicTrackItem audioTrack(const std::string& id, const std::string& title, const fs::path& file) {
    MusicTrackItem item;
    item.id = id;
    item.title = title;
    item.kind = MusicTrackKind::audioFile;
    item.filePath = file.string();
    return item;
}

StudioIPCCommand mixerValue(const std::string& key, double value, bool transient) {
    StudioIPCCommand command = named("updateMixerValue");
    command.key = key;
    command.doubleValue = value;
    command.isTransientDrag = transient;
    return command;
}

class LinkScenario : public DesktopSession {
protected:
    // Ends the engine as the user's session does (SIGTERM), then starts it again with its studio.
    void restartEngine() {
        test_support::signalProcess(engine->processId(), SIGTERM);
        ASSERT_TRUE(pumpUntil([&] { return engine->state() == QProcess::NotRunning; }));
        ASSERT_EQ(engine->exitCode(), 0);
        startEngine({"--open-studio"});
        ASSERT_TRUE(studioOpens());
    }
};

TEST_F(LinkScenario, AThemeAndAPresetReachTheDesktopAndOutliveARestart) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    ASSERT_EQ(link.latest->activeThemeId, "01-velmora");
    ASSERT_TRUE(pumpUntil([] { return desktopShows().find("01-velmora") != std::string::npos; }))
        << desktopShows();

    StudioIPCCommand theme = named("selectTheme");
    theme.stringValue = "04-pixel-campfire-cabin";
    EXPECT_EQ(stateAfter(theme).activeThemeId, "04-pixel-campfire-cabin");
    EXPECT_TRUE(pumpUntil([] { return desktopShows().find("04-pixel-campfire-cabin") != std::string::npos; }))
        << desktopShows();
    StudioIPCCommand preset = named("selectPreset");
    preset.intValue = 2;
    EXPECT_EQ(stateAfter(preset).currentPresetIdx, 2);
    // An index past the theme's three presets is held at the last one.
    preset.intValue = 9;
    EXPECT_EQ(stateAfter(preset).currentPresetIdx, 2);

    restartEngine();
    EXPECT_EQ(link.latest->activeThemeId, "04-pixel-campfire-cabin");
    EXPECT_EQ(link.latest->currentPresetIdx, 2);
    EXPECT_TRUE(
        pumpUntil([] { return desktopShows().find("04-pixel-campfire-cabin") != std::string::npos; }));
}

TEST_F(LinkScenario, AMixerDragPublishesNothingAndItsFinalValueOutlivesARestart) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());

    // The drag: values while the slider moves, then the value where it is let go. While it moves
    // the sound follows and nothing is published: no state shows a value on the way.
    const std::size_t before = link.history.size();
    for (const double value : {0.3, 0.45, 0.6}) {
        send(mixerValue("waterVolume", value, true));
        send(mixerValue("masterVolume", value + 0.1, true));
    }
    const StudioStateSnapshot dragged = stateAfter(named("requestState"));
    EXPECT_DOUBLE_EQ(dragged.mixer.waterVolume, 0.6);
    EXPECT_DOUBLE_EQ(dragged.mixer.masterVolume, 0.7);
    for (std::size_t i = before; i < link.history.size(); ++i) {
        EXPECT_NE(link.history[i].mixer.waterVolume, 0.3);
        EXPECT_NE(link.history[i].mixer.waterVolume, 0.45);
    }

    send(mixerValue("waterVolume", 1.25, false));
    send(mixerValue("masterVolume", 0.8, false));
    const StudioStateSnapshot final = stateAfter(named("requestState"));
    EXPECT_DOUBLE_EQ(final.mixer.waterVolume, 1.25);
    EXPECT_DOUBLE_EQ(final.mixer.masterVolume, 0.8);

    restartEngine();
    EXPECT_DOUBLE_EQ(link.latest->mixer.waterVolume, 1.25);
    EXPECT_DOUBLE_EQ(link.latest->mixer.masterVolume, 0.8);
}

TEST_F(LinkScenario, APlaylistTooLargeForOneMessageCrossesThroughFilesBothWays) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());

    // Sixty files with long titles: the command's JSON and the state's are both over the inline limit.
    std::vector<MusicTrackItem> items;
    for (int i = 0; i < 60; ++i) {
        const fs::path file = home() / "Music" / ("track-" + std::to_string(i) + ".wav");
        writeWav(file, 0.2);
        items.push_back(audioTrack("user:spill-" + std::to_string(i),
                                   "Track " + std::to_string(i) + " " + std::string(400, 'a' + i % 26),
                                   file));
    }
    const StudioIPCCommand command = addMusic(items);
    ASSERT_GT(command.stringValue->size(), kIPCInlineLimitBytes);
    RecordingCenter recorder;
    sendCommand(recorder, command);
    ASSERT_EQ(recorder.posted.size(), 1u);
    ASSERT_TRUE(recorder.posted[0].userInfo.count("spillFile")) << "the command is spilled";
    center->post(recorder.posted[0].name, recorder.posted[0].userInfo);
    center->flush();

    ASSERT_EQ(stateAfter(named("requestState")).musicPlaylist.size(), items.size() + 2)
        << "and the two built-in songs";
    // The state that lists them came through the snapshot file, with its hash signed.
    EXPECT_TRUE(link.stateNotices.back().count("spillHash"));
    for (const MusicTrackItem& item : items) {
        EXPECT_TRUE(std::any_of(link.latest->musicPlaylist.begin(), link.latest->musicPlaylist.end(),
                                [&](const MusicTrackItem& track) { return track.title == item.title; }))
            << item.title.substr(0, 10);
    }
    // The engine took the command's file away once read.
    std::error_code error;
    EXPECT_TRUE(fs::is_empty(spillDirectoryURL(), error) || !fs::exists(spillDirectoryURL()));
    // And the studio, shown that state, still runs and answers.
    EXPECT_EQ(engine->state(), QProcess::Running);
    EXPECT_GT(studioPid(), 0);
}

TEST_F(LinkScenario, ASeekIsAnsweredByOneProgressNotice) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const fs::path file = home() / "Music" / "twelve-seconds.wav";
    writeWav(file, 12);
    send(addMusic({audioTrack("user:seek", "Twelve seconds", file)}));
    // Its length is measured in the background.
    ASSERT_TRUE(pumpUntil([&] {
        const StudioStateSnapshot state = stateAfter(named("requestState"));
        return state.currentTrackId == "user:seek" && state.musicDurationSeconds > 11;
    }));

    // Paused, so that the studio's own progress polls stop and every notice below answers the seek.
    StudioIPCCommand pause = named("setMusicPaused");
    pause.boolValue = true;
    ASSERT_TRUE(stateAfter(pause).musicIsPaused);
    stateAfter(named("requestState"));
    const std::size_t notices = link.progress.size();
    const std::size_t polls = link.countOf("refreshMusicProgress");

    StudioIPCCommand seek = named("seekMusic");
    seek.doubleValue = 7.5;
    stateAfter(seek);
    ASSERT_TRUE(pumpUntil([&] { return link.progress.size() > notices; }));
    stateAfter(named("requestState"));
    EXPECT_EQ(link.progress.size(), notices + 1);
    EXPECT_EQ(link.countOf("refreshMusicProgress"), polls);
    const StudioMusicProgress& answer = link.progress.back();
    EXPECT_EQ(answer.trackId, "user:seek");
    EXPECT_FALSE(answer.isPlaying);
    EXPECT_NEAR(answer.positionSeconds, 7.5, 0.25);
    EXPECT_NEAR(answer.durationSeconds, 12, 0.25);
}

// `userInfo` signed again for the command notification with `key` at `tsMillis`.
platform::NotificationUserInfo resigned(const platform::NotificationUserInfo& userInfo, const SessionKey& key,
                                        std::int64_t tsMillis) {
    const std::string json = *userInfoText(userInfo, "json");
    return signIPCEnvelope(kStudioIPCCommandNotification, json, {{"json", json}}, key, tsMillis);
}

std::int64_t nowMillis() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

TEST_F(LinkScenario, ForgedStaleAndReplayedMessagesAreIgnoredByBothPrograms) {
    startEngine({"--open-studio"});
    ASSERT_TRUE(studioOpens());
    const std::optional<SessionKey> key = loadSessionKey();
    ASSERT_TRUE(key);
    SessionKey otherKey = *key;
    otherKey[0] ^= 0x5a;

    StudioIPCCommand toCabin = named("selectTheme");
    toCabin.stringValue = "04-pixel-campfire-cabin";
    RecordingCenter recorder;
    sendCommand(recorder, toCabin);
    const platform::NotificationUserInfo genuine = recorder.posted.at(0).userInfo;

    // To the engine: signed with another key, signed too long ago, from too far ahead.
    for (const auto& [what, userInfo] : std::vector<std::pair<std::string, platform::NotificationUserInfo>>{
             {"forged", resigned(genuine, otherKey, nowMillis())},
             {"stale", resigned(genuine, *key, nowMillis() - 10 * 60 * 1000)},
             {"from the future", resigned(genuine, *key, nowMillis() + 10 * 60 * 1000)}}) {
        center->post(kStudioIPCCommandNotification, userInfo);
        EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "01-velmora") << what;
    }
    // The genuine one works once; played again after a change back, it changes nothing.
    center->post(kStudioIPCCommandNotification, genuine);
    EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "04-pixel-campfire-cabin");
    StudioIPCCommand back = named("selectTheme");
    back.stringValue = "01-velmora";
    EXPECT_EQ(stateAfter(back).activeThemeId, "01-velmora");
    center->post(kStudioIPCCommandNotification, genuine);
    EXPECT_EQ(stateAfter(named("requestState")).activeThemeId, "01-velmora") << "replayed";

    // To the studio: quit notices that are forged or stale leave it running. A genuine
    // focus request after them, which the studio takes in order, shows it has read them.
    const xcb_window_t window = *studioWindow();
    QWidget other;
    other.resize(300, 200);
    other.show();
    const auto otherWindow = static_cast<xcb_window_t>(other.winId());
    ASSERT_EQ(std::system(("xdotool windowactivate --sync " + std::to_string(otherWindow)).c_str()), 0);
    ASSERT_TRUE(pumpUntil([&] { return x.activeWindow() == otherWindow; }));
    const long studio = studioPid();
    center->post(kStudioIPCQuitNotification,
                 signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, otherKey));
    center->post(kStudioIPCQuitNotification,
                 signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, *key, nowMillis() - 10 * 60 * 1000));
    const platform::NotificationUserInfo quit = signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, *key);
    postFocusRequest(*center, false);
    center->flush();
    EXPECT_TRUE(pumpUntil([&] { return x.activeWindow() == window; }));
    EXPECT_FALSE(processEnded(studio));

    // The genuine one ends it, and only it.
    center->post(kStudioIPCQuitNotification, quit);
    center->flush();
    EXPECT_TRUE(pumpUntil([&] { return processEnded(studio); }));
    EXPECT_EQ(engine->state(), QProcess::Running);
}

} // namespace
} // namespace system_test
