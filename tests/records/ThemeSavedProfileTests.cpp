#include "shared/records/ThemeSavedProfile.h"

#include "tests/records/ThemeSavedProfileFixture.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <functional>

using nlohmann::json;

namespace {

TEST(ThemeSavedProfileJSON, StrictReading) {
    const auto good = ThemeSavedProfile::decode(validProfile().dump());
    ASSERT_TRUE(good);
    EXPECT_EQ(good->presetIdx, 1);
    EXPECT_FALSE(good->rainEnabled);
    EXPECT_TRUE(good->melodyEnabled);
    EXPECT_EQ(good->mixer.rainVolume, 0.5);

    struct Case {
        const char* name;
        std::function<void(json&)> change;
        bool readable;
    };
    const Case cases[] = {
        {"extra keys are ignored", [](json& j) { j["other"] = "x"; }, true},
        {"missing mixer", [](json& j) { j.erase("mixer"); }, false},
        {"missing presetIdx", [](json& j) { j.erase("presetIdx"); }, false},
        {"missing melodyEnabled", [](json& j) { j.erase("melodyEnabled"); }, false},
        {"presetIdx as text", [](json& j) { j["presetIdx"] = "1"; }, false},
        {"presetIdx fractional", [](json& j) { j["presetIdx"] = 1.5; }, false},
        {"presetIdx whole with a fraction part", [](json& j) { j["presetIdx"] = 2.0; }, true},
        {"currentSongIdx null", [](json& j) { j["currentSongIdx"] = nullptr; }, false},
        {"switch as number", [](json& j) { j["rainEnabled"] = 1; }, false},
        {"mixer rejected by its reader", [](json& j) { j["mixer"]["waterVolume"] = "x"; }, false},
        {"mixer null", [](json& j) { j["mixer"] = nullptr; }, false},
    };
    for (const Case& c : cases) {
        json j = validProfile();
        c.change(j);
        EXPECT_EQ(ThemeSavedProfile::decode(j.dump()).has_value(), c.readable) << c.name;
    }
    for (const char* bad : {"", "[]", "{", "null", "\xff", "{\"presetIdx\":1,\"x\":\"\xc3\x28\"}"}) {
        EXPECT_FALSE(ThemeSavedProfile::decode(bad)) << bad;
    }

    ThemeSavedProfile p = *good;
    EXPECT_EQ(ThemeSavedProfile::decode(*p.encode()), p);
    p.mixer.waterPitch = std::nan("");
    EXPECT_FALSE(p.encode());
}

// A profile as stored in user defaults by the engine: the same text reads to the same profile, and the
// profile is written back byte for byte.
TEST(ThemeSavedProfileJSON, StoredProfileReadsAndWritesTheSame) {
    const std::string stored =
        R"({"currentSongIdx":5,"desktopClockEnabled":false,"melodyEnabled":true,"mixer":{"celestialEnabled":true,)"
        R"("celestialPitch":0.7,"celestialVolume":1.0,"masterVolume":0.8,"melodyInstrumentMode":0,"melodyPitch":1.0,)"
        R"("melodyVolume":0.6,"musicDropletClickEnabled":true,"petalEnabled":true,"petalLandingEnabled":true,)"
        R"("petalPitch":1.0,"petalSizeScale":1.5,"petalVolume":1.0,"rainRippleStrength":0.35,"rainSoundEnabled":true,)"
        R"("rainSoundMode":1,"rainTone":0.9,"rainVolume":1.25,"waterEnabled":false,"waterPitch":1.2,)"
        R"("waterVolume":0.45},"petalsEnabled":true,"presetIdx":3,"rainEnabled":false})";

    ThemeSavedProfile expected;
    expected.presetIdx = 3;
    expected.rainEnabled = false;
    expected.petalsEnabled = true;
    expected.desktopClockEnabled = false;
    expected.melodyEnabled = true;
    expected.currentSongIdx = 5;
    AudioMixerConfig& m = expected.mixer;
    m.masterVolume = 0.8;
    m.waterEnabled = false;
    m.waterVolume = 0.45;
    m.waterPitch = 1.2;
    m.petalLandingEnabled = true;
    m.petalSizeScale = 1.5;
    m.celestialPitch = 0.7;
    m.rainVolume = 1.25;
    m.rainTone = 0.9;
    m.rainSoundMode = 1;
    m.rainRippleStrength = 0.35;
    m.melodyVolume = 0.6;
    m.melodyInstrumentMode = 0;

    EXPECT_EQ(ThemeSavedProfile::decode(stored), expected);
    m.musicDropletClickEnabled = true; // written, never read back
    EXPECT_EQ(expected.encode(), stored);
}

} // namespace
