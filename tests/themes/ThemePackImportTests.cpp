/*
 * Checks the import of theme packs, both zip archives and plain folders, into the user's themes
 * folder. Helpers build a small valid theme, and a table of hostile cases spoils it in one way per
 * row, so that the refusal can be tied to that fault. For a refused pack, snapshots of the test's
 * temporary root taken before and after the import must match. The other tests install packs and
 * check modes, replacement, root choice and error language. The order matters: the pack is made
 * before the first snapshot, and downloads are cleared between cases because the cases reuse file
 * names.
 */
#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemePackFiles.h"

#include "platform/Folders.h"
#include "shared/localization/AppLocalization.h"
#include "tests/themes/ThemeFixtures.h"
#include "tests/themes/ZipFixtures.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <functional>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using zipfix::Archive;
using zipfix::Entry;

// Shared by archive and folder cases. The comparison is with the English text, so English has to
// be the active language.
const std::string kBlocked =
    "Installation was blocked due to unsafe archive contents (symlinks, path traversal, "
    "encryption, or zip bomb).";

// Non-empty data is compressed by default. The edit runs last so that it can override anything set
// here, including sizes or names that contradict the data.
Entry entry(std::string name, std::string data, const std::function<void(Entry&)>& edit = {}) {
    Entry e;
    e.name = std::move(name);
    e.data = std::move(data);
    e.deflate = !e.data.empty();
    if (edit) {
        edit(e);
    }
    return e;
}

// 040000 is the directory type bit, 0755 the permissions.
Entry folder(std::string name) {
    return entry(std::move(name), "", [](Entry& e) { e.unixMode = 040755; });
}

// Without an id, the theme takes its folder's name.
std::string manifest(const std::string& id, const std::string& version = "1.0.0") {
    // For "lake" this gives {"id": "lake", "version": "1.0.0"}; for an empty id, {"version":
    // "1.0.0"}. The id is pasted in unescaped, so it must not contain quotes or backslashes.
    return (id.empty() ? std::string("{") : R"({"id": ")" + id + R"(", )") + R"("version": ")" + version +
           R"("})";
}

