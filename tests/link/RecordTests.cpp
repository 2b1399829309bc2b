#include "shared/link/StudioIPCCommand.h"
#include "shared/link/StudioStateSnapshot.h"
#include "shared/link/StudioSwitch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <regex>
#include <set>

using linkjson::json;

namespace {

StudioStateSnapshot sampleSnapshot() {
    StudioStateSnapshot s;
    s.themeFolderPaths = {"/themes/koi", "/themes/rain"};
    RemoteCatalogEntry entry{
        "aurora",
        "Aurora",
        "Northern lights",
        "soon",
        {"sky"},
        "#88aaff",
        std::nullopt,
        std::map<std::string, RemoteCatalogLocaleText>{{"de", {"Polarlicht", "Nordlichter"}}}};
    s.upcomingEntries = {entry};
    s.activeThemeId = "koi";
    s.displays = {{"disp-1", "Built-in Display"}};
    DisplayBackdropConfig backdrop;
    backdrop.displayKey = "disp-1";
    backdrop.displayLabel = "Built-in Display";
    backdrop.mode = "photo:/p.jpg";
    backdrop.photoHorizonUv = 0.31;
    s.displayBackdrops = {backdrop};
    s.saverTargetDisplay = "all";
    s.currentPresetIdx = 2;
    s.soundEnabled = true;
    s.musicPlaylist = {
        {"builtin:1", "Song", MusicTrackKind::builtinSynth, std::nullopt, std::nullopt, 93.5},
        {"user:1", "Mine", MusicTrackKind::audioFile, "/m/a.mp3", std::string("\x00\xff\x10", 3), 12}};
    s.currentTrackId = "user:1";
    s.musicRepeatMode = MusicRepeatMode::shuffle;
    s.musicPositionSeconds = 1.25;
    s.musicDurationSeconds = 12;
    s.qualityTier = "ultra4k";
    s.focusTimerRemainingSeconds = 300;
    s.mixer.rainVolume = 0.7;
    s.mixer.melodyInstrumentMode = 0;
    s.updateStatusText = "Up to date — 1.0";
    s.pond.available = true;
    s.pond.shopSpecies = {{3, "Kohaku", "new", "red and white", 40, 60}};
    PondFishItem fish;
    fish.id = "f1";
    fish.displayTitle = "Hana";
    fish.trust = 0.1f;
    fish.sizeScale = 1.2f;
    s.pond.fishes = {fish};
    s.pond.fishCount = 1;
    s.musicIsPaused = true;
    s.automaticUpdateChecks = false;
    s.appLanguagePref = "system";
    s.qualityTierReason = "softwareRenderer";
    s.stageFramesPerSecond = 24;
    s.stageFramesSubmitted = 4800;
    return s;
}

json sampleJson() {
    return json::parse(*encodeStudioStateSnapshot(sampleSnapshot()));
}

std::optional<StudioStateSnapshot> decodeJson(const json& value) {
    return decodeStudioStateSnapshot(value.dump());
}

} // namespace

TEST(Records, CommandEncodesOnlyPresentFields) {
    StudioIPCCommand bare;
    bare.action = "requestState";
    EXPECT_EQ(encodeStudioIPCCommand(bare), R"({"action":"requestState"})");
    StudioIPCCommand full{"setMixer", "rainVolume", "s", -7, 0.5, true, std::vector<std::string>{"a", "b"},
                          false};
    std::optional<std::string> text = encodeStudioIPCCommand(full);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text,
              R"({"action":"setMixer","key":"rainVolume","stringValue":"s","intValue":-7,"doubleValue":0.5,)"
              R"("boolValue":true,"stringArrayValue":["a","b"],"isTransientDrag":false})");
    EXPECT_EQ(decodeStudioIPCCommand(*text), full);

    StudioIPCCommand infinite = bare;
    infinite.doubleValue = std::numeric_limits<double>::infinity();
    EXPECT_FALSE(encodeStudioIPCCommand(infinite));
    StudioIPCCommand badText = bare;
    badText.stringValue = std::string("\xff\xfe");
    EXPECT_FALSE(encodeStudioIPCCommand(badText)) << "invalid UTF-8";
}

