#include "ShellTestSupport.h"

#include "shared/themes/ThemeResources.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

using shell_test::display;
using shell_test::ShellFixture;

StudioIPCCommand make(std::string action) {
    StudioIPCCommand c;
    c.action = std::move(action);
    return c;
}

template <typename Field, typename Value>
StudioIPCCommand with(StudioIPCCommand c, Field field, Value value) {
    c.*field = value;
    return c;
}

TEST(Workers, EachCallbackUpdatesTheModelThenSendsOneCommand) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    StudioViewModel& vm = d.vm;
    d.wireViewModelCallbacks();
    vm.setDisplayBackdrops({display("A", "Screen", true), display("B")});

    using C = StudioIPCCommand;
    const struct {
        const char* what;
        std::function<void()> act;
        StudioIPCCommand expected;
        std::function<bool()> modelAfter;
    } cases[] = {
        {"select theme", [&] { vm.onSelectTheme("03-kiri"); },
         with(make("selectTheme"), &C::stringValue, std::string("03-kiri")),
         [&] {
             return vm.activeThemeId() == "03-kiri" && vm.selectedPreviewThemeId() == "03-kiri" &&
                    vm.scenePaletteThemeId() == "03-kiri";
         }},
        {"preset", [&] { vm.onSelectPreset(4); }, with(make("selectPreset"), &C::intValue, 4),
         [&] { return vm.currentPresetIdx() == 4; }},
        // The master switch sends the position it shows, and the model takes it as the engine does.
        {"master sound off", [&] { vm.onUpdateBool("toggleMasterSound", false); },
         with(with(make("updateBool"), &C::key, std::string("toggleMasterSound")), &C::boolValue, false),
         [&] { return !vm.soundEnabled(); }},
        {"master sound stays on", [&] { vm.onUpdateBool("toggleMasterSound", true); },
         with(with(make("updateBool"), &C::key, std::string("toggleMasterSound")), &C::boolValue, true),
         [&] { return vm.soundEnabled(); }},
        {"melody off",
         [&] {
             vm.setMusicIsPlaying(true);
             vm.setMusicIsPaused(true);
             vm.onUpdateBool("melodyEnabled", false);
         },
         with(with(make("updateBool"), &C::key, std::string("melodyEnabled")), &C::boolValue, false),
         [&] { return !vm.melodyEnabled() && !vm.musicIsPlaying() && !vm.musicIsPaused(); }},
        {"melody on turns sound on", [&] { vm.onUpdateBool("melodyEnabled", true); },
         with(with(make("updateBool"), &C::key, std::string("melodyEnabled")), &C::boolValue, true),
         [&] { return vm.melodyEnabled() && vm.soundEnabled(); }},
        {"unknown key still sent", [&] { vm.onUpdateBool("other", true); },
         with(with(make("updateBool"), &C::key, std::string("other")), &C::boolValue, true),
         [] { return true; }},
        {"pause", [&] { vm.onToggleMusicPause(); }, make("toggleMusicPause"),
         [&] { return vm.musicIsPaused() && !vm.musicIsPlaying(); }},
        {"song starts the transport",
         [&] {
             vm.setSoundEnabled(false);
             vm.onSelectSong(2);
         },
         with(make("selectSong"), &C::intValue, 2),
         [&] {
             return vm.currentSongIdx() == 2 && vm.melodyEnabled() && vm.musicIsPlaying() &&
                    !vm.musicIsPaused() && vm.soundEnabled();
         }},
        {"repeat mode", [&] { vm.onSetRepeatMode(MusicRepeatMode::shuffle); },
         with(make("setRepeatMode"), &C::stringValue, std::string("shuffle")),
         [&] { return vm.musicRepeatMode() == MusicRepeatMode::shuffle; }},
        {"reset sound font sends an empty text", [&] { vm.onResetSoundFont(); },
         with(make("setSoundFont"), &C::stringValue, std::string()), [] { return true; }},
        {"focus timer below one clears",
         [&] {
             vm.setFocusTimerTotalSeconds(600);
             vm.setFocusTimerRemainingSeconds(300);
             vm.onStartFocusTimer(-5);
         },
         with(make("startFocusTimer"), &C::intValue, -5),
         [&] { return vm.focusTimerTotalSeconds() == 0 && vm.focusTimerRemainingSeconds() == 0; }},
        {"focus timer", [&] { vm.onStartFocusTimer(25); }, with(make("startFocusTimer"), &C::intValue, 25),
         [&] { return vm.focusTimerTotalSeconds() == 1500 && vm.focusTimerRemainingSeconds() == 1500; }},
        {"rename", [&] { vm.onPondRename("koi-1", "Mochi"); },
         with(with(make("pondRename"), &C::key, std::string("koi-1")), &C::stringValue, std::string("Mochi")),
         [] { return true; }},
        {"backdrop mode", [&] { vm.onSetDisplayBackdropMode("B", "scene:x:primary"); },
         with(with(make("setDisplayBackdropMode"), &C::key, std::string("B")), &C::stringValue,
              std::string("scene:x:primary")),
         [&] { return vm.displayBackdrops()[1].mode == "scene:x:primary"; }},
        {"flip of an unknown display still sent", [&] { vm.onSetDisplayFlipHorizontal("Z", true); },
         with(with(make("setDisplayFlipHorizontal"), &C::key, std::string("Z")), &C::boolValue, true),
         [&] {
             return !vm.displayBackdrops()[0].flipHorizontal && !vm.displayBackdrops()[1].flipHorizontal;
         }},
        {"mixer value stamps the drag", [&] { vm.onUpdateMixerValue("rainVolume", 0.4, true); },
         with(with(with(make("updateMixerValue"), &C::key, std::string("rainVolume")), &C::doubleValue, 0.4),
              &C::isTransientDrag, true),
         [&] { return d.lastLocalMixerDragUptime == f.now; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        f.center->takeCommands();
        c.act();
        const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent.front(), c.expected);
        const std::optional<StudioIPCAction> action = studioIPCActionNamed(sent.front().action);
        ASSERT_TRUE(action);
        EXPECT_TRUE(carriesArguments(sent.front(), actionArguments(*action)));
        EXPECT_TRUE(c.modelAfter());
    }
}

