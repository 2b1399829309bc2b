#include "EngineTestSupport.h"

#include "engine/DroppedFiles.h"
#include "engine/ProgramEntry.h"
#include "platform/Base64.h"
#include "platform/Text.h"
#include "shared/link/StudioIPCCommand.h"
#include "tests/support/EngineProcess.h"

#include <QCoreApplication>

#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

fs::path home() {
    return platform::homeDirectory();
}

MusicTrackItem track(std::string id, std::optional<std::string> path) {
    MusicTrackItem item;
    item.id = std::move(id);
    item.filePath = std::move(path);
    return item;
}

// Records the imports instead of running them.
class OpeningDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    std::vector<fs::path> imported;
    void openThemeCartridge(const fs::path& url) override { imported.push_back(url); }
};

} // namespace

TEST(DroppedReferences, ResolveInOrderWithTheStagedFlag) {
    const fs::path link = home() / "link";
    fs::create_directories(link / "sub");
    const std::string bookmark = "bmk:" + platform::base64Encode("/music/Song.mp3");
    const std::vector<std::string> references = {
        "",
        "bmk:not base64!",
        "bmk:" + platform::base64Encode("relative/path"),
        "/elsewhere/a.png",
        bookmark,
        (link / "drop_stage_1.png").string(),
        (link / "sub" / "drop_stage_2.png").string(),
        (link / "other.png").string(),
        "/elsewhere/drop_stage_3.png",
        (link / "sub" / ".." / "drop_stage_4.png").string(),
        "BMK:" + platform::base64Encode("/x"),
    };
    const std::vector<ResolvedFileReference> expected = {
        {"/elsewhere/a.png", false},
        {"/music/Song.mp3", false},
        {link / "drop_stage_1.png", true},
        {link / "sub" / "drop_stage_2.png", false},
        {link / "other.png", false},
        {"/elsewhere/drop_stage_3.png", false},
        {link / "sub" / ".." / "drop_stage_4.png", true},
        {"BMK:" + platform::base64Encode("/x"), false},
    };
    EXPECT_EQ(resolveDroppedFileReferences(references, link), expected);
    EXPECT_TRUE(resolveDroppedFileReferences({}, link).empty());
}

TEST(DroppedReferences, StandardizedPathsAndTrackLookup) {
    EXPECT_EQ(standardizedPath(""), "");
    EXPECT_EQ(standardizedPath("/a/./b/../c/"), "/a/c");
    EXPECT_EQ(standardizedPath("/Music/Cafe\xCC\x81.mp3"), "/Music/Caf\xC3\xA9.mp3");

    const std::vector<MusicTrackItem> tracks = {track("none", std::nullopt), track("empty", ""),
                                                track("first", "/Music/Caf\xC3\xA9.mp3"),
                                                track("second", "/Music/./Caf\xC3\xA9.mp3")};
    EXPECT_FALSE(findMusicTrack("", tracks));
    EXPECT_EQ(findMusicTrack("/Music/x/../Cafe\xCC\x81.mp3", tracks)->id, "first");
    EXPECT_FALSE(findMusicTrack("/Music/other.mp3", tracks));
}

TEST(DroppedReferences, StagedCopiesAreDeletedOnlyInsideTheLinkFolder) {
    const fs::path link = home() / "link";
    const fs::path outside = home() / "outside";
    fs::create_directories(link);
    fs::create_directories(outside);
    writeFile(link / "drop_stage_a.png", "a");
    writeFile(link / "kept.png", "b");
    writeFile(outside / "drop_stage_b.png", "c");
    writeFile(outside / "drop_stage_target.png", "d");
    fs::create_symlink(outside / "drop_stage_target.png", link / "drop_stage_link.png");
    // A folder link that leads outside, and a link folder reached through a link.
    fs::create_directory_symlink(outside, link / "via");
    fs::create_directory_symlink(link, home() / "link-alias");

    EXPECT_FALSE(deleteStagedDropCopy(link / "kept.png", link));
    EXPECT_FALSE(deleteStagedDropCopy(outside / "drop_stage_b.png", link));
    EXPECT_FALSE(deleteStagedDropCopy(link / "drop_stage_link.png", link));
    EXPECT_FALSE(deleteStagedDropCopy(link / "via" / "drop_stage_b.png", link));
    EXPECT_FALSE(deleteStagedDropCopy(home() / "link-alias" / "drop_stage_a.png", home() / "link-alias"));
    EXPECT_FALSE(deleteStagedDropCopy(link / "drop_stage_missing.png", link));
    EXPECT_TRUE(fs::exists(link / "kept.png"));
    EXPECT_TRUE(fs::exists(outside / "drop_stage_b.png"));
    EXPECT_TRUE(fs::exists(outside / "drop_stage_target.png"));
    EXPECT_TRUE(fs::is_symlink(link / "drop_stage_link.png"));

    EXPECT_TRUE(deleteStagedDropCopy(link / "drop_stage_a.png", link));
    EXPECT_FALSE(fs::exists(link / "drop_stage_a.png"));
}

