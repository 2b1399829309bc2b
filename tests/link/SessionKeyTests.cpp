/*
 * Checks how a session key is made, stored and shared through one key file on disk. The first
 * tests load the key in this process and compare it with the raw file, then plant bad files, a
 * link and a new key to see what the next load returns. The last test runs a helper program twice
 * at the same moment and compares both outputs with the file.
 */
#include "shared/link/IPCFiles.h"
#include "shared/link/SessionKey.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <fstream>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

std::string keyBytes(const SessionKey& key) {
    return std::string(key.begin(), key.end());
}

void setModified(const fs::path& path, long seconds) {
    timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

} // namespace

TEST(SessionKey, CreatedOncePrivateAndCached) {
    std::optional<SessionKey> key = loadSessionKey();
    ASSERT_TRUE(key);
    struct stat st {};
    ASSERT_EQ(lstat(sessionKeyFileURL().c_str(), &st), 0);
    EXPECT_EQ(st.st_size, 32);
    EXPECT_EQ(st.st_mode & 0777, 0600);
    EXPECT_EQ(readPrivateFile(sessionKeyFileURL()), keyBytes(*key));
    EXPECT_EQ(loadSessionKey(), key);
    EXPECT_TRUE(fs::exists(sessionKeyLockFileURL()));
}

TEST(SessionKey, ReplacesInvalidKeyFilesAndFollowsChanges) {
    ASSERT_TRUE(loadSessionKey());
    const fs::path file = sessionKeyFileURL();
    // One byte short and one byte long of the required 32. If the 33-byte file were cut to its
    // first 32 bytes, the key would be 32 times 'k', which the last check rules out.
    for (std::size_t size : {31u, 33u}) {
        fs::remove(file);
        std::ofstream(file, std::ios::binary) << std::string(size, 'k');
        std::optional<SessionKey> key = loadSessionKey();
        ASSERT_TRUE(key) << size;
        EXPECT_EQ(fs::file_size(file), 32u) << size;
        EXPECT_NE(keyBytes(*key), std::string(32, 'k'));
    }

    fs::path elsewhere = fs::path(testing::TempDir()) / "linked.key";
    // The target has a valid length, so being a link is what makes the key file unacceptable.
    std::ofstream(elsewhere, std::ios::binary) << std::string(32, 'L');
    fs::remove(file);
    fs::create_symlink(elsewhere, file);
    std::optional<SessionKey> replaced = loadSessionKey();
    ASSERT_TRUE(replaced);
    EXPECT_FALSE(fs::is_symlink(file));
    EXPECT_NE(keyBytes(*replaced), std::string(32, 'L'));

    // Another process writes a new key: the cache notices the new modification time.
    ASSERT_TRUE(writePrivateFileAtomically(std::string(32, 'N'), file));
    // A time in January 1970 differs from that of the file just replaced, even if both writes fall
    // into one clock tick.
    setModified(file, 1'000'000);
    EXPECT_EQ(keyBytes(*loadSessionKey()), std::string(32, 'N'));
}

TEST(SessionKey, TwoProcessesStartingTogetherGetOneKey) {
    const std::string helper = std::string(NIMBREL_BUILD_DIR) + "/bin/link_key_helper";
    int gate[2];
    ASSERT_EQ(pipe(gate), 0);
    struct Child {
        pid_t pid;
        int out;
    };
    std::vector<Child> children;
    for (int i = 0; i < 2; ++i) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(gate[0], STDIN_FILENO);
            dup2(out[1], STDOUT_FILENO);
            // A write end left open here would keep the gate from reaching end of file after the
            // parent closes its own.
            close(gate[1]);
            execl(helper.c_str(), helper.c_str(), static_cast<char*>(nullptr));
            // Reached only if execl fails. The status 127 then fails the parent's exit check, and
            // _exit keeps the child from running on through the test.
            _exit(127);
        }
        close(out[1]);
        children.push_back({pid, out[0]});
    }
    close(gate[0]);
    close(gate[1]); // both helpers start now

    std::set<std::string> keys;
    for (const Child& child : children) {
        std::string text;
        char buffer[128];
        ssize_t n;
        // Drains the pipe to end of file before waitpid, since a child blocked on a full pipe
        // would never exit.
        while ((n = read(child.out, buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        close(child.out);
        int status = 0;
        waitpid(child.pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        keys.insert(text);
    }
    ASSERT_EQ(keys.size(), 1u);
    std::optional<std::string> onDisk = readPrivateFile(sessionKeyFileURL());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*keys.begin(), hexString(*onDisk) + "\n");
}
