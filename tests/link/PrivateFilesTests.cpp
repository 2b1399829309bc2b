#include "shared/link/IPCFiles.h"

#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

fs::path scratch(const std::string& name) {
    fs::path dir = fs::path(testing::TempDir()) / "private-files";
    fs::create_directories(dir);
    fs::path path = dir / name;
    fs::remove_all(path);
    return path;
}

void writeBytes(const fs::path& path, std::size_t count) {
    std::ofstream out(path, std::ios::binary);
    std::string chunk(64 * 1024, 'x');
    while (count > 0) {
        std::size_t n = std::min(count, chunk.size());
        out.write(chunk.data(), static_cast<std::streamsize>(n));
        count -= n;
    }
}

mode_t modeOf(const fs::path& path) {
    struct stat st {};
    lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

struct ReadCase {
    const char* name;
    std::function<fs::path()> make;
    bool readable;
};

TEST(PrivateFiles, ReadsOnlyOwnedRegularFilesWithinTheSizeLimits) {
    const std::vector<ReadCase> cases = {
        {"one byte",
         [] {
             auto p = scratch("one");
             writeBytes(p, 1);
             return p;
         },
         true},
        {"exactly 16 MiB",
         [] {
             auto p = scratch("max");
             writeBytes(p, kMaxPrivateFileBytes);
             return p;
         },
         true},
        {"empty",
         [] {
             auto p = scratch("empty");
             writeBytes(p, 0);
             return p;
         },
         false},
        {"16 MiB + 1",
         [] {
             auto p = scratch("over");
             writeBytes(p, kMaxPrivateFileBytes + 1);
             return p;
         },
         false},
        {"absent", [] { return scratch("absent"); }, false},
        {"directory",
         [] {
             auto p = scratch("dir");
             fs::create_directory(p);
             return p;
         },
         false},
        {"named pipe",
         [] {
             auto p = scratch("pipe");
             mkfifo(p.c_str(), 0600);
             return p;
         },
         false},
        {"symbolic link to a valid file",
         [] {
             auto target = scratch("target");
             writeBytes(target, 32);
             auto link = scratch("link");
             fs::create_symlink(target, link);
             return link;
         },
         false},
    };
    for (const ReadCase& c : cases) {
        fs::path path = c.make();
        std::optional<std::string> bytes = readPrivateFile(path);
        EXPECT_EQ(bytes.has_value(), c.readable) << c.name;
        if (bytes) {
            EXPECT_EQ(bytes->size(), fs::file_size(path)) << c.name;
        }
    }
}

TEST(PrivateFiles, RefusesAFileOfAnotherOwnerWhateverItsMode) {
    if (getuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    fs::path path = scratch("foreign");
    writeBytes(path, 32);
    ASSERT_EQ(chown(path.c_str(), 12345, 12345), 0);
    chmod(path.c_str(), 0644);
    EXPECT_FALSE(readPrivateFile(path));
}

TEST(PrivateFiles, WritesAtomicallyWithPrivateModeOverLeftovers) {
    fs::path dir = scratch("atomic");
    fs::path target = dir / "file.json";
    ASSERT_TRUE(writePrivateFileAtomically("first", target));
    // A crashed writer's temporary file stays and does not stop the next write.
    std::ofstream(dir / ".file.json.tmp.1.2") << "junk";
    ASSERT_TRUE(writePrivateFileAtomically("second", target));
    EXPECT_EQ(readPrivateFile(target), "second");
    EXPECT_EQ(modeOf(target), 0600);
    EXPECT_EQ(modeOf(dir), 0700);
    EXPECT_TRUE(fs::exists(dir / ".file.json.tmp.1.2"));

    ASSERT_TRUE(writePrivateFileAtomically("", dir / "empty"));
    EXPECT_EQ(fs::file_size(dir / "empty"), 0u);
    std::ofstream(dir / "not-a-dir") << "x";
    EXPECT_FALSE(writePrivateFileAtomically("x", dir / "not-a-dir" / "f"));
}

TEST(PrivateFiles, EnsurePrivateDirectoryFixesOwnFoldersAndLeavesOthersAlone) {
    fs::path loose = scratch("loose");
    fs::create_directory(loose);
    chmod(loose.c_str(), 0755);
    ensurePrivateDirectory(loose);
    EXPECT_EQ(modeOf(loose), 0700);

    fs::path nested = scratch("made") / "a" / "b";
    ensurePrivateDirectory(nested);
    EXPECT_TRUE(fs::is_directory(nested));
    EXPECT_EQ(modeOf(nested), 0700);

    fs::path file = scratch("plain-file");
    writeBytes(file, 3);
    chmod(file.c_str(), 0644);
    ensurePrivateDirectory(file);
    EXPECT_TRUE(fs::is_regular_file(file));
    EXPECT_EQ(modeOf(file), 0644);

    fs::path real = scratch("real-dir");
    fs::create_directory(real);
    chmod(real.c_str(), 0755);
    fs::path link = scratch("dir-link");
    fs::create_directory_symlink(real, link);
    ensurePrivateDirectory(link);
    EXPECT_EQ(modeOf(real), 0755);
}

TEST(PrivateFiles, FirstResolutionRemovesOldSnapshotsOnly) {
    EXPECT_EXIT(
        {
            fs::path caches = platform::cachesDirectory();
            std::ofstream(caches / "studio_snapshot_v2.json") << "{}";
            std::ofstream(caches / "studio_snapshot_v1.json") << "{}";
            bool removed = ipcDirectoryURL() == caches && !fs::exists(caches / "studio_snapshot_v2.json") &&
                           !fs::exists(caches / "studio_snapshot_v1.json");
            std::ofstream(caches / "studio_snapshot_v2.json") << "{}";
            ipcDirectoryURL();
            bool kept = fs::exists(caches / "studio_snapshot_v2.json");
            std::exit(removed && kept &&
                              (fs::status(caches).permissions() & fs::perms::all) == fs::perms::owner_all
                          ? 0
                          : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(PrivateFiles, NonceAndDigestTexts) {
    std::string a = makeIPCNonce();
    EXPECT_EQ(a.size(), 32u);
    EXPECT_EQ(a.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(a, makeIPCNonce());
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    std::int64_t before = uptimeMilliseconds();
    usleep(20'000);
    EXPECT_GE(uptimeMilliseconds() - before, 19);
}
