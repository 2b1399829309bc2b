/*
 * Checks which theme archives the validation accepts and which error code and text it gives for
 * the others. A table of cases builds archives in memory, bends one property in each rejected
 * layout or name, and passes the bytes to ZipPackArchive::validate together with the limits and
 * the English texts. A further test reads the entries that a successful validation hands back. The
 * last one goes through ThemeCartridge::validatePackArchive with paths on disk, where the kind of
 * file and its real size matter too.
 */
#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ZipPackArchive.h"

#include "tests/themes/ThemeFixtures.h"
#include "tests/themes/ZipFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zipfix::Archive;
using zipfix::Entry;

// The texts are built on the first call and kept for the whole run, so the reference stays valid
// for every case that uses it.
const app_locale::BundleAndValidationStrings& english() {
    static const auto texts = app_locale::makeBundleAndValidationStrings(AppLanguage::en);
    return texts;
}

// The sum cases place this limit at 262,144,000 bytes: two entries of 131,072,000 pass, and one
// byte more fails.
constexpr std::uint64_t kMax = kPackMaxUncompressedBytes;
// An archive of 500 entries passes and one of 501 fails, so the limit itself is still allowed.
constexpr std::int64_t kEntries = kPackMaxEntries;

Archive of(std::vector<Entry> list) {
    Archive a;
    a.entries = std::move(list);
    return a;
}

Archive one(Entry entry) {
    return of({std::move(entry)});
}

// The entry "name" holding "x", changed by `edit`.
Entry entry(std::string name, const std::function<void(Entry&)>& edit) {
    Entry e;
    e.name = std::move(name);
    // The one-byte body is set before the edit runs, so an edit can replace it. Cases that leave
    // it alone have a true size of 1, stored and unpacked, and the ZIP64 values in the table rely
    // on that.
    e.data = "x";
    edit(e);
    return e;
}

Entry named(std::string name) {
    // These 11 bytes are stored as they are, so with a one-letter name the local part is 30 + 1 +
    // 11 = 42 bytes. writeSparseArchive counts on this length.
    return entry(std::move(name), [](Entry& e) { e.data = "theme bytes"; });
}

// An entry that declares `uncompressed` bytes squeezed into `compressed`; its body is a stand-in, since
// the validation never inflates.
Entry declared(std::string name, std::uint32_t uncompressed, std::uint32_t compressed) {
    return entry(std::move(name), [=](Entry& e) {
        // Only the declared sizes change; the body stays one byte. The builder writes both sizes
        // into the local header as well, so the two headers agree and the case tests the sizes
        // alone.
        e.uncompressedSize = uncompressed;
        e.compressedSize = compressed;
    });
}

Archive entries(int count) {
    Archive a;
    for (int i = 0; i < count; ++i) {
        // The numbered names differ from one another, so a large count is not rejected for
        // clashing names before the count is judged.
        a.entries.push_back(named("f" + std::to_string(i)));
    }
    return a;
}

// Six entries of 40 MB each, the most that one entry may hold at any ratio, in `compressed` bytes each.
Archive sixOf(std::uint32_t compressed) {
    std::vector<Entry> list;
    for (int i = 0; i < 6; ++i) {
        // Six times 41,943,040 is 251,658,240 bytes, which stays below the limit on the sum. Only
        // the ratio of the totals can then decide the outcome: 40,000 compressed bytes per entry
        // give 1048, and 104,858 give just under 400.
        list.push_back(declared("zeros" + std::to_string(i), 41'943'040, compressed));
    }
    return of(std::move(list));
}

std::string blockedText() {
    // Takes the wording from the string table, while kBlocked below spells it out. Cases with
    // kBlocked therefore notice a changed text, and cases with this one check which message was
    // picked.
    return std::string(english().errArchiveSecurityBlocked);
}

// One row of the table. A row gives its name, its bytes and the expected code, and may add an
// exact message or other limits.
struct Case {
    std::string name;
    // A function and not a finished string, so an archive is built only when its row is run.
    std::function<std::string()> bytes;
    int code; // 0: passes
    // Left empty, the message is not compared and the row checks the domain and code only.
    std::string text = {};
    std::uint64_t maxTotal = kMax;
    std::int64_t maxEntries = kEntries;
};

