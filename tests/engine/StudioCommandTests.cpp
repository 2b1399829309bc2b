#include "EngineTestSupport.h"
#include "FakeEngine.h"
#include "engine/EngineSettings.h"
#include "engine/StudioCommandDispatcher.h"
#include "engine/StudioSnapshotBuilder.h"
#include "shared/kit/AppLogger.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>

using engine_fake::FakeEngine;

namespace {

StudioIPCCommand command(std::string action, std::function<void(StudioIPCCommand&)> fill = {}) {
    StudioIPCCommand c;
    c.action = std::move(action);
    if (fill) {
        fill(c);
    }
    return c;
}

class StudioCommandTest : public ::testing::Test {
protected:
    void SetUp() override {
        store = engine_test::freshDefaults();
        AppLocalization::shared().setPreference("en", false);
    }
    void run(const StudioIPCCommand& c) { dispatchStudioCommand(engine, c); }
    std::string snapshotJSON() {
        return encodeStudioStateSnapshot(buildStudioStateSnapshot(engine, false, {})).value();
    }

    std::shared_ptr<platform::UserDefaults> store;
    FakeEngine engine;
};

// Each action that needs fields, with all of them set to values that would change something.
std::vector<StudioIPCCommand> commandsWithRequiredFields(const std::string& fish = "fish-1") {
    auto text = [](std::string action, std::string value) {
        return command(action, [value](StudioIPCCommand& c) { c.stringValue = value; });
    };
    auto integer = [](std::string action, std::int64_t value) {
        return command(action, [value](StudioIPCCommand& c) { c.intValue = value; });
    };
    auto flag = [](std::string action) {
        return command(action, [](StudioIPCCommand& c) { c.boolValue = true; });
    };
    auto keyFlag = [](std::string action, std::string key, bool v) {
        return command(action, [key, v](StudioIPCCommand& c) {
            c.key = key;
            c.boolValue = v;
        });
    };
    auto keyNumber = [](std::string action, std::string key, double v) {
        return command(action, [key, v](StudioIPCCommand& c) {
            c.key = key;
            c.doubleValue = v;
        });
    };
    auto keyText = [](std::string action, std::string key, std::string v) {
        return command(action, [key, v](StudioIPCCommand& c) {
            c.key = key;
            c.stringValue = v;
        });
    };
    return {
        text("selectTheme", "02-other"),
        integer("selectPreset", 0),
        keyFlag("updateBool", "rainEnabled", false),
        keyNumber("updateMixerValue", "masterVolume", 0.4),
        keyFlag("updateMixerBool", "waterEnabled", false),
        text("testSoundChannel", "wind"),
        integer("selectSong", 1),
        text("selectTrack", "builtin:1"),
        text("selectMusicTrack", "builtin:1"),
        text("addMusicFiles", "[]"),
        text("removeMusicTrack", "builtin:0"),
        text("setRepeatMode", "shuffle"),
        flag("setMusicReactiveRipples"),
        flag("setWaveDrivesMusic"),
        flag("setAudioResynthEnabled"),
        command("seekMusic", [](StudioIPCCommand& c) { c.doubleValue = 3; }),
        flag("looperSetRecording"),
        flag("looperSetPlaying"),
        flag("looperSetQuantize"),
        integer("setSaverSeconds", 60),
        text("setSaverDisplay", "Right"),
        command("setExitOnClick", [](StudioIPCCommand& c) { c.boolValue = false; }),
        integer("setSleepPolicy", 2),
        text("setQuality", "eco"),
        flag("setLaunchAtLogin"),
        flag("setGnomeShellExtension"),
        integer("setBatterySaverPolicy", 2),
        command("openPhotoPanelForDisplay", [](StudioIPCCommand& c) { c.key = "Left"; }),
        flag("setAutomaticUpdateChecks"),
        flag("setCrashReportingEnabled"),
        text("pondSell", fish),
        text("pondToggleLock", fish),
        command("pondRename", [fish](StudioIPCCommand& c) { c.key = fish; }),
        text("pondSummon", fish),
        keyText("setDisplayBackdropMode", "Left", "auto_panorama"),
        keyText("swapDisplays", "Left", "Right"),
        keyFlag("setDisplayFlipHorizontal", "Left", true),
        keyText("setDisplayCustomPhoto", "Left", "/tmp/photo.jpg"),
        keyFlag("setDisplayPhotoPond", "Left", false),
        keyFlag("setDisplayPhotoParticles", "Left", false),
        keyNumber("setDisplayPhotoHorizon", "Left", 0.3),
        keyNumber("setDisplayPhotoFocalX", "Left", 0.3),
        text("applyCustomPhotoToAllDisplays", "/tmp"),
        makeStudioIPCCommand(OpenFilesArguments{{"/tmp/Koi.nimpack"}}),
    };
}

// The command without one of its fields, one variant per field it carries.
std::vector<StudioIPCCommand> withOneFieldRemoved(const StudioIPCCommand& full) {
    std::vector<StudioIPCCommand> out;
    auto without = [&](auto member) {
        if (full.*member) {
            StudioIPCCommand c = full;
            c.*member = std::nullopt;
            out.push_back(c);
        }
    };
    without(&StudioIPCCommand::key);
    without(&StudioIPCCommand::stringValue);
    without(&StudioIPCCommand::intValue);
    without(&StudioIPCCommand::doubleValue);
    without(&StudioIPCCommand::boolValue);
    without(&StudioIPCCommand::stringArrayValue);
    out.push_back(command(full.action));
    return out;
}

// The fields a command carries, as an action's row declares them.
StudioIPCArguments carried(const StudioIPCCommand& c) {
    return {.key = c.key.has_value(),
            .text = c.stringValue.has_value(),
            .integer = c.intValue.has_value(),
            .number = c.doubleValue.has_value(),
            .flag = c.boolValue.has_value(),
            .texts = c.stringArrayValue.has_value()};
}

// The commands above carry exactly the fields their actions' rows declare, and every action that
// declares fields is among them.
TEST(StudioCommandArguments, TheActionTableDeclaresTheFieldsEachHandlerReads) {
    std::set<std::string> listed;
    for (const StudioIPCCommand& full : commandsWithRequiredFields()) {
        const std::optional<StudioIPCAction> action = studioIPCActionNamed(full.action);
        ASSERT_TRUE(action) << full.action;
        EXPECT_EQ(carried(full), actionArguments(*action)) << full.action;
        listed.insert(full.action);
    }
    for (const StudioIPCActionEntry& entry : studioIPCActions()) {
        if (entry.arguments != StudioIPCArguments{}) {
            EXPECT_TRUE(listed.contains(std::string(entry.name))) << entry.name;
        }
    }
}

TEST_F(StudioCommandTest, RequiredFieldAbsentChangesNothingAndPublishesNothing) {
    engine.makeStages(scenetest::pondTheme());
    const std::string before = snapshotJSON();
    const auto names = studioCommandActions();
    for (const StudioIPCCommand& full : commandsWithRequiredFields()) {
        ASSERT_NE(std::find(names.begin(), names.end(), full.action), names.end()) << full.action;
        for (const StudioIPCCommand& partial : withOneFieldRemoved(full)) {
            EXPECT_EQ(dispatchStudioCommand(engine, partial), StudioCommandError::missingArguments)
                << full.action;
            EXPECT_TRUE(engine.published.empty()) << full.action;
            EXPECT_TRUE(engine.calls.empty()) << full.action << " called " << engine.calls.front();
            EXPECT_TRUE(store->dictionaryRepresentation().empty()) << full.action;
            EXPECT_EQ(snapshotJSON(), before) << full.action;
        }
    }
}

TEST_F(StudioCommandTest, EveryActionWithItsFieldsDoesSomething) {
    // The counterpart of the test above: the same commands, complete, reach the engine.
    engine.makeStages(scenetest::pondTheme());
    engine.acceptPhotos = false;
    const std::string fish = engine.stage(0).simulation().koiSchool.at(0).id;
    for (const StudioIPCCommand& full : commandsWithRequiredFields(fish)) {
        engine.calls.clear();
        engine.published.clear();
        store = engine_test::freshDefaults();
        const std::string before = snapshotJSON();
        run(full);
        const bool acted = !engine.calls.empty() || !engine.published.empty() ||
                           !store->dictionaryRepresentation().empty() || snapshotJSON() != before;
        // A summoned fish swims up; nothing else changes.
        EXPECT_TRUE(acted || full.action == "pondSummon") << full.action;
    }
}

// The files a second start hands over reach the engine as the paths their references name, a
// reference that names none left out.
TEST_F(StudioCommandTest, OpenFilesOpensThePathsOfItsReferences) {
    run(makeStudioIPCCommand(OpenFilesArguments{{"/tmp/Koi.nimpack", "b64:L3RtcC9j6S56aXA=", "b64:%%", ""}}));
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"applicationOpenURLs /tmp/Koi.nimpack /tmp/c\xE9.zip"}));
}