// A file that can't be opened reads as an empty string, so a search for a version in it finds
// nothing.
std::string readText(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The entries of a small valid theme inside the folder `top` ("" for the archive's root).
std::vector<Entry> themeEntries(const std::string& top = "lake/", const std::string& id = "lake",
                                const std::string& version = "1.0.0") {
    std::vector<Entry> list;
    // The prefix is pasted straight before the names, so it has to end in a slash. With a prefix
    // the list has three entries, the folder's own included; without one it has two.
    if (!top.empty()) {
        list.push_back(folder(top));
    }
    list.push_back(entry(top + "theme.json", manifest(id, version)));
    list.push_back(entry(top + "bg_4k.jpg", pngHeader(64, 36)));
    return list;
}

Archive archiveOf(std::vector<Entry> list) {
    Archive a;
    a.entries = std::move(list);
    return a;
}

// The on-disk counterpart of themeEntries(), with the same two files. An empty id leaves the theme
// to take the folder's name.
void writeThemeFolder(const fs::path& dir, const std::string& id = "lake",
                      const std::string& version = "1.0.0") {
    writeFile(dir / "theme.json", manifest(id, version));
    writeFile(dir / "bg_4k.jpg", pngHeader(64, 36));
}

fs::path testRoot() {
    return fs::path(testing::TempDir());
}

// Every path below the test's temporary root with its kind and size: what an import may have touched.
std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> items;
    std::error_code ec;
    // The error_code overloads end the walk on a failure instead of throwing, so a failed walk
    // gives a shorter map.
    for (auto it = fs::recursive_directory_iterator(testRoot(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        // With lstat a link is recorded as a link, so one that replaces a file shows up as a
        // change.
        struct stat info {};
        ::lstat(it->path().c_str(), &info);
        // A 5-byte file with mode 0644 gives "33188:5", a folder with mode 0700 "16832:". Folder
        // sizes are left out because they depend on the file system. A rewrite that keeps size and
        // mode is not noticed.
        items[it->path().string()] =
            std::to_string(info.st_mode) + ":" + (S_ISREG(info.st_mode) ? std::to_string(info.st_size) : "");
    }
    return items;
}

// The paths that were added, removed or changed between two snapshots.
std::vector<std::string> changes(const std::map<std::string, std::string>& before,
                                 const std::map<std::string, std::string>& after) {
    std::vector<std::string> changed;
    // New and altered paths are found from the later snapshot, removed ones from the earlier;
    // neither pass alone would see both.
    for (const auto& [path, kind] : after) {
        const auto it = before.find(path);
        if (it == before.end() || it->second != kind) {
            changed.push_back("+ " + path);
        }
    }
    for (const auto& [path, kind] : before) {
        if (!after.contains(path)) {
            changed.push_back("- " + path);
        }
    }
    return changed;
}

// Temporary folders of the import that must never outlive it.
std::vector<std::string> leftovers() {
    std::vector<std::string> found;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(testRoot(), ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Matches by name prefix at any depth, so a stray folder is found wherever below the root
        // it was left.
        if (name.starts_with("nb_unpack_") || name.starts_with(".staging_") ||
            name.starts_with(".exchange_")) {
            found.push_back(it->path().string());
        }
    }
    return found;
}

// Turns either outcome into text for a failure message. Calling std::get for the wrong alternative
// would throw instead.
std::string describe(const ThemePackResult<ThemeCartridge>& result) {
    if (const auto* error = std::get_if<ThemePackError>(&result)) {
        return error->domain + " " + std::to_string(error->code) + ": " + error->localizedDescription;
    }
    return "installed " + std::get<ThemeCartridge>(result).id;
}

// Reads the mode without following a link; a path that doesn't exist gives 0.
mode_t modeOf(const fs::path& path) {
    struct stat info {};
    ::lstat(path.c_str(), &info);
    return info.st_mode & 07777;
}

// Holds the default themes folder and a downloads folder for the packs. Tests write sources only
// after SetUp has prepared both.
class ThemePackImport : public testing::Test {
protected:
    void SetUp() override {
        themes_ = ThemeCartridge::userThemesFolder();
        // The result is dropped, so the call is made for its effect: whatever it sets up is there
        // before a test takes its first snapshot and can't be counted as a trace of the import.
        platform::cachesDirectory();
        packs_ = testRoot() / "downloads";
        fs::create_directories(packs_);
    }

    fs::path writePack(const std::string& name, const Archive& archive) {
        const fs::path file = packs_ / name;
        zipfix::writeTo(file, zipfix::build(archive));
        return file;
    }

    fs::path themes_;
    fs::path packs_;
};

// One refused pack: how to make it and the error it must cause. The pack is built by a function
// and not in advance, so that just one exists at a time.
struct HostileCase {
    std::string name;
    // Makes the pack below the downloads folder; returns its path.
    std::function<fs::path(const fs::path& downloads)> make;
    std::string domain;
    // 0 would leave the code unchecked.
    int code;
    // Empty means that only domain and code are compared.
    std::string text = {};
};

// The table is built outside the fixture, so this takes the folder as an argument instead of using
// writePack(). The fixed file name relies on the folder being emptied between cases.
fs::path zipPack(const fs::path& downloads, const Archive& archive) {
    const fs::path file = downloads / "pack.nimpack";
    zipfix::writeTo(file, zipfix::build(archive));
    return file;
}

// Adds the entries after those of a valid theme, so the pack would be acceptable without them.
// With the flag off they stand alone. The lambda copies its captures because it runs long after
// this call has returned.
std::function<fs::path(const fs::path&)> zipOf(std::vector<Entry> extra, bool withTheme = true) {
    return [extra, withTheme](const fs::path& downloads) {
        std::vector<Entry> list = withTheme ? themeEntries() : std::vector<Entry>{};
        list.insert(list.end(), extra.begin(), extra.end());
        return zipPack(downloads, archiveOf(list));
    };
}

// Writes a valid theme folder first and then lets the callback spoil it. The callback is copied
// for use after the return.
std::function<fs::path(const fs::path&)> folderOf(const std::function<void(const fs::path&)>& extra) {
    return [extra](const fs::path& downloads) {
        const fs::path dir = downloads / "lake";
        writeThemeFolder(dir);
        extra(dir);
        return dir;
    };
}

// The domain depends on the kind of pack and on where it fails: a link inside an archive is
// reported under zipDomain, a link in a folder pack under themeDomain. Among the codes, 403 stands
// for blocked content, 413 for a limit exceeded, 422 for a pack that is malformed or holds no
// valid theme.
std::vector<HostileCase> hostileCases() {
    const std::string zipDomain = "Nimbrel.ZipSecurity";
    const std::string themeDomain = "Nimbrel";
    return {
        {"zip slip with ..", zipOf({entry("lake/../../escaped.txt", "gotcha")}), zipDomain, 403, kBlocked},
        {"zip slip at the top", zipOf({entry("../escaped.txt", "gotcha")}), zipDomain, 403},
        {"absolute name", zipOf({entry("/tmp/escaped.txt", "gotcha")}), zipDomain, 403},
        {"symbolic link entry",
         zipOf({entry("lake/link", "/etc/passwd",
                      [](Entry& e) {
                          // 0120000 is the type bit pattern of a symbolic link. A link's data is
                          // its target path, stored here uncompressed.
                          e.unixMode = 0120777;
                          e.deflate = false;
                      })}),
         zipDomain, 403},
        {"bomb over the ratio",
         zipOf({entry("lake/bomb.bin", std::string(4096, '\0'),
                      [](Entry& e) {
                          // Only the declared sizes are extreme, about 419,430 to 1; the real data
                          // is 4096 zero bytes. The refusal therefore has to come from the
                          // directory's figures, before anything is unpacked.
                          e.uncompressedSize = 41'943'041;
                          e.compressedSize = 100;
                      })}),
         zipDomain, 403},
        {"oversize archive",
         [](const fs::path& downloads) {
             // A valid pack is stretched to 180 * 1,048,576 + 1 = 188,743,681 bytes, one over the
             // limit. Growing a file with truncate fills it with a hole, so hardly any disk space
             // is used on common file systems.
             const fs::path file = zipPack(downloads, archiveOf(themeEntries()));
             ::truncate(file.c_str(), 188'743'681);
             return file;
         },
         zipDomain, 413, "Archive size exceeds the 180 MB limit."},
        {"too many entries",
         [](const fs::path& downloads) {
             std::vector<Entry> list = themeEntries();
             // The theme brings three entries, its folder included, so 498 more are added to reach
             // 501, the first count over the limit.
             for (int i = 0; list.size() < 501; ++i) {
                 list.push_back(entry("lake/f" + std::to_string(i), "x"));
             }
             return zipPack(downloads, archiveOf(list));
         },
         zipDomain, 413, "Archive file count (501) exceeds the maximum limit (500)."},
        {"no end record",
         [](const fs::path& downloads) {
             const fs::path file = downloads / "pack.nimpack";
             // A hundred bytes that contain no end-of-directory signature.
             writeFile(file, std::string(100, 'P'));
             return file;
         },
         zipDomain, 422},
        {"local header out of place", zipOf({entry("lake/x", "y", [](Entry& e) { e.localOffset = 1; })}),
         zipDomain, 422},
        {"local and central names differ",
         zipOf({entry("lake/readme.txt", "hi", [](Entry& e) { e.localName = "lake/../a.txt"; })}), zipDomain,
         403},
        {"inflates past its declared size",
         zipOf(
             {entry("lake/big.bin", std::string(1 << 20, '\0'), [](Entry& e) { e.uncompressedSize = 10; })}),
         zipDomain, 403, kBlocked},
        {"inflates short of its declared size",
         zipOf({entry("lake/short.bin", "abc",
                      [](Entry& e) {
                          e.deflate = false;
                          e.uncompressedSize = 2;
                          e.compressedSize = 2;
                      })}),
         themeDomain, 422, "Failed to extract the theme archive."},
        {"damaged data",
         zipOf({entry("lake/bad.bin", "not deflate",
                      [](Entry& e) {
                          // Method 8 declares DEFLATE, but the bytes are written as they are, so
                          // the headers look fine and the decoder fails on the data.
                          e.deflate = false;
                          e.method = 8;
                      })}),
         themeDomain, 422},
        {"the same name twice", zipOf({entry("lake/theme.json", "{}")}), themeDomain, 422},
        {"a file where a folder goes", zipOf({entry("lake/bg_4k.jpg/x", "y")}), themeDomain, 422},
        {"no theme.json", zipOf({entry("readme.txt", "hello")}, false), themeDomain, 422,
         "Not a valid Nimbrel theme pack (.nimpack / theme.json)."},
        {"theme.json two levels down",
         [](const fs::path& downloads) {
             // The manifest sits at a/lake/theme.json. The import accepts it at the archive's root
             // or in a top folder, not deeper.
             std::vector<Entry> list = themeEntries("a/lake/");
             list.insert(list.begin(), folder("a/"));
             return zipPack(downloads, archiveOf(list));
         },
         themeDomain, 422, "Not a valid Nimbrel theme pack (.nimpack / theme.json)."},
        {"unacceptable id",
         [](const fs::path& d) { return zipPack(d, archiveOf(themeEntries("lake/", "../up"))); }, themeDomain,
         422},
        {"FIFO in a folder pack",
         folderOf([](const fs::path& dir) { ASSERT_EQ(::mkfifo((dir / "pipe").c_str(), 0600), 0); }),
         themeDomain, 403, kBlocked},
        {"symbolic link in a folder pack",
         folderOf([](const fs::path& dir) { fs::create_symlink("/etc/passwd", dir / "img.png"); }),
         themeDomain, 403},
        {"folder pack that is a link",
         [](const fs::path& downloads) {
             // The target is a valid theme, so the link is the only ground for refusal.
             writeThemeFolder(downloads / "real");
             fs::create_symlink(downloads / "real", downloads / "lake");
             return downloads / "lake";
         },
         themeDomain, 403},
        {"folder pack with too many entries", folderOf([](const fs::path& dir) {
             // 499 files, the "more" folder, theme.json and bg_4k.jpg make 502; folders count as
             // entries here too.
             for (int i = 0; i < 499; ++i) {
                 writeFile(dir / "more" / std::to_string(i), "x");
             }
         }),
         themeDomain, 413, "Archive file count (502) exceeds the maximum limit (500)."},
        {"folder pack too large", folderOf([](const fs::path& dir) {
             // 250 * 1,048,576 + 1 = 262,144,001 bytes, so this file alone exceeds the limit. It
             // too is grown as a hole.
             writeFile(dir / "huge.bin", "");
             ::truncate((dir / "huge.bin").c_str(), 262'144'001);
         }),
         themeDomain, 413, "Archive size exceeds the 250 MB limit."},
        {"folder without theme.json",
         [](const fs::path& downloads) {
             writeFile(downloads / "empty" / "readme.txt", "hi");
             return downloads / "empty";
         },
         themeDomain, 400, "No theme.json file was found in the folder."},
        {"folder whose theme does not parse",
         [](const fs::path& downloads) {
             // The manifest exists, so the import gets past the 400 for a folder without one and
             // fails on its content.
             writeFile(downloads / "lake" / "theme.json", "{not json");
             return downloads / "lake";
         },
         themeDomain, 422, "Theme manifest (theme.json) or asset validation failed."},
        {"missing source", [](const fs::path& downloads) { return downloads / "gone.nimpack"; }, themeDomain,
         404, "The selected file could not be found."},
    };
}

TEST_F(ThemePackImport, HostilePacksWriteNothingAndLeaveNothing) {
    for (const HostileCase& test : hostileCases()) {
        SCOPED_TRACE(test.name);
        // The pack has to be complete before the snapshot, or its own files would appear as
        // changes.
        const fs::path source = test.make(packs_);
        const std::map<std::string, std::string> before = snapshot();

        const ThemePackResult<ThemeCartridge> result = ThemeCartridge::importThemePack(source);

        // std::get below needs the error alternative. A failure here ends the whole loop, so later
        // cases don't run.
        ASSERT_TRUE(std::holds_alternative<ThemePackError>(result));
        const ThemePackError& error = std::get<ThemePackError>(result);
        EXPECT_EQ(error.domain, test.domain) << error.localizedDescription;
        if (test.code != 0) {
            EXPECT_EQ(error.code, test.code) << error.localizedDescription;
        }
        if (!test.text.empty()) {
            EXPECT_EQ(error.localizedDescription, test.text);
        }
        // Comparing lists makes a failure print the paths concerned.
        EXPECT_EQ(changes(before, snapshot()), std::vector<std::string>{});
        EXPECT_TRUE(leftovers().empty());
        EXPECT_FALSE(fs::exists(testRoot() / "escaped.txt"));
        // Cases share the names "pack.nimpack" and "lake"; a leftover would mix with the next case
        // or make creating a link fail.
        fs::remove_all(packs_);
        fs::create_directories(packs_);
    }
}

TEST_F(ThemePackImport, ZipPackInstallsPrivately) {
    std::vector<Entry> list = themeEntries();
    list.push_back(folder("lake/img/"));
    // 0104777 is a regular file with the setuid bit and full permissions. None of that may be
    // carried over: it has to arrive as 0600.
    list.push_back(entry("lake/img/tool.sh", "#!/bin/sh\n", [](Entry& e) { e.unixMode = 0104777; }));
    // The "." and the doubled slash are harmless and get normalised, so the file lands in
    // lake/deep/notes.txt.
    list.push_back(entry("lake/./deep//notes.txt", "notes"));
    // Mac resource folders are skipped both inside the theme and at the top; they neither fail the
    // import nor get installed.
    list.push_back(entry("lake/__MACOSX/._theme.json", "fork"));
    list.push_back(entry("__MACOSX/lake/._bg_4k.jpg", "fork"));
    const fs::path pack = writePack("lake.nimpack", archiveOf(list));

    const ThemePackResult<ThemeCartridge> result = ThemeCartridge::importThemePack(pack);

    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(result))
        << std::get<ThemePackError>(result).localizedDescription;
    const ThemeCartridge& cartridge = std::get<ThemeCartridge>(result);
    EXPECT_EQ(cartridge.id, "lake");
    // Both sides are made canonical because one folder may be reached through differently spelled
    // paths.
    EXPECT_EQ(ThemeCartridge::canonicalPath(cartridge.folderURL),
              ThemeCartridge::canonicalPath(themes_ / "lake"));
    EXPECT_EQ(modeOf(themes_ / "lake"), 0700u);
    EXPECT_EQ(modeOf(themes_ / "lake" / "img"), 0700u);
    EXPECT_EQ(modeOf(themes_ / "lake" / "img" / "tool.sh"), 0600u);
    EXPECT_EQ(modeOf(themes_ / "lake" / "theme.json"), 0600u);
    EXPECT_TRUE(fs::exists(themes_ / "lake" / "deep" / "notes.txt"));
    EXPECT_FALSE(fs::exists(themes_ / "lake" / "__MACOSX"));
    EXPECT_TRUE(leftovers().empty());
}

// By code point the order is ".hidden", "B", "__MACOSX", "a". Hidden and Mac folders don't
// qualify, and upper-case B (66) comes before lower-case a (97), so B wins although a/ stands
// first in the archive.
TEST_F(ThemePackImport, RootIsTheFirstTopFolderByCodePoint) {
    std::vector<Entry> list;
    for (const std::string top : {"a/", "B/", ".hidden/", "__MACOSX/"}) {
        const std::string id = top == "a/" ? "from-a" : top == "B/" ? "from-b" : "from-hidden";
        for (Entry& e : themeEntries(top, id)) {
            list.push_back(std::move(e));
        }
    }
    const ThemePackResult<ThemeCartridge> result =
        ThemeCartridge::importThemePack(writePack("two.nimpack", archiveOf(list)));
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(result));
    EXPECT_EQ(std::get<ThemeCartridge>(result).id, "from-b");

    // With theme.json at the archive's root there is no top folder to choose, and the installed
    // folder is named after the id.
    const ThemePackResult<ThemeCartridge> flat =
        ThemeCartridge::importThemePack(writePack("flat.nimpack", archiveOf(themeEntries("", "flat"))));
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(flat));
    EXPECT_TRUE(fs::exists(themes_ / "flat" / "theme.json"));
}