std::function<std::string()> zip(Archive archive) {
    // The lambda keeps its own copy, since the archive passed in is gone by the time the row runs.
    return [archive] { return zipfix::build(archive); };
}

template <typename Edit> std::function<std::string()> zipWith(Archive archive, Edit edit) {
    return [archive, edit] {
        // A captured value is const inside this lambda, so the edit works on a copy. Calling the
        // function again therefore starts from the unedited archive.
        Archive copy = archive;
        edit(copy);
        return zipfix::build(copy);
    };
}

// The expected messages are written out in full, so a change to the English wording shows up as a
// failing row.
const std::string kInvalid = "The theme archive (.nimpack) is corrupted or invalid.";
const std::string kBlocked =
    "Installation was blocked due to unsafe archive contents (symlinks, path traversal, "
    "encryption, or zip bomb).";

// Code 422 stands for a broken structure, 403 for blocked contents, ZIP64 markers that are not
// resolved and local headers that contradict the directory, 413 for a limit exceeded and 400 for a
// limit of zero entries. The ratio counts only above 41,943,040 bytes and is a whole-number
// division: 41,943,041 / 104,857 gives 400 and passes, 41,943,041 / 104,596 gives 401 and fails.
// One byte less is accepted even when it claims to come from a single compressed byte.
std::vector<Case> cases() {
    // In a 32-bit ZIP field, all bits set means that the real value is in the ZIP64 extra block,
    // so it cannot be read as a plain size or offset.
    const std::uint32_t sat = 0xFFFFFFFF;
    return {
        {"a plain archive", zip(one(named("theme.json"))), 0},
        {"no entries allowed", zip(one(named("a"))), 400, kInvalid, kMax, 0},
        {"21 bytes", [] { return std::string(21, 'P'); }, 422, kInvalid},
        {"no end record", [] { return std::string(200, '\0'); }, 422, kInvalid},
        {"bytes after the end record", zipWith(one(named("a")), [](Archive& a) { a.trailing = "junk"; }), 422,
         kInvalid},
        {"a comment that fills the rest", zipWith(one(named("a")), [](Archive& a) { a.comment = "hello"; }),
         0},
        {"ZIP64 locator", zipWith(one(named("a")), [](Archive& a) { a.zip64Locator = true; }), 403, kBlocked},
        {"saturated entry count", zipWith(one(named("a")), [](Archive& a) { a.totalEntries = 0xFFFF; }), 403},
        {"saturated directory size", zipWith(one(named("a")), [=](Archive& a) { a.directorySize = sat; }),
         403},
        {"saturated directory offset", zipWith(one(named("a")), [=](Archive& a) { a.directoryOffset = sat; }),
         403},
        {"second disk", zipWith(one(named("a")), [](Archive& a) { a.disk = 1; }), 422},
        {"counts disagree", zipWith(entries(2), [](Archive& a) { a.entriesOnDisk = 1; }), 422},
        {"no entries", zip(Archive{}), 422},
        {"500 entries", zip(entries(500)), 0},
        {"501 entries", zip(entries(501)), 413, "Archive file count (501) exceeds the maximum limit (500)."},
        {"directory past the end record", zipWith(one(named("a")), [](Archive& a) { a.directorySize = 48; }),
         422},
        {"directory ends after its last header",
         zipWith(one(named("a")),
                 [](Archive& a) {
                     a.gapAfterDirectory = std::string(8, '\0');
                     // The only header takes 46 fixed bytes and a one-byte name. Counting the 8
                     // zero bytes too makes the directory end right at the end record, but with a
                     // remainder that is no header. In the neighbouring rows, 48 reaches one byte
                     // into the end record and 46 cuts off the name.
                     a.directorySize = 46 + 1 + 8;
                 }),
         422},
        {"directory ends before its last header",
         zipWith(one(named("a")), [](Archive& a) { a.directorySize = 46; }), 422},
        {"a gap after the directory",
         zipWith(one(named("a")), [](Archive& a) { a.gapAfterDirectory = std::string(8, '\0'); }), 0},
        {"a gap before the directory",
         zipWith(one(named("a")), [](Archive& a) { a.gapBeforeDirectory = "pad"; }), 0},
        {"encrypted", zip(one(entry("a", [](Entry& e) { e.flags = 1; }))), 403, kBlocked},
        {"extra block past the extra field",
         zip(one(entry("a", [](Entry& e) { e.centralExtra = std::string("\1\0\x10\0", 4); }))), 422},
        {"ZIP64 sizes supplied",
         zip(one(entry("a",
                       [=](Entry& e) {
                           e.uncompressedSize = sat;
                           e.compressedSize = sat;
                           // Without this the local header would repeat the saturated value, which
                           // is rejected when no data descriptor is announced.
                           e.localUncompressedSize = 1;
                           // The block lists the uncompressed size first and the compressed size
                           // second, both 1 to match the one-byte body.
                           e.centralExtra = zipfix::zip64Extra({1, 1});
                       }))),
         0},
        {"ZIP64 size missing",
         zip(one(entry("a",
                       [=](Entry& e) {
                           e.uncompressedSize = sat;
                           e.compressedSize = sat;
                           // The single value answers for the uncompressed size, which leaves the
                           // saturated compressed size without one.
                           e.centralExtra = zipfix::zip64Extra({1});
                       }))),
         403},
        {"saturated size without ZIP64", zip(one(entry("a", [=](Entry& e) { e.compressedSize = sat; }))),
         403},
        {"ZIP64 block repeating other sizes",
         zip(one(entry("a",
                       [](Entry& e) {
                           // Neither header size is saturated, so the block is not needed; it is
                           // rejected because its compressed size of 2 contradicts the 1 in the
                           // header.
                           e.centralExtra = zipfix::zip64Extra({1, 2});
                       }))),
         403},
        {"ZIP64 block repeating the sizes",
         zip(one(entry("a",
                       [](Entry& e) {
                           // The third value is the offset of the local header, and 0 is right for
                           // the first entry of an archive.
                           e.centralExtra = zipfix::zip64Extra({1, 1, 0});
                       }))),
         0},
        {"entry on another disk", zip(one(entry("a", [](Entry& e) { e.diskStart = 1; }))), 422},
        {"compressed above 180 MB", zip(one(declared("a", 188'743'681, 188'743'681))), 413,
         "Archive size exceeds the 180 MB limit."},
        {"NUL in a name", zip(one(named(std::string("a\0b", 3)))), 403},
        {"backslash in a name", zip(one(named("a\\b"))), 403},
        {"absolute name", zip(one(named("/etc/passwd"))), 403},
        {"leading ..", zip(one(named("../x"))), 403},
        {"inner ..", zip(one(named("a/../b"))), 403},
        {"trailing ..", zip(one(named("a/.."))), 403},
        {"name ..", zip(one(named(".."))), 403},
        {"one dot", zip(one(named("./a"))), 0},
        {"empty parts", zip(one(named("a//b/"))), 0},
        {"three dots", zip(one(named("a/..."))), 0},
        {"two dots and more", zip(one(named("..a/b.."))), 0},
        {"ISO Latin-1 name", zip(one(named("caf\xE9"))), 0},
        {"symbolic link",
         zip(one(entry("a",
                       [](Entry& e) {
                           e.data = "/etc";
                           // The digits above the permissions give the file type: 012 is a
                           // symbolic link, where the default 010 is a regular file. The body of
                           // such an entry is the link's target.
                           e.unixMode = 0120777;
                       }))),
         403},
        {"pipe",
         zip(one(entry("a",
                       [](Entry& e) {
                           e.data = "";
                           // Type 001 is a named pipe. The body is empty, so the mode is the only
                           // thing that sets this entry apart.
                           e.unixMode = 0010644;
                       }))),
         403},
        {"device",
         zip(one(entry("a",
                       [](Entry& e) {
                           e.data = "";
                           e.unixMode = 0020644;
                       }))),
         403},
        {"folder",
         zip(one(entry("a/",
                       [](Entry& e) {
                           e.data = "";
                           // Type 004 is a folder, the one special type in these rows that passes.
                           e.unixMode = 0040755;
                       }))),
         0},
        {"no mode", zip(one(entry("a", [](Entry& e) { e.unixMode = 0; }))), 0},
        {"non-empty stored in 0 bytes", zip(one(declared("a", 5, 0))), 403},
        {"40 MB at any ratio", zip(one(declared("a", 41'943'040, 1))), 0},
        {"above 40 MB at 400", zip(one(declared("a", 41'943'041, 104'857))), 0},
        {"above 40 MB at 401", zip(one(declared("a", 41'943'041, 104'596))), 403},
        {"local header out of place", zip(one(entry("a", [](Entry& e) { e.localOffset = 3; }))), 422},
        {"local header after the directory", zip(one(entry("a", [](Entry& e) { e.localOffset = 60; }))), 422},
        {"local size differs", zip(one(entry("a", [](Entry& e) { e.localUncompressedSize = 2; }))), 403},
        {"local size 0", zip(one(entry("a", [](Entry& e) { e.localUncompressedSize = 0; }))), 0},
        {"local size saturated", zip(one(entry("a", [=](Entry& e) { e.localUncompressedSize = sat; }))), 403},
        {"local size saturated with a data descriptor",
         zip(one(entry("a",
                       [=](Entry& e) {
                           // Flag bit 3 announces that the sizes follow the data in a descriptor,
                           // so the local size is not held against the directory's. The row before
                           // has the same saturated size without the flag and is rejected.
                           e.flags = 8;
                           e.localUncompressedSize = sat;
                       }))),
         0},
        {"local name differs", zip(one(entry("a.txt", [](Entry& e) { e.localName = "b.txt"; }))), 403},
        {"local name longer", zip(one(entry("a", [](Entry& e) { e.localName = "ab"; }))), 403},
        {"sum at the maximum",
         zip(of({declared("a", 131'072'000, 327'680), declared("b", 131'072'000, 327'680)})), 0},
        {"sum above the maximum",
         zip(of({declared("a", 131'072'000, 327'680), declared("b", 131'072'001, 327'680)})), 413,
         "Archive size exceeds the 250 MB limit."},
        // The ratio check on the archive's total: six entries just at the entry threshold.
        {"six entries of 40 MB at a total ratio above 400", zip(sixOf(40'000)), 403, blockedText()},
        {"six entries of 40 MB at a total ratio of 399", zip(sixOf(104'858)), 0},
        {"a total of 40 MB at any ratio",
         zip(of({declared("a", 20'971'520, 1), declared("b", 20'971'520, 1)})), 0},
        // Names that differ only by case or by Unicode normalisation would install side by side.
        {"names differing by case", zip(of({named("a.txt"), named("A.TXT")})), 403, blockedText()},
        {"folders differing by case", zip(of({named("Lake/a.txt"), named("lake/b.txt")})), 403,
         blockedText()},
        {"a folder entry and a file's folder differing by case",
         zip(of({entry("lake/", [](Entry& e) { e.data = ""; }), named("LAKE/a.txt")})), 403, blockedText()},
        {"composed and decomposed", zip(of({named("caf\xC3\xA9.txt"), named("cafe\xCC\x81.txt")})), 403,
         blockedText()},
        {"composed and decomposed folders", zip(of({named("\xC3\xA9/a"), named("e\xCC\x81/b")})), 403},
        {"sharp s and ss",
         zip(of({named("stra\xC3\x9F"
                       "e"),
                 named("STRASSE")})),
         403},
        {"one folder for many files", zip(of({named("lake/a.txt"), named("lake/b.txt"), named("Lake.txt")})),
         0},
        // Names with line breaks, control characters or a terminal's escape codes.
        {"line feed in a name", zip(one(named("a\nb.txt"))), 403, blockedText()},
        {"carriage return in a name", zip(one(named("a\rb.txt"))), 403},
        {"tab in a name", zip(one(named("a\tb.txt"))), 403},
        {"escape code in a name", zip(one(named("\x1b[31mred.txt"))), 403, blockedText()},
        {"delete in a name", zip(one(named("a\x7f.txt"))), 403},
        {"next line (C1) in a name", zip(one(named("a\xC2\x85.txt"))), 403},
        {"line separator in a name", zip(one(named("a\xE2\x80\xA8.txt"))), 403},
        {"letters of other scripts pass", zip(one(named("\xED\x98\xB8\xEC\x88\x98/\xE6\xB9\x96.txt"))), 0},
        // Names that show as something else: text turned around by a direction override or mark, and
        // names that differ only by a character that draws nothing.
        {"right-to-left override in a name", zip(one(named("photo\xE2\x80\xAEgnp.js"))), 403, blockedText()},
        {"left-to-right override in a folder", zip(one(named("a\xE2\x80\xAD/b.txt"))), 403},
        {"right-to-left isolate in a name",
         zip(one(named("a\xE2\x81\xA7"
                       "b.txt"))),
         403},
        {"right-to-left mark in a name", zip(one(named("a\xE2\x80\x8F.txt"))), 403},
        {"names differing by a zero-width joiner",
         zip(of({named("scene.js"), named("sce\xE2\x80\x8Dne.js")})), 403, blockedText()},
        {"folders differing by a zero-width non-joiner",
         zip(of({named("lake/a.txt"), named("la\xE2\x80\x8Cke/b.txt")})), 403},
        {"names differing by a zero-width space",
         zip(of({named("a.txt"), named("\xE2\x80\x8B"
                                       "a.txt")})),
         403},
        {"a zero-width joiner in one name only passes",
         zip(one(named("\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x92\xBB.png"))), 0},
    };
}

TEST(ZipPackValidation, Table) {
    for (const Case& test : cases()) {
        SCOPED_TRACE(test.name);
        // A fresh result for each row, so entries from an earlier archive cannot satisfy the check
        // for a non-empty list.
        ZipPackArchive passed;
        const std::optional<ThemePackError> error =
            ZipPackArchive::validate(test.bytes(), test.maxTotal, test.maxEntries, english(), &passed);
        if (test.code == 0) {
            // The streamed message is evaluated only when the expectation fails, that is, when an
            // error exists to be read.
            EXPECT_FALSE(error) << error->localizedDescription;
            EXPECT_FALSE(passed.entries.empty());
            continue;
        }
        // The checks below read through the optional, so a row that wrongly passes has to stop
        // here. This ends the whole test, and the rows after it do not run.
        ASSERT_TRUE(error);
        EXPECT_EQ(error->domain, "Nimbrel.ZipSecurity");
        EXPECT_EQ(error->code, test.code);
        if (!test.text.empty()) {
            EXPECT_EQ(error->localizedDescription, test.text);
        }
    }
}

TEST(ZipPackValidation, PassedEntriesCarryDecodedNamesAndKinds) {
    ZipPackArchive passed;
    const std::string bytes = zipfix::build(of({
        entry("pack/",
              [](Entry& e) {
                  e.data = "";
                  // With no mode recorded, only the trailing slash of the name marks this entry as
                  // a folder.
                  e.unixMode = 0;
              }),
        entry("pack/caf\xE9.txt",
              [](Entry& e) {
                  e.data = "hello";
                  // Raw deflate turns the 5 bytes into 7, so the size checked below cannot be
                  // mistaken for the compressed one.
                  e.deflate = true;
              }),
        entry("pack/img",
              [](Entry& e) {
                  e.data = "";
                  // The opposite of the first entry: the name has no slash, and the mode alone
                  // makes it a folder.
                  e.unixMode = 0040700;
              }),
    }));
    ASSERT_FALSE(ZipPackArchive::validate(bytes, kMax, kEntries, english(), &passed));
    // An assertion and not an expectation, because the lines below index into the list.
    ASSERT_EQ(passed.entries.size(), 3u);
    EXPECT_TRUE(passed.entries[0].isFolder);
    // The lone byte E9 is not valid UTF-8 and is read as ISO Latin-1; the name handed back holds
    // the same letter as UTF-8.
    EXPECT_EQ(passed.entries[1].name, "pack/caf\u00E9.txt");
    EXPECT_FALSE(passed.entries[1].isFolder);
    EXPECT_EQ(passed.entries[1].uncompressedSize, 5u);
    EXPECT_TRUE(passed.entries[2].isFolder);
}

// An archive of exactly `size` bytes, all but its ends a hole in the file.
void writeSparseArchive(const fs::path& file, off_t size) {
    const std::string small = zipfix::build(one(named("a")));
    // Fixed local header, one-letter name and the 11 stored bytes. What follows is the directory
    // of 47 bytes and the end record of 22, a tail of 69.
    const std::size_t local = 30 + 1 + 11;
    std::string tail = small.substr(local);
    // The tail must end exactly at `size`, so for 188,743,680 bytes the directory starts at
    // 188,743,611.
    const auto offset = static_cast<std::uint32_t>(size - static_cast<off_t>(tail.size()));
    for (int i = 0; i < 4; ++i) {
        // With no comment, the end record is the last 22 bytes, and its directory offset sits 16
        // bytes in, low byte first. Without this patch it would still say 42, the place in the
        // small archive.
        tail[tail.size() - 22 + 16 + i] = static_cast<char>((offset >> (8 * i)) & 0xFF);
    }
    // Truncating drops the contents of an earlier call, so the same path can be used for a second
    // size.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The local entry stays at position 0, so the offset in its directory header needs no change.
    ASSERT_EQ(::pwrite(fd, small.data(), local, 0), static_cast<ssize_t>(local));
    // Writing far past the end leaves a hole that reads as zeros and needs next to no disk space.
    // To the validation it is a gap before the directory, which the table shows to be accepted.
    ASSERT_EQ(::pwrite(fd, tail.data(), tail.size(), offset), static_cast<ssize_t>(tail.size()));
    ::close(fd);
}

TEST(ZipPackValidation, ArchiveFiles) {
    TempFolder dir;
    const fs::path good = dir.path() / "good.nimpack";
    zipfix::writeTo(good, zipfix::build(one(named("theme.json"))));
    EXPECT_FALSE(ThemeCartridge::validatePackArchive(good, kMax, kEntries));

    auto code = [](const fs::path& file, std::int64_t maxEntries = kEntries) {
        const std::optional<ThemePackError> error =
            ThemeCartridge::validatePackArchive(file, kMax, maxEntries);
        // Folds "no error" into 0, the same convention as the table's codes.
        return error ? error->code : 0;
    };
    // The link points to an archive that has just passed, so the refusal can only come from its
    // being a link.
    fs::create_symlink(good, dir.path() / "link.nimpack");
    EXPECT_EQ(code(dir.path() / "link.nimpack"), 400);
    EXPECT_EQ(code(dir.path()), 400);
    EXPECT_EQ(code(dir.path() / "missing.nimpack"), 400);
    // The file is good; a limit of zero entries is what earns the 400, as in the table.
    EXPECT_EQ(code(good, 0), 400);
    // Nothing ever writes to this pipe, so a plain blocking open for reading would hang the test
    // here.
    ASSERT_EQ(::mkfifo((dir.path() / "pipe.nimpack").c_str(), 0600), 0);
    EXPECT_EQ(code(dir.path() / "pipe.nimpack"), 400);
    // One byte short of the 22 that an end record needs. The file itself is an ordinary one, so
    // the code is 422 and not 400.
    writeFile(dir.path() / "short.nimpack", std::string(21, 'P'));
    EXPECT_EQ(code(dir.path() / "short.nimpack"), 422);

    const fs::path big = dir.path() / "big.nimpack";
    // Exactly 180 * 1024 * 1024 bytes, the largest archive file that passes; one byte more gives
    // 413 below.
    writeSparseArchive(big, 188'743'680);
    EXPECT_EQ(code(big), 0);
    writeSparseArchive(big, 188'743'681);
    const std::optional<ThemePackError> error = ThemeCartridge::validatePackArchive(big, kMax, kEntries);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, 413);
    EXPECT_EQ(error->localizedDescription, "Archive size exceeds the 180 MB limit.");
}

} // namespace