TEST(Workers, SwapAndApplyToAllSendNothingForNothing) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    f.delegate->wireViewModelCallbacks();
    vm.onSwapDisplays("A", "A");
    vm.onApplyPhotoToAllDisplays("A", "");
    EXPECT_TRUE(f.center->takeCommands().empty());
    EXPECT_TRUE(vm.toastMessage().empty());

    vm.onSwapDisplays("A", "B");
    EXPECT_EQ(f.center->takeCommands().size(), 1u);
    EXPECT_EQ(vm.toastMessage(), AppLocaleStrings::forLanguage(vm.activeLanguage()).toast.swappedMonitors);
}

TEST(Workers, PhotoFramingIsThrottledPerDisplayAndKindAndTheFinalValueAlwaysGoes) {
    ShellFixture f;
    StudioViewModel& vm = f.delegate->vm;
    f.delegate->wireViewModelCallbacks();
    vm.setDisplayBackdrops({display("A"), display("B")});

    const auto sentValues = [&] {
        std::vector<std::pair<std::string, bool>> out;
        for (const StudioIPCCommand& c : f.center->takeCommands()) {
            out.push_back({c.action + ":" + c.key.value_or(""), c.isTransientDrag.value_or(false)});
        }
        return out;
    };
    vm.onSetDisplayPhotoHorizon("A", 0.5, false);
    f.now += 0.010;
    vm.onSetDisplayPhotoHorizon("A", 0.51, false); // too soon
    vm.onSetDisplayPhotoHorizon("B", 0.3, false);  // another display
    vm.onSetDisplayPhotoFocalX("A", 0.2, false);   // another kind
    vm.onSetDisplayPhotoHorizon("Z", 0.9, false);  // no such display: still sent
    f.now += 0.001;
    vm.onSetDisplayPhotoHorizon("A", 0.52, true); // final
    f.now += 0.010;
    vm.onSetDisplayPhotoHorizon("A", 0.53, false); // too soon after the final one
    f.now += 0.032;
    vm.onSetDisplayPhotoHorizon("A", 0.54, false);

    const std::vector<std::pair<std::string, bool>> expected = {
        {"setDisplayPhotoHorizon:A", true},  {"setDisplayPhotoHorizon:B", true},
        {"setDisplayPhotoFocalX:A", true},   {"setDisplayPhotoHorizon:Z", true},
        {"setDisplayPhotoHorizon:A", false}, {"setDisplayPhotoHorizon:A", true},
    };
    EXPECT_EQ(sentValues(), expected);
    // The model follows every value, sent or not.
    EXPECT_EQ(vm.displayBackdrops()[0].photoHorizonUv, 0.54);
    EXPECT_EQ(vm.displayBackdrops()[0].photoFocalX, 0.2);
    EXPECT_EQ(vm.displayBackdrops()[1].photoHorizonUv, 0.3);
    EXPECT_EQ(f.delegate->lastLocalPhotoDragUptime, f.now);
}

