/*
 * Checks how custom backdrop photos are named, stored and swapped, on a real file system. The
 * import test passes its own store folder in a temporary directory, while the ChoosePhoto tests
 * use the default store and follow the result through the settings maps. A stored name joins the
 * display key, the cleaned source name and a hash of the source path, so the same path gives the
 * same name and another path a new one. The longer tests are sequences: a step works on the files
 * that earlier steps left.
 */
#include "shared/themes/CustomBackdropPhotos.h"

#include "platform/Folders.h"
#include "shared/themes/ThemeText.h"
#include "tests/themes/ThemeFixtures.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
namespace photos = custom_backdrop_photos;

// lstat reports a link itself, not its target. The zeroed struct makes a missing path come out as
// 0, which no mode check here accepts.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A picture file the image reader accepts, told apart by `tag` in a trailing chunk.
void writePhoto(const fs::path& file, const std::string& tag = "") {
    std::string bytes = pngHeader(40, 30);
    // The last 12 bytes are the empty IEND chunk: 4 for length, 4 for type, 4 for checksum.
    // Inserting before them leaves the header that declares 40 by 30 untouched.
    bytes.insert(bytes.size() - 12, tag);
    writeFile(file, bytes);
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(dir)) {
        names.push_back(item.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the comparison with a fixed list stable.
    std::sort(names.begin(), names.end());
    return names;
}

// Folding XORs the two halves of the 64-bit FNV-1a value. For "a" that value is af63dc4c8601ec8c,
// and af63dc4c ^ 8601ec8c = 296230c0.
TEST(CustomBackdropPhotos, StagedNameHashIsFoldedFnv1a) {
    EXPECT_EQ(photos::stagedNameHash(""), "4fd0bfc1");
    EXPECT_EQ(photos::stagedNameHash("a"), "296230c0");
}

TEST(CustomBackdropPhotos, StoredNames) {
    const fs::path store = "/data/CustomBackdrops";
    struct Case {
        fs::path source;
        std::string key;
        std::optional<fs::path> destination;
        std::string expected;
    };
    // Two characters more than the 48 a cleaned name keeps.
    const std::string long50(50, 'x');
    // Spaces and brackets each become one underscore without merging, so "My [Trip]" gives
    // "My__Trip_", while accented letters stay. A key or name with nothing usable falls back to
    // "display" or "custom_photo", and an unusable extension to ".jpg". A prefix of eight
    // lower-case hex digits and an underscore is dropped only for a source inside the given store;
    // upper-case digits stay. The hash covers the normalised path with its case kept, as the last
    // row shows: "/photos/./x/../été.Tiff" hashes as "/photos/été.Tiff".
    const std::vector<Case> cases = {
        {"/photos/My [Trip] Café 2024.JPG", " Studio Display 2", std::nullopt,
         "Studio_Display_2_My__Trip__Café_2024_1da0ed79.jpg"},
        {"/photos/beach.@@", "!!!", std::nullopt,
         "display_beach_" + photos::stagedNameHash("/photos/beach.@@") + ".jpg"},
        {"/photos/((()))", "LG-27_a", std::nullopt,
         "LG-27_a_custom_photo_" + photos::stagedNameHash("/photos/((()))") + ".jpg"},
        {"/photos/" + long50 + ".png", "k", std::nullopt,
         "k_" + std::string(48, 'x') + "_" + photos::stagedNameHash("/photos/" + long50 + ".png") + ".png"},
        {"/data/CustomBackdrops/0123abcd_beach.png", "k", store,
         "k_beach_" + photos::stagedNameHash("/data/CustomBackdrops/0123abcd_beach.png") + ".png"},
        {"/elsewhere/0123abcd_beach.png", "k", store,
         "k_0123abcd_beach_" + photos::stagedNameHash("/elsewhere/0123abcd_beach.png") + ".png"},
        {"/data/CustomBackdrops/0123ABCD_beach.png", "k", store,
         "k_0123ABCD_beach_" + photos::stagedNameHash("/data/CustomBackdrops/0123ABCD_beach.png") + ".png"},
        {"/photos/./x/../été.Tiff", "k", std::nullopt,
         "k_été_" + photos::stagedNameHash("/photos/été.Tiff") + ".tiff"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.source.string());
        EXPECT_EQ(photos::sanitizePhotoFileName(test.source, test.key, test.destination), test.expected);
    }
}

TEST(CustomBackdropPhotos, SameFile) {
    TempFolder dir;
    writeFile(dir.path() / "a", "x");
    ASSERT_EQ(::link((dir.path() / "a").c_str(), (dir.path() / "hard").c_str()), 0);
    fs::create_symlink(dir.path() / "a", dir.path() / "soft");
    // A hard link is the same file under a second name. A symbolic link counts as a file of its
    // own, and a missing path equals nothing.
    EXPECT_TRUE(photos::isSameFile(dir.path() / "a", dir.path() / "hard"));
    EXPECT_FALSE(photos::isSameFile(dir.path() / "a", dir.path() / "soft"));
    EXPECT_FALSE(photos::isSameFile(dir.path() / "a", dir.path() / "missing"));
}

TEST(CustomBackdropPhotos, StoreFolderIsPrivate) {
    const fs::path store = photos::storeFolder();
    EXPECT_EQ(store, platform::supportDirectory() / "CustomBackdrops");
    EXPECT_EQ(modeOf(store), 0700u);
    EXPECT_EQ(modeOf(store.parent_path()), 0700u);
}

TEST(CustomBackdropPhotos, ImportCopiesOrMoves) {
    TempFolder dir;
    const fs::path store = photos::storeFolder(dir.path() / "store");
    const fs::path picked = dir.path() / "Pictures" / "lake.png";
    writePhoto(picked, "one");

    // Refused: missing, no picture, a pipe (never opened as a picture).
    EXPECT_FALSE(photos::importPhoto(dir.path() / "none.png", "k", store, {}, true));
    writeFile(dir.path() / "notes.png", "not a picture");
    EXPECT_FALSE(photos::importPhoto(dir.path() / "notes.png", "k", store, {}, true));
    // Opening a pipe that has no writer blocks, so an importer that tried to read it would hang
    // here.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.png").c_str(), 0600), 0);
    EXPECT_FALSE(photos::importPhoto(dir.path() / "pipe.png", "k", store, {}, true));
    EXPECT_TRUE(namesIn(store).empty());

    // From outside the store: copied, the source untouched.
    const std::optional<fs::path> stored = photos::importPhoto(picked, "k", store, {}, true);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->parent_path(), store);
    EXPECT_EQ(modeOf(*stored), 0600u);
    EXPECT_TRUE(fs::exists(picked));
    // The same photo again: the same name, the new bytes in place.
    writePhoto(picked, "two");
    // The hash is taken from the path, not the content, so changed bytes still map to the first
    // stored name.
    EXPECT_EQ(photos::importPhoto(picked, "k", store, {}, true), stored);
    EXPECT_NE(readText(*stored).find("two"), std::string::npos);
    EXPECT_EQ(namesIn(store).size(), 1u);

    // The stored file itself, or a hard link to it: nothing copied, mode 0600.
    ::chmod(stored->c_str(), 0644);
    const fs::path hardLink = dir.path() / "link.png";
    ASSERT_EQ(::link(stored->c_str(), hardLink.c_str()), 0);
    // The link's path hashes to a different name, so the stored file is renamed to that name
    // first. Source and destination are then one file, the situation the import has to recognise.
    const std::string targetOfLink = photos::sanitizePhotoFileName(hardLink, "k", store);
    ASSERT_EQ(::rename(stored->c_str(), (store / targetOfLink).c_str()), 0);
    EXPECT_EQ(photos::importPhoto(hardLink, "k", store, {}, true), store / targetOfLink);
    EXPECT_EQ(modeOf(store / targetOfLink), 0600u);
    EXPECT_EQ(namesIn(store), std::vector<std::string>{targetOfLink});
    fs::remove(store / targetOfLink);

    // Staged by the studio in the store: moved with the commit flag, copied without it, kept when
    // another display shows it.
    const fs::path staged = store / "0123abcd_beach.png";
    writePhoto(staged, "staged");
    const std::optional<fs::path> copied = photos::importPhoto(staged, "k", store, {}, false);
    ASSERT_TRUE(copied);
    EXPECT_TRUE(fs::exists(staged));
    fs::remove(*copied);
    // The list names the photos other displays show. The staged file is on it, so even with the
    // commit flag it is copied instead of moved.
    const std::optional<fs::path> kept =
        photos::importPhoto(staged, "k", store, {ThemeText::standardizedPath(staged.native())}, true);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(fs::exists(staged));
    fs::remove(*kept);
    const std::optional<fs::path> moved = photos::importPhoto(staged, "k", store, {}, true);
    ASSERT_TRUE(moved);
    EXPECT_FALSE(fs::exists(staged));
    // The staging prefix "0123abcd_" is gone, leaving the key and the picture's own name before
    // the hash.
    EXPECT_EQ(moved->filename().string().substr(0, 8), "k_beach_");
    EXPECT_EQ(modeOf(*moved), 0600u);
    for (const std::string& name : namesIn(store)) {
        EXPECT_FALSE(name.ends_with(".tmp")) << name;
    }
}

