#include "shared/records/AudioMixerConfig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <limits>
#include <optional>
#include <variant>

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

// The ranges of the studio's sliders, the engine's command limits and what the sound or the scene takes,
// one per key, read from the record's one field table.
TEST(AudioMixerConfigFields, SliderRangesAndCommandLimits) {
    struct Expected {
        const char* key;
        std::optional<MixerRange> slider;
        std::optional<MixerRange> limit;
        std::optional<MixerRange> consumer = std::nullopt;
    };
    const Expected expected[] = {
        {"masterVolume", MixerRange{0.05, 1.4}, {}, MixerRange{0, 1.5}},
        {"waterEnabled", {}, {}},
        {"waterVolume", MixerRange{0.05, 1.5}, {}},
        {"waterPitch", MixerRange{0.65, 1.45}, {}},
        {"petalEnabled", {}, {}},
        {"petalLandingEnabled", {}, {}},
        {"petalVolume", {}, {}},
        {"petalPitch", {}, {}},
        {"petalSizeScale", MixerRange{0.4, 2.0}, MixerRange{0.4, 2.0}, MixerRange{0.35, 2.5}},
        {"celestialEnabled", {}, {}},
        {"celestialVolume", MixerRange{0.05, 1.5}, {}},
        {"celestialPitch", MixerRange{0.65, 1.45}, {}},
        {"rainSoundEnabled", {}, {}},
        {"rainVolume", MixerRange{0.05, 1.5}, {}},
        {"rainTone", MixerRange{0.65, 1.45}, {}},
        {"rainSoundMode", MixerRange{0, 2}, MixerRange{0, 2}},
        {"rainRippleStrength", MixerRange{0.15, 2.0}, MixerRange{0.1, 2.0}, MixerRange{0.05, 2.5}},
        {"melodyVolume", MixerRange{0.0, 1.5}, {}},
        {"melodyPitch", {}, {}},
        {"melodyInstrumentMode", {}, MixerRange{0, 2}},
        {"musicDropletClickEnabled", {}, {}},
    };
    const auto fields = audioMixerFields();
    ASSERT_EQ(fields.size(), std::size(expected));
    const nlohmann::ordered_json written = *AudioMixerConfig{}.toOrderedJSON();
    auto key = written.begin();
    for (std::size_t i = 0; i < fields.size(); ++i, ++key) {
        std::visit(
            [&](const auto& field) {
                EXPECT_EQ(field.name, expected[i].key);
                EXPECT_EQ(key.key(), expected[i].key);
                EXPECT_EQ(field.slider, expected[i].slider) << field.name;
                EXPECT_EQ(field.commandLimit, expected[i].limit) << field.name;
                EXPECT_EQ(field.consumer, expected[i].consumer) << field.name;
                EXPECT_EQ(mixerSliderRange(field.name), expected[i].slider) << field.name;
            },
            fields[i]);
    }
    EXPECT_FALSE(mixerSliderRange("toggleMasterSound"));
    EXPECT_EQ((MixerRange{0.1, 2.0}.limit(std::nan(""))), 0.1);
    EXPECT_EQ((MixerRange{0.1, 2.0}.limit(7)), 2.0);
    EXPECT_EQ((MixerRange{0.35, 2.5}.limitFloat(0.1)), 0.35f);
    EXPECT_EQ((MixerRange{0.35, 2.5}.limitFloat(4)), 2.5f);
    EXPECT_TRUE(std::isnan(MixerRange{0.35, 2.5}.limitFloat(std::nan(""))));
}

} // namespace
