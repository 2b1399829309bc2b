#include "shared/audio/MixerUpdateOutcome.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <string>

using NimbrelCoordinatorLogic::applyMixerSetting;

namespace {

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
    base.masterVolume = 0.5;
    for (const Case& c : cases) {
        const auto out = applyMixerSetting(c.key, c.value, false, base, true, false);
        AudioMixerConfig expected = base;
        if (c.real) {
            expected.*c.real = c.expected;
        } else {
            expected.*c.integer = static_cast<std::int64_t>(c.expected);
        }
        EXPECT_EQ(out.updatedMixer, expected) << c.key << " " << c.value;
        EXPECT_FALSE(out.shouldPersistUserDefaultsMasterVolume);
        EXPECT_TRUE(out.shouldSaveThemeProfile);
        EXPECT_FALSE(out.shouldWriteSnapshotToDisk);
    }

    // Unknown keys, switches and non-finite values change nothing but still save when not transient.
    for (const char* key : {"bogus", "waterEnabled", "musicDropletClickEnabled"}) {
        const auto out = applyMixerSetting(key, 0, false, base, true, false);
        EXPECT_EQ(out.updatedMixer, base) << key;
        EXPECT_TRUE(out.shouldSaveThemeProfile);
    }
    const auto nan = applyMixerSetting("masterVolume", std::nan(""), false, base, true, false);
    EXPECT_EQ(nan.updatedMixer, base);
}

TEST(ApplyMixerSetting, MasterVolumeTransientDragsAndPreviews) {
    const AudioMixerConfig base;
    const auto master = applyMixerSetting("masterVolume", 3.0, false, base, true, false);
    EXPECT_EQ(master.updatedMixer.masterVolume, 3.0);
    EXPECT_TRUE(master.shouldPersistUserDefaultsMasterVolume);

    for (const char* key :
         {"masterVolume", "rainSoundMode", "melodyInstrumentMode", "waterVolume", "bogus"}) {
        const auto drag = applyMixerSetting(key, 1.0, true, base, true, false);
        EXPECT_FALSE(drag.shouldPersistUserDefaultsMasterVolume) << key;
        EXPECT_FALSE(drag.shouldSaveThemeProfile) << key;
        EXPECT_FALSE(drag.previewEffect) << key;
    }
    EXPECT_EQ(applyMixerSetting("masterVolume", 0.2, true, base, true, false).updatedMixer.masterVolume, 0.2);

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
        EXPECT_EQ(applyMixerSetting(p.key, 0, false, base, p.soundAllowed, p.melodyEnabled).previewEffect,
                  p.effect)
            << p.key;
    }
}

} // namespace
