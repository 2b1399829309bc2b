#include "platform/Folders.h"
#include "studio/StudioFileStaging.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test_support::modeOf;
using test_support::scratch;
using test_support::slurp;
using test_support::spit;

fs::path stagedOrFail(const StagingResult& result) {
    if (const auto* error = std::get_if<FileStagingError>(&result)) {
        ADD_FAILURE() << "staging failed: " << error->localizedDescription(AppLanguage::en);
        return {};
    }
    return std::get<fs::path>(result);
}

FileStagingError errorOf(const StagingResult& result) {
    const auto* error = std::get_if<FileStagingError>(&result);
    EXPECT_NE(error, nullptr) << "staging succeeded";
    return error ? *error : FileStagingError{};
}

TEST(StagedNameHash, KnownVectorsAndComposition) {
    EXPECT_EQ(stagedNameHash("abc"), "e25ef552");
    EXPECT_EQ(stagedNameHash(""), "4fd0bfc1");
    // The decomposed and the composed spelling of one path hash alike.
    EXPECT_EQ(stagedNameHash("/m/Cafe\xCC\x81.mp3"), stagedNameHash("/m/Caf\xC3\xA9.mp3"));
    EXPECT_NE(stagedNameHash("/m/a.mp3"), stagedNameHash("/m/b.mp3"));
}

TEST(StageImportedFile, CopiesPrivatelyUnderTheHashedComposedName) {
    const fs::path source = scratch("Cafe\xCC\x81 rain.mp3");
    spit(source, "sound bytes");
    const fs::path staged = stagedOrFail(stageImportedFile(source, kStagedMusicFolder));
    const fs::path folder = platform::supportDirectory() / "UserMusic";
    EXPECT_EQ(staged, folder / (stagedNameHash(fs::absolute(source).lexically_normal().string()) +
                                "_Caf\xC3\xA9 rain.mp3"));
    EXPECT_EQ(slurp(staged), "sound bytes");
    EXPECT_EQ(modeOf(staged), 0600u);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(platform::supportDirectory()), 0700u);

    // Again from the same source: the one copy is replaced.
    spit(source, "newer bytes");
    EXPECT_EQ(stagedOrFail(stageImportedFile(source, kStagedMusicFolder)), staged);
    EXPECT_EQ(slurp(staged), "newer bytes");
    std::size_t copies = 0;
    for (const auto& entry : fs::directory_iterator(folder)) {
        copies += entry.path().filename().string().ends_with("rain.mp3") ? 1 : 0;
    }
    EXPECT_EQ(copies, 1u);

    // A file that already lies in the folder is taken as it is.
    EXPECT_EQ(stagedOrFail(stageImportedFile(staged, kStagedMusicFolder)), staged);
}

TEST(StageImportedFile, RefusesSourcesThatAreNoReadableFile) {
    const fs::path real = scratch("real.mp3");
    spit(real, "x");
    const fs::path link = scratch("link.mp3");
    fs::create_symlink(real, link);
    const fs::path folder = scratch("album.mp3");
    fs::create_directories(folder);
    const fs::path locked = scratch("locked.mp3");
    spit(locked, "x");
    ::chmod(locked.c_str(), 0200);

    struct Case {
        const char* what;
        fs::path source;
        FileStagingError::Kind kind;
        std::string name;
    } cases[] = {
        {"link", link, FileStagingError::Kind::posixOpenFailed, "link.mp3"},
        {"folder", folder, FileStagingError::Kind::sourceNotFoundOrUnreadable, "album.mp3"},
        {"missing", scratch("gone.mp3"), FileStagingError::Kind::posixOpenFailed, "gone.mp3"},
        {"empty name", fs::path("/"), FileStagingError::Kind::invalidFileName, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const FileStagingError error = errorOf(stageImportedFile(c.source, kStagedMusicFolder));
        EXPECT_EQ(error.kind, c.kind);
        EXPECT_EQ(error.name, c.name);
    }
    // Unreadable for the user (root reads everything, so only where permissions hold).
    if (::geteuid() != 0) {
        const FileStagingError error = errorOf(stageImportedFile(locked, kStagedMusicFolder));
        EXPECT_EQ(error.kind, FileStagingError::Kind::posixOpenFailed);
        // The description names the file, never the system error.
        EXPECT_EQ(error.localizedDescription(AppLanguage::en),
                  "The source file could not be read or does not exist (locked.mp3).");
    }
    EXPECT_EQ(errorOf(stageImportedFile(link, kStagedMusicFolder)).localizedDescription(AppLanguage::en),
              "The source file could not be read or does not exist (link.mp3).");
}

TEST(StageImportedFile, AFolderAtTheTargetNameIsLeftAlone) {
    const fs::path source = scratch("song.flac");
    spit(source, "x");
    const fs::path target = platform::supportDirectory() / "UserMusic" /
                            (stagedNameHash(fs::absolute(source).lexically_normal().string()) + "_song.flac");
    fs::create_directories(target / "inside");
    const FileStagingError error = errorOf(stageImportedFile(source, kStagedMusicFolder));
    EXPECT_EQ(error.kind, FileStagingError::Kind::copyFailed);
    EXPECT_EQ(error.localizedDescription(AppLanguage::en), std::strerror(EEXIST));
    EXPECT_TRUE(fs::is_directory(target / "inside"));
}

TEST(StageImportedFile, AnotherSourcesCopyUnderTheSameNameIsNeverReplaced) {
    // A copy that some other source left under the name this source hashes to.
    const fs::path source = scratch("theme.mp3");
    spit(source, "mine");
    const fs::path folder = platform::supportDirectory() / "SoundFonts";
    const fs::path taken =
        folder / (stagedNameHash(fs::absolute(source).lexically_normal().string()) + "_theme.mp3");
    spit(taken, "someone else's");

    const fs::path staged = stagedOrFail(stageImportedFile(source, kStagedSoundFontFolder));
    EXPECT_NE(staged, taken);
    EXPECT_EQ(slurp(taken), "someone else's");
    EXPECT_EQ(slurp(staged), "mine");
    // The source keeps its own name from then on.
    spit(source, "mine again");
    EXPECT_EQ(stagedOrFail(stageImportedFile(source, kStagedSoundFontFolder)), staged);
    EXPECT_EQ(slurp(staged), "mine again");
    EXPECT_EQ(slurp(taken), "someone else's");
}

} // namespace
