#include "shared/themes/ThemeProfiles.h"

#include "tests/records/ThemeSavedProfileFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using nlohmann::json;
using platform::UserDefaults;

namespace {

void storeProfile(UserDefaults& d, const std::string& id, const std::string& text) {
    d.set(ThemeProfiles::profileKey(id), platform::DefaultsValue::Data(text.begin(), text.end()));
}

std::optional<ThemeSavedProfile> storedProfile(const UserDefaults& d, const std::string& id) {
    const auto data = d.dataValue(ThemeProfiles::profileKey(id));
    return data ? ThemeSavedProfile::decode(std::string(data->begin(), data->end())) : std::nullopt;
}

TEST(ThemeSavedProfileDefaults, PerTheme) {
    ThemeCartridge dry;
    dry.weatherDefaultEnabled = false;
    dry.particlesEnabled = false;

    const ThemeSavedProfile velmora = ThemeProfiles::themeDefaults("01-velmora", nullptr);
    EXPECT_EQ(velmora.presetIdx, 2);
    EXPECT_TRUE(velmora.rainEnabled && velmora.petalsEnabled && velmora.desktopClockEnabled);
    EXPECT_FALSE(velmora.melodyEnabled);
    EXPECT_EQ(velmora.mixer, AudioMixerConfig{});

    const ThemeSavedProfile campfire = ThemeProfiles::themeDefaults("04-pixel-campfire-cabin", &dry);
    EXPECT_EQ(campfire.presetIdx, 0);
    EXPECT_FALSE(campfire.rainEnabled);
    EXPECT_FALSE(campfire.petalsEnabled);
    EXPECT_EQ(campfire.mixer.rainSoundMode, 1);
    EXPECT_EQ(ThemeProfiles::themeDefaults("other", nullptr).mixer.rainSoundMode, 0);

    ThemeCartridge a;
    a.id = "caf\u00E9";
    ThemeCartridge active;
    active.id = "active";
    const std::vector<ThemeCartridge> available{a};
    EXPECT_EQ(ThemeProfiles::referenceTheme("cafe\u0301", available, &active), &available[0]);
    EXPECT_EQ(ThemeProfiles::referenceTheme("gone", available, &active), &active);
    EXPECT_EQ(ThemeProfiles::referenceTheme("gone", available, nullptr), nullptr);
}

TEST(ThemeProfilesLoad, FirstLoadResetsToTheDefaultsEvenOverAStoredProfile) {
    auto d = UserDefaults::inMemory();
    storeProfile(*d, "forest", validProfile().dump());
    ThemeProfileLiveState live;
    live.mixerConfig.masterVolume = 0.4;
    const auto defaults = ThemeProfiles::themeDefaults("forest", nullptr);

    // The master volume is reset; storing it is the engine settings layer's part.
    EXPECT_EQ(ThemeProfiles::load(*d, "forest", defaults, 3, 3, live),
              ThemeProfileLoadOutcome{.masterVolumeReset = true});
    EXPECT_EQ(live.mixerConfig.masterVolume, 1.0);
    EXPECT_FALSE(d->hasValue("GlobalMasterVolumePref"));
    EXPECT_TRUE(d->boolValue("NimbrelBaselineNormalizedV2_forest"));
    EXPECT_EQ(live.currentPresetIdx, 0);
    EXPECT_TRUE(live.rainEnabled);
    EXPECT_EQ(storedProfile(*d, "forest"), defaults);

    // The second load reads the stored profile; the first successful read moves to song 0.
    storeProfile(*d, "forest", validProfile().dump());
    live.mixerConfig.masterVolume = 0.7;
    live.currentTrackId = "user:abc";
    EXPECT_EQ(ThemeProfiles::load(*d, "forest", defaults, 3, 3, live),
              ThemeProfileLoadOutcome{.currentTrackSet = true});
    EXPECT_EQ(live.currentPresetIdx, 1);
    EXPECT_FALSE(live.rainEnabled);
    EXPECT_FALSE(live.desktopClockEnabled);
    EXPECT_TRUE(live.melodyEnabled);
    EXPECT_EQ(live.mixerConfig.rainVolume, 0.5);
    EXPECT_EQ(live.mixerConfig.masterVolume, 0.7); // the stored profile's own is not applied
    EXPECT_EQ(live.currentSongIdx, 0);
    EXPECT_EQ(live.currentTrackId, "builtin:0");
    EXPECT_TRUE(d->boolValue("NimbrelPureHarpSuiteMigV1_forest"));
    EXPECT_EQ(storedProfile(*d, "forest")->mixer.masterVolume, 0.7);
    EXPECT_EQ(storedProfile(*d, "forest")->currentSongIdx, 0);

    // Later reads keep the stored song, rewrite a built-in track and leave a user track alone.
    storeProfile(*d, "forest", validProfile().dump());
    live.currentTrackId = "builtin:0";
    EXPECT_EQ(ThemeProfiles::load(*d, "forest", defaults, 3, 3, live),
              ThemeProfileLoadOutcome{.currentTrackSet = true});
    EXPECT_EQ(live.currentSongIdx, 1);
    EXPECT_EQ(live.currentTrackId, "builtin:1");
    live.currentTrackId = "user:abc";
    EXPECT_EQ(ThemeProfiles::load(*d, "forest", defaults, 3, 3, live), ThemeProfileLoadOutcome{});
    EXPECT_EQ(live.currentTrackId, "user:abc");
    // The current track is the engine's own setting: the profiles never store it.
    EXPECT_FALSE(d->hasValue("CurrentTrackIdPref"));
}

TEST(ThemeProfilesLoad, ClampsSongAndPresetIndices) {
    struct Case {
        std::int64_t storedSong, songCount, expectedSong;
        std::int64_t storedPreset, presetCount, expectedPreset;
    };
    const Case cases[] = {{7, 3, 2, 7, 3, 2}, {-3, 3, 0, -1, 3, 0}, {2, 0, 0, 0, 0, 0}, {1, 3, 1, 1, 4, 1}};
    for (const Case& c : cases) {
        auto d = UserDefaults::inMemory();
        d->set(ThemeProfiles::baselineFlagKey("t"), true);
        d->set(ThemeProfiles::harpSuiteFlagKey("t"), true);
        json j = validProfile();
        j["currentSongIdx"] = c.storedSong;
        j["presetIdx"] = c.storedPreset;
        storeProfile(*d, "t", j.dump());
        ThemeProfileLiveState live;
        ThemeProfiles::load(*d, "t", ThemeProfiles::themeDefaults("t", nullptr), c.presetCount, c.songCount,
                            live);
        EXPECT_EQ(live.currentSongIdx, c.expectedSong) << c.storedSong << " of " << c.songCount;
        EXPECT_EQ(live.currentPresetIdx, c.expectedPreset) << c.storedPreset << " of " << c.presetCount;
        EXPECT_EQ(live.currentTrackId, "builtin:" + std::to_string(c.expectedSong));
    }
}

TEST(ThemeProfilesLoad, UnreadableProfilesGetTheDefaultsWithoutTouchingTheMasterVolume) {
    for (const std::string& stored : {std::string("{}"), std::string("not json"), [] {
                                          json j = validProfile();
                                          j.erase("mixer");
                                          return j.dump();
                                      }()}) {
        auto d = UserDefaults::inMemory();
        d->set(ThemeProfiles::baselineFlagKey("t"), true);
        storeProfile(*d, "t", stored);
        ThemeProfileLiveState live;
        live.mixerConfig.masterVolume = 0.6;
        live.currentPresetIdx = 5;
        const auto defaults = ThemeProfiles::themeDefaults("t", nullptr);
        EXPECT_EQ(ThemeProfiles::load(*d, "t", defaults, 3, 3, live), ThemeProfileLoadOutcome{});
        EXPECT_EQ(live.mixerConfig.masterVolume, 0.6);
        EXPECT_FALSE(d->hasValue("GlobalMasterVolumePref"));
        EXPECT_EQ(live.currentPresetIdx, 0);
        EXPECT_EQ(storedProfile(*d, "t")->mixer.masterVolume, 0.6);
        EXPECT_FALSE(d->hasValue(ThemeProfiles::harpSuiteFlagKey("t")));
    }
    // A profile stored as text rather than data counts as absent too.
    auto d = UserDefaults::inMemory();
    d->set(ThemeProfiles::baselineFlagKey("t"), true);
    d->set(ThemeProfiles::profileKey("t"), validProfile().dump());
    ThemeProfileLiveState live;
    ThemeProfiles::load(*d, "t", ThemeProfiles::themeDefaults("t", nullptr), 3, 3, live);
    EXPECT_TRUE(live.rainEnabled);
    EXPECT_TRUE(d->dataValue(ThemeProfiles::profileKey("t")));
}

TEST(ThemeProfilesLoad, CampfireResetsOnceMore) {
    auto d = UserDefaults::inMemory();
    const std::string id = "04-pixel-campfire-cabin";
    d->set(ThemeProfiles::baselineFlagKey(id), true);
    storeProfile(*d, id, validProfile().dump());
    const auto defaults = ThemeProfiles::themeDefaults(id, nullptr);
    ThemeProfileLiveState live;
    live.mixerConfig.masterVolume = 0.3;

    EXPECT_TRUE(ThemeProfiles::load(*d, id, defaults, 3, 3, live).masterVolumeReset);
    EXPECT_TRUE(d->boolValue(ThemeProfiles::kCampfireBaselineFlag));
    EXPECT_EQ(live.mixerConfig.masterVolume, 1.0);
    EXPECT_EQ(live.mixerConfig.rainSoundMode, 1);
    EXPECT_EQ(storedProfile(*d, id), defaults);

    storeProfile(*d, id, validProfile().dump());
    EXPECT_FALSE(ThemeProfiles::load(*d, id, defaults, 3, 3, live).masterVolumeReset);
    EXPECT_EQ(live.currentPresetIdx, 1); // read normally now
    EXPECT_FALSE(live.rainEnabled);
}

TEST(ThemeProfilesSave, WritesUnderTheActiveThemeWithTheMasterVolume) {
    auto d = UserDefaults::inMemory();
    ThemeProfileLiveState live;
    live.mixerConfig.masterVolume = 0.7;
    live.currentPresetIdx = 3;
    ThemeProfiles::save(*d, "a", live);
    EXPECT_EQ(storedProfile(*d, "a")->mixer.masterVolume, 0.7);
    EXPECT_EQ(storedProfile(*d, "a")->presetIdx, 3);

    live.mixerConfig.rainTone = std::nan("");
    live.currentPresetIdx = 9;
    ThemeProfiles::save(*d, "a", live);
    EXPECT_EQ(storedProfile(*d, "a")->presetIdx, 3); // the previous value stays
}

} // namespace
