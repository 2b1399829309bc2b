/*
 * Tests that commands, state snapshots and small notices survive a round trip through signed
 * notifications. Send functions post into a RecordingCenter, and the tests pass the recorded
 * userInfo straight to the matching receive or decode function. Payloads up to
 * kIPCInlineLimitBytes travel inside the message; larger ones go to a file that the message names
 * or vouches for by hash. Accepting a message uses it up, so the order of checks matters: a second
 * decode of the same userInfo is expected to fail. The tests also share real files, namely the
 * session key, the spill folder and the snapshot with its signature, so several begin by removing
 * or replacing what is there.
 */
#include "RecordingCenter.h"

#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "shared/link/IPCFiles.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

namespace fs = std::filesystem;

namespace {

const std::string& text(const platform::NotificationUserInfo& info, const char* key) {
    return std::get<std::string>(info.at(key));
}

// Builds a command whose encoding is exactly the given number of bytes. The empty string is set
// first so that the measured size already covers that field, and each 'p' then adds one byte
// because it needs no JSON escaping. If the empty form took 40 bytes, a request for 100 would add
// 60 letters. The request must not be smaller than the empty form, or the unsigned subtraction
// wraps.
StudioIPCCommand commandOfSize(std::size_t bytes) {
    StudioIPCCommand command;
    command.action = "importFiles";
    command.stringValue = "";
    command.stringValue = std::string(bytes - encodeStudioIPCCommand(command)->size(), 'p');
    return command;
}

// Works like commandOfSize, but pads a folder path. The list already holds one empty path when it
// is measured, so its quotes are counted and only the letters are added.
StudioStateSnapshot snapshotOfSize(std::size_t bytes) {
    StudioStateSnapshot snapshot;
    snapshot.musicRepeatMode = MusicRepeatMode::loopOne;
    snapshot.themeFolderPaths = {""};
    snapshot.themeFolderPaths[0] = std::string(bytes - encodeStudioStateSnapshot(snapshot)->size(), 't');
    return snapshot;
}

// The playlist entry carries a bookmark, so a snapshot from here comes back equal to
// sanitizedForIPC(snapshot) rather than to itself. Passing kIPCInlineLimitBytes as padding pushes
// the encoding over the inline limit, since the other fields add to it.
StudioStateSnapshot snapshotNamed(const std::string& themeId, std::size_t padding = 0) {
    StudioStateSnapshot snapshot;
    snapshot.activeThemeId = themeId;
    snapshot.themeFolderPaths = {std::string(padding, 'f')};
    snapshot.musicPlaylist = {{"user:1", "Mine", MusicTrackKind::audioFile, "/m.mp3", std::string("bmk"), 3}};
    return snapshot;
}

// Makes the session key unobtainable while alive: the key's path is taken by a folder.
struct NoSessionKey {
    NoSessionKey() {
        fs::remove(sessionKeyFileURL());
        fs::create_directory(sessionKeyFileURL());
    }
    // Removes the empty folder so that a key file can be created at the path again. The key
    // deleted by the constructor is not put back, so messages signed before this object existed
    // should not be expected to verify afterwards.
    ~NoSessionKey() { fs::remove(sessionKeyFileURL()); }
};

// Counts every entry in the folder, whatever its name, so compare it with an earlier count rather
// than with a fixed number.
std::size_t spillFileCount() {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(spillDirectoryURL())) {
        ++count;
    }
    return count;
}

} // namespace

TEST(CommandChannel, InlineUpToTheLimitSpilledAbove) {
    RecordingCenter center;
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes));
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 1));
    ASSERT_EQ(center.posted.size(), 2u);
    EXPECT_EQ(center.posted[0].name, kStudioIPCCommandNotification);
    EXPECT_EQ(text(center.posted[0].userInfo, "json").size(), kIPCInlineLimitBytes);
    EXPECT_FALSE(center.posted[1].userInfo.contains("json"));
    const std::string spillName = text(center.posted[1].userInfo, "spillFile");
    EXPECT_TRUE(spillName.starts_with("cmd_" + std::to_string(getpid()) + "_"));
    // Has to be checked before the message is received, because receiving deletes the file.
    EXPECT_TRUE(fs::exists(spillDirectoryURL() / spillName));

    EXPECT_EQ(receiveCommand(center.posted[0].userInfo), commandOfSize(kIPCInlineLimitBytes));
    EXPECT_EQ(receiveCommand(center.posted[1].userInfo), commandOfSize(kIPCInlineLimitBytes + 1));
    EXPECT_FALSE(fs::exists(spillDirectoryURL() / spillName)) << "spill file removed after reading";
    EXPECT_FALSE(receiveCommand(center.posted[0].userInfo)) << "replayed";
}