TEST(MainMenu, QuitAsksTheEngineAndEndsAtOnce) {
    ShellFixture f;
    QMenuBar* bar = f.delegate->buildStudioMainMenu();
    ASSERT_EQ(bar->actions().size(), 3);
    QAction* quit = bar->actions()[0]->menu()->actions()[0];
    EXPECT_EQ(quit->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->trigger();
    const std::vector<StudioIPCCommand> sent = f.center->takeCommands();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent.front().action, "quitEngine");
    EXPECT_EQ(f.exits, std::vector<bool>{false});

    bool closed = false;
    f.delegate->closeWindowAction = [&] { closed = true; };
    bar->actions()[2]->menu()->actions()[0]->trigger();
    EXPECT_TRUE(closed);
}

} // namespace

namespace {

namespace fs = std::filesystem;

// Every action the table says the studio sends goes out from one of the studio's own paths, and the
// studio sends nothing else: a sender that is removed, or an action sent that the table gives to
// someone else, fails here.
TEST(Workers, EveryActionOfTheStudioHasASenderInTheStudio) {
    ShellFixture f;
    StudioHelperAppDelegate& d = *f.delegate;
    StudioViewModel& vm = d.vm;
    d.launch({"NimbrelStudio"});
    vm.setDisplayBackdrops({display("A", "Screen", true), display("B")});

    const fs::path folder = fs::path(testing::TempDir()) / "senders";
    fs::create_directories(folder);
    const auto file = [&](const std::string& name, const QByteArray& bytes) {
        const fs::path path = folder / name;
        QFile out(QString::fromStdString(path.string()));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    };
    QImage image(16, 12, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");

    const std::vector<std::function<void()>> paths = {
        [&] { vm.onSelectTheme("03-kiri"); },
        [&] { vm.onSelectPreset(1); },
        [&] { vm.onUpdateBool("rainEnabled", true); },
        [&] { vm.onUpdateMixerValue("rainVolume", 0.5, false); },
        [&] { vm.onUpdateMixerBool("rainEnabled", true); },
        [&] { vm.onTestSoundChannel("rain"); },
        [&] { vm.onTriggerWind(); },
        [&] { vm.onSelectSong(1); },
        [&] { vm.onSelectTrack("t"); },
        [&] { vm.onToggleMusicPause(); },
        [&] { vm.onNextTrack(); },
        [&] { vm.onPrevTrack(); },
        [&] { d.importMusicFiles({file("song.mid", "MThd")}); },
        [&] { vm.onRemoveMusicTrack("t"); },
        [&] { vm.onSetRepeatMode(MusicRepeatMode::shuffle); },
        [&] { vm.onResetSoundFont(); },
        [&] { vm.onToggleMusicReactiveRipples(true); },
        [&] { vm.onToggleWaveDrivesMusic(true); },
        [&] { vm.onSetAudioResynthEnabled(true); },
        [&] { vm.onSeekMusic(3); },
        [&] {
            vm.setMelodyEnabled(true);
            vm.setMusicIsPlaying(true);
            vm.setMusicIsPaused(false);
            vm.setMusicDurationSeconds(120);
            vm.setShowPondSheet(true);
            d.pollEngineState();
        },
        [&] { vm.onLooperToggleRecord(true); },
        [&] { vm.onLooperTogglePlay(true); },
        [&] { vm.onLooperToggleQuantize(true); },
        [&] { vm.onLooperLoadPreset(1); },
        [&] { vm.onLooperUndo(); },
        [&] { vm.onLooperClear(); },
        [&] { vm.onResetDefaults(); },
        [&] { vm.onStartSaverNow(); },
        [&] { vm.onSetSaverSeconds(60); },
        [&] { vm.onSetSaverDisplay("all"); },
        [&] { vm.onSetExitOnClick(true); },
        [&] { vm.onSetSleepPolicy(1); },
        [&] { vm.onSetQuality("high"); },
        [&] { vm.onSetLaunchAtLogin(false); },
        [&] { vm.onSetGnomeShellExtension(true); },
        [&] { vm.onSetBatterySaverPolicy(1); },
        [&] { vm.onStartFocusTimer(5); },
        [&] { vm.onCheckUpdatesNow(); },
        [&] { vm.onSetAutomaticUpdateChecks(true); },
        [&] { vm.onSetCrashReportingEnabled(false); },
        [&] { vm.onOpenLogsFolder(); },
        [&] { vm.onPondFeed(); },
        [&] { vm.onPondAdopt(1); },
        [&] { vm.onPondSell("koi-1"); },
        [&] { vm.onPondToggleLock("koi-1"); },
        [&] { vm.onPondRename("koi-1", "Mochi"); },
        [&] { vm.onPondSummon("koi-1"); },
        [&] { vm.onPondReset(); },
        [&] { vm.onSetAppLanguage("de"); },
        [&] { vm.onSetDisplayBackdropMode("B", "same"); },
        [&] { vm.onSwapDisplays("A", "B"); },
        [&] { vm.onSetDisplayFlipHorizontal("A", true); },
        [&] { d.importPhotoForDisplay(file("photo.png", png), "A"); },
        [&] { d.importSoundFont(file("piano.sf2", "RIFF")); },
        [&] { vm.onSetDisplayPhotoPond("A", true); },
        [&] { vm.onSetDisplayPhotoParticles("A", true); },
        [&] { vm.onSetDisplayPhotoHorizon("A", 0.4, true); },
        [&] { vm.onSetDisplayPhotoFocalX("A", 0.4, true); },
        [&] { vm.onApplyPhotoToAllDisplays("A", "/photo.png"); },
        [&] { d.importThemePack(ThemeResources::builtinThemesFolder() / "01-velmora"); },
        [&] { d.buildStudioMainMenu()->actions()[0]->menu()->actions()[0]->trigger(); },
    };
    for (const auto& path : paths) {
        path();
    }
    vm.onSetAppLanguage("en");
    std::set<std::string> sent;
    for (const StudioIPCCommand& c : f.center->takeCommands()) {
        sent.insert(c.action);
    }
    std::set<std::string> expected;
    for (const StudioIPCActionEntry& entry : studioIPCActions()) {
        if (entry.sender == StudioIPCActionSender::studio) {
            expected.insert(std::string(entry.name));
        }
    }
    EXPECT_EQ(sent, expected);
}

} // namespace

namespace {

// A data folder linked to a folder anyone may write in is refused; the studio says so at its start,
// with the reason, and makes nothing through the link.
TEST(Workers, ARefusedDataFolderIsToldInAnAlertAtStart) {
    namespace fs = std::filesystem;
    const fs::path data = fs::path(std::getenv("XDG_DATA_HOME")) / "Nimbrel";
    const fs::path shared = fs::path(std::getenv("HOME")) / "shared-folder";
    fs::remove_all(data);
    fs::create_directories(shared);
    fs::permissions(shared, fs::perms::all);
    fs::create_directory_symlink(shared, data);

    // The window the launch opens renders on this thread while the notice's turn comes.
    qputenv("QSG_RENDER_LOOP", "basic");
    ShellFixture f;
    f.delegate->launch({"NimbrelStudio"});
    shell_test::drainEvents();
    const std::string title(
        AppLocaleStrings::forLanguage(f.delegate->vm.activeLanguage()).system.errAppSupportUnavailable);
    const auto told = std::find_if(f.alerts.begin(), f.alerts.end(),
                                   [&](const auto& alert) { return alert.first == title; });
    ASSERT_NE(told, f.alerts.end());
    EXPECT_EQ(told->second, "Folder " + data.string() + " is a link to " + shared.string() +
                                ", a folder others may write in: nothing is saved in it");
    EXPECT_TRUE(fs::is_empty(shared));
}

} // namespace
