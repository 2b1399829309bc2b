/*
 * Checks how settings travel between a defaults store, the engine's state and the snapshot for the
 * studio. Typically a test fills a store, makes it the standard one, builds a delegate, loads the
 * settings and compares the state. The two migrations have tests of their own; elsewhere they are
 * marked done where they would change stored values. The later tests walk the table of declared
 * setting fields, so rows declared there also go through a settings file and back.
 */
#include "EngineTestSupport.h"
#include "engine/DesktopPointer.h"
#include "engine/EngineSettingFields.h"
#include "engine/SoundDirector.h"
#include "engine/StudioSnapshotBuilder.h"
#include "shared/themes/ThemeProfiles.h"
#include "tests/records/ThemeSavedProfileFixture.h"
#include "tests/support/FileTestSupport.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>

namespace {

using namespace engine_test;
using platform::DefaultsValue;
using Dict = DefaultsValue::Dictionary;

// The migrations marked done, so a row reads exactly what the case stored.
void markMigrated(platform::UserDefaults& defaults) {
    // Without these flags the lock screen migration would turn 300 stored saver seconds into 0 and
    // switch exit on click back on, and the harp migration would switch resynth off and move a
    // built-in track to builtin:0. They have to be in the store before the settings are loaded.
    defaults.set(EngineSettings::lockScreenConflictFixV2, true);
    defaults.set(EngineSettings::pureHarpSuiteV1, true);
}

// Looks at the delegate right after construction, before loadSettingsFromDefaults or the launch is
// called, so these are the values the engine starts from when no row has been read.
TEST(EngineSettings, FreshDelegateHoldsEveryStartValue) {
    freshDefaults();
    AppDelegate delegate(environmentWith({}));
    EXPECT_EQ(delegate.state().activeThemeId, "01-velmora");
    EXPECT_EQ(delegate.state().currentTrackId, "builtin:0");
    EXPECT_EQ(delegate.state().qualityTier, "ultra4k");
    EXPECT_FALSE(delegate.state().qualityTierChosen);
    EXPECT_EQ(delegate.state().saverTargetDisplay, "all");
    EXPECT_TRUE(delegate.state().musicPlaylist.empty());
    EXPECT_TRUE(delegate.stageSet().empty());
    EXPECT_EQ(delegate.tray(), nullptr);
    EXPECT_FALSE(delegate.studioProcess().child());
    EXPECT_EQ(delegate.state().currentPresetIdx, 2);
    EXPECT_EQ(delegate.state().batterySaverPolicy, 1);
    EXPECT_EQ(delegate.desktopPointer().cursorPollInterval(), 0.024);
    // No press came before: a first one, however soon and far from the origin, is no quick second one.
    EXPECT_EQ(delegate.desktopPointer().trackClick(QPointF(100, 100), 0.1, false).second, "down");
    // The melody's variations start from their fixed seed: the first draw is that of the seed's next
    // state.
    const std::uint64_t seeded = 0x517CC1B727220A95ull * 6364136223846793005ull + 1442695040888963407ull;
    // One generator step gives seeded, with the unsigned arithmetic wrapping modulo 2 to the 64.
    // The shift by 11 keeps the upper 53 bits, as many as a double holds exactly, and the factor 2
    // to the minus 53 brings them into the range from 0 up to but not including 1. Nothing is
    // rounded, so an exact comparison works.
    EXPECT_EQ(delegate.soundDirector().nextMelodyVariation(), static_cast<double>(seeded >> 11) * 0x1.0p-53);
    EXPECT_EQ(delegate.sessionPower().sleepAssertionID(), 0u);
    EXPECT_EQ(delegate.state().mixerConfig, AudioMixerConfig{});
    EXPECT_GE(delegate.sessionPower().lastWakeUptime(), delegate.engineLifecycle().appLaunchUptime());
    EXPECT_EQ(delegate.sharedPondModel()->sharedPondCoins, 120);
    EXPECT_EQ(delegate.sharedPondModel()->sharedPondCapacity, 22);
    EXPECT_FALSE(delegate.engineLifecycle().hasFinishedLaunching());
}

TEST(EngineSettings, FirstLaunchRunsBothMigrationsAndKeepsTheDefaults) {
    auto defaults = freshDefaults();
    AppDelegate delegate(environmentWith({}));
    delegate.loadSettingsFromDefaults();
    // The store started fresh, so finding these values in it shows that the migrations write their
    // results out and do not just change the state.
    EXPECT_EQ(defaults->object("AutoSaverSecondsPref"), DefaultsValue(0));
    EXPECT_EQ(defaults->object("ExitSaverOnClickPref"), DefaultsValue(true));
    EXPECT_EQ(defaults->object("AudioResynthEnabledPref"), DefaultsValue(false));
    EXPECT_EQ(defaults->object("CurrentTrackIdPref"), DefaultsValue("builtin:0"));
    EXPECT_TRUE(defaults->boolValue("NimbrelLockScreenConflictFixV2"));
    EXPECT_TRUE(defaults->boolValue("NimbrelPureHarpSuiteV1"));
    EXPECT_EQ(delegate.state().autoSaverSeconds, 0);
    EXPECT_TRUE(delegate.state().exitSaverOnClick);
    EXPECT_TRUE(delegate.state().soundEnabled);
    EXPECT_EQ(delegate.state().mixerConfig.masterVolume, 1.0);
    EXPECT_EQ(delegate.state().musicRepeatMode, MusicRepeatMode::loopAll);
}

TEST(EngineSettings, EveryRowWithItsTestAndClamp) {
    using Check = std::function<void(const AppDelegate&)>;
    struct Case {
        const char* what;
        std::string key;
        DefaultsValue stored;
        Check check;
    };
    // Numbers outside a range are clamped: a master volume of 3.0 becomes 1.4, and the integer 0,
    // accepted for a real number, becomes 0.05. Text that does not fit falls back to the default:
    // an empty saver display becomes all, and Shuffle with a capital letter does not match shuffle
    // and yields loopAll.
    const std::vector<Case> cases = {
        {"sound off", "SoundEnabledPref", false, [](auto& d) { EXPECT_FALSE(d.state().soundEnabled); }},
        {"master 3.0", "GlobalMasterVolumePref", 3.0,
         [](auto& d) { EXPECT_EQ(d.state().mixerConfig.masterVolume, 1.4); }},
        {"master 0", "GlobalMasterVolumePref", 0,
         [](auto& d) { EXPECT_EQ(d.state().mixerConfig.masterVolume, 0.05); }},
        {"master 0.5", "GlobalMasterVolumePref", 0.5,
         [](auto& d) { EXPECT_EQ(d.state().mixerConfig.masterVolume, 0.5); }},
        {"sound only in saver", "SoundOnlyInSaverPref", true,
         [](auto& d) { EXPECT_TRUE(d.state().soundOnlyInSaver); }},
        {"saver -30 s", "AutoSaverSecondsPref", -30,
         [](auto& d) { EXPECT_EQ(d.state().autoSaverSeconds, 0); }},
        {"saver 300 s", "AutoSaverSecondsPref", 300,
         [](auto& d) { EXPECT_EQ(d.state().autoSaverSeconds, 300); }},
        {"saver display", "SaverTargetDisplayPref", "Office Monitor",
         [](auto& d) { EXPECT_EQ(d.state().saverTargetDisplay, "Office Monitor"); }},
        {"saver display empty", "SaverTargetDisplayPref", "",
         [](auto& d) { EXPECT_EQ(d.state().saverTargetDisplay, "all"); }},
        {"exit on click off", "ExitSaverOnClickPref", false,
         [](auto& d) { EXPECT_FALSE(d.state().exitSaverOnClick); }},
        {"quality empty", "QualityTierPref", "",
         [](auto& d) {
             // An empty text counts as nothing stored: the default tier stays and is not marked as
             // chosen.
             EXPECT_EQ(d.state().qualityTier, "ultra4k");
             EXPECT_FALSE(d.state().qualityTierChosen);
         }},
        {"quality any text", "QualityTierPref", "made-up",
         [](auto& d) {
             // Loading does not check the tier's name, so even an unknown one is held and counts
             // as chosen. The next case shows that storing the default tier itself is a choice
             // too.
             EXPECT_EQ(d.state().qualityTier, "made-up");
             EXPECT_TRUE(d.state().qualityTierChosen);
         }},
        {"quality the default tier", "QualityTierPref", "ultra4k",
         [](auto& d) { EXPECT_TRUE(d.state().qualityTierChosen); }},
        {"active theme", "ActiveThemeIdPref", "02-x",
         [](auto& d) { EXPECT_EQ(d.state().activeThemeId, "02-x"); }},
        {"sleep 7", "PreventSleepModePref", 7, [](auto& d) { EXPECT_EQ(d.state().preventSleepMode, 2); }},
        {"sleep -1", "PreventSleepModePref", -1, [](auto& d) { EXPECT_EQ(d.state().preventSleepMode, 0); }},
        {"battery 2", "BatterySaverPolicyPref", 2,
         [](auto& d) { EXPECT_EQ(d.state().batterySaverPolicy, 2); }},
        {"battery 9", "BatterySaverPolicyPref", 9,
         [](auto& d) { EXPECT_EQ(d.state().batterySaverPolicy, 2); }},
        {"tracks corrupt", "UserMusicTracksPref", DefaultsValue::Data{'{', 'x'},
         [](auto& d) { EXPECT_TRUE(d.state().userMusicTracks.empty()); }},
        {"tracks", "UserMusicTracksPref",
         [] {
             // The tracks row holds its JSON as bytes and not as text, so the string is copied
             // into a data value. The corrupt case above stores bytes that do not parse and ends
             // with an empty list.
             const std::string json =
                 R"([{"id":"user:a","title":"A","kind":"audioFile","filePath":"/m/a.mp3",)"
                 R"("durationSeconds":12.5}])";
             return DefaultsValue::Data(json.begin(), json.end());
         }(),
         [](auto& d) {
             ASSERT_EQ(d.state().userMusicTracks.size(), 1u);
             EXPECT_EQ(d.state().userMusicTracks[0].id, "user:a");
             EXPECT_EQ(d.state().userMusicTracks[0].durationSeconds, 12.5);
         }},
        {"track", "CurrentTrackIdPref", "user:a",
         [](auto& d) { EXPECT_EQ(d.state().currentTrackId, "user:a"); }},
        {"repeat shuffle", "MusicRepeatModePref", "shuffle",
         [](auto& d) { EXPECT_EQ(d.state().musicRepeatMode, MusicRepeatMode::shuffle); }},
        {"repeat Shuffle", "MusicRepeatModePref", "Shuffle",
         [](auto& d) { EXPECT_EQ(d.state().musicRepeatMode, MusicRepeatMode::loopAll); }},
        {"sound font empty", "MusicSoundFontPathPref", "",
         [](auto& d) { EXPECT_EQ(d.state().musicSoundFontPath, ""); }},
        {"sound font", "MusicSoundFontPathPref", "/f.sf2",
         [](auto& d) { EXPECT_EQ(d.state().musicSoundFontPath, "/f.sf2"); }},
        {"ripples off", "MusicReactiveRipplesPref", false,
         [](auto& d) { EXPECT_FALSE(d.state().musicReactiveRipples); }},
        {"wave drives", "WaveDrivesMusicPref", true, [](auto& d) { EXPECT_TRUE(d.state().waveDrivesMusic); }},
        {"resynth", "AudioResynthEnabledPref", true,
         [](auto& d) { EXPECT_TRUE(d.state().audioResynthEnabled); }},
        {"modes", "DisplayBackdropModesPref", Dict{{"A", "same"}, {"B", "theme:x"}},
         [](auto& d) { EXPECT_EQ(d.state().displayBackdropModes.size(), 2u); }},
        {"modes with a number", "DisplayBackdropModesPref", Dict{{"A", "same"}, {"B", 3}},
         [](auto& d) { EXPECT_TRUE(d.state().displayBackdropModes.empty()); }},
        {"pond", "DisplayPhotoPondEnabledPref", Dict{{"A", false}},
         [](auto& d) { EXPECT_EQ(d.state().displayPhotoPondEnabled.at("A"), false); }},
        {"pond with a text", "DisplayPhotoPondEnabledPref", Dict{{"A", false}, {"B", "yes"}},
         [](auto& d) { EXPECT_TRUE(d.state().displayPhotoPondEnabled.empty()); }},
        {"particles", "DisplayPhotoParticlesEnabledPref", Dict{{"A", true}},
         [](auto& d) { EXPECT_EQ(d.state().displayPhotoParticlesEnabled.at("A"), true); }},
        {"horizon held in the slider's range", "DisplayPhotoHorizonUvPref",
         Dict{{"A", 0.9}, {"B", -1}, {"C", 0.5}},
         [](auto& d) {
             // Entries are clamped one by one: 0.9 is held at the upper end 0.72, the integer -1
             // at the lower end 0.18, and 0.5 passes through. A wrong type is treated differently:
             // in the focal point case with a bool, one such entry empties the whole dictionary.
             EXPECT_EQ(d.state().displayPhotoHorizonUv.at("A"), 0.72);
             EXPECT_EQ(d.state().displayPhotoHorizonUv.at("B"), 0.18);
             EXPECT_EQ(d.state().displayPhotoHorizonUv.at("C"), 0.5);
         }},
        {"focal point held in the slider's range", "DisplayPhotoFocalXPref", Dict{{"A", 1.4}, {"B", -0.2}},
         [](auto& d) {
             EXPECT_EQ(d.state().displayPhotoFocalX.at("A"), 1.0);
             EXPECT_EQ(d.state().displayPhotoFocalX.at("B"), 0.0);
         }},
        {"focal point with a bool", "DisplayPhotoFocalXPref", Dict{{"A", 0.3}, {"B", true}},
         [](auto& d) { EXPECT_TRUE(d.state().displayPhotoFocalX.empty()); }},
        {"flip", "DisplayFlipHorizontalPref", Dict{{"A", true}},
         [](auto& d) { EXPECT_EQ(d.state().displayFlipHorizontal.at("A"), true); }},
        {"flip not a dictionary", "DisplayFlipHorizontalPref", true,
         [](auto& d) { EXPECT_TRUE(d.state().displayFlipHorizontal.empty()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new store for each case keeps the row of the case before from leaking in. It has to be
        // filled before loadSettingsFromDefaults, which carries the rows into the state.
        auto defaults = freshDefaults();
        markMigrated(*defaults);
        ASSERT_TRUE(defaults->set(c.key, c.stored));
        AppDelegate delegate(environmentWith({}));
        delegate.loadSettingsFromDefaults();
        c.check(delegate);
    }
}

// A storage that hands the store whatever it holds, unchecked, as a damaged backend could.
class RawStorage final : public platform::DefaultsStorage {
public:
    explicit RawStorage(Dict values) : values_(std::move(values)) {}
    Dict load() override { return values_; }
    // Reports success but drops the values, so whatever the engine saves, a later load still
    // returns the original ones.
    bool save(const Dict&) override { return true; }

private:
    Dict values_;
};

// Non-finite numbers are rejected, not clamped, and the expected values tell the two apart:
// infinity clamped as a sleep mode would give 2, but the default 0 stays. The dictionary marks the
// migrations done because the lock screen one sets the saver seconds to 0 itself and would hide
// what became of the stored infinity.
TEST(EngineSettings, NonFiniteNumbersAreNotTaken) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    platform::UserDefaults::setStandard(
        std::make_shared<platform::UserDefaults>(std::make_unique<RawStorage>(Dict{
            {"GlobalMasterVolumePref", nan},
            {"PreventSleepModePref", inf},
            {"BatterySaverPolicyPref", -inf},
            {"AutoSaverSecondsPref", inf},
            {"DisplayPhotoFocalXPref", Dict{{"A", 0.25}, {"B", nan}}},
            {"DisplayPhotoHorizonUvPref", Dict{{"A", inf}}},
            {"NimbrelLockScreenConflictFixV2", true},
            {"NimbrelPureHarpSuiteV1", true},
        })));
    AppDelegate delegate(environmentWith({}));
    delegate.loadSettingsFromDefaults();
    EXPECT_EQ(delegate.state().mixerConfig.masterVolume, 1.0);
    EXPECT_EQ(delegate.state().preventSleepMode, 0);
    EXPECT_EQ(delegate.state().batterySaverPolicy, 1);
    EXPECT_EQ(delegate.state().autoSaverSeconds, 0);
    // One NaN is enough to drop the whole dictionary, including the valid 0.25 for A.
    EXPECT_TRUE(delegate.state().displayPhotoFocalX.empty());
    EXPECT_TRUE(delegate.state().displayPhotoHorizonUv.empty());
}

// The first delegate finds no migration flag and replaces 300 and false with 0 and true. The test
// then stores the same values again, now with the flag left behind by that run, and the second
// delegate has to keep them: a choice made after the migration must survive the next start.
TEST(EngineSettings, LockScreenMigrationReplacesStoredSaverValuesOnce) {
    auto defaults = freshDefaults();
    defaults->set("AutoSaverSecondsPref", 300);
    defaults->set("ExitSaverOnClickPref", false);
    {
        AppDelegate delegate(environmentWith({}));
        delegate.loadSettingsFromDefaults();
        EXPECT_EQ(delegate.state().autoSaverSeconds, 0);
        EXPECT_TRUE(delegate.state().exitSaverOnClick);
    }
    defaults->set("AutoSaverSecondsPref", 300);
    defaults->set("ExitSaverOnClickPref", false);
    AppDelegate again(environmentWith({}));
    again.loadSettingsFromDefaults();
    EXPECT_EQ(again.state().autoSaverSeconds, 300);
    EXPECT_FALSE(again.state().exitSaverOnClick);
}

// A theme's stored profile moves a built-in current track to the profile's song; the engine stores
// that track through its settings row, and leaves a track of the user's as it is.
TEST(EngineSettings, ATrackAThemeProfileSetsIsStoredThroughItsRow) {
    // The flag is stored for the theme and changes the outcome for a built-in track. With it set,
    // builtin:0 moves to builtin:1, the profile's song; without it, builtin:2 ends at the first
    // song, builtin:0.
    struct Case {
        const char* track;
        bool harpSuiteMoved;
        const char* expected;
    };
    for (const Case& c : {Case{"builtin:0", true, "builtin:1"}, Case{"builtin:2", false, "builtin:0"},
                          Case{"user:mine", true, "user:mine"}}) {
        SCOPED_TRACE(c.track);
        auto defaults = freshDefaults();
        markMigrated(*defaults);
        const std::string theme(EngineSettings::activeThemeId.defaultValue);
        const std::string profile = validProfile().dump();
        defaults->set(ThemeProfiles::profileKey(theme), DefaultsValue::Data(profile.begin(), profile.end()));
        defaults->set(ThemeProfiles::baselineFlagKey(theme), true);
        defaults->set(ThemeProfiles::harpSuiteFlagKey(theme), c.harpSuiteMoved);
        AppDelegate delegate(environmentWith({}));
        // The track goes straight into the state and its row stays empty, so a value found in the
        // row afterwards was written while the profile was loaded.
        delegate.state().currentTrackId = c.track;
        delegate.loadActiveThemeProfile(theme);
        EXPECT_EQ(delegate.state().currentTrackId, c.expected);
        if (std::string(c.track).starts_with("builtin:")) {
            EXPECT_EQ(defaults->stringValue("CurrentTrackIdPref"), c.expected);
        } else {
            EXPECT_FALSE(defaults->hasValue("CurrentTrackIdPref"));
        }
    }
}

// Sets the lock screen flag and leaves the harp one out, so that a single migration runs. Resynth
// is switched off for both tracks, but the track and song index move just for the built-in one:
// builtin:2 becomes builtin:0 and index 2 becomes 0, while user:mine keeps its id and index 2.
TEST(EngineSettings, PureHarpMigrationMovesBuiltInTracksToTheFirstSong) {
    struct Case {
        const char* track;
        const char* expected;
    };
    for (const Case& c : {Case{"builtin:2", "builtin:0"}, Case{"user:mine", "user:mine"}}) {
        SCOPED_TRACE(c.track);
        auto defaults = freshDefaults();
        defaults->set("NimbrelLockScreenConflictFixV2", true);
        defaults->set("CurrentTrackIdPref", c.track);
        defaults->set("AudioResynthEnabledPref", true);
        AppDelegate delegate(environmentWith({}));
        delegate.state().currentSongIdx = 2;
        delegate.loadSettingsFromDefaults();
        EXPECT_EQ(delegate.state().currentTrackId, c.expected);
        EXPECT_EQ(defaults->stringValue("CurrentTrackIdPref"), c.expected);
        EXPECT_FALSE(delegate.state().audioResynthEnabled);
        EXPECT_EQ(defaults->object("AudioResynthEnabledPref"), DefaultsValue(false));
        EXPECT_EQ(delegate.state().currentSongIdx, std::string(c.track).starts_with("builtin:") ? 0 : 2);
    }
}

} // namespace

namespace {

using platform::DefaultsKey;

// The value a snapshot field holds, as the store would keep it.
nlohmann::json asJson(const DefaultsValue& value) {
    // The first accessor that answers decides the JSON type. Bytes and dictionaries match none of
    // them and end as a JSON null.
    if (const auto* flag = value.asBool()) {
        return *flag;
    }
    if (const auto* integer = value.asInteger()) {
        return *integer;
    }
    if (const auto* real = value.asDouble()) {
        return *real;
    }
    if (const auto* text = value.asString()) {
        return *text;
    }
    return nullptr;
}

// Follows a dotted path through nested objects. The result points into the snapshot, which must
// outlive it, and is null when a part is missing or its parent is no object. For the path a.b the
// first round takes a and moves start to 2; the second takes b, up to the end at 3, and moves
// start to 4, which ends the loop.
const nlohmann::json* snapshotField(const nlohmann::json& snapshot, std::string_view path) {
    const nlohmann::json* node = &snapshot;
    std::size_t start = 0;
    while (node && start <= path.size()) {
        // The last part has no dot after it and find returns npos. Taking the minimum turns that
        // into the end of the path; otherwise dot + 1 would wrap to 0 and the walk would start
        // over.
        const std::size_t dot = std::min(path.find('.', start), path.size());
        const std::string part(path.substr(start, dot - start));
        node = node->is_object() && node->contains(part) ? &(*node)[part] : nullptr;
        start = dot + 1;
    }
    return node;
}

// Uses the record encoder for the row because the walk compares the saved bytes, where a different
// key order already counts as a difference. ordered_json keeps the keys in the order they are
// added, while plain json would sort them.
DefaultsValue::Data tracksData() {
    MusicTrackItem track;
    track.id = "user:a";
    track.title = "A";
    track.kind = MusicTrackKind::audioFile;
    track.filePath = "/m/a.mp3";
    track.durationSeconds = 12.5;
    nlohmann::ordered_json entry;
    // This cannot be an ASSERT, which returns without a value and so does not compile in a
    // function that has to return one.
    EXPECT_TRUE(encodeRecord(track, entry));
    const std::string text = nlohmann::ordered_json::array({entry}).dump();
    return DefaultsValue::Data(text.begin(), text.end());
}

// A stored value and what the engine holds (and saves back) from it.
struct Sample {
    DefaultsValue stored;
    DefaultsValue held;
};

// Values other than the default for the rows whose kind has no range to walk.
std::vector<Sample> samplesOf(std::string_view name) {
    // A row without an entry here gets an empty list, which the walking test reports as a failure,
    // so a new text, bytes or dictionary row needs samples in this table. Several text rows also
    // store an empty text to check the fall back to the default.
    const std::map<std::string_view, std::vector<Sample>> samples = {
        {"SaverTargetDisplayPref", {{"Office Monitor", "Office Monitor"}, {"", "all"}}},
        {"QualityTierPref", {{"balanced", "balanced"}, {"", "ultra4k"}}},
        {"ActiveThemeIdPref", {{"02-x", "02-x"}, {"", "01-velmora"}}},
        {"CurrentTrackIdPref", {{"user:a", "user:a"}, {"", "builtin:0"}}},
        {"MusicRepeatModePref", {{"shuffle", "shuffle"}, {"Shuffle", "loopAll"}}},
        {"MusicSoundFontPathPref", {{"/f.sf2", "/f.sf2"}}},
        {"UserMusicTracksPref", {{tracksData(), tracksData()}}},
        {"DisplayBackdropModesPref",
         {{Dict{{"A", "same"}, {"B", "theme:x"}}, Dict{{"A", "same"}, {"B", "theme:x"}}}}},
        {"DisplayPhotoPondEnabledPref", {{Dict{{"A", false}}, Dict{{"A", false}}}}},
        {"DisplayPhotoParticlesEnabledPref", {{Dict{{"A", true}}, Dict{{"A", true}}}}},
        {"DisplayFlipHorizontalPref", {{Dict{{"A", true}}, Dict{{"A", true}}}}},
        {"DisplayPhotoHorizonUvPref",
         {{Dict{{"A", 0.9}, {"B", -1}, {"C", 0.5}}, Dict{{"A", EngineSettings::photoHorizonUvMaximum},
                                                         {"B", EngineSettings::photoHorizonUvMinimum},
                                                         {"C", 0.5}}}}},
        {"DisplayPhotoFocalXPref",
         {{Dict{{"A", 1.4}, {"B", -0.2}},
           Dict{{"A", EngineSettings::photoFocalXMaximum}, {"B", EngineSettings::photoFocalXMinimum}}}}},
    };
    const auto found = samples.find(name);
    return found == samples.end() ? std::vector<Sample>{} : found->second;
}

// Both ends of a number's range, from past each end; the flipped default of a switch; else the
// samples above.
std::vector<Sample> walkOf(const EngineSettingField& field) {
    // Visits the key in its declared type. For a range from 0 to 2 the number branch stores 3, -1,
    // 0 and 2 and expects 2, 0, 0 and 2: one step outside on either side, then both limits, which
    // must pass unchanged.
    return std::visit(
        [&](const auto& key) -> std::vector<Sample> {
            using K = std::decay_t<decltype(key)>;
            // The default would be held even if the row were ignored, so the opposite value is the
            // one that shows it was read.
            if constexpr (std::is_same_v<K, DefaultsKey<bool>>) {
                return {{!key.defaultValue, !key.defaultValue}};
            } else if constexpr (std::is_same_v<K, DefaultsKey<std::int64_t>> ||
                                 std::is_same_v<K, DefaultsKey<double>>) {
                // Both limits are dereferenced below, so a number row that lacks one fails here.
                // The empty list makes the caller report the row as well.
                if (!key.minimum || !key.maximum) {
                    ADD_FAILURE() << key.name << " declares no range";
                    return {};
                }
                using T = decltype(key.defaultValue);
                return {{*key.maximum + T(1), *key.maximum},
                        {*key.minimum - T(1), *key.minimum},
                        {*key.minimum, *key.minimum},
                        {*key.maximum, *key.maximum}};
            } else {
                return samplesOf(field.name());
            }
        },
        field.key);
}

// The store with the unsaved changes must be the standard one when this is called, because that is
// the one flushed before the file is opened again. The new store then takes its place, so a
// delegate built afterwards works with what is really in the file.
std::shared_ptr<platform::UserDefaults> reopened(const std::filesystem::path& file) {
    platform::UserDefaults::standard()->flush();
    auto store = platform::UserDefaults::openFile(file);
    platform::UserDefaults::setStandard(store);
    return store;
}

// Every declared setting: written to a settings file, loaded, held at both ends of its range,
// saved back to the file and shown in the snapshot.
TEST(EngineSettings, EveryDeclaredRowLoadsClampsSavesAndShows) {
    int walked = 0;
    for (const EngineSettingField& field : engineSettingFields()) {
        const std::string name(field.name());
        const std::vector<Sample> samples = walkOf(field);
        EXPECT_FALSE(samples.empty()) << name << " has nothing to walk";
        for (std::size_t i = 0; i < samples.size(); ++i) {
            const Sample& sample = samples[i];
            SCOPED_TRACE(name + " #" + std::to_string(i));
            const std::filesystem::path file =
                test_support::scratch(name + "-" + std::to_string(i) + "/engine.json");
            {
                auto writer = platform::UserDefaults::openFile(file);
                markMigrated(*writer);
                ASSERT_TRUE(writer->set(name, sample.stored));
                // The call to reopened flushes the standard store, so the writer has to stand
                // there for its value to reach the file.
                platform::UserDefaults::setStandard(writer);
            }
            auto store = reopened(file);
            AppDelegate delegate(environmentWith({}));
            delegate.loadSettingsFromDefaults();
            EXPECT_EQ(field.stored(delegate.state()), std::optional<DefaultsValue>(sample.held));

            // Saved back over another value, the file holds what the engine holds.
            store->set(name, DefaultsValue(std::string("other")));
            // The other text stored just before shows that the row is really written: without it,
            // a sample within the range would already be in the file and the check would pass with
            // no save at all.
            saveEngineSetting(delegate.state(), name);
            EXPECT_EQ(reopened(file)->object(name), std::optional<DefaultsValue>(sample.held));

            // A row that names a snapshot field fills it, alone and in the whole snapshot.
            ASSERT_EQ(field.shown.empty(), !field.show);
            if (!field.shown.empty()) {
                StudioStateSnapshot alone;
                field.show(delegate.state(), alone);
                // Checks the snapshot with this single field first and then the one built from the
                // whole delegate. If just the second fails, the row's own show function works and
                // the fault lies in how the whole snapshot is put together.
                for (const StudioStateSnapshot& built :
                     {alone, buildStudioStateSnapshot(delegate, false, std::nullopt)}) {
                    const auto encoded = encodeStudioStateSnapshot(built);
                    ASSERT_TRUE(encoded);
                    const nlohmann::json snapshot = nlohmann::json::parse(*encoded);
                    const nlohmann::json* shown = snapshotField(snapshot, field.shown);
                    ASSERT_TRUE(shown) << field.shown;
                    EXPECT_EQ(*shown, asJson(sample.held)) << field.shown;
                }
            }
            ++walked;
        }
    }
    // With an empty table the loops above would check nothing and the test would pass.
    EXPECT_GT(walked, 0);
    // The standard store still belongs to the last scratch file; a fresh one keeps it away from
    // the tests that follow.
    freshDefaults();
}

// A settings file as the engine has written it loads into the same values, and saving every row
// writes the same file again.
TEST(EngineSettings, AStoredFileLoadsAndSavesUnchanged) {
    const std::filesystem::path fixture =
        std::filesystem::path(NIMBREL_ENGINE_FIXTURES) / "engine-settings.json";
    const std::string original = test_support::slurp(fixture);
    ASSERT_FALSE(original.empty());
    const std::filesystem::path file = test_support::scratch("engine.json");
    // Works on a copy, so that nothing saved through the standard store can change the fixture.
    test_support::spit(file, original);
    platform::UserDefaults::setStandard(platform::UserDefaults::openFile(file));
    AppDelegate delegate(environmentWith({}));
    delegate.loadSettingsFromDefaults();

    // Values such as 300 seconds instead of 0 and battery policy 2 instead of 1 differ from the
    // defaults, so a row that was not read shows up here.
    const EngineState& s = delegate.state();
    EXPECT_EQ(s.activeThemeId, "02-harbour");
    EXPECT_TRUE(s.audioResynthEnabled);
    EXPECT_EQ(s.autoSaverSeconds, 300);
    EXPECT_EQ(s.batterySaverPolicy, 2);
    EXPECT_EQ(s.currentTrackId, "user:a");
    EXPECT_EQ(s.displayBackdropModes.at("HDMI-1"), "theme:02-harbour");
    EXPECT_TRUE(s.displayFlipHorizontal.at("DP-1"));
    EXPECT_EQ(s.displayPhotoFocalX.at("DP-1"), 0.25);
    EXPECT_EQ(s.displayPhotoHorizonUv.at("DP-1"), 0.5);
    EXPECT_FALSE(s.displayPhotoParticlesEnabled.at("DP-1"));
    EXPECT_TRUE(s.displayPhotoPondEnabled.at("DP-1"));
    EXPECT_FALSE(s.exitSaverOnClick);
    EXPECT_EQ(s.mixerConfig.masterVolume, 0.6);
    EXPECT_FALSE(s.musicReactiveRipples);
    EXPECT_EQ(s.musicRepeatMode, MusicRepeatMode::shuffle);
    EXPECT_EQ(s.musicSoundFontPath, "/home/u/.local/share/Nimbrel/SoundFonts/harp.sf2");
    EXPECT_EQ(s.preventSleepMode, 1);
    EXPECT_EQ(s.qualityTier, "balanced");
    EXPECT_TRUE(s.qualityTierChosen);
    EXPECT_EQ(s.saverTargetDisplay, "DP-1");
    EXPECT_FALSE(s.soundEnabled);
    EXPECT_TRUE(s.soundOnlyInSaver);
    ASSERT_EQ(s.userMusicTracks.size(), 1u);
    EXPECT_EQ(s.userMusicTracks[0].filePath, std::optional<std::string>("/m/a.mp3"));
    EXPECT_TRUE(s.waveDrivesMusic);

    const std::filesystem::path rewritten = test_support::scratch("rewritten/engine.json");
    {
        auto store = platform::UserDefaults::openFile(rewritten);
        // The comparison at the end covers the whole file, so the two migration flags have to be
        // in it as well as the settings.
        markMigrated(*store);
        for (const EngineSettingField& field : engineSettingFields()) {
            // This overload names the store to write to, so the values go into the new file and
            // not into the standard store, which still belongs to the loaded copy.
            saveEngineSetting(*store, s, field.name());
        }
        store->flush();
    }
    EXPECT_EQ(test_support::slurp(rewritten), original);
    freshDefaults();
}

} // namespace