TEST(CommandChannel, BadSpillMessagesAreDroppedSafely) {
    // The real key gives the handmade messages below valid signatures, so a refusal must come from
    // the file name or the contents.
    std::optional<SessionKey> key = loadSessionKey();
    ASSERT_TRUE(key);
    // A file another name would point at, outside the "cmd_" names.
    std::ofstream(spillDirectoryURL() / "other.json") << R"({"action":"x"})";
    // The first two names have the "cmd_" prefix but contain a slash, and the third lacks the
    // prefix. The hash matches the contents of other.json, which leaves the name as the reason to
    // refuse.
    for (const std::string name : {"cmd_../other.json", "cmd_a/b.json", "other.json"}) {
        const std::string hash = sha256Hex(R"({"action":"x"})");
        platform::NotificationUserInfo info =
            signIPCEnvelope(kStudioIPCCommandNotification, "cmdSpill:" + name + ":" + hash,
                            {{"spillFile", name}, {"spillHash", hash}}, *key);
        EXPECT_FALSE(receiveCommand(info)) << name;
    }
    EXPECT_TRUE(fs::exists(spillDirectoryURL() / "other.json")) << "never read or deleted";

    RecordingCenter center;
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 10));
    const std::string changed = text(center.posted[0].userInfo, "spillFile");
    // One trailing space would still be valid JSON, so this shows that the hash covers the exact
    // bytes. Unlike a bad name, a bad hash does lead to the file being removed.
    std::ofstream(spillDirectoryURL() / changed, std::ios::app) << " ";
    EXPECT_FALSE(receiveCommand(center.posted[0].userInfo)) << "hash mismatch";
    EXPECT_FALSE(fs::exists(spillDirectoryURL() / changed));

    // A genuine spill of JSON without "action": the file is removed, the command dropped.
    const std::string body = R"({"stringValue":")" + std::string(kIPCInlineLimitBytes, 'z') + "\"}";
    const std::string name = "cmd_1_" + makeIPCNonce() + ".json";
    ASSERT_TRUE(writePrivateFileAtomically(body, spillDirectoryURL() / name));
    const std::string hash = sha256Hex(body);
    platform::NotificationUserInfo info =
        signIPCEnvelope(kStudioIPCCommandNotification, "cmdSpill:" + name + ":" + hash,
                        {{"spillFile", name}, {"spillHash", hash}}, *key);
    EXPECT_FALSE(receiveCommand(info));
    EXPECT_FALSE(fs::exists(spillDirectoryURL() / name));

    // A spill whose envelope fails keeps its file (until it ages out).
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 10));
    // This is a copy, so the recorded message keeps its own signature. The file name in a message
    // that fails verification must not be acted on, which is why the file is still there
    // afterwards.
    platform::NotificationUserInfo forged = center.posted.back().userInfo;
    forged["sig"] = std::string(64, '0');
    EXPECT_FALSE(receiveCommand(forged));
    EXPECT_TRUE(fs::exists(spillDirectoryURL() / text(forged, "spillFile")));
}

TEST(CommandChannel, StaleSpillFilesAreRemovedWhenNewOnesAreWritten) {
    const fs::path old = spillDirectoryURL() / "cmd_1_old.json";
    const fs::path leftover = spillDirectoryURL() / ".cmd_1_x.json.tmp.1.2";
    const fs::path recent = spillDirectoryURL() / "cmd_1_recent.json";
    for (const fs::path& p : {old, leftover, recent}) {
        // The temporary stream closes at the end of the statement, so no late flush can reset the
        // write times set below.
        std::ofstream(p) << "{}";
    }
    // The sweep covers finished spills and hidden temporary files alike. The test fixes 121
    // seconds as stale and a file just written as fresh, and leaves the exact cutoff between them
    // open.
    for (const fs::path& p : {old, leftover}) {
        fs::last_write_time(p, fs::file_time_type::clock::now() - std::chrono::seconds(121));
    }
    RecordingCenter center;
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 1));
    EXPECT_FALSE(fs::exists(old));
    EXPECT_FALSE(fs::exists(leftover));
    EXPECT_TRUE(fs::exists(recent));
    EXPECT_TRUE(fs::exists(spillDirectoryURL() / text(center.posted[0].userInfo, "spillFile")));
}