// A second start hands over its files as earlier engines did: the action's name and the references
// in stringArrayValue, nothing else; an "openFiles" command without the list has no arguments.
TEST(Records, OpenFilesArgumentsTravelInTheStringArray) {
    const StudioIPCCommand command =
        makeStudioIPCCommand(OpenFilesArguments{{"/home/a/Koi.nimpack", "b64:/w=="}});
    EXPECT_EQ(encodeStudioIPCCommand(command),
              R"({"action":"openFiles","stringArrayValue":["/home/a/Koi.nimpack","b64:/w=="]})");
    const std::optional<StudioIPCCommand> received = decodeStudioIPCCommand(*encodeStudioIPCCommand(command));
    ASSERT_TRUE(received);
    const std::optional<OpenFilesArguments> arguments = openFilesArguments(*received);
    ASSERT_TRUE(arguments);
    EXPECT_EQ(arguments->fileReferences, (std::vector<std::string>{"/home/a/Koi.nimpack", "b64:/w=="}));
    EXPECT_EQ(studioIPCActionNamed("openFiles"), StudioIPCAction::openFiles);

    EXPECT_FALSE(openFilesArguments(makeStudioIPCCommand(StudioIPCAction::openFiles)));
    StudioIPCCommand other = makeStudioIPCCommand(StudioIPCAction::addMusicFiles);
    other.stringArrayValue = std::vector<std::string>{"/home/a/song.mp3"};
    EXPECT_FALSE(openFilesArguments(other));
}

// A switch travels as "updateBool" with its key and position, the keys earlier studios sent; a command
// of another action, an unknown key or no position has no arguments.
TEST(Records, SwitchesTravelByTheirKeys) {
    const std::map<StudioSwitch, std::string> keys = {{StudioSwitch::masterSound, "toggleMasterSound"},
                                                      {StudioSwitch::soundOnlyInSaver, "soundOnlyInSaver"},
                                                      {StudioSwitch::melody, "melodyEnabled"},
                                                      {StudioSwitch::rain, "rainEnabled"},
                                                      {StudioSwitch::petals, "petalsEnabled"},
                                                      {StudioSwitch::desktopClock, "desktopClockEnabled"}};
    ASSERT_EQ(keys.size(), kStudioSwitches.size());
    for (const auto& [toggle, key] : keys) {
        SCOPED_TRACE(key);
        const StudioIPCCommand command = makeStudioIPCCommand(UpdateBoolArguments{toggle, false});
        EXPECT_EQ(encodeStudioIPCCommand(command),
                  R"({"action":"updateBool","key":")" + key + R"(","boolValue":false})");
        EXPECT_EQ(updateBoolArguments(*decodeStudioIPCCommand(*encodeStudioIPCCommand(command))),
                  (UpdateBoolArguments{toggle, false}));
    }
    StudioIPCCommand unknown = makeStudioIPCCommand(UpdateBoolArguments{StudioSwitch::rain, true});
    unknown.key = "RainEnabled";
    EXPECT_FALSE(updateBoolArguments(unknown));
    StudioIPCCommand noPosition = makeStudioIPCCommand(UpdateBoolArguments{StudioSwitch::rain, true});
    noPosition.boolValue.reset();
    EXPECT_FALSE(updateBoolArguments(noPosition));
    StudioIPCCommand otherAction = makeStudioIPCCommand(UpdateBoolArguments{StudioSwitch::rain, true});
    otherAction.action = "updateMixerBool";
    EXPECT_FALSE(updateBoolArguments(otherAction));
}