TEST_F(ThemePackImport, ReplacesAnInstalledThemeAndDropsTheOldFiles) {
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(ThemeCartridge::importThemePack(
        writePack("v1.nimpack", archiveOf(themeEntries("lake/", "lake", "1.0.0"))))));
    // This file belongs to neither version. It disappears only if the folder is replaced as a
    // whole instead of being merged.
    writeFile(themes_ / "lake" / "old-only.txt", "old");

    std::vector<Entry> v2 = themeEntries("lake/", "lake", "2.0.0");
    const ThemePackResult<ThemeCartridge> result =
        ThemeCartridge::importThemePack(writePack("v2.nimpack", archiveOf(v2)));

    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(result));
    EXPECT_EQ(std::get<ThemeCartridge>(result).version, "2.0.0");
    EXPECT_FALSE(fs::exists(themes_ / "lake" / "old-only.txt"));
    EXPECT_TRUE(leftovers().empty());
    std::vector<std::string> installed;
    for (const auto& item : fs::directory_iterator(themes_)) {
        installed.push_back(item.path().filename().string());
    }
    // The exact list also rules out a set-aside copy of the old theme under any other name.
    EXPECT_EQ(installed, std::vector<std::string>{"lake"});
}

// Calls placeFolder directly to drive its acceptance callback. The new folder is put in place
// first, then the callback decides: false restores both folders, true completes the change.
TEST_F(ThemePackImport, RefusedReplacementKeepsTheOldTheme) {
    writeThemeFolder(themes_ / "lake", "lake", "1.0.0");
    const fs::path staged = themes_ / ".staging_lake_test";
    writeThemeFolder(staged, "lake", "2.0.0");

    // Stays 0 after a refusal, which is how a caller tells it from a failed system call.
    int error = 0;
    bool asked = false;
    const auto placement = theme_pack_files::placeFolder(
        staged, themes_ / "lake",
        [&] {
            asked = true;
            // Inside the callback the destination already holds the new version, so a check made
            // there sees the theme at its final path.
            EXPECT_NE(readText(themes_ / "lake" / "theme.json").find("2.0.0"), std::string::npos);
            return false;
        },
        error);

    EXPECT_TRUE(asked);
    EXPECT_EQ(placement, theme_pack_files::Placement::refused);
    EXPECT_EQ(error, 0);
    EXPECT_NE(readText(themes_ / "lake" / "theme.json").find("1.0.0"), std::string::npos);
    // The refused folder is back at its staging path, intact, which is why the next call can use
    // it again.
    EXPECT_NE(readText(staged / "theme.json").find("2.0.0"), std::string::npos);

    // Accepted, the old folder goes; into a free place, nothing is exchanged.
    EXPECT_EQ(theme_pack_files::placeFolder(
                  staged, themes_ / "lake", [] { return true; }, error),
              theme_pack_files::Placement::placed);
    EXPECT_NE(readText(themes_ / "lake" / "theme.json").find("2.0.0"), std::string::npos);
    EXPECT_FALSE(fs::exists(staged));
    // Staged afresh because the accepted placement used it up. Nothing exists at the destination
    // now, so a refusal has to empty that place again.
    writeThemeFolder(staged, "other");
    EXPECT_EQ(theme_pack_files::placeFolder(
                  staged, themes_ / "other", [] { return false; }, error),
              theme_pack_files::Placement::refused);
    EXPECT_FALSE(fs::exists(themes_ / "other"));
    EXPECT_TRUE(fs::exists(staged / "theme.json"));
}