// Gives each test empty settings, a temporary folder for source pictures and the default store.
// The three maps stand before the settings object that is built from them, because members are
// initialised in declaration order.
class ChoosePhoto : public testing::Test {
protected:
    std::map<std::string, std::string> modes;
    std::map<std::string, bool> pond;
    std::map<std::string, bool> particles;
    photos::DisplayPhotoSettings settings{modes, pond, particles};
    TempFolder dir;
    fs::path store = photos::storeFolder();

    fs::path photo(const std::string& name) {
        const fs::path file = dir.path() / name;
        writePhoto(file, name);
        return file;
    }
    // Cuts off "photo:", which is six characters long. A display without a mode makes at() throw,
    // which fails the test.
    fs::path shown(const std::string& key) { return fs::path(modes.at(key).substr(6)); }
};

TEST_F(ChoosePhoto, SetsTheModeAndTheSwitchesOnce) {
    // A switch that already has a value must survive: B's pond stays false, while the switches
    // that are absent are set to true.
    pond["B"] = false;
    ASSERT_TRUE(photos::choosePhoto(photo("one.png"), "A", true, settings));
    ASSERT_TRUE(photos::choosePhoto(photo("two.png"), "B", true, settings));
    EXPECT_EQ(shown("A").parent_path(), store);
    EXPECT_TRUE(fs::exists(shown("A")));
    EXPECT_EQ(pond, (std::map<std::string, bool>{{"A", true}, {"B", false}}));
    EXPECT_EQ(particles, (std::map<std::string, bool>{{"A", true}, {"B", true}}));

    // A failed choice must leave the display on the photo it had.
    const auto before = modes;
    EXPECT_FALSE(photos::choosePhoto(dir.path() / "missing.png", "A", true, settings));
    EXPECT_EQ(modes, before);
}