// What a move shows at once in the studio and what the engine applies: the moved switch takes its
// position, a melody switched on switches the sound on, and nothing else changes.
TEST(Records, AMovedSwitchImpliesTheSameOnBothSides) {
    StudioSwitchPositions quiet;
    quiet.soundEnabled = false;
    const struct {
        const char* what;
        StudioSwitchPositions before;
        UpdateBoolArguments move;
        std::function<void(StudioSwitchPositions&)> expected;
    } cases[] = {
        {"melody on turns the sound on",
         quiet,
         {StudioSwitch::melody, true},
         [](auto& p) { p.melodyEnabled = p.soundEnabled = true; }},
        {"melody off leaves the sound off", quiet, {StudioSwitch::melody, false}, [](auto&) {}},
        {"melody off leaves the sound on", {}, {StudioSwitch::melody, false}, [](auto&) {}},
        {"master sound takes the sent position",
         {},
         {StudioSwitch::masterSound, false},
         [](auto& p) { p.soundEnabled = false; }},
        {"master sound on stays on", {}, {StudioSwitch::masterSound, true}, [](auto&) {}},
        {"only in the saver",
         quiet,
         {StudioSwitch::soundOnlyInSaver, true},
         [](auto& p) { p.soundOnlyInSaver = true; }},
        {"rain", quiet, {StudioSwitch::rain, false}, [](auto& p) { p.rainEnabled = false; }},
        {"petals", quiet, {StudioSwitch::petals, false}, [](auto& p) { p.petalsEnabled = false; }},
        {"clock", quiet, {StudioSwitch::desktopClock, false}, [](auto& p) { p.desktopClockEnabled = false; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        StudioSwitchPositions expected = c.before;
        c.expected(expected);
        EXPECT_EQ(switched(c.before, c.move), expected);
    }
}

// Every switch key a studio view sends is one of the table's.
TEST(Records, TheViewsSwitchKeysAreTheTables) {
    const std::regex sent(R"re((?:requestUpdateBool\(|flagKey: )"(\w+)")re");
    std::set<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(NIMBREL_SOURCE_DIR "/studio/qml")) {
        if (entry.path().extension() != ".qml") {
            continue;
        }
        std::ifstream file(entry.path());
        const std::string text{std::istreambuf_iterator<char>(file), {}};
        for (auto match = std::sregex_iterator(text.begin(), text.end(), sent);
             match != std::sregex_iterator(); ++match) {
            found.insert((*match)[1].str());
            EXPECT_TRUE(studioSwitchNamed((*match)[1].str())) << entry.path() << ": " << (*match)[1];
        }
    }
    // Each of the table's switches is shown in a view.
    EXPECT_EQ(found.size(), kStudioSwitches.size());
}

TEST(Records, CommandDecodingIsStrict) {
    const std::vector<std::pair<const char*, bool>> cases = {
        {R"({"action":"selectTheme","stringValue":"koi","extra":{"x":1}})", true},
        {R"({"stringValue":"koi"})", false},
        {R"({"action":null})", false},
        {R"({"action":3})", false},
        {R"({"action":"a","intValue":2.5})", false},
        {R"({"action":"a","intValue":9223372036854775807})", true},
        {R"({"action":"a","intValue":9223372036854775808})", false},
        {R"({"action":"a","intValue":"2"})", false},
        {R"({"action":"a","doubleValue":3})", true},
        {R"({"action":"a","boolValue":1})", false},
        {R"({"action":"a","stringArrayValue":["x",2]})", false},
        {R"({"action":"a","key":null,"boolValue":null})", true},
        {R"(["action"])", false},
        {R"({"action":"a")", false},
        {"", false},
    };
    for (const auto& [text, ok] : cases) {
        EXPECT_EQ(decodeStudioIPCCommand(text).has_value(), ok) << text;
    }
    // Integers never pass through a double: out of range or fractional is unreadable, however a
    // double would round it, and an exact integer keeps every digit.
    const std::vector<std::pair<const char*, std::optional<std::int64_t>>> integers = {
        {"-9223372036854775808", INT64_MIN},
        {"-9223372036854775809", std::nullopt},
        {"9223372036854775807.0", INT64_MAX},
        {"9223372036854775808.0", std::nullopt},
        {"4503599627370496.5", std::nullopt},
        {"9007199254740993.0", 9007199254740993},
        {"2.0", 2},
        {"-1.5e1", -15},
        {"1e3", 1000},
        {"1E+18", 1000000000000000000},
        {"1e19", std::nullopt},
        {"12e-1", std::nullopt},
        {"120e-1", 12},
        {"-0.0", 0},
        {"1e-400", std::nullopt},
        {"0e999999999999", 0},
        {"5e999999999999", std::nullopt},
    };
    for (const auto& [number, expected] : integers) {
        std::optional<StudioIPCCommand> c =
            decodeStudioIPCCommand(std::string(R"({"action":"a","intValue":)") + number + "}");
        ASSERT_EQ(c.has_value(), expected.has_value()) << number;
        if (c) {
            EXPECT_EQ(c->intValue, expected) << number;
        }
    }
    // A double field still reads every form of number.
    EXPECT_EQ(decodeStudioIPCCommand(R"({"action":"a","doubleValue":2.0})")->doubleValue, 2.0);
    EXPECT_EQ(decodeStudioIPCCommand(R"({"action":"a","doubleValue":0.25})")->doubleValue, 0.25);

    std::optional<StudioIPCCommand> nulls =
        decodeStudioIPCCommand(R"({"action":"a","key":null,"doubleValue":3})");
    ASSERT_TRUE(nulls);
    EXPECT_FALSE(nulls->key);
    EXPECT_EQ(nulls->doubleValue, 3.0);
}

TEST(Records, SnapshotRoundTripsInFieldOrder) {
    StudioStateSnapshot s = sampleSnapshot();
    std::optional<std::string> text = encodeStudioStateSnapshot(s);
    ASSERT_TRUE(text);
    EXPECT_EQ(decodeStudioStateSnapshot(*text), s);
    EXPECT_EQ(text->find("\"themeFolderPaths\""), 1u);
    EXPECT_LT(text->find("\"mixer\""), text->find("\"pond\""));
    EXPECT_EQ(text->find("anchorX"), std::string::npos);
    EXPECT_EQ(text->find("crashReportingEnabled"), std::string::npos);
    EXPECT_EQ(text->find("null"), std::string::npos);
    EXPECT_NE(text->find(R"("bookmarkData":"AP8Q")"), std::string::npos);
    EXPECT_EQ(text->find(": "), std::string::npos) << "no added whitespace";

    s.anchorX = 10;
    s.anchorY = -20.5;
    EXPECT_EQ(decodeStudioStateSnapshot(*encodeStudioStateSnapshot(s)), s);
}

TEST(Records, SnapshotDecodingRejectsTheWholeRecordForOneBadField) {
    using Edit = std::function<void(json&)>;
    const std::vector<std::tuple<const char*, Edit, bool>> cases = {
        {"unknown key", [](json& j) { j["futureField"] = 1; }, true},
        {"anchorX null", [](json& j) { j["anchorX"] = nullptr; }, true},
        {"optionals missing",
         [](json& j) {
             // A snapshot of an engine from before the newer optionals decodes too.
             for (const char* k : {"automaticUpdateChecks", "crashReportingEnabled", "audioResynthEnabled",
                                   "audioResynthSummary", "appLanguagePref", "qualityTierReason",
                                   "stageFramesPerSecond", "stageFramesSubmitted"}) {
                 j.erase(k);
             }
         },
         true},
        {"integer literal for a double", [](json& j) { j["musicPositionSeconds"] = 3; }, true},
        {"musicIsPaused missing", [](json& j) { j.erase("musicIsPaused"); }, false},
        {"required null", [](json& j) { j["activeThemeId"] = nullptr; }, false},
        {"optional of the wrong type", [](json& j) { j["anchorX"] = "10"; }, false},
        {"frames with a fraction", [](json& j) { j["stageFramesSubmitted"] = 2.5; }, false},
        {"integer with a fraction", [](json& j) { j["currentPresetIdx"] = 2.5; }, false},
        {"repeat mode outside its texts", [](json& j) { j["musicRepeatMode"] = "repeat"; }, false},
        {"track kind in another case", [](json& j) { j["musicPlaylist"][1]["kind"] = "AudioFile"; }, false},
        {"track without duration", [](json& j) { j["musicPlaylist"][0].erase("durationSeconds"); }, false},
        {"bookmark that is not Base64", [](json& j) { j["musicPlaylist"][1]["bookmarkData"] = "A*=="; },
         false},
        {"backdrop without displayKey", [](json& j) { j["displayBackdrops"][0].erase("displayKey"); }, false},
        {"backdrop field of the wrong type", [](json& j) { j["displayBackdrops"][0]["isMain"] = 0; }, false},
        {"fish without trust", [](json& j) { j["pond"]["fishes"][0].erase("trust"); }, false},
        {"fish trust beyond a float", [](json& j) { j["pond"]["fishes"][0]["trust"] = 1e39; }, false},
        {"shop item without price", [](json& j) { j["pond"]["shopSpecies"][0].erase("priceCoins"); }, false},
        {"pond without banner", [](json& j) { j["pond"].erase("statusBanner"); }, false},
        {"pond rules missing",
         [](json& j) {
             j["pond"].erase("isFull");
             j["pond"].erase("canAdoptStarterFry");
             j["pond"]["fishes"][0].erase("isReleasable");
             j["pond"]["shopSpecies"][0].erase("isAffordable");
         },
         true},
        {"pond rule of the wrong type", [](json& j) { j["pond"]["fishes"][0]["isReleasable"] = 1; }, false},
        {"mixer of the wrong type", [](json& j) { j["mixer"] = "loud"; }, false},
        {"display with a number label", [](json& j) { j["displays"][0]["label"] = 1; }, false},
        {"catalogue locale missing a subtitle",
         [](json& j) { j["upcomingEntries"][0]["locales"]["de"].erase("subtitle"); }, false},
        {"list that is an object", [](json& j) { j["themeFolderPaths"] = json::object(); }, false},
    };
    for (const auto& [name, edit, ok] : cases) {
        json j = sampleJson();
        edit(j);
        std::optional<StudioStateSnapshot> decoded = decodeJson(j);
        EXPECT_EQ(decoded.has_value(), ok) << name;
    }
    json j = sampleJson();
    j["anchorX"] = nullptr;
    j.erase("appLanguagePref");
    std::optional<StudioStateSnapshot> decoded = decodeJson(j);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->anchorX);
    EXPECT_FALSE(decoded->appLanguagePref) << "absent stays absent, not empty";
}