TEST_F(ThemePackImport, FolderPacks) {
    const fs::path source = packs_ / "my-lake";
    // The folder is called "my-lake" but the id is "lake", and the id decides where it is
    // installed.
    writeThemeFolder(source, "lake");
    writeFile(source / "sub" / "notes.txt", "notes");
    ::chmod((source / "sub" / "notes.txt").c_str(), 0755);
    const ThemePackResult<ThemeCartridge> result = ThemeCartridge::importThemePack(source);
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(result));
    // The source was 0755; folder packs get the same private modes as archives.
    EXPECT_EQ(modeOf(themes_ / "lake" / "sub" / "notes.txt"), 0600u);
    // A folder pack is copied, so the user's original remains.
    EXPECT_TRUE(fs::exists(source / "theme.json"));

    // A folder without an acceptable id takes its own name.
    const fs::path unnamed = packs_ / "river";
    writeThemeFolder(unnamed, "");
    const ThemePackResult<ThemeCartridge> river = ThemeCartridge::importThemePack(unnamed);
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(river));
    EXPECT_TRUE(fs::exists(themes_ / "river" / "theme.json"));

    // The installed folder itself: nothing to copy.
    const auto before = snapshot();
    EXPECT_TRUE(std::holds_alternative<ThemeCartridge>(ThemeCartridge::importThemePack(themes_ / "lake")));
    // Source and destination are the same folder here. Replacing it with a copy of itself could
    // lose it, so the import has to succeed without touching anything.
    EXPECT_EQ(changes(before, snapshot()), std::vector<std::string>{});

    // A folder that holds the Themes folder.
    const fs::path support = themes_.parent_path();
    // Made a valid theme so that its position above the themes folder is the only reason for the
    // refusal. Copying it would mean copying the destination into itself.
    writeThemeFolder(support, "lake");
    const ThemePackResult<ThemeCartridge> parent = ThemeCartridge::importThemePack(support);
    ASSERT_TRUE(std::holds_alternative<ThemePackError>(parent));
    EXPECT_EQ(std::get<ThemePackError>(parent).code, 400);
    EXPECT_EQ(std::get<ThemePackError>(parent).localizedDescription,
              "Cannot use a parent directory of the themes folder as the source.");
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ThemePackImport, LinkedDestinationIsRefused) {
    const fs::path elsewhere = packs_ / "elsewhere";
    fs::create_directories(elsewhere);
    // The link sits where the theme would be installed. Following it would write the theme into
    // the other folder, so that folder must stay empty.
    fs::create_symlink(elsewhere, themes_ / "lake");
    const ThemePackResult<ThemeCartridge> result =
        ThemeCartridge::importThemePack(writePack("lake.nimpack", archiveOf(themeEntries())));
    ASSERT_TRUE(std::holds_alternative<ThemePackError>(result));
    EXPECT_EQ(std::get<ThemePackError>(result).code, 403);
    EXPECT_TRUE(fs::is_empty(elsewhere));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(ThemePackImport, NamedThemesFolderIsMadePrivate) {
    // The test creates neither this folder nor its parent, so the import has to make them.
    const fs::path named = testRoot() / "elsewhere" / "MyThemes";
    const ThemePackResult<ThemeCartridge> result =
        ThemeCartridge::importThemePack(writePack("lake.nimpack", archiveOf(themeEntries())), named);
    ASSERT_TRUE(std::holds_alternative<ThemeCartridge>(result)) << describe(result);
    // A folder given by the caller gets the same 0700 as the default one.
    EXPECT_EQ(modeOf(named), 0700u);
    EXPECT_TRUE(fs::exists(named / "lake" / "bg_4k.jpg"));
}

TEST_F(ThemePackImport, ErrorsSpeakTheActiveLanguage) {
    AppLocalization::shared().setPreference("de", false);
    // Both imports run while German is active; the text is fixed in the error when it is made, so
    // it can be checked after switching back.
    const ThemePackResult<ThemeCartridge> missing = ThemeCartridge::importThemePack(packs_ / "gone.nimpack");
    const ThemePackResult<ThemeCartridge> refused =
        ThemeCartridge::importThemePack(writePack("slip.nimpack", archiveOf({entry("../x", "y")})));
    // The language is shared by the whole process. It is reset before the first assertion because
    // a failing ASSERT returns at once and would leave later tests in German.
    AppLocalization::shared().setPreference("en", false);

    const auto german = app_locale::makeBundleAndValidationStrings(AppLanguage::de);
    ASSERT_TRUE(std::holds_alternative<ThemePackError>(missing));
    EXPECT_EQ(std::get<ThemePackError>(missing).localizedDescription, german.errSelectedFileNotFound);
    // Makes sure the German text really differs; otherwise the comparison above would pass with an
    // English message.
    EXPECT_NE(german.errSelectedFileNotFound, "The selected file could not be found.");
    ASSERT_TRUE(std::holds_alternative<ThemePackError>(refused));
    EXPECT_EQ(std::get<ThemePackError>(refused).localizedDescription, german.errArchiveSecurityBlocked);
}

} // namespace
