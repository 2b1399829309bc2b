#include "shared/audio/AudioMixerConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using NimbrelCoordinatorLogic::applyMixerSetting;
using nlohmann::json;

namespace {

TEST(AudioMixerConfigJSON, ReadsDefaultsAndRefusesWrongTypes) {
    EXPECT_EQ(AudioMixerConfig::fromJSON(json::object()), AudioMixerConfig{});
    EXPECT_EQ(AudioMixerConfig::fromJSON(json{{"waterVolume", nullptr}})->waterVolume, 1.0);
    EXPECT_FALSE(AudioMixerConfig::fromJSON(json::array()));

    struct Case {
        json object;
        bool readable;
    };
    const Case cases[] = {
        {{{"waterVolume", "loud"}}, false},       {{{"waterEnabled", 1}}, false},
        {{{"masterVolume", true}}, false},        {{{"rainSoundMode", 1.5}}, false},
        {{{"rainSoundMode", 2.0}}, true},         {{{"rainSoundMode", 18446744073709551615u}}, false},
        {{{"melodyInstrumentMode", "2"}}, false}, {{{"musicDropletClickEnabled", "yes"}}, true}, // never read
        {{{"unknownKey", "anything"}}, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AudioMixerConfig::fromJSON(c.object).has_value(), c.readable) << c.object.dump();
    }

    const auto stored = AudioMixerConfig::fromJSON(json{{"rainSoundMode", 7},
                                                        {"petalSizeScale", 9},
                                                        {"musicDropletClickEnabled", true},
                                                        {"waterEnabled", false}});
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->rainSoundMode, 7); // out of range values are kept as stored
    EXPECT_EQ(stored->petalSizeScale, 9);
    EXPECT_FALSE(stored->musicDropletClickEnabled);
    EXPECT_FALSE(stored->waterEnabled);

    for (auto [written, read] : {std::pair{0, 0}, {1, 2}, {2, 2}, {-4, 2}}) {
        EXPECT_EQ(AudioMixerConfig::fromJSON(json{{"melodyInstrumentMode", written}})->melodyInstrumentMode,
                  read);
    }
}

TEST(AudioMixerConfigJSON, RoundTripKeepsEveryFieldButTheTwoItNeverRestores) {
    AudioMixerConfig m;
    m.masterVolume = 0.3;
    m.waterEnabled = false;
    m.waterVolume = 0.4;
    m.waterPitch = 1.2;
    m.petalEnabled = false;
    m.petalLandingEnabled = true;
    m.petalVolume = 0.5;
    m.petalPitch = 0.9;
    m.petalSizeScale = 1.7;
    m.celestialEnabled = false;
    m.celestialVolume = 0.6;
    m.celestialPitch = 1.1;
    m.rainSoundEnabled = false;
    m.rainVolume = 1.4;
    m.rainTone = 0.8;
    m.rainSoundMode = 2;
    m.rainRippleStrength = 0.2;
    m.melodyVolume = 0.7;
    m.melodyPitch = 1.3;
    m.melodyInstrumentMode = 1;
    m.musicDropletClickEnabled = true;

    const auto written = m.toJSON();
    ASSERT_TRUE(written);
    EXPECT_EQ(written->size(), 21u);
    EXPECT_EQ((*written)["melodyInstrumentMode"], 1);
    EXPECT_EQ((*written)["musicDropletClickEnabled"], true);
    const auto ordered = m.toOrderedJSON();
    EXPECT_EQ(ordered->begin().key(), "masterVolume");
    EXPECT_EQ((--ordered->end()).key(), "musicDropletClickEnabled");

    AudioMixerConfig expected = m;
    expected.melodyInstrumentMode = 2;
    expected.musicDropletClickEnabled = false;
    EXPECT_EQ(AudioMixerConfig::fromJSON(json::parse(written->dump())), expected);
    EXPECT_EQ(AudioMixerConfig::fromJSON(*ordered), expected);

    m.rainTone = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(m.toJSON());
}

TEST(AudioMixerConfigJSON, EveryFactorAndSwitchIsFoundByItsStoredName) {
    AudioMixerConfig mixer;
    const json stored = *mixer.toJSON();
    std::size_t factors = 0;
    std::size_t switches = 0;
    for (const auto& [name, value] : stored.items()) {
        if (double* factor = mixer.factorNamed(name)) {
            *factor = 0.25;
            EXPECT_EQ((*mixer.toJSON())[name], 0.25) << name;
            ++factors;
        } else if (bool* field = mixer.switchNamed(name)) {
            *field = !value.get<bool>();
            EXPECT_EQ((*mixer.toJSON())[name], !value.get<bool>()) << name;
            ++switches;
        }
    }
    EXPECT_EQ(factors, 13u);
    EXPECT_EQ(switches, 6u);
    EXPECT_EQ(mixer.factorNamed("rainSoundMode"), nullptr);
    EXPECT_EQ(mixer.switchNamed("masterVolume"), nullptr);
    EXPECT_EQ(mixer.factorNamed("MasterVolume"), nullptr);
}