TEST_F(ChoosePhoto, PreviousPhotoGoesUnlessSharedOrOutside) {
    ASSERT_TRUE(photos::choosePhoto(photo("one.png"), "A", true, settings));
    const fs::path first = shown("A");
    modes["B"] = modes["A"]; // both displays show the stored photo
    ASSERT_TRUE(photos::choosePhoto(photo("two.png"), "A", true, settings));
    EXPECT_TRUE(fs::exists(first));

    const fs::path second = shown("A");
    // Only A shows the second photo, so nothing holds it any longer once the third is chosen.
    ASSERT_TRUE(photos::choosePhoto(photo("three.png"), "A", true, settings));
    EXPECT_FALSE(fs::exists(second));

    // A previous photo outside the store is never removed.
    const fs::path outside = photo("outside.png");
    modes["C"] = "photo:" + outside.string();
    ASSERT_TRUE(photos::choosePhoto(photo("four.png"), "C", true, settings));
    EXPECT_TRUE(fs::exists(outside));

    // The same photo again for the same display: replaced in place, not removed.
    const fs::path fourth = shown("C");
    // The same source path gives the same stored name, so the previous photo and the new one are
    // one file; removing the previous one would delete the photo just chosen.
    ASSERT_TRUE(photos::choosePhoto(dir.path() / "four.png", "C", true, settings));
    EXPECT_EQ(shown("C"), fourth);
    EXPECT_TRUE(fs::exists(fourth));
}

TEST_F(ChoosePhoto, OwnStoredPhotoAgainMovesToANewName) {
    ASSERT_TRUE(photos::choosePhoto(photo("lake.png"), "A", true, settings));
    const fs::path first = shown("A");
    // The stored file is now the source, and its path differs from that of the original picture,
    // so its hash and name change too.
    ASSERT_TRUE(photos::choosePhoto(first, "A", true, settings));
    const fs::path second = shown("A");
    EXPECT_NE(second, first);
    EXPECT_FALSE(fs::exists(first));
    EXPECT_TRUE(fs::exists(second));
    EXPECT_EQ(modeOf(second), 0600u);

    // Without the commit flag the stored photo is copied, and the old copy then removed.
    ASSERT_TRUE(photos::choosePhoto(second, "A", false, settings));
    EXPECT_FALSE(fs::exists(second));
    EXPECT_TRUE(fs::exists(shown("A")));
}

} // namespace