TEST(CommandChannel, ASpillFolderThatIsALinkIsNeverSwept) {
    const fs::path spill = spillDirectoryURL();
    // TMPDIR must be set, because a path cannot be built from a null pointer.
    const fs::path elsewhere = fs::path(std::getenv("TMPDIR")) / "elsewhere";
    fs::create_directories(elsewhere);
    const fs::path old = elsewhere / "cmd_1_old.json";
    std::ofstream(old) << "{}";
    fs::last_write_time(old, fs::file_time_type::clock::now() - std::chrono::hours(1));
    // The real folder has to go first, since a link cannot be created over an existing path.
    fs::remove_all(spill);
    fs::create_directory_symlink(elsewhere, spill);

    RecordingCenter center;
    sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 1));
    // Called directly as well, because the send above posts nothing and may have stopped before
    // reaching a sweep.
    pruneStaleSpillFiles();
    EXPECT_TRUE(fs::exists(old));
    EXPECT_TRUE(center.posted.empty());
    // Removes the link itself and leaves its target, so that later spills can have a real folder
    // again.
    fs::remove(spill);
}

TEST(StateChannel, InlineUpToTheLimitSpilledAboveWithoutBookmarks) {
    RecordingCenter center;
    StudioStateSnapshot small = snapshotOfSize(kIPCInlineLimitBytes);
    StudioStateSnapshot large = snapshotOfSize(kIPCInlineLimitBytes + 1);
    publishState(center, small, false);
    publishState(center, large, false);
    ASSERT_EQ(center.posted.size(), 2u);
    EXPECT_EQ(text(center.posted[0].userInfo, "json").size(), kIPCInlineLimitBytes);
    EXPECT_FALSE(center.posted[1].userInfo.contains("json"));
    // State spills share the one snapshot file instead of getting a file each. The large snapshot
    // is therefore published last, so that the file still matches its hash when it is decoded
    // below.
    EXPECT_EQ(text(center.posted[1].userInfo, "spillHash"), sha256Hex(*readPrivateFile(snapshotFileURL())));
    EXPECT_EQ(decodeStateNotification(center.posted[0].userInfo), small);
    EXPECT_EQ(decodeStateNotification(center.posted[1].userInfo), large);

    StudioStateSnapshot withBookmark = snapshotNamed("koi");
    publishState(center, withBookmark, false);
    EXPECT_EQ(text(center.posted[2].userInfo, "json").find("bookmarkData"), std::string::npos);
    EXPECT_EQ(decodeStateNotification(center.posted[2].userInfo), sanitizedForIPC(withBookmark));
    EXPECT_FALSE(decodeStateNotification(center.posted[2].userInfo)) << "replayed";

    // A spilled state whose file changed since is dropped; the file stays.
    publishState(center, snapshotNamed("big", kIPCInlineLimitBytes), false);
    // Replaces the shared file, so the hash in the fourth message no longer matches. The file must
    // stay because it is also the saved snapshot that loadDiskSnapshot reads.
    writeSnapshotToDisk(snapshotNamed("other"));
    EXPECT_FALSE(decodeStateNotification(center.posted[3].userInfo));
    EXPECT_TRUE(fs::exists(snapshotFileURL()));
}

