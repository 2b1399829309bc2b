#include "EngineTestSupport.h"

#include "shared/kit/LaunchAtLoginController.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

fs::path legacyFile() {
    return platform::homeDirectory() / "Library" / "LaunchAgents" / "com.nimbrel.studio.autolaunch.plist";
}

// A delegate whose login item is the autostart entry of a program tree laid out as installed, in a
// folder whose name holds spaces and quotes; and that entry's path.
struct LoginDelegate {
    std::unique_ptr<AppDelegate> delegate;
    fs::path entry;
};

LoginDelegate makeLoginDelegate() {
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    const fs::path root = platform::homeDirectory() / "My \"Apps\" 'here'";
    writeFile(root / "bin" / "Nimbrel", "");
    writeFile(root / "share" / "nimbrel" / "Info.json", R"({"CFBundleIdentifier": "com.nimbrel.studio"})");
    EngineEnvironment environment = environmentWith({screen("A", 1)});
    environment.loginItem =
        std::make_shared<LaunchAtLoginController>(AppBundle::forExecutable(root / "bin" / "Nimbrel"));
    const fs::path entry = environment.loginItem->autostartEntryPath();
    return {std::make_unique<AppDelegate>(std::move(environment)), entry};
}

} // namespace

TEST(LaunchAtLogin, TheMenuActionSwitchesTheAutostartEntry) {
    freshDefaults();
    auto [delegate, entry] = makeLoginDelegate();
    EXPECT_EQ(entry.parent_path(), platform::configHomeDirectory() / "autostart");
    EXPECT_FALSE(delegate->isLaunchAtLoginEnabled());

    delegate->toggleLaunchAtLoginMenuAction();
    EXPECT_TRUE(fs::is_regular_file(entry));
    EXPECT_TRUE(delegate->isLaunchAtLoginEnabled());
    EXPECT_TRUE(delegate->makeStudioStateSnapshot(false, std::nullopt).launchAtLogin);
    // Read back by a controller of its own, and by the delegate's after a fresh read.
    delegate->refreshLaunchAtLoginState();
    EXPECT_TRUE(delegate->isLaunchAtLoginEnabled());
    EXPECT_TRUE(LaunchAtLoginController(AppBundle::forExecutable(platform::homeDirectory() /
                                                                 "My \"Apps\" 'here'" / "bin" / "Nimbrel"))
                    .isEnabled());

    delegate->toggleLaunchAtLoginMenuAction();
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(delegate->isLaunchAtLoginEnabled());
    EXPECT_FALSE(delegate->makeStudioStateSnapshot(false, std::nullopt).launchAtLogin);
}

TEST(LaunchAtLogin, TheFormerVersionsFileCountsAsOnUntilAChangeRemovesIt) {
    freshDefaults();
    auto [delegate, entry] = makeLoginDelegate();
    writeFile(legacyFile(), "<plist/>");
    EXPECT_FALSE(delegate->isLaunchAtLoginEnabled());
    // Seen once read again (the status menu reads it when it opens).
    delegate->refreshLaunchAtLoginState();
    EXPECT_TRUE(delegate->isLaunchAtLoginEnabled());

    // It counted as on, so the action switches off: the file goes and no entry is written.
    delegate->toggleLaunchAtLoginMenuAction();
    EXPECT_FALSE(fs::exists(legacyFile()));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(delegate->isLaunchAtLoginEnabled());

    // Switching on removes it too, and leaves the entry alone deciding.
    writeFile(legacyFile(), "<plist/>");
    EXPECT_TRUE(delegate->setLaunchAtLogin(true));
    EXPECT_FALSE(fs::exists(legacyFile()));
    EXPECT_TRUE(delegate->isLaunchAtLoginEnabled());
    EXPECT_FALSE(delegate->setLaunchAtLogin(false));
}