TEST(Records, PondRulesAreTheScenesAndOffWhenTheSenderLeftThemOut) {
    // The initial pond is the one the rules give for its counts and coins.
    PondStateSnapshot initial;
    applyPondRules(initial);
    EXPECT_EQ(initial, PondStateSnapshot{});

    StudioStateSnapshot s = sampleSnapshot();
    s.pond.pondCoins = 40;
    s.pond.shopSpecies.push_back({5, "Ryukin", "", "", 41, 36});
    applyPondRules(s.pond);
    EXPECT_TRUE(s.pond.canAdoptStarterFry);
    EXPECT_TRUE(s.pond.shopSpecies[0].isAffordable);
    EXPECT_FALSE(s.pond.shopSpecies[1].isAffordable);
    EXPECT_TRUE(s.pond.fishes[0].isReleasable);
    EXPECT_EQ(decodeStudioStateSnapshot(*encodeStudioStateSnapshot(s)), s);

    json j = json::parse(*encodeStudioStateSnapshot(s));
    for (const char* key : {"isFull", "canAdoptStarterFry"}) {
        j["pond"].erase(key);
    }
    j["pond"]["fishes"][0].erase("isReleasable");
    j["pond"]["shopSpecies"][0].erase("isAffordable");
    const std::optional<StudioStateSnapshot> decoded = decodeJson(j);
    ASSERT_TRUE(decoded);
    EXPECT_FALSE(decoded->pond.canAdoptStarterFry);
    EXPECT_FALSE(decoded->pond.shopSpecies[0].isAffordable);
    EXPECT_FALSE(decoded->pond.fishes[0].isReleasable);
}