TEST(StateChannel, DiskSnapshotIsReadOnlyWithAMatchingSignature) {
    fs::remove(snapshotFileURL());
    EXPECT_FALSE(loadDiskSnapshot());
    StudioStateSnapshot snapshot = snapshotNamed("koi");
    writeSnapshotToDisk(snapshot);
    EXPECT_EQ(loadDiskSnapshot(), sanitizedForIPC(snapshot));

    const std::string bytes = *readPrivateFile(snapshotFileURL());
    std::string signature = *readPrivateFile(snapshotSignatureFileURL());
    EXPECT_EQ(signature.size(), 32u);
    // Flipping one bit keeps the length at 32 bytes, so the refusal depends on the signature's
    // value and not its size.
    signature[0] = static_cast<char>(signature[0] ^ 1);
    ASSERT_TRUE(writePrivateFileAtomically(signature, snapshotSignatureFileURL()));
    EXPECT_FALSE(loadDiskSnapshot()) << "wrong signature";
    fs::remove(snapshotSignatureFileURL());
    EXPECT_FALSE(loadDiskSnapshot()) << "unsigned";

    // A spilled publish keeps file and signature together.
    RecordingCenter center;
    StudioStateSnapshot big = snapshotNamed("big", kIPCInlineLimitBytes);
    // The signature file was deleted just above, so a successful load proves that this publish
    // wrote a new one.
    publishState(center, big, true);
    EXPECT_EQ(loadDiskSnapshot(), sanitizedForIPC(big));

    StudioStateSnapshot broken = snapshot;
    // JSON has no form for NaN, so this snapshot cannot be encoded. Both routes must then leave
    // the earlier big snapshot on disk, and the single post counted below is the one for big.
    broken.musicPositionSeconds = NAN;
    publishState(center, broken, true);
    writeSnapshotToDisk(broken);
    waitForSnapshotDiskWrites();
    EXPECT_EQ(center.posted.size(), 1u) << "nothing posted";
    EXPECT_EQ(loadDiskSnapshot(), sanitizedForIPC(big)) << "nothing written";
}

TEST(StateChannel, BackgroundCopiesCoalesceAndNeverOverwriteNewerOnes) {
    for (int i = 0; i < 10; ++i) {
        scheduleSnapshotDiskWrite(snapshotNamed("burst" + std::to_string(i)));
    }
    waitForSnapshotDiskWrites();
    EXPECT_EQ(loadDiskSnapshot()->activeThemeId, "burst9");

    // The queued copy is older than the synchronous write that follows. Waiting gives it every
    // chance to land late, and it still must not replace the newer state.
    scheduleSnapshotDiskWrite(snapshotNamed("pending"));
    writeSnapshotToDisk(snapshotNamed("synchronous"));
    waitForSnapshotDiskWrites();
    EXPECT_EQ(loadDiskSnapshot()->activeThemeId, "synchronous");

    // Background copies racing spilled publishes: each spill stays readable and the newest wins.
    RecordingCenter center;
    // Both calls in a round target the same file. If the older background copy landed after the
    // spill, the hash would no longer match and the decode would return nothing. Repeating it 150
    // times gives the two writers many chances to overlap.
    for (int i = 0; i < 150; ++i) {
        scheduleSnapshotDiskWrite(snapshotNamed("background" + std::to_string(i), kIPCInlineLimitBytes));
        publishState(center, snapshotNamed("spill" + std::to_string(i), kIPCInlineLimitBytes), false);
        std::optional<StudioStateSnapshot> got = decodeStateNotification(center.posted.back().userInfo);
        ASSERT_TRUE(got) << i;
        EXPECT_EQ(got->activeThemeId, "spill" + std::to_string(i));
    }
    waitForSnapshotDiskWrites();
    EXPECT_EQ(loadDiskSnapshot()->activeThemeId, "spill149");
}

TEST(LinkChannels, NothingIsSentOrAcceptedWithoutASessionKey) {
    RecordingCenter center;
    std::optional<SessionKey> key = loadSessionKey();
    ASSERT_TRUE(key);
    // Signed while the key still exists, so its refusal inside the block comes from the missing
    // key and not from a bad message.
    platform::NotificationUserInfo genuine = signIPCEnvelope(kStudioIPCQuitNotification, "quit", {}, *key);
    const std::size_t spills = spillFileCount();
    // Cleared beforehand so that a signature found at the end could only have been written without
    // a key.
    fs::remove(snapshotSignatureFileURL());
    {
        NoSessionKey noKey;
        sendCommand(center, commandOfSize(kIPCInlineLimitBytes + 1));
        publishState(center, snapshotNamed("koi"), true);
        postQuitNotice(center);
        EXPECT_FALSE(verifyQuitNotice(genuine));
        writeSnapshotToDisk(snapshotNamed("unsigned"));
        waitForSnapshotDiskWrites();
    }
    EXPECT_TRUE(center.posted.empty());
    EXPECT_EQ(spillFileCount(), spills);
    // Without a key the snapshot file is left with no signature beside it, a state that
    // loadDiskSnapshot refuses.
    EXPECT_TRUE(fs::exists(snapshotFileURL()));
    EXPECT_FALSE(fs::exists(snapshotSignatureFileURL()));
}

