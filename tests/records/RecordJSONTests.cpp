#include "shared/records/MusicTrackItem.h"
#include "shared/records/PondShopSpeciesItem.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using nlohmann::json;
using nlohmann::ordered_json;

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

} // namespace
