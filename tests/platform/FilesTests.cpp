#include "platform/Files.h"

#include "tests/platform/KillDuringWrite.h"

#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using platform::ReadStatus;

using test_support::modeOf;
using test_support::scratch;
using test_support::slurp;
using test_support::spit;

namespace {

std::vector<std::string> temporariesIn(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (platform::isAtomicWriteTemporaryName(e.path().filename().string())) {
            names.push_back(e.path().filename().string());
        }
    }
    return names;
}

void age(const fs::path& p, std::chrono::seconds by) {
    fs::last_write_time(p, fs::file_time_type::clock::now() - by);
}

TEST(AtomicWrite, ReplacesThePrivateFileAndLeavesNoTemporary) {
    const fs::path target = scratch("state.json");
    const mode_t old = ::umask(0);
    ASSERT_TRUE(platform::writeFileAtomically(target, "first"));
    ::umask(old);
    EXPECT_EQ(modeOf(target), 0600u);
    ASSERT_TRUE(platform::writeFileAtomically(target, "second, longer"));
    EXPECT_EQ(slurp(target), "second, longer");
    ASSERT_TRUE(platform::writeFileAtomically(target, ""));
    EXPECT_EQ(fs::file_size(target), 0u);
    EXPECT_TRUE(temporariesIn(target.parent_path()).empty());
}