TEST(Records, NonFiniteNumbersAnywhereFailEncoding) {
    using Edit = std::function<void(StudioStateSnapshot&)>;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<std::pair<const char*, Edit>> cases = {
        {"mixer", [&](StudioStateSnapshot& s) { s.mixer.masterVolume = nan; }},
        {"position", [&](StudioStateSnapshot& s) { s.musicPositionSeconds = -INFINITY; }},
        {"track duration", [&](StudioStateSnapshot& s) { s.musicPlaylist[0].durationSeconds = nan; }},
        {"backdrop", [&](StudioStateSnapshot& s) { s.displayBackdrops[0].frameOriginY = INFINITY; }},
        {"fish",
         [&](StudioStateSnapshot& s) {
             s.pond.fishes[0].sizeScale = std::numeric_limits<float>::infinity();
         }},
        {"anchor", [&](StudioStateSnapshot& s) { s.anchorY = nan; }},
    };
    for (const auto& [name, edit] : cases) {
        StudioStateSnapshot s = sampleSnapshot();
        edit(s);
        EXPECT_FALSE(encodeStudioStateSnapshot(s)) << name;
    }
}

TEST(Records, BackdropDefaultsApplyOnlyToMissingOrNull) {
    DisplayBackdropConfig config;
    ASSERT_TRUE(decodeRecord(json::parse(R"({"displayKey":"k","displayLabel":"L"})"), config));
    DisplayBackdropConfig expected;
    expected.displayKey = "k";
    expected.displayLabel = "L";
    EXPECT_EQ(config, expected);
    EXPECT_EQ(config.mode, "auto_panorama");
    EXPECT_EQ(config.pixelWidth, 1920);
    EXPECT_DOUBLE_EQ(config.photoHorizonUv, 0.46);

    ASSERT_TRUE(decodeRecord(json::parse(R"({"displayKey":"k","displayLabel":"L","photoPondEnabled":false})"),
                             config));
    EXPECT_FALSE(config.photoPondEnabled);
    ASSERT_TRUE(decodeRecord(json::parse(R"({"displayKey":"k","displayLabel":"L","photoPondEnabled":null})"),
                             config));
    EXPECT_TRUE(config.photoPondEnabled);
    EXPECT_FALSE(decodeRecord(json::parse(R"({"displayLabel":"L"})"), config));

    linkjson::ordered_json out;
    ASSERT_TRUE(encodeRecord(expected, out));
    EXPECT_EQ(out.size(), 18u) << "the writer writes every field";
}

