/*
 * Pins down how a pond gets from JSON text to a usable state and back, and what happens to the
 * file on the way. The decoding tests work on text alone and separate values that are limited from
 * errors that reject the whole file. The file tests then load and write real files, including
 * damaged, outdated, oversized and special ones, and mostly compare a load that may write with one
 * that may not. The last part covers the background writer, from being killed mid-write to the
 * order of queued work, and the lock that gives a pond a single owner.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <nlohmann/json.hpp>
#include <thread>

#include "shared/scene/KoiPondFile.h"
#include "shared/scene/PondSaveWorker.h"
#include "tests/platform/KillDuringWrite.h"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

// The .9 shows that whole seconds are cut, not rounded: starter ids end in 123, the last three
// digits of the seconds, where rounding would give 124.
constexpr double kNow = 1'700'000'123.9;

// A fish that decodes without any change. The optional parentId, isLocked and preferredScreenSlot
// are left out, so tests add them when they need them.
json validFish() {
    return {{"id", "koi_a"},       {"customName", "Luna"}, {"generation", 2},
            {"signedVariant", -3}, {"sizeScale", 0.8},     {"geneticMax", 1.4},
            {"mealsEaten", 12},    {"trust", 0.3},         {"bornAt", 1'600'000'000}};
}

// The inner braces around the fish build a JSON array with one element, so tests reach it as
// fishes[0].
json pondWith(json fish) {
    return {{"version", 3}, {"pondCoins", 55}, {"totalUserFeeds", 4}, {"totalBirths", 1}, {"fishes", {fish}}};
}

// A file that can't be opened reads as an empty string, so a comparison with real content fails
// instead of throwing.
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The unnamed stream is closed at the end of the statement, so the text is in the file before the
// caller goes on.
void spit(const fs::path& p, const std::string& text) {
    std::ofstream(p, std::ios::binary) << text;
}

// The struct starts zeroed, so if stat fails the result is 0, which doesn't match the 0600 the
// tests expect.
unsigned modeOf(const fs::path& p) {
    struct stat st {};
    ::stat(p.c_str(), &st);
    return st.st_mode & 0777;
}

// The writer's temporary files carry ".tmp." in their names and lie beside the target, so listing
// this one folder finds leftovers.
bool hasTemporaries(const fs::path& dir) {
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().filename().string().find(".tmp.") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Numbers out of range are pulled to the nearest limit and the fish is kept. Some fields have
// rules of their own: generation 2.7 is cut to 2, a birth time of 0 becomes the load time, and
// variant -0.0 becomes 1 because a variant has to carry a species. A name of the wrong type turns
// into an empty one, unlike the other wrong types tested below, which reject the file.
TEST(KoiPondDecode, ValuesOutOfRangeAreLimited) {
    json fish = validFish();
    fish["generation"] = 2.7;
    fish["sizeScale"] = 5;
    fish["trust"] = -1;
    fish["preferredScreenSlot"] = 40;
    fish["bornAt"] = 0;
    fish["geneticMax"] = 0.1;
    fish["mealsEaten"] = 1e12;
    fish["signedVariant"] = -0.0;
    fish["customName"] = 42;
    fish["unknownKey"] = {1, 2};
    json pond = pondWith(fish);
    pond["version"] = 0;
    pond["pondCoins"] = 5e12;
    pond["totalBirths"] = -3.5;
    pond["extra"] = "ignored";
    auto data = KoiPondFile::decode(pond.dump(), kNow);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->version, 1);
    EXPECT_EQ(data->pondCoins, 1'000'000'000);
    EXPECT_EQ(data->totalBirths, 0);
    EXPECT_EQ(data->totalUserFeeds, 4);
    const auto& f = data->fishes.at(0);
    EXPECT_EQ(f.generation, 2);
    EXPECT_FLOAT_EQ(f.sizeScale, 2.15f);
    EXPECT_FLOAT_EQ(f.trust, 0);
    EXPECT_EQ(f.preferredScreenSlot, 16);
    EXPECT_DOUBLE_EQ(f.bornAt, kNow);
    EXPECT_FLOAT_EQ(f.geneticMax, 0.66f);
    EXPECT_FLOAT_EQ(f.mealsEaten, 1'000'000);
    EXPECT_FLOAT_EQ(f.signedVariant, 1);
    EXPECT_EQ(f.customName, "");
    EXPECT_FALSE(f.parentId);
    EXPECT_FALSE(f.isLocked);

    // 1e300 doesn't fit in a float, and C++ leaves such a conversion undefined, so the limits have
    // to hold for values of double size as well.
    fish["trust"] = 1e300;
    fish["sizeScale"] = -1e300;
    EXPECT_FLOAT_EQ(KoiPondFile::decode(pondWith(fish).dump(), kNow)->fishes[0].trust, 1);
    EXPECT_FLOAT_EQ(KoiPondFile::decode(pondWith(fish).dump(), kNow)->fishes[0].sizeScale, 0.26f);
    fish["generation"] = -5;
    // Variants are rounded to whole codes and not cut, so -3.9995 becomes -4 with its sign kept.
    fish["signedVariant"] = -3.9995;
    EXPECT_EQ(KoiPondFile::decode(pondWith(fish).dump(), kNow)->fishes[0].generation, 1);
    EXPECT_FLOAT_EQ(KoiPondFile::decode(pondWith(fish).dump(), kNow)->fishes[0].signedVariant, -4);
}

// Null is treated like an absent key. A missing version counts as 3, so such a file isn't
// migrated, while missing coins stay unset and don't become 0: the caller can tell "no coins
// stored" from "no coins left".
TEST(KoiPondDecode, AbsentAndNullOptionalsTakeTheirDefaults) {
    json pond = {{"fishes", {validFish()}}, {"pondCoins", nullptr}, {"version", nullptr}};
    auto data = KoiPondFile::decode(pond.dump(), kNow);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->version, 3);
    EXPECT_FALSE(data->pondCoins);
    EXPECT_EQ(data->totalUserFeeds, 0);
    json fish = validFish();
    fish["parentId"] = nullptr;
    fish["isLocked"] = nullptr;
    fish["preferredScreenSlot"] = nullptr;
    EXPECT_TRUE(KoiPondFile::decode(pondWith(fish).dump(), kNow));
}

// One bad field fails the whole file and not just its fish. Dropping the fish quietly would let
// the next save erase it for good, whereas a failed file is copied aside by the loader.
TEST(KoiPondDecode, WrongTypesMissingFieldsAndEmptyIdsFailTheFile) {
    struct Case {
        const char* name;
        std::function<void(json& pond)> damage;
    };
    const std::vector<Case> cases = {
        {"parentId number", [](json& p) { p["fishes"][0]["parentId"] = 7; }},
        {"isLocked text", [](json& p) { p["fishes"][0]["isLocked"] = "yes"; }},
        {"slot text", [](json& p) { p["fishes"][0]["preferredScreenSlot"] = "1"; }},
        {"sizeScale missing", [](json& p) { p["fishes"][0].erase("sizeScale"); }},
        {"trust text", [](json& p) { p["fishes"][0]["trust"] = "0.5"; }},
        {"generation bool", [](json& p) { p["fishes"][0]["generation"] = true; }},
        {"id missing", [](json& p) { p["fishes"][0].erase("id"); }},
        {"id number", [](json& p) { p["fishes"][0]["id"] = 3; }},
        {"version text", [](json& p) { p["version"] = "3"; }},
        {"coins text", [](json& p) { p["pondCoins"] = "many"; }},
        {"feeds bool", [](json& p) { p["totalUserFeeds"] = false; }},
        {"fishes missing", [](json& p) { p.erase("fishes"); }},
        {"fishes object", [](json& p) { p["fishes"] = json::object(); }},
        {"fish not object", [](json& p) { p["fishes"][0] = 1; }},
        {"root array", [](json& p) { p = json::array({p}); }},
    };
    for (const Case& c : cases) {
        // Each case damages a fresh pond, so a failure can be put down to that one change.
        json pond = pondWith(validFish());
        c.damage(pond);
        EXPECT_FALSE(KoiPondFile::decode(pond.dump(), kNow)) << c.name;
    }
    json pond = pondWith(validFish());
    pond["fishes"][0]["id"] = "";
    std::string error;
    EXPECT_FALSE(KoiPondFile::decode(pond.dump(), kNow, &error));
    EXPECT_EQ(error, "Empty fish id");
    EXPECT_FALSE(KoiPondFile::decode("{\"fishes\": [", kNow));
    // These two bytes can't occur in UTF-8, so the text is refused before its structure matters.
    EXPECT_FALSE(KoiPondFile::decode("\xff\xfe", kNow));
}

TEST(KoiPondDecode, TextsAreCutToWholeCharacters) {
    json fish = validFish();
    std::string longId;
    for (int i = 0; i < 100; ++i) {
        longId += "e\xCC\x81"; // e + combining acute: one character, three bytes
    }
    fish["id"] = longId;
    fish["customName"] = std::string(40, 'n');
    auto data = KoiPondFile::decode(pondWith(fish).dump(), kNow);
    ASSERT_TRUE(data);
    // The 100 characters take 300 bytes, and the cut after 96 of them leaves 288. Counting bytes
    // or code points instead would keep fewer letters or part an accent from its letter.
    EXPECT_EQ(data->fishes[0].id, longId.substr(0, 96 * 3));
    EXPECT_EQ(data->fishes[0].customName, std::string(32, 'n'));
}

TEST(KoiPondEncode, RoundTripsAndLeavesOutAbsentOptionals) {
    auto starter = KoiPondFile::makeStarterPond(kNow);
    // The two optional values go on different fish, so the text has to show each of them present
    // on one fish and absent on another.
    starter.fishes[0].parentId = "mum";
    starter.fishes[1].preferredScreenSlot = 2;
    const std::string text = KoiPondFile::encode(starter);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find("null"), std::string::npos);
    auto back = KoiPondFile::decode(text, kNow);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, starter);
    KoiPondSaveData noCoins = starter;
    noCoins.pondCoins.reset();
    EXPECT_EQ(json::parse(KoiPondFile::encode(noCoins)).count("pondCoins"), 0u);
}

TEST(KoiPondStarter, SevenYoungFishAndAHundredTwentyCoins) {
    auto pond = KoiPondFile::makeStarterPond(kNow);
    EXPECT_EQ(pond.version, 3);
    EXPECT_EQ(pond.pondCoins, 120);
    ASSERT_EQ(pond.fishes.size(), 7u);
    for (int n = 0; n < 7; ++n) {
        const auto& f = pond.fishes[static_cast<std::size_t>(n)];
        EXPECT_EQ(f.id, "koi_gen1_" + std::to_string(n + 1) + "_123");
        EXPECT_EQ(f.generation, 1);
        EXPECT_FLOAT_EQ(f.trust, 0.08f);
        EXPECT_FALSE(f.parentId);
    }
    EXPECT_FLOAT_EQ(pond.fishes[4].signedVariant, -1);
    EXPECT_FLOAT_EQ(pond.fishes[6].geneticMax, 0.74f);
}

// Only the three ordinary fish get new potentials; the goldfish and the sturgeon have fixed rules.
// A fish's place in the ranking picks its tier, and a hash of its id picks the value inside the
// tier, so migrating the same file again gives the same result.
TEST(KoiPondMigration, RedrawsOrdinaryPotentialsFromTheIdAndRanksLockedFishFirst) {
    KoiPondSaveData pond;
    pond.version = 2;
    auto fish = [](std::string id, float variant, float size, float potential, float meals, bool locked) {
        KoiSavedFish f;
        f.id = std::move(id);
        f.signedVariant = variant;
        f.sizeScale = size;
        f.geneticMax = potential;
        f.mealsEaten = meals;
        f.isLocked = locked;
        return f;
    };
    pond.fishes = {fish("big", 1, 1.5f, 1.6f, 200, false), fish("locked", 2, 0.5f, 1.0f, 0, true),
                   fish("mid", 3, 0.9f, 1.2f, 50, false), fish("gold", -5, 0.9f, 1.5f, 0, false),
                   fish("sturgeon", 7, 1.0f, 1.0f, 0, false)};
    KoiPondFile::migrate(pond);
    EXPECT_EQ(pond.version, 3);
    // Turns an id into a repeatable fraction from 0 to 0.999. For the locked fish this puts the
    // potential between 1.92 and just under 2.06.
    auto r = [](const char* id) { return static_cast<float>(KoiPondFile::fnv1a64(id) % 1000) / 1000.0f; };
    // Three candidates: the locked fish ranks first (top tier), then by meals.
    EXPECT_FLOAT_EQ(pond.fishes[1].geneticMax, 1.92f + 0.14f * r("locked"));
    EXPECT_FLOAT_EQ(pond.fishes[0].geneticMax, 1.00f + 0.28f * r("big")); // rank 1: x = 1/3
    EXPECT_FLOAT_EQ(pond.fishes[2].geneticMax, 1.00f + 0.28f * r("mid")); // rank 2: x = 2/3 < 0.68
    // The share of its growth that the fish had behind it, counted from a size of 0.32: 0.18 /
    // 0.68, about 0.265. It keeps that share under the new potential, so its size rises from 0.5
    // to at least 0.74.
    const float growth = (0.5f - 0.32f) / (1.0f - 0.32f);
    EXPECT_FLOAT_EQ(pond.fishes[1].sizeScale, 0.32f + growth * (pond.fishes[1].geneticMax - 0.32f));
    // The goldfish's potential comes down from 1.5 to 0.96. Its size of 0.9 is still below that,
    // so it stays. The sturgeon goes the other way, from 1.0 up to 1.78.
    EXPECT_FLOAT_EQ(pond.fishes[3].geneticMax, 0.96f);
    EXPECT_FLOAT_EQ(pond.fishes[3].sizeScale, 0.9f);
    EXPECT_FLOAT_EQ(pond.fishes[4].geneticMax, 1.78f);
    EXPECT_EQ(KoiPondFile::fnv1a64(""), 14695981039346656037ull);
}

// GoogleTest builds a new fixture object for each test, so each test gets paths made from its own
// name. The slash in the id also sends every file test through the replacement of slashes. The
// members depend on their order: file and backup are computed from id, which must be declared
// before them.
class KoiPondFiles : public ::testing::Test {
protected:
    fs::path dir = KoiPondFile::pondSaveDirectory();
    std::string id = std::string("theme/") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::path file = KoiPondFile::pondSaveURL(id);
    fs::path backup = KoiPondFile::backupURL(id);
};

TEST_F(KoiPondFiles, NamesReplaceSlashesAndLiveInTheSupportFolder) {
    EXPECT_EQ(KoiPondFile::pondSaveURL("theme/alt").filename(), "koi_pond_theme_alt.json");
    EXPECT_EQ(KoiPondFile::backupURL("theme/alt").filename(), "koi_pond_theme_alt.corrupt_backup.json");
    EXPECT_EQ(file.parent_path(), dir);
}

// A first load that may not write has to leave no trace, or a mere reader would create a pond. The
// file that a writing load creates is readable and writable by its owner only.
TEST_F(KoiPondFiles, MissingFileGivesTheStarterPondWrittenOnlyWhenAllowed) {
    auto pond = KoiPondFile::loadPond(id, false, kNow);
    EXPECT_EQ(pond.fishes.size(), 7u);
    EXPECT_FALSE(fs::exists(file));
    KoiPondFile::loadPond(id, true, kNow);
    ASSERT_TRUE(fs::exists(file));
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(KoiPondFile::decode(slurp(file), kNow)->fishes.size(), 7u);
    EXPECT_FALSE(hasTemporaries(dir));
}

TEST_F(KoiPondFiles, DamagedFileIsCopiedAsideAndReplacedWhenAllowed) {
    const std::string damaged = pondWith(json::object({{"id", ""}})).dump();
    spit(file, damaged);
    auto readOnly = KoiPondFile::loadPond(id, false, kNow);
    EXPECT_EQ(readOnly.fishes.size(), 7u);
    EXPECT_EQ(slurp(file), damaged);
    // The backup is made even when the load may not write; only the pond file itself is left alone
    // in that case.
    EXPECT_EQ(slurp(backup), damaged);

    spit(file, "{not json");
    KoiPondFile::loadPond(id, true, kNow);
    // A later damaged file overwrites the earlier backup, so the backup holds the latest damage
    // and not the first.
    EXPECT_EQ(slurp(backup), "{not json");
    EXPECT_EQ(modeOf(backup), 0600u);
    EXPECT_EQ(KoiPondFile::decode(slurp(file), kNow)->fishes.size(), 7u);
}

// At version 3 a pond without fish is a valid state, reached by selling the last one, and must
// keep its coins. At version 2 the same emptiness counts as damage and leads to a backup and a
// starter pond.
TEST_F(KoiPondFiles, AVersionThreePondWithoutFishKeepsItsCoins) {
    const json empty = {{"version", 3}, {"pondCoins", 75}, {"totalUserFeeds", 9}, {"fishes", json::array()}};
    spit(file, empty.dump());
    auto pond = KoiPondFile::loadPond(id, true, kNow);
    EXPECT_TRUE(pond.fishes.empty());
    EXPECT_EQ(pond.pondCoins, 75);
    EXPECT_FALSE(fs::exists(backup));

    const json oldEmpty = {{"version", 2}, {"fishes", json::array()}};
    spit(file, oldEmpty.dump());
    EXPECT_EQ(KoiPondFile::loadPond(id, true, kNow).fishes.size(), 7u);
    EXPECT_TRUE(fs::exists(backup));
}

TEST_F(KoiPondFiles, OldVersionIsMigratedAndWrittenBackOnlyWhenAllowed) {
    json pond = pondWith(validFish());
    pond["version"] = 2;
    spit(file, pond.dump());
    auto readOnly = KoiPondFile::loadPond(id, false, kNow);
    // The caller gets the migrated pond even though the file on disk stays at version 2.
    EXPECT_EQ(readOnly.version, 3);
    EXPECT_EQ(json::parse(slurp(file))["version"], 2);
    auto migrated = KoiPondFile::loadPond(id, true, kNow);
    EXPECT_EQ(json::parse(slurp(file))["version"], 3);
    EXPECT_EQ(*KoiPondFile::decode(slurp(file), kNow), migrated);
}

TEST_F(KoiPondFiles, WriteRenamesOverTheTargetAndFailsCleanly) {
    spit(file, "old");
    ASSERT_TRUE(KoiPondFile::writePondData("new", file));
    EXPECT_EQ(slurp(file), "new");
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_FALSE(hasTemporaries(dir));
    // A folder that does not exist: nothing written, nothing left behind, the result says so.
    EXPECT_FALSE(KoiPondFile::writePondData("x", dir / "missing-folder" / "koi_pond_x.json"));
    EXPECT_FALSE(hasTemporaries(dir));
}

// Opening a FIFO for reading normally waits until someone opens it for writing, which would hang
// the load. The load therefore runs on its own thread. It must give the starter pond without
// putting a regular file in the FIFO's place.
TEST_F(KoiPondFiles, ASpecialFileInPlaceOfThePondNeitherBlocksNorIsReplaced) {
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    std::atomic<bool> done{false};
    std::thread load([&] {
        EXPECT_EQ(KoiPondFile::loadPond(id, true, kNow).fishes.size(), 7u);
        done = true;
    });
    // A load that does not block ends at once; the deadline only bounds a wait for one that does.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // Noted before the rescue loop below, which would otherwise turn a blocked load into a
    // finished one and hide the failure.
    const bool blocked = !done;
    // Let a load that waits for a writer go on, so that the test ends either way.
    while (!done) {
        // A non-blocking open for writing succeeds only while a reader has the FIFO open. Closing
        // it again gives that reader an end of file, so a stuck load can finish and be joined.
        const int fd = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
            ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    load.join();
    EXPECT_FALSE(blocked);
    EXPECT_TRUE(fs::is_fifo(file));
    fs::remove(file);
}

TEST_F(KoiPondFiles, TheFullestPondFitsTheCapAndNothingLongerIsWritten) {
    // The fullest pond that can be stored fits the cap with room to spare.
    KoiPondSaveData full = KoiPondFile::makeStarterPond(kNow);
    // The new places are filled with copies of the first fish; the loop below then gives all of
    // them the longest texts.
    full.fishes.resize(KoiPondFile::maxStoredFish, full.fishes[0]);
    // Eighteen bytes that count as one character. An id of 96 of them takes 1,728 bytes and a name
    // of 32 takes 576, far more than plain letters would.
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    for (KoiSavedFish& fish : full.fishes) {
        std::string longId;
        for (int i = 0; i < 96; ++i) {
            longId += family;
        }
        fish.id = longId;
        fish.parentId = longId;
        fish.customName = longId.substr(0, 32 * family.size());
    }
    EXPECT_LT(KoiPondFile::encode(full).size() * 2, KoiPondFile::maxPondFileBytes);

    // What the reader would refuse is never written: the file keeps what it holds.
    spit(file, "old");
    // One byte over the cap is refused before the target is touched. A longer file would be
    // written today and fail the normal reading path on the next start.
    EXPECT_FALSE(KoiPondFile::writePondData(std::string(KoiPondFile::maxPondFileBytes + 1, ' '), file));
    EXPECT_EQ(slurp(file), "old");
    EXPECT_FALSE(hasTemporaries(dir));
}

TEST_F(KoiPondFiles, APondFilePastTheCapIsNeverReplacedByTheStarterPond) {
    // Written before names were bounded in bytes: every fish comes back, its name cut.
    json grown = pondWith(validFish());
    grown["fishes"] = json::array();
    // Each name comes to 4 + 2 × 20,000 = 40,004 bytes, so ten fish give over 400 KB, which the
    // assertion below confirms is past the cap.
    std::string name = "Luna";
    for (int i = 0; i < 20000; ++i) {
        name += "\xCC\x81";
    }
    for (int i = 0; i < 10; ++i) {
        json fish = validFish();
        fish["id"] = "koi_" + std::to_string(i);
        fish["customName"] = name;
        grown["fishes"].push_back(fish);
    }
    const std::string text = grown.dump();
    ASSERT_GT(text.size(), KoiPondFile::maxPondFileBytes);
    spit(file, text);
    const KoiPondSaveData readOnly = KoiPondFile::loadPond(id, false, kNow);
    ASSERT_EQ(readOnly.fishes.size(), 10u);
    EXPECT_EQ(readOnly.fishes[9].id, "koi_9");
    // The marked "a" alone is past the bound: the whole characters before it stay.
    EXPECT_EQ(readOnly.fishes[0].customName, "Lun");
    EXPECT_LE(readOnly.fishes[0].customName.size(), KoiPondFile::maxNameBytes);
    EXPECT_EQ(slurp(file), text);
    // With writing allowed it is written back within the cap.
    EXPECT_EQ(KoiPondFile::loadPond(id, true, kNow), readOnly);
    EXPECT_LE(fs::file_size(file), KoiPondFile::maxPondFileBytes);
    EXPECT_EQ(*KoiPondFile::decode(slurp(file), kNow), readOnly);

    // One that can't be got back either way is copied aside (its head) and kept as it is.
    const std::string damaged = "{" + std::string(KoiPondFile::maxPondFileBytes, ' ');
    spit(file, damaged);
    EXPECT_EQ(KoiPondFile::loadPond(id, true, kNow).fishes.size(), 7u);
    EXPECT_EQ(slurp(backup), damaged.substr(0, KoiPondFile::maxPondFileBytes));
    // Here the file stays although writing is allowed, unlike a small damaged one. The backup
    // holds only the head, so replacing the file would lose the rest.
    EXPECT_EQ(slurp(file), damaged);
}

TEST(KoiPondDecode, TextsAreBoundedInBytesAsWellAsCharacters) {
    // One letter with thousands of combining marks is one character: cut at a code point.
    std::string marked = "a";
    for (int i = 0; i < 5000; ++i) {
        marked += "\xCC\x81";
    }
    const std::string cut = KoiPondFile::cutToCharacters(marked, 32, 256);
    // The letter takes 1 byte and each mark 2, so 127 marks make 255. A 256th byte would split the
    // next mark and leave invalid UTF-8.
    EXPECT_EQ(cut.size(), 255u);
    EXPECT_EQ(cut, marked.substr(0, 255));
    // Whole characters are kept while they fit.
    const std::string accent = "e\xCC\x81"; // e + combining acute: one character, three bytes
    // Two characters take 6 bytes and a third would need 9, so the limit of 7 drops it whole
    // instead of keeping a bare "e". In the next check the limit of two characters decides, with
    // bytes to spare.
    EXPECT_EQ(KoiPondFile::cutToCharacters(accent + accent + accent, 32, 7), accent + accent);
    EXPECT_EQ(KoiPondFile::cutToCharacters(accent + accent + accent, 2, 100), accent + accent);
    json fish = validFish();
    fish["customName"] = marked;
    fish["id"] = marked;
    const auto data = KoiPondFile::decode(pondWith(fish).dump(), kNow);
    ASSERT_TRUE(data);
    EXPECT_LE(data->fishes[0].customName.size(), KoiPondFile::maxNameBytes);
    EXPECT_LE(data->fishes[0].id.size(), KoiPondFile::maxIdBytes);
}

// Age decides: the hour-old file goes, while the new one may belong to a writer still at work.
// Both are named after another pond, so the sweep covers the folder and not just the pond being
// loaded, and it runs even for a load that may not write.
TEST_F(KoiPondFiles, StaleTemporariesOfAKilledWriterGoWhenThePondIsLoaded) {
    const fs::path stale = dir / ".koi_pond_x.json.tmp.00112233445566ff";
    const fs::path fresh = dir / ".koi_pond_x.json.tmp.00112233445566fe";
    spit(stale, "half");
    spit(fresh, "half");
    fs::last_write_time(stale, fs::file_time_type::clock::now() - std::chrono::hours(1));
    KoiPondFile::loadPond(id, false, kNow);
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
}

TEST_F(KoiPondFiles, AKilledPondWriterLeavesTheOldPondOrTheNewOne) {
    KoiPondSaveData old = KoiPondFile::makeStarterPond(kNow);
    ASSERT_TRUE(KoiPondFile::writePondData(KoiPondFile::encode(old), file));
    for (platform::AtomicWriteStep step : killtest::kEveryStep) {
        // Read again on each round, because a kill after the rename leaves the new pond in place
        // for the next step.
        const std::string before = slurp(file);
        // The pond writer of a scene, killed in the middle of its write.
        ASSERT_TRUE(killtest::killedDuringWrite(step, [&] {
            PondSaveWorker writer(KoiPondFile::maxStoredFish, PondSaveWorker::kTextCapacity);
            writer.post([&](PondSaveWorker::Save& save) {
                save.pondId = id;
                // The step number in the coins ties the stored pond to this very round and tells
                // it from the starter's 120 coins.
                save.pondCoins = 500 + static_cast<int>(step);
                save.now = kNow;
                save.fishCount = 3;
                for (std::size_t i = 0; i < save.fishCount; ++i) {
                    save.fishes[i].id = "koi_new_" + std::to_string(i);
                }
            });
            // Posting only queues the save. Without the flush the action could end before the
            // write reaches the step at which it is to be killed.
            writer.flush();
        }));
        const auto pond = KoiPondFile::decode(slurp(file), kNow);
        ASSERT_TRUE(pond) << static_cast<int>(step);
        // The rename is the moment the new pond becomes visible. A kill at any other step must
        // leave the old file the same byte for byte.
        if (step == platform::AtomicWriteStep::renamed) {
            EXPECT_EQ(pond->pondCoins, 500 + static_cast<int>(step));
            EXPECT_EQ(pond->fishes.size(), 3u);
        } else {
            EXPECT_EQ(slurp(file), before);
        }
    }
}

// Records and tasks handed to a busy writer: a record waiting just before another of its pond is
// replaced by it, never one on the other side of a task, and each task sees the file as the records
// before it left it.
TEST_F(KoiPondFiles, RecordsAndTasksLandInTheOrderTheyWerePosted) {
    const auto coinsOnDisk = [&] { return KoiPondFile::decode(slurp(file), kNow)->pondCoins.value_or(-1); };
    const auto record = [](int coins) {
        KoiPondSaveData data = KoiPondFile::makeStarterPond(kNow);
        data.pondCoins = coins;
        return data;
    };
    // Both sizes are zero here, where the test above passes the fish limit and a text capacity:
    // whole records and tasks don't need that room.
    PondSaveWorker writer(0, 0);
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::vector<int> seen;
    // Holds the writer until everything is queued. Without the gate it could write record 1 before
    // record 2 arrives, and nothing would be left to replace.
    writer.postTask([opened] { opened.wait(); });
    writer.postRecord(id, record(1));
    writer.postRecord(id, record(2));
    writer.postTask([&] { seen.push_back(coinsOnDisk()); });
    // This must not replace record 2, since a task lies between them. If it did, the first task
    // would read 3 and not 2.
    writer.postRecord(id, record(3));
    writer.postTask([&] { seen.push_back(coinsOnDisk()); });
    gate.set_value();
    writer.flush();
    // The tasks fill this list on the writer's thread, so it may be read only after the flush.
    EXPECT_EQ(seen, (std::vector<int>{2, 3}));
    EXPECT_EQ(coinsOnDisk(), 3);
}

// Both attempts come from one process, so the lock has to hold between objects as well. A classic
// fcntl record lock belongs to the process and would let the second one in.
TEST_F(KoiPondFiles, OnlyOneOwnerHoldsAPond) {
    auto first = KoiPondFile::PondFileLock::acquire(id);
    auto second = KoiPondFile::PondFileLock::acquire(id);
    EXPECT_TRUE(first.held());
    EXPECT_FALSE(second.held());
    EXPECT_TRUE(KoiPondFile::PondFileLock::acquire(id + "-other").held());
    // Releasing must free the pond at once, while the lock object itself still exists, so that
    // another owner can take over.
    first.release();
    EXPECT_TRUE(KoiPondFile::PondFileLock::acquire(id).held());
}

} // namespace
