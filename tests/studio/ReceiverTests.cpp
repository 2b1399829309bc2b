/*
 * Checks how the studio treats the notices it receives about state, focus, quitting, music and
 * toasts. Each test registers the observers on a fixture whose notification center keeps what was
 * posted, creates a genuine notice with the shared posting functions, and then delivers it by
 * hand. Tests for replays keep a copy of the user info and deliver it again, unchanged or altered.
 * Most effects reach the view model only once drainEvents has run, so the expectations come after
 * it; the quit notice is the one whose effect is checked without draining.
 */
#include "ShellTestSupport.h"

#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using shell_test::drainEvents;
using shell_test::ShellFixture;

TEST(Receivers, StateFromTheEngineIsAppliedAndAForgedOneIsNot) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    d.registerIPCObservers();

    StudioStateSnapshot s;
    s.activeThemeId = "01-velmora";
    s.currentPresetIdx = 5;
    s.qualityTier = "eco";
    publishState(*f.center, s, false);
    ASSERT_EQ(f.center->posted.size(), 1u);
    // This copy still matches its signature, so it can first serve as the replay and then be
    // altered into the forgery.
    platform::NotificationUserInfo forged = f.center->posted.front().userInfo;
    f.center->deliverPosted(kStudioIPCStateNotification);
    // Applied after the handler returns.
    EXPECT_EQ(d.vm.currentPresetIdx(), 2);
    // The index is still 2 before this call; running the queued update brings it to the published
    // 5.
    drainEvents();
    EXPECT_EQ(d.vm.currentPresetIdx(), 5);
    EXPECT_EQ(d.vm.qualityTier(), "eco");

    // A replay, and a message whose content was changed after signing, change nothing.
    s.currentPresetIdx = 1;
    f.center->deliver(kStudioIPCStateNotification, forged);
    // Five characters, quotes included, replace five others. The JSON stays well formed and
    // equally long, so a refusal cannot come from a parse error.
    std::get<std::string>(forged["json"])
        .replace(std::get<std::string>(forged["json"]).find("\"eco\""), 5, "\"ult\"");
    f.center->deliver(kStudioIPCStateNotification, forged);
    drainEvents();
    EXPECT_EQ(d.vm.currentPresetIdx(), 5);
    EXPECT_EQ(d.vm.qualityTier(), "eco");
}

TEST(Receivers, FocusOpensThePondOnlyWhenThereIsOneAndAlwaysComesForward) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    int presented = 0;
    // Stands in for bringing the window forward, so that the test can count the requests.
    d.presentWindowAction = [&] { ++presented; };
    d.registerIPCObservers();

    postFocusRequest(*f.center, true);
    f.center->deliverPosted(kStudioIPCFocusNotification);
    drainEvents();
    EXPECT_EQ(presented, 1);
    EXPECT_FALSE(d.vm.showPondSheet());

    PondStateSnapshot pond;
    pond.available = true;
    d.vm.setPond(pond);
    // A pond exists now, but this request does not ask for it. The sheet needs both conditions, as
    // the next request shows.
    postFocusRequest(*f.center, false);
    f.center->deliverPosted(kStudioIPCFocusNotification);
    drainEvents();
    EXPECT_FALSE(d.vm.showPondSheet());
    postFocusRequest(*f.center, true);
    f.center->deliverPosted(kStudioIPCFocusNotification);
    drainEvents();
    EXPECT_TRUE(d.vm.showPondSheet());
    EXPECT_EQ(presented, 3);
}

TEST(Receivers, TheQuitNoticeEndsTheStudioOnceAndAReplayDoesNot) {
    ShellFixture f;
    f.delegate->registerIPCObservers();
    postQuitNotice(*f.center);
    const platform::NotificationUserInfo notice = f.center->posted.front().userInfo;
    f.center->deliverPosted(kStudioIPCQuitNotification);
    // No events are drained first: the exit must already be recorded when the delivery returns.
    EXPECT_EQ(f.exits, std::vector<bool>{true});
    f.center->deliver(kStudioIPCQuitNotification, notice);
    EXPECT_EQ(f.exits.size(), 1u);
}

TEST(Receivers, MusicProgressUpdatesThePlayerButNotAScrubbedPosition) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    f.delegate->registerIPCObservers();

    postMusicProgress(*f.center, "user:7", true, "", 12.5, 200);
    f.center->deliverPosted(kStudioIPCMusicProgressNotification);
    drainEvents();
    EXPECT_EQ(vm.currentTrackId(), "user:7");
    EXPECT_EQ(vm.musicPositionSeconds(), 12.5);
    EXPECT_EQ(vm.musicDurationSeconds(), 200);
    EXPECT_TRUE(vm.musicIsPlaying());

    // While the user scrubs, and with no track id: everything but the position and the track.
    vm.setIsSeekingMusic(true);
    // The duration moves from 200 to 210, while the position stays at 12.5 instead of jumping to
    // 50 under the user's hand.
    postMusicProgress(*f.center, "", false, "Could not play", 50, 210);
    f.center->deliverPosted(kStudioIPCMusicProgressNotification);
    drainEvents();
    EXPECT_EQ(vm.currentTrackId(), "user:7");
    EXPECT_EQ(vm.musicPositionSeconds(), 12.5);
    EXPECT_EQ(vm.musicDurationSeconds(), 210);
    EXPECT_FALSE(vm.musicIsPlaying());
    EXPECT_EQ(vm.musicErrorMessage(), "Could not play");

    // A position that is no number's bit pattern is dropped whole.
    vm.setIsSeekingMusic(false);
    // The genuine notice is never delivered itself, so "user:8" could appear only if one of the
    // altered copies were accepted.
    postMusicProgress(*f.center, "user:8", true, "", 1, 2);
    platform::NotificationUserInfo bad = f.center->posted.back().userInfo;
    f.center->posted.clear();
    for (const char* bits : {"-1", "1.5", ""}) {
        bad["posBits"] = std::string(bits);
        f.center->deliver(kStudioIPCMusicProgressNotification, bad);
    }
    drainEvents();
    EXPECT_EQ(vm.currentTrackId(), "user:7");
}

TEST(Receivers, AToastNoticeShowsItsMessageOnceAndAReplayOrAForgeryDoesNot) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    f.delegate->registerIPCObservers();

    postToastNotice(*f.center, "Added the theme \u201cHarbor Dusk\u201d.");
    const platform::NotificationUserInfo notice = f.center->posted.front().userInfo;
    f.center->deliverPosted(kStudioIPCToastNotification);
    drainEvents();
    EXPECT_EQ(vm.toastMessage(), "Added the theme \u201cHarbor Dusk\u201d.");

    // With the old text still in place a second showing would look the same as none, so the toast
    // is emptied first.
    vm.setToastMessage("");
    f.center->deliver(kStudioIPCToastNotification, notice);
    platform::NotificationUserInfo forged = notice;
    forged["message"] = std::string("Something else");
    f.center->deliver(kStudioIPCToastNotification, forged);
    drainEvents();
    EXPECT_EQ(vm.toastMessage(), "");
}

} // namespace