TEST(Records, ItemRecordsShareTheirFormRules) {
    linkjson::ordered_json track;
    ASSERT_TRUE(
        encodeRecord(MusicTrackItem{"builtin:2", "Song", MusicTrackKind::midiFile, {}, {}, 4}, track));
    EXPECT_EQ(track.dump(), R"({"id":"builtin:2","title":"Song","kind":"midiFile","durationSeconds":4.0})");
    MusicTrackItem item;
    ASSERT_TRUE(
        decodeRecord(json::parse(R"({"id":"i","title":"t","kind":"audioFile","durationSeconds":1})"), item));
    EXPECT_EQ(item.kind, MusicTrackKind::audioFile);
    EXPECT_FALSE(item.filePath);
    EXPECT_FALSE(item.bookmarkData);

    linkjson::ordered_json display, locale;
    encodeRecord(DisplayOptionItem{"a", "b"}, display);
    encodeRecord(RemoteCatalogLocaleText{"a", "b"}, locale);
    EXPECT_EQ(display.dump(), R"({"key":"a","label":"b"})");
    EXPECT_EQ(locale.dump(), R"({"title":"a","subtitle":"b"})");

    StudioStateSnapshot sanitized = sanitizedForIPC(sampleSnapshot());
    StudioStateSnapshot expected = sampleSnapshot();
    expected.musicPlaylist[1].bookmarkData.reset();
    EXPECT_EQ(sanitized, expected);
}
