#include "shared/records/MusicTrackItem.h"
#include "shared/records/PondShopSpeciesItem.h"
#include "shared/records/RemoteCatalogEntry.h"
#include "shared/records/ThemeSavedProfile.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using nlohmann::json;
using nlohmann::ordered_json;

// The saved profile's codec in the form the fixture check takes.
bool decodeRecord(const json& in, ThemeSavedProfile& out) {
    const std::optional<ThemeSavedProfile> profile = ThemeSavedProfile::decode(in.dump());
    if (profile) {
        out = *profile;
    }
    return profile.has_value();
}

bool encodeRecord(const ThemeSavedProfile& profile, ordered_json& out) {
    const std::optional<std::string> text = profile.encode();
    if (text) {
        out = ordered_json::parse(*text);
    }
    return text.has_value();
}

namespace {

// A record's JSON form with every field its format names; the keys a reader may go without: optional
// ones (no value, left out when written) and those that then take the record's default.
struct Fixture {
    const char* text;
    std::set<std::string> optionalKeys;
    std::set<std::string> defaultedKeys = {};
};

// Every key reads and is written back as it was, in the same order; a required key missing or of
// another type makes the record unreadable, an optional one missing leaves it out, a defaulted one takes
// the value of a record made without arguments.
template <class Record> void checkFixture(const Fixture& fixture) {
    const ordered_json stored = ordered_json::parse(fixture.text);
    Record record;
    ASSERT_TRUE(decodeRecord(json::parse(fixture.text), record)) << fixture.text;
    ordered_json written;
    ASSERT_TRUE(encodeRecord(record, written));
    EXPECT_EQ(written.dump(), stored.dump());

    for (const auto& [key, value] : stored.items()) {
        json without = json::parse(fixture.text);
        without.erase(key);
        Record partial;
        const bool optional = fixture.optionalKeys.contains(key);
        const bool defaulted = fixture.defaultedKeys.contains(key);
        EXPECT_EQ(decodeRecord(without, partial), optional || defaulted) << "without " << key;
        if (optional || defaulted) {
            ordered_json rewritten, madeWithoutArguments;
            ASSERT_TRUE(encodeRecord(partial, rewritten));
            ASSERT_TRUE(encodeRecord(Record{}, madeWithoutArguments));
            EXPECT_EQ(rewritten.contains(key), defaulted) << key;
            if (defaulted) {
                EXPECT_EQ(rewritten[key], madeWithoutArguments[key]) << key;
            }
        }
        json wrong = json::parse(fixture.text);
        wrong[key] = value.is_string() ? json(json::array()) : json("text");
        EXPECT_FALSE(decodeRecord(wrong, partial)) << key << " of another type";
    }
    EXPECT_FALSE(decodeRecord(json::array(), record));
}

TEST(RecordJSON, MusicTrackItem) {
    checkFixture<MusicTrackItem>({R"({"id":"user:1","title":"Mine","kind":"audioFile","filePath":"/m/a.mp3",)"
                                  R"("bookmarkData":"AP8Q","durationSeconds":12.5})",
                                  {"filePath", "bookmarkData"}});

    MusicTrackItem item;
    ASSERT_TRUE(decodeRecord(json::parse(R"({"id":"i","title":"t","kind":"midiFile","bookmarkData":"AP8Q",)"
                                         R"("durationSeconds":1})"),
                             item));
    EXPECT_EQ(item.bookmarkData, std::string("\x00\xff\x10", 3));
    EXPECT_EQ(item.kind, MusicTrackKind::midiFile);
    for (const char* edit : {R"({"kind":"AudioFile"})", R"({"kind":"other"})", R"({"bookmarkData":"A*=="})",
                             R"({"bookmarkData":"AP8"})"}) {
        json j = json::parse(R"({"id":"i","title":"t","kind":"audioFile","durationSeconds":1})");
        j.update(json::parse(edit));
        EXPECT_FALSE(decodeRecord(j, item)) << edit;
    }
    item.durationSeconds = std::numeric_limits<double>::infinity();
    ordered_json out;
    EXPECT_FALSE(encodeRecord(item, out));
}

TEST(RecordJSON, PondShopSpeciesItem) {
    checkFixture<PondShopSpeciesItem>({R"({"speciesCode":5,"name":"Ryukin","badge":"new","subtitle":"fancy",)"
                                       R"("priceCoins":100,"maxCm":36,"isAffordable":true})",
                                       {},
                                       {"isAffordable"}});
    PondShopSpeciesItem item;
    EXPECT_FALSE(decodeRecord(json::parse(R"({"speciesCode":5.5,"name":"","badge":"","subtitle":"",)"
                                          R"("priceCoins":1,"maxCm":1})"),
                              item));
}

TEST(RecordJSON, RemoteCatalogEntry) {
    checkFixture<RemoteCatalogEntry>(
        {R"({"id":"aurora","title":"Aurora","subtitle":"Northern lights","status":"soon",)"
         R"("tags":["sky","night"],"accentHex":"#88aaff","downloadURL":"https://x.test/a.zip",)"
         R"("locales":{"de":{"title":"Polarlicht","subtitle":"Nordlichter"},)"
         R"("fr":{"title":"Aurore","subtitle":"Lumières"}}})",
         {"downloadURL", "locales"}});
    checkFixture<RemoteCatalogLocaleText>({R"({"title":"Polarlicht","subtitle":"Nordlichter"})", {}});

    RemoteCatalogEntry entry;
    for (const char* edit : {R"({"tags":["sky",1]})", R"({"locales":{"de":{"title":"t"}}})",
                             R"({"locales":["de"]})", R"({"id":null})"}) {
        json j = json::parse(
            R"({"id":"a","title":"t","subtitle":"s","status":"soon","tags":[],"accentHex":"#fff"})");
        j.update(json::parse(edit));
        EXPECT_FALSE(decodeRecord(j, entry)) << edit;
    }
    ASSERT_TRUE(decodeRecord(
        json::parse(R"({"id":"a","title":"t","subtitle":"s","status":"soon","tags":[],"accentHex":"#fff",)"
                    R"("downloadURL":null,"locales":null,"extra":1})"),
        entry));
    EXPECT_FALSE(entry.downloadURL);
    EXPECT_FALSE(entry.locales);
}

// Stored profiles keep their sorted keys (the order of nlohmann::json), the mixer's object included.
TEST(RecordJSON, ThemeSavedProfile) {
    checkFixture<ThemeSavedProfile>(
        {R"({"currentSongIdx":5,"desktopClockEnabled":false,"melodyEnabled":true,"mixer":{"celestialEnabled":true,)"
         R"("celestialPitch":0.7,"celestialVolume":1.0,"masterVolume":0.8,"melodyInstrumentMode":0,"melodyPitch":1.0,)"
         R"("melodyVolume":0.6,"musicDropletClickEnabled":false,"petalEnabled":true,"petalLandingEnabled":true,)"
         R"("petalPitch":1.0,"petalSizeScale":1.5,"petalVolume":1.0,"rainRippleStrength":0.35,"rainSoundEnabled":true,)"
         R"("rainSoundMode":1,"rainTone":0.9,"rainVolume":1.25,"waterEnabled":false,"waterPitch":1.2,)"
         R"("waterVolume":0.45},"petalsEnabled":true,"presetIdx":3,"rainEnabled":false})",
         {}});
}

} // namespace