TEST(AtomicWrite, NeverWritesThroughALink) {
    const fs::path elsewhere = scratch("elsewhere");
    fs::create_directory(elsewhere);
    const fs::path linkedFolder = scratch("linked");
    fs::create_directory_symlink(elsewhere, linkedFolder);
    EXPECT_FALSE(platform::writeFileAtomically(linkedFolder / "f", "x"));
    EXPECT_TRUE(fs::is_empty(elsewhere));

    // A link in the target's place is replaced; the file it named is untouched.
    const fs::path victim = elsewhere / "victim";
    spit(victim, "keep");
    const fs::path target = scratch("target");
    fs::create_symlink(victim, target);
    ASSERT_TRUE(platform::writeFileAtomically(target, "new"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(slurp(victim), "keep");

    EXPECT_FALSE(platform::writeFileAtomically(scratch("missing") / "f", "x"));
    spit(scratch("plain"), "x");
    EXPECT_FALSE(platform::writeFileAtomically(scratch("plain") / "f", "x"));
}

TEST(AtomicWrite, AKilledWriterLeavesTheOldFileOrTheNewOne) {
    const fs::path target = scratch("pond.json");
    const std::string before(70000, 'o');
    const std::string after(90000, 'n');
    for (platform::AtomicWriteStep step : killtest::kEveryStep) {
        ASSERT_TRUE(platform::writeFileAtomically(target, before));
        ASSERT_TRUE(killtest::killedDuringWrite(step, [&] { platform::writeFileAtomically(target, after); }));
        const std::string now = slurp(target);
        EXPECT_TRUE(now == (step == platform::AtomicWriteStep::renamed ? after : before))
            << "step " << static_cast<int>(step) << ": " << now.size() << " bytes";
    }
    // The killed writers' temporaries go with the next sweep once they are stale.
    const std::vector<std::string> left = temporariesIn(target.parent_path());
    EXPECT_EQ(left.size(), 2u);
    for (const std::string& name : left) {
        age(target.parent_path() / name, std::chrono::hours(1));
    }
    EXPECT_EQ(platform::sweepStaleTemporaries(target.parent_path()), 2u);
    EXPECT_TRUE(temporariesIn(target.parent_path()).empty());
    EXPECT_TRUE(slurp(target) == after);
}

TEST(AtomicCopy, StreamsARegularFileWithinTheCapAndNeverFollowsALink) {
    const fs::path source = scratch("picture.jpg");
    const std::string bytes(300000, 'p');
    spit(source, bytes);
    const fs::path target = scratch("copy.jpg");
    ASSERT_TRUE(platform::copyFileAtomically(source, target, bytes.size()));
    EXPECT_EQ(slurp(target), bytes);
    EXPECT_EQ(modeOf(target), 0600u);

    spit(target, "kept");
    EXPECT_FALSE(platform::copyFileAtomically(source, target, bytes.size() - 1));
    const fs::path link = scratch("link.jpg");
    fs::create_symlink(source, link);
    EXPECT_FALSE(platform::copyFileAtomically(link, target, bytes.size()));
    EXPECT_FALSE(platform::copyFileAtomically(scratch("missing.jpg"), target, bytes.size()));
    EXPECT_EQ(slurp(target), "kept");
    EXPECT_TRUE(temporariesIn(target.parent_path()).empty());
}

TEST(SafeRead, ReadsOnlyTheUsersRegularFilesWithinTheCap) {
    struct Case {
        const char* name;
        std::function<fs::path()> make;
        ReadStatus status;
    };
    const std::vector<Case> cases = {
        {"regular",
         [] {
             auto p = scratch("regular");
             spit(p, "hello");
             return p;
         },
         ReadStatus::ok},
        {"empty",
         [] {
             auto p = scratch("empty");
             spit(p, "");
             return p;
         },
         ReadStatus::ok},
        {"missing", [] { return scratch("missing"); }, ReadStatus::absent},
        {"below a file",
         [] {
             auto p = scratch("file");
             spit(p, "x");
             return p / "below";
         },
         ReadStatus::absent},
        {"folder",
         [] {
             auto p = scratch("folder");
             fs::create_directory(p);
             return p;
         },
         ReadStatus::notAFile},
        {"pipe",
         [] {
             auto p = scratch("pipe");
             ::mkfifo(p.c_str(), 0600);
             return p;
         },
         ReadStatus::notAFile},
        {"link to a pipe",
         [] {
             auto pipe = scratch("pipe2");
             ::mkfifo(pipe.c_str(), 0600);
             auto p = scratch("pipe-link");
             fs::create_symlink(pipe, p);
             return p;
         },
         ReadStatus::notAFile},
        {"link to a file",
         [] {
             auto target = scratch("target");
             spit(target, "hello");
             auto p = scratch("link");
             fs::create_symlink(target, p);
             return p;
         },
         ReadStatus::notAFile},
        {"too large",
         [] {
             auto p = scratch("large");
             spit(p, std::string(11, 'x'));
             return p;
         },
         ReadStatus::tooLarge},
        {"device", [] { return fs::path("/dev/null"); }, ReadStatus::notAFile},
    };
    for (const Case& c : cases) {
        const platform::ReadResult result = platform::readFileSafely(c.make(), 10);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(result.ok(), !result.bytes.empty() || std::string(c.name) == "empty") << c.name;
    }
    EXPECT_EQ(platform::readFileBytes(scratch("regular"), 5), "hello");
    EXPECT_FALSE(platform::readFileBytes(scratch("regular"), 4));
}

TEST(SafeRead, AnotherUsersFileNeedsTheCallersConsent) {
    if (::getuid() != 0) {
        GTEST_SKIP() << "changing a file's owner needs root";
    }
    const fs::path p = scratch("foreign");
    spit(p, "shared");
    ASSERT_EQ(::chown(p.c_str(), 12345, 12345), 0);
    EXPECT_EQ(platform::readFileSafely(p, 100).status, ReadStatus::notOurs);
    EXPECT_EQ(platform::readFileBytes(p, 100, platform::FileOwner::anyone), "shared");
}

TEST(SafeRead, PartsOfAnOpenedFile) {
    const fs::path p = scratch("header");
    spit(p, "0123456789");
    auto opened = platform::openFileSafely(p);
    ASSERT_TRUE(opened);
    EXPECT_EQ(opened->size, 10u);
    char part[4] = {};
    ASSERT_TRUE(platform::readExactly(*opened, 3, part, 4));
    EXPECT_EQ(std::string(part, 4), "3456");
    EXPECT_FALSE(platform::readExactly(*opened, 8, part, 4));
}

TEST(PrivateFolders, MadePrivateWhenOursAndLeftAloneOtherwise) {
    const fs::path nested = scratch("made") / "a" / "b";
    EXPECT_TRUE(platform::ensurePrivateDirectory(nested));
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(nested.parent_path()), 0700u);
    EXPECT_TRUE(platform::isPrivateDirectory(nested));

    const fs::path loose = scratch("loose");
    fs::create_directory(loose);
    ::chmod(loose.c_str(), 0755);
    EXPECT_FALSE(platform::isPrivateDirectory(loose));
    EXPECT_TRUE(platform::ensurePrivateDirectory(loose));
    EXPECT_EQ(modeOf(loose), 0700u);

    const fs::path real = scratch("real");
    fs::create_directory(real);
    ::chmod(real.c_str(), 0755);
    const fs::path link = scratch("link");
    fs::create_directory_symlink(real, link);
    EXPECT_FALSE(platform::ensurePrivateDirectory(link));
    EXPECT_FALSE(platform::isPrivateDirectory(link));
    EXPECT_EQ(modeOf(real), 0755u);

    const fs::path file = scratch("file");
    spit(file, "x");
    ::chmod(file.c_str(), 0644);
    EXPECT_FALSE(platform::ensurePrivateDirectory(file));
    EXPECT_EQ(modeOf(file), 0644u);
}

TEST(TemporarySweep, RemovesOnlyOurOwnStaleTemporaries) {
    const fs::path dir = scratch("folder");
    fs::create_directories(dir);
    const fs::path stale = dir / ".koi_pond_main.json.tmp.0123456789abcdef";
    const fs::path young = dir / ".koi_pond_main.json.tmp.fedcba9876543210";
    const fs::path notOurs = dir / ".notes.tmp.0123";
    const fs::path plain = dir / "koi_pond_main.json";
    for (const fs::path& p : {stale, young, notOurs, plain}) {
        spit(p, "x");
    }
    const fs::path linked = dir / ".linked.tmp.00112233445566aa";
    fs::create_symlink(plain, linked);
    for (const fs::path& p : {stale, notOurs, plain}) {
        age(p, std::chrono::hours(2));
    }
    EXPECT_EQ(platform::sweepStaleTemporaries(dir), 1u);
    EXPECT_FALSE(fs::exists(stale));
    for (const fs::path& p : {young, notOurs, plain, linked}) {
        EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
    }

    // A folder reached through a link is not swept.
    const fs::path viaLink = scratch("via-link");
    fs::create_directory_symlink(dir, viaLink);
    age(young, std::chrono::hours(2));
    EXPECT_EQ(platform::sweepStaleTemporaries(viaLink), 0u);
    EXPECT_TRUE(fs::exists(young));
}

TEST(Resources, LieBesideTheExecutable) {
    EXPECT_EQ(platform::resourcesDirectoryFor("/opt/nimbrel/bin/Nimbrel"),
              fs::path("/opt/nimbrel/share/nimbrel"));
    EXPECT_EQ(platform::resourcesDirectoryFor(""), fs::path());
    const fs::path exe = platform::executablePath();
    ASSERT_TRUE(exe.is_absolute());
    EXPECT_EQ(platform::resourcesDirectory(), (exe.parent_path().parent_path() / "share" / "nimbrel"));
}

} // namespace