TEST_F(StudioCommandTest, ActionNamesMatchExactly) {
    for (const char* name : {"RequestState", " requestState", "requestState ", "requeststate", "nothing"}) {
        StudioIPCCommand c = command(name, [](StudioIPCCommand& c) {
            c.key = "pond";
            c.stringValue = "x";
            c.intValue = 1;
            c.doubleValue = 1;
            c.boolValue = true;
            c.stringArrayValue = std::vector<std::string>{"x"};
            c.isTransientDrag = false;
        });
        EXPECT_EQ(dispatchStudioCommand(engine, c), StudioCommandError::unknownAction) << name;
    }
    EXPECT_TRUE(engine.published.empty());
    EXPECT_TRUE(engine.calls.empty());
    EXPECT_EQ(dispatchStudioCommand(engine, command("requestState")), std::nullopt);
    run(command("refreshPondState"));
    EXPECT_EQ(engine.published, (std::vector<bool>{false, false}));
    engine.studioRunning = false;
    run(command("requestState"));
    EXPECT_EQ(engine.published.size(), 2u);
    EXPECT_EQ(studioCommandActions().size(), 73u);
}

TEST_F(StudioCommandTest, EveryActionHasAHandlerInTableOrder) {
    std::vector<std::string_view> names;
    for (const StudioIPCActionEntry& entry : studioIPCActions()) {
        EXPECT_NE(studioCommandHandler(entry.action), nullptr) << entry.name;
        EXPECT_EQ(studioIPCActionNamed(entry.name), entry.action) << entry.name;
        names.push_back(entry.name);
    }
    EXPECT_EQ(studioCommandActions(), names);
    EXPECT_EQ(studioCommandHandler(StudioIPCAction{}), nullptr);
    // The aliases share one handler; every other action has its own.
    std::map<studio_commands::Handler, std::vector<std::string_view>> byHandler;
    for (const StudioIPCActionEntry& entry : studioIPCActions()) {
        byHandler[studioCommandHandler(entry.action)].push_back(entry.name);
    }
    for (const auto& [handler, sharing] : byHandler) {
        if (sharing.size() > 1) {
            EXPECT_TRUE(sharing == (std::vector<std::string_view>{"requestState", "refreshPondState"}) ||
                        sharing == (std::vector<std::string_view>{"selectTrack", "selectMusicTrack"}))
                << sharing.front();
        }
    }
}

TEST_F(StudioCommandTest, AnUnknownActionIsLoggedCutShort) {
    const std::string name = "nothing" + std::string(100, 'x');
    EXPECT_EQ(dispatchStudioCommand(engine, command(name)), StudioCommandError::unknownAction);
    const std::vector<std::string> lines = AppLogger::shared().recentLogs(1);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("unknown action \"nothing" + std::string(57, 'x') + "\""), std::string::npos)
        << lines[0];
}

TEST_F(StudioCommandTest, OpenStudioAsksForThePondOnlyForPond) {
    run(command("openStudio", [](StudioIPCCommand& c) { c.key = "Pond"; }));
    run(command("openStudio", [](StudioIPCCommand& c) { c.key = "pond"; }));
    run(command("openStudio"));
    run(command("quitEngine"));
    EXPECT_EQ(engine.calls,
              (std::vector<std::string>{"openStudio", "openStudio:pond", "openStudio", "quitEngine"}));
    EXPECT_TRUE(engine.published.empty());
}

} // namespace
