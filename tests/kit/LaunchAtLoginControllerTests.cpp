#include "platform/Folders.h"
#include "shared/kit/AppLocationManager.h"
#include "shared/kit/LaunchAtLoginController.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "tests/support/FileTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace fs = std::filesystem;
using test_support::slurp;
using test_support::spit;
using Field = LaunchAtLoginController::Field;

namespace {

class LaunchAtLogin : public ::testing::Test {
protected:
    void SetUp() override {
        Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
        autostart = platform::configHomeDirectory() / "autostart";
        legacy = autostart / "com.nimbrel.studio.autolaunch.desktop";
    }

    // A program tree with Info.json, as installed; `installed` false leaves Info.json out.
    AppBundle tree(const std::string& prefix, bool installed = true) {
        const fs::path root = test_support::scratch(prefix);
        spit(root / "bin" / "Nimbrel", "");
        if (installed) {
            spit(root / "share" / "nimbrel" / "Info.json", R"({"CFBundleIdentifier": "com.nimbrel.studio"})");
        }
        return AppBundle::forExecutable(root / "bin" / "Nimbrel");
    }

    fs::path autostart;
    fs::path legacy;
};

// What a login does with the autostart entries, as openbox's session runs them: each entry that
// passes its checks is started through the shell. Returns what the runner and the programs it
// started printed, read until the last of them has closed its output.
std::string logIn() {
    const fs::path runner = "/usr/lib/x86_64-linux-gnu/openbox-xdg-autostart";
    if (!fs::exists(runner)) {
        ADD_FAILURE() << runner << " is missing (openbox)";
        return {};
    }
    // The system's own entries stay out of it.
    const fs::path systemEntries = test_support::scratch("system-xdg");
    fs::create_directories(systemEntries);
    const std::string command = "XDG_CONFIG_HOME='" + platform::configHomeDirectory().string() +
                                "' XDG_CONFIG_DIRS='" + systemEntries.string() + "' " + runner.string() +
                                " 2>&1";
    FILE* output = ::popen(command.c_str(), "r");
    if (output == nullptr) {
        ADD_FAILURE() << "cannot run " << runner;
        return {};
    }
    std::string printed;
    char buffer[512];
    for (std::size_t read; (read = std::fread(buffer, 1, sizeof buffer, output)) > 0;) {
        printed.append(buffer, read);
    }
    EXPECT_EQ(::pclose(output), 0) << printed;
    return printed;
}

} // namespace

TEST_F(LaunchAtLogin, EnablingWritesAnEntryThatStartsTheProgramAndDisablingRemovesIt) {
    const AppBundle bundle = tree("with space $HOME 100%");
    LaunchAtLoginController controller(bundle);
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(controller.requiresApproval());
    std::vector<Field> changes;
    controller.addObserver([&](Field field) { changes.push_back(field); });

    spit(legacy, "[Desktop Entry]\nExec=old\n");
    EXPECT_TRUE(controller.setEnabled(true));
    EXPECT_EQ(controller.lastErrorDescription(), std::nullopt);
    EXPECT_TRUE(controller.isEnabled());
    EXPECT_FALSE(controller.requiresApproval());
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(changes, (std::vector{Field::lastErrorDescription, Field::isEnabled, Field::requiresApproval}));

    const fs::path entry = controller.autostartEntryPath();
    EXPECT_EQ(entry, autostart / "com.nimbrel.studio.desktop");
    const std::string text = slurp(entry);
    EXPECT_NE(text.find("Exec=/usr/bin/env \"" +
                        (bundle.executablePath.parent_path().parent_path().parent_path() /
                         "with space \\\\$HOME 100%%/bin/Nimbrel")
                            .string() +
                        "\"\n"),
              std::string::npos)
        << text;
    EXPECT_EQ(text.rfind("[Desktop Entry]\nType=Application\nName=Nimbrel\n", 0), 0u) << text;
    EXPECT_EQ(test_support::modeOf(entry), 0600u);

    // A fresh controller reads the same state from the entry.
    EXPECT_TRUE(LaunchAtLoginController(bundle).isEnabled());

    spit(legacy, "[Desktop Entry]\nExec=old\n");
    EXPECT_FALSE(controller.setEnabled(false));
    EXPECT_FALSE(fs::exists(entry));
    EXPECT_FALSE(fs::exists(legacy));
    EXPECT_EQ(controller.lastErrorDescription(), std::nullopt);
    // Switching off what is already off is no failure.
    EXPECT_FALSE(controller.setEnabled(false));
    EXPECT_EQ(controller.lastErrorDescription(), std::nullopt);
}

