#include "EngineShellTestSupport.h"

#include "platform/UserDefaults.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/CrashReporter.h"

namespace {

using namespace shell_test;

StudioIPCCommand switchCommand(const char* action, std::optional<bool> value) {
    StudioIPCCommand command;
    command.action = action;
    command.boolValue = value;
    return command;
}

TEST(EngineShellKit, TheStudiosCrashReportingAndUpdateCheckSwitchesReachTheKit) {
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());
    auto delegate = makeDelegate();
    delegate->applicationDidFinishLaunching();
    auto snapshot = delegate->makeStudioStateSnapshot(false, std::nullopt);
    EXPECT_EQ(snapshot.crashReportingEnabled, false);
    EXPECT_EQ(snapshot.automaticUpdateChecks, true);

    delegate->handleStudioCommand(switchCommand("setCrashReportingEnabled", true));
    delegate->handleStudioCommand(switchCommand("setAutomaticUpdateChecks", false));
    EXPECT_TRUE(CrashReporter::shared().isReportingEnabled());
    snapshot = delegate->makeStudioStateSnapshot(false, std::nullopt);
    EXPECT_EQ(snapshot.crashReportingEnabled, true);
    EXPECT_EQ(snapshot.automaticUpdateChecks, false);

    // A command without a value changes nothing.
    delegate->handleStudioCommand(switchCommand("setCrashReportingEnabled", std::nullopt));
    EXPECT_TRUE(CrashReporter::shared().isReportingEnabled());
    delegate->handleStudioCommand(switchCommand("setCrashReportingEnabled", false));
    EXPECT_FALSE(CrashReporter::shared().isReportingEnabled());

    // The update check goes to the engine's own refresh, through the updater's fallback.
    ASSERT_TRUE(AppUpdater::shared().fallbackCheckHandler);
    delegate->performQuitCleanup();
}

} // namespace