TEST(Notices, PayloadsAndDecoding) {
    RecordingCenter center;
    postFocusRequest(center, false);
    postQuitNotice(center);
    // The signed text joins its fields with '|', so an error message containing that character
    // checks that it still verifies and comes back whole.
    postMusicProgress(center, "user:1", true, "bad | file", 1.5, 0.0);
    postMusicProgress(center, "", false, "", -0.0, 3.0);
    ASSERT_EQ(center.posted.size(), 4u);

    const auto& focus = center.posted[0].userInfo;
    EXPECT_EQ(text(focus, "pond"), "0");
    ASSERT_TRUE(decodeFocusRequest(focus));
    EXPECT_FALSE(decodeFocusRequest(focus)) << "replayed";

    EXPECT_EQ(center.posted[1].userInfo.size(), 3u) << "only the envelope";
    EXPECT_TRUE(verifyQuitNotice(center.posted[1].userInfo));
    EXPECT_FALSE(verifyQuitNotice(center.posted[1].userInfo));

    const auto& progress = center.posted[2].userInfo;
    // The double's 64 bits written as an unsigned decimal: 1.5 is 0x3FF8000000000000, which is
    // 4609434218613702656. Sending bits keeps the value exact, with no rounding through text.
    EXPECT_EQ(text(progress, "posBits"), "4609434218613702656");
    EXPECT_EQ(text(progress, "durBits"), "0");
    EXPECT_EQ(std::get<double>(progress.at("pos")), 1.5);
    std::optional<StudioMusicProgress> decoded = decodeMusicProgress(progress);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->errorMessage, "bad | file");
    EXPECT_TRUE(decoded->isPlaying);
    EXPECT_EQ(decoded->positionSeconds, 1.5);

    // Negative zero has only the top bit set, which is 2 to the power 63. It compares equal to
    // 0.0, so the check below has to use signbit.
    EXPECT_EQ(text(center.posted[3].userInfo, "posBits"), "9223372036854775808");
    std::optional<StudioMusicProgress> negativeZero = decodeMusicProgress(center.posted[3].userInfo);
    ASSERT_TRUE(negativeZero);
    EXPECT_TRUE(std::signbit(negativeZero->positionSeconds));

    std::optional<SessionKey> key = loadSessionKey();
    platform::NotificationUserInfo truthy =
        signIPCEnvelope(kStudioIPCFocusNotification, "pond=true", {{"pond", std::string("true")}}, *key);
    std::optional<StudioFocusRequest> truthyRequest = decodeFocusRequest(truthy);
    ASSERT_TRUE(truthyRequest);
    EXPECT_FALSE(truthyRequest->pond) << "only \"1\" asks for the pond";
    EXPECT_FALSE(decodeFocusRequest(truthy).has_value());
    // Each text is correctly signed in a fresh envelope, so the number format alone is at fault.
    // The bits must be plain decimal digits; a lenient parser such as strtoull would wrap "-1" to
    // 18446744073709551615, read "1.5" as 1 and accept "+1".
    for (const std::string bits : {"-1", "1.5", "", "+1"}) {
        platform::NotificationUserInfo info =
            signIPCEnvelope(kStudioIPCMusicProgressNotification, "t|" + bits + "|0|0|",
                            {{"trackId", std::string("t")},
                             {"posBits", bits},
                             {"durBits", std::string("0")},
                             {"playing", false},
                             {"error", std::string()}},
                            *key);
        EXPECT_FALSE(decodeMusicProgress(info)) << bits;
    }
}