TEST_F(LaunchAtLogin, ALoginStartsTheProgramAndOnceItIsRemovedStartsNothingAndReportsNoError) {
    const AppBundle bundle = tree("installed tree");
    const fs::path started = test_support::scratch("started");
    spit(bundle.executablePath, "#!/bin/sh\ntouch '" + started.string() + "'\n");
    fs::permissions(bundle.executablePath, fs::perms::owner_all);
    LaunchAtLoginController controller(bundle);
    ASSERT_TRUE(controller.setEnabled(true));

    EXPECT_EQ(logIn(), "");
    EXPECT_TRUE(fs::exists(started)) << "the entry starts the program";

    // The package removed, the entry left behind in the user's home.
    fs::remove(started);
    fs::remove(bundle.executablePath);
    EXPECT_EQ(logIn(), "") << slurp(controller.autostartEntryPath());
    EXPECT_FALSE(fs::exists(started));
}

TEST_F(LaunchAtLogin, EntriesThatAreHiddenSwitchedOffOrNotPlainFilesReadAsOff) {
    const AppBundle bundle = tree("tree");
    LaunchAtLoginController controller(bundle);
    const fs::path entry = controller.autostartEntryPath();
    const std::pair<std::string, bool> cases[] = {
        {"[Desktop Entry]\nExec=Nimbrel\n", true},
        {"[Desktop Entry]\nExec=Nimbrel\nHidden=true\n", false},
        {"[Desktop Entry]\nExec=Nimbrel\nX-GNOME-Autostart-enabled = false\n", false},
        {"[Desktop Entry]\nExec=Nimbrel\nHidden=false\n[Desktop Action x]\nHidden=true\n", true},
        {"# Hidden=true\n[Desktop Entry]\nExec=Nimbrel\n", true},
    };
    for (const auto& [text, on] : cases) {
        spit(entry, text);
        controller.refreshStatus();
        EXPECT_EQ(controller.isEnabled(), on) << text;
    }
    fs::remove(entry);
    const fs::path elsewhere = test_support::scratch("elsewhere.desktop");
    spit(elsewhere, "[Desktop Entry]\nExec=Nimbrel\n");
    fs::create_symlink(elsewhere, entry);
    controller.refreshStatus();
    EXPECT_FALSE(controller.isEnabled());
    // Enabling replaces the link with an entry of its own and leaves the link's target alone.
    EXPECT_TRUE(controller.setEnabled(true));
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_EQ(slurp(elsewhere), "[Desktop Entry]\nExec=Nimbrel\n");
}

TEST_F(LaunchAtLogin, OutsideAnInstalledTreeNothingIsRegisteredButLegacyEntriesGo) {
    LaunchAtLoginController controller(tree("loose", false));
    spit(legacy, "[Desktop Entry]\nExec=old\n");
    EXPECT_FALSE(controller.setEnabled(true));
    EXPECT_EQ(controller.lastErrorDescription(), std::nullopt);
    EXPECT_FALSE(fs::exists(controller.autostartEntryPath()));
    EXPECT_FALSE(fs::exists(legacy));
    // An entry left there by an installed copy does not make this one read as on.
    spit(controller.autostartEntryPath(), "[Desktop Entry]\nExec=Nimbrel\n");
    controller.refreshStatus();
    EXPECT_FALSE(controller.isEnabled());
    EXPECT_FALSE(controller.requiresApproval());
}