TEST(OpenedFiles, PacksWaitForTheLaunchThenOpenAtOnce) {
    // The held packs are opened from the event loop.
    int argc = 1;
    char name[] = "engine_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    freshDefaults()->set("NimbrelFirstRunOnboardedV1", true);
    const fs::path folder = home() / "opened";
    writeFile(folder / "First.NIMPACK", "x");
    writeFile(folder / "second.zip", "x");
    writeFile(folder / "notes.txt", "x");
    writeFile(folder / "Old.ravadazu", "x");
    fs::create_directories(folder / "A Theme");

    OpeningDelegate delegate(environmentWith({screen("A", 1)}));
    delegate.applicationOpenURLs({});
    delegate.applicationOpenURLs({folder / "First.NIMPACK", folder / "notes.txt", folder / "gone.nimpack",
                                  folder / "second.zip", folder / "A Theme"});
    EXPECT_TRUE(delegate.imported.empty());
    const std::vector<fs::path> held = {folder / "First.NIMPACK", folder / "second.zip", folder / "A Theme"};
    EXPECT_EQ(delegate.engineLifecycle().pendingOpenCartridgeURLs(), held);

    // The launch hands the held packs on for its next turn; one asked for after it opens at once.
    delegate.applicationDidFinishLaunching();
    EXPECT_TRUE(delegate.engineLifecycle().pendingOpenCartridgeURLs().empty());
    delegate.applicationOpenURLs({folder / "Old.ravadazu"});
    EXPECT_EQ(delegate.imported, (std::vector<fs::path>{folder / "Old.ravadazu"}));
    std::vector<fs::path> all = {folder / "Old.ravadazu"};
    all.insert(all.end(), held.begin(), held.end());
    EXPECT_TRUE(test_support::pumpUntil([&] { return delegate.imported.size() == all.size(); }));
    EXPECT_EQ(delegate.imported, all);
}

TEST(OpenedFiles, CommandLineNamesFilesAndFileURLs) {
    const std::vector<std::string> arguments = {
        "Nimbrel", "--open-studio",           "pack.nimpack",  "/abs/b.zip",
        "",        "file:///x/My%20Pack.zip", "http://x/y.zip"};
    EXPECT_EQ(openedFilesInArguments(arguments, "/work dir"),
              (std::vector<fs::path>{"/work dir/pack.nimpack", "/abs/b.zip", "/x/My Pack.zip"}));
    EXPECT_TRUE(openedFilesInArguments({"Nimbrel"}, "/").empty());
}

TEST(OpenedFiles, FileNamesTravelToTheRunningEngineByteForByte) {
    const struct {
        const char* what;
        std::string path;
        bool plain; // carried as the path itself
    } cases[] = {
        {"a UTF-8 path", "/home/u/Downloads/Caf\xC3\xA9 Pack.nimpack", true},
        {"a Latin-1 name", "/home/u/Downloads/caf\xE9.nimpack", false},
        {"a lone continuation byte", "/p/\x80.zip", false},
        {"a relative name that looks like the prefix", "b64:abc", false},
        {"a path of 5000 bytes", "/" + std::string(4999, 'a'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string reference = openedFileReference(c.path);
        EXPECT_EQ(reference == c.path, c.plain);
        EXPECT_TRUE(platform::isValidUtf8(reference));
        // Through the command's own encoding, as the bus carries it.
        const StudioIPCCommand command = makeStudioIPCCommand(OpenFilesArguments{{reference}});
        const std::optional<std::string> json = encodeStudioIPCCommand(command);
        ASSERT_TRUE(json);
        const std::optional<StudioIPCCommand> received = decodeStudioIPCCommand(*json);
        ASSERT_TRUE(received && received->stringArrayValue && received->stringArrayValue->size() == 1);
        EXPECT_EQ(openedFileFromReference(received->stringArrayValue->front()), fs::path(c.path));
    }
    // What an earlier second start sends, a plain path, still names its file; bad references none.
    EXPECT_EQ(openedFileFromReference("/x/y.zip"), fs::path("/x/y.zip"));
    EXPECT_FALSE(openedFileFromReference(""));
    EXPECT_FALSE(openedFileFromReference("b64:not base64!"));
    EXPECT_FALSE(openedFileFromReference("b64:"));
    // A file URL's escapes give the bytes they stand for.
    EXPECT_EQ(openedFilesInArguments({"Nimbrel", "file:///d/caf%E9.zip"}, "/"),
              (std::vector<fs::path>{"/d/caf\xE9.zip"}));
}

TEST(OpenedFiles, PathsThatCantBeLookedAtGoToTheImportToBeTold) {
    const fs::path folder = home() / "odd";
    fs::create_directories(folder);
    fs::create_symlink(folder / "b.nimpack", folder / "a.nimpack");
    fs::create_symlink(folder / "a.nimpack", folder / "b.nimpack");
    fs::path deep = folder;
    while (deep.native().size() <= 4200) {
        deep /= std::string(200, 'd');
    }
    EXPECT_TRUE(isThemePackCandidate(folder / "a.nimpack")) << "a loop of links";
    EXPECT_TRUE(isThemePackCandidate(deep / "pack.nimpack")) << "a path over 4096 bytes";
    EXPECT_FALSE(isThemePackCandidate(folder / "gone.nimpack"));
    EXPECT_FALSE(isThemePackCandidate(folder / "gone" / "pack.nimpack"));
}
