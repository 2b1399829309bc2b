#include "studio/StudioArguments.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/support/FileTestSupport.h"
#include "tests/support/ProcessTestSupport.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>

#include <chrono>
#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

template <typename Condition> bool pumpUntil(Condition condition) {
    return test_support::waitFor(
        [&] {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            return condition();
        },
        20s);
}

TEST(StudioArguments, ParentPIDAndPond) {
    const struct {
        std::vector<std::string> arguments;
        std::int32_t pid;
    } cases[] = {
        {{"NimbrelStudio", "--parent-pid", "+123"}, 123},
        {{"NimbrelStudio", "--parent-pid", "4321", "--parent-pid", "7"}, 4321},
        {{"NimbrelStudio", "--parent-pid", "12a"}, 0},
        {{"NimbrelStudio", "--parent-pid", ""}, 0},
        {{"NimbrelStudio", "--parent-pid", "2147483648"}, 0},
        {{"NimbrelStudio", "--parent-pid", "-2147483648"}, -2147483647 - 1},
        {{"NimbrelStudio", "--parent-pid"}, 0},
        {{"NimbrelStudio"}, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parentPIDFromArguments(c.arguments), c.pid);
    }
    EXPECT_TRUE(argumentsAskForPond({"NimbrelStudio", "--parent-pid", "9", "--open-pond"}));
    EXPECT_FALSE(argumentsAskForPond({"NimbrelStudio", "--open-pond-now"}));
}

TEST(StudioInstanceLock, ASecondHolderIsBusy) {
    const fs::path lock = test_support::scratch("studio_instance.lock");
    const auto first = StudioHelperAppDelegate::acquireStudioInstanceLock(lock);
    ASSERT_EQ(first.kind, platform::InstanceLockOutcome::Kind::acquired);
    EXPECT_EQ(test_support::modeOf(lock), 0600u);
    EXPECT_EQ(StudioHelperAppDelegate::acquireStudioInstanceLock(lock).kind,
              platform::InstanceLockOutcome::Kind::busy);
    ::close(first.descriptor);
    const auto again = StudioHelperAppDelegate::acquireStudioInstanceLock(lock);
    EXPECT_EQ(again.kind, platform::InstanceLockOutcome::Kind::acquired);
    ::close(again.descriptor);
}

TEST(LocalThemes, HiddenFoldersSkippedAndTheFirstIdWins) {
    const std::vector<ThemeCartridge> builtIn = StudioHelperAppDelegate::loadLocalThemes(AppLanguage::en);
    ASSERT_FALSE(builtIn.empty());
    const fs::path source = builtIn.front().folderURL;
    const fs::path user = ThemeCartridge::userThemesFolder();
    // A user copy of a built-in theme (same id) and hidden copies are never listed.
    for (const char* name : {"zz-copy", "_draft", ".hidden"}) {
        fs::copy(source, user / name, fs::copy_options::recursive);
    }
    const std::vector<ThemeCartridge> listed = StudioHelperAppDelegate::loadLocalThemes(AppLanguage::en);
    ASSERT_EQ(listed.size(), builtIn.size());
    for (std::size_t i = 0; i < listed.size(); ++i) {
        EXPECT_EQ(listed[i].id, builtIn[i].id);
        EXPECT_EQ(listed[i].folderURL, builtIn[i].folderURL);
    }
}

TEST(StudioParentProcess, OnlyTheRealParentIsEverSignalled) {
    // A process that is not this process's parent, as a "--parent-pid" naming a stranger would be.
    QProcess stranger;
    stranger.start(QStringLiteral("sleep"), {QStringLiteral("60")});
    ASSERT_TRUE(stranger.waitForStarted());
    const pid_t pid = static_cast<pid_t>(stranger.processId());

    QObject context;
    bool ended = false;
    StudioParentProcess watch;
    ASSERT_TRUE(watch.watch(pid, &context, [&] { ended = true; }));
    EXPECT_FALSE(watch.terminate());
    EXPECT_EQ(stranger.state(), QProcess::Running);
    EXPECT_FALSE(ended);

    // Its end reaches the watch.
    stranger.kill();
    EXPECT_TRUE(pumpUntil([&] { return ended; }));
}

} // namespace