TEST_F(LaunchAtLogin, AFailedWriteLeavesItsDescriptionAndTheRealState) {
    LaunchAtLoginController controller(tree("tree"));
    // A file where the autostart folder belongs: nothing can be written below it.
    fs::create_directories(autostart.parent_path());
    spit(autostart, "not a folder");
    EXPECT_FALSE(controller.setEnabled(true));
    ASSERT_TRUE(controller.lastErrorDescription());
    EXPECT_NE(controller.lastErrorDescription()->find("autostart"), std::string::npos);
    EXPECT_FALSE(controller.isEnabled());
    // The next change starts clean.
    fs::remove(autostart);
    EXPECT_TRUE(controller.setEnabled(true));
    EXPECT_EQ(controller.lastErrorDescription(), std::nullopt);
}

TEST(LaunchAtLoginEntry, ExecArgumentsAreQuotedAndEscapedForTheDesktopEntryFormat) {
    const std::pair<std::string, std::string> cases[] = {
        {"/usr/bin/Nimbrel", "/usr/bin/Nimbrel"},
        {"/opt/My Apps/Nimbrel", "\"/opt/My Apps/Nimbrel\""},
        {"/x/$HOME/`id`/a\"b", "\"/x/\\\\$HOME/\\\\`id\\\\`/a\\\\\"b\""},
        {"/x/back\\slash", "\"/x/back\\\\\\\\slash\""},
        {"/x/100%/n", "/x/100%%/n"},
        {"/x/it's (new)", "\"/x/it's (new)\""},
        {"/x/line\nbreak", "\"/x/line\\nbreak\""},
        {"", "\"\""},
    };
    for (const auto& [argument, expected] : cases) {
        EXPECT_EQ(LaunchAtLoginController::quotedExecArgument(argument), expected) << argument;
    }
    EXPECT_EQ(LaunchAtLoginController::autostartEntry("/x/\xff", "Nimbrel"), std::nullopt);
    EXPECT_EQ(LaunchAtLoginController::autostartEntry("/x/\x01", "Nimbrel"), std::nullopt);
    EXPECT_NE(LaunchAtLoginController::autostartEntry("/x/Nimbrel", " Nimbrel")->find("Name=\\sNimbrel\n"),
              std::string::npos);
}

TEST(AppLocation, AnInstalledTreeNeverNeedsAMove) {
    const fs::path home = "/home/x";
    struct Case {
        const char* path;
        bool inProgramFolders;
        bool ephemeral;
        bool needsMove;
    };
    const Case cases[] = {
        {"/usr/bin/..", true, false, false},
        {"/usr/local", true, false, false},
        {"/opt/nimbrel", true, false, false},
        {"/home/x/.local", false, false, false},
        {"/home/x/.local/opt/nimbrel", true, false, false},
        {"/home/x/Applications/Nimbrel.app", true, false, false},
        {"/home/x/Downloads/nimbrel", false, false, false},
        {"/home/x/Downloads/Nimbrel.app", false, false, true},
        {"/home/x/src/.build/Nimbrel.app", false, false, false},
        {"/home/x/DerivedData/x/Nimbrel.app", false, false, false},
        {"/media/x/stick/nimbrel", false, true, false},
        {"/run/media/x/stick/Nimbrel.app", false, true, true},
        {"/optional/Nimbrel.app", false, false, true},
        {"/usr", false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppLocationManager::isPathInApplicationsFolder(c.path, home), c.inProgramFolders) << c.path;
        EXPECT_EQ(AppLocationManager::isEphemeralPath(c.path), c.ephemeral) << c.path;
        EXPECT_EQ(AppLocationManager::needsMoveToApplications(c.path, home), c.needsMove) << c.path;
    }
    // The build tree the tests run from is an installed tree of its own.
    EXPECT_FALSE(AppLocationManager::needsMoveToApplications());
}