TEST(ApplyMixerSetting, ClampsRoundsAndLeavesTheRestAlone) {
    struct Case {
        const char* key;
        double value;
        double AudioMixerConfig::*real;
        std::int64_t AudioMixerConfig::*integer;
        double expected;
    };
    const Case cases[] = {
        {"rainSoundMode", 1.5, nullptr, &AudioMixerConfig::rainSoundMode, 2},
        {"rainSoundMode", 0.49, nullptr, &AudioMixerConfig::rainSoundMode, 0},
        {"rainSoundMode", -3, nullptr, &AudioMixerConfig::rainSoundMode, 0},
        {"rainSoundMode", 2.6, nullptr, &AudioMixerConfig::rainSoundMode, 2},
        {"rainSoundMode", 1e300, nullptr, &AudioMixerConfig::rainSoundMode, 2},
        {"melodyInstrumentMode", 1.2, nullptr, &AudioMixerConfig::melodyInstrumentMode, 1},
        {"petalSizeScale", 0.1, &AudioMixerConfig::petalSizeScale, nullptr, 0.4},
        {"petalSizeScale", 5, &AudioMixerConfig::petalSizeScale, nullptr, 2.0},
        {"rainRippleStrength", 0, &AudioMixerConfig::rainRippleStrength, nullptr, 0.1},
        {"rainRippleStrength", 3, &AudioMixerConfig::rainRippleStrength, nullptr, 2.0},
        {"waterVolume", 7.5, &AudioMixerConfig::waterVolume, nullptr, 7.5},
        {"waterPitch", 0.2, &AudioMixerConfig::waterPitch, nullptr, 0.2},
        {"petalVolume", 0.3, &AudioMixerConfig::petalVolume, nullptr, 0.3},
        {"petalPitch", 0.4, &AudioMixerConfig::petalPitch, nullptr, 0.4},
        {"celestialVolume", 0.5, &AudioMixerConfig::celestialVolume, nullptr, 0.5},
        {"celestialPitch", 0.6, &AudioMixerConfig::celestialPitch, nullptr, 0.6},
        {"rainVolume", 0.7, &AudioMixerConfig::rainVolume, nullptr, 0.7},
        {"rainTone", 0.8, &AudioMixerConfig::rainTone, nullptr, 0.8},
        {"melodyVolume", 0.9, &AudioMixerConfig::melodyVolume, nullptr, 0.9},
        {"melodyPitch", 1.9, &AudioMixerConfig::melodyPitch, nullptr, 1.9},
    };
    AudioMixerConfig base;
    base.waterEnabled = false;
    base.musicDropletClickEnabled = true;
    for (const Case& c : cases) {
        const auto out = applyMixerSetting(c.key, c.value, false, base, 0.5, true, false);
        AudioMixerConfig expected = base;
        if (c.real) {
            expected.*c.real = c.expected;
        } else {
            expected.*c.integer = static_cast<std::int64_t>(c.expected);
        }
        EXPECT_EQ(out.updatedMixer, expected) << c.key << " " << c.value;
        EXPECT_EQ(out.updatedMasterVolume, 0.5);
        EXPECT_FALSE(out.shouldPersistUserDefaultsMasterVolume);
        EXPECT_TRUE(out.shouldSaveThemeProfile);
        EXPECT_FALSE(out.shouldWriteSnapshotToDisk);
    }

    // Unknown keys, switches and non-finite values change nothing but still save when not transient.
    for (const char* key : {"bogus", "waterEnabled", "musicDropletClickEnabled"}) {
        const auto out = applyMixerSetting(key, 0, false, base, 0.5, true, false);
        EXPECT_EQ(out.updatedMixer, base) << key;
        EXPECT_TRUE(out.shouldSaveThemeProfile);
    }
    const auto nan = applyMixerSetting("masterVolume", std::nan(""), false, base, 0.5, true, false);
    EXPECT_EQ(nan.updatedMixer, base);
    EXPECT_EQ(nan.updatedMasterVolume, 0.5);
}

TEST(ApplyMixerSetting, MasterVolumeTransientDragsAndPreviews) {
    const AudioMixerConfig base;
    const auto master = applyMixerSetting("masterVolume", 3.0, false, base, 1.0, true, false);
    EXPECT_EQ(master.updatedMasterVolume, 3.0);
    EXPECT_EQ(master.updatedMixer.masterVolume, 3.0);
    EXPECT_TRUE(master.shouldPersistUserDefaultsMasterVolume);

    for (const char* key :
         {"masterVolume", "rainSoundMode", "melodyInstrumentMode", "waterVolume", "bogus"}) {
        const auto drag = applyMixerSetting(key, 1.0, true, base, 1.0, true, false);
        EXPECT_FALSE(drag.shouldPersistUserDefaultsMasterVolume) << key;
        EXPECT_FALSE(drag.shouldSaveThemeProfile) << key;
        EXPECT_FALSE(drag.previewEffect) << key;
    }
    EXPECT_EQ(applyMixerSetting("masterVolume", 0.2, true, base, 1.0, true, false).updatedMasterVolume, 0.2);

    struct Preview {
        const char* key;
        bool soundAllowed;
        bool melodyEnabled;
        std::optional<std::string> effect;
    };
    const Preview previews[] = {
        {"rainSoundMode", true, false, "rain"},   {"rainSoundMode", true, true, "rain"},
        {"rainSoundMode", false, false, {}},      {"melodyInstrumentMode", true, false, "melody"},
        {"melodyInstrumentMode", true, true, {}}, {"melodyInstrumentMode", false, false, {}},
        {"waterVolume", true, false, {}},
    };
    for (const Preview& p : previews) {
        // The preview does not depend on whether the value changed.
        EXPECT_EQ(
            applyMixerSetting(p.key, 0, false, base, 1.0, p.soundAllowed, p.melodyEnabled).previewEffect,
            p.effect)
            << p.key;
    }
}

} // namespace
