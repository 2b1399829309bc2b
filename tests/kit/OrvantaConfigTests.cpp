#include "shared/kit/AppBundle.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocalization.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

OrvantaConfig::Init minimal(std::string appName) {
    OrvantaConfig::Init init;
    init.appName = std::move(appName);
    init.bundleIdentifier = "com.example.lab";
    init.sentryEnvironment = "production";
    return init;
}

unsigned modeOf(const fs::path& p) {
    struct stat info {};
    return ::lstat(p.c_str(), &info) == 0 ? (info.st_mode & 0777) : 0;
}

fs::path scratch(const std::string& name) {
    fs::path dir = fs::path(std::getenv("TMPDIR")) / name;
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        value ? ::setenv(name, value, 1) : ::unsetenv(name);
    }
    ~ScopedEnv() { old_ ? ::setenv(name_, old_->c_str(), 1) : ::unsetenv(name_); }

private:
    const char* name_;
    std::optional<std::string> old_;
};

} // namespace

TEST(OrvantaConfig, EnvironmentPrefixReplacesEveryOtherScalar) {
    const std::pair<const char*, const char*> cases[] = {
        {"Nimbrel", "NIMBREL"}, {"Photo Lab 2", "PHOTO_LAB_2"},
        {"Café", "CAF_"},       {"a-b", "A_B"},
        {"straße", "STRASSE"},  {"e\u0301", "E_"},
        {"日本", "__"},         {"", ""},
        {"x_", "X_"},
    };
    for (const auto& [name, prefix] : cases) {
        EXPECT_EQ(OrvantaConfig::environmentPrefix(name), prefix) << name;
    }
}

TEST(OrvantaConfig, DerivesFieldsFromTheName) {
    const OrvantaConfig config(minimal("Photo Lab 2"));
    EXPECT_EQ(config.supportFolderName, "Photo Lab 2");
    EXPECT_EQ(config.envPrefix, "PHOTO_LAB_2");
    EXPECT_EQ(config.defaultsPrefix, "Photo Lab 2_");
    EXPECT_EQ(config.strings, OrvantaStrings::korean("Photo Lab 2"));
    EXPECT_EQ(config.safeAppSubpaths, (std::vector<std::string>{
                                          ".local/share/Photo Lab 2",
                                          ".local/share/Photo%20Lab%202",
                                          ".cache/Photo Lab 2",
                                          ".cache/com.example.lab",
                                          ".local/state/Photo Lab 2",
                                      }));
    EXPECT_EQ(config.crashReportingDefaultsKey(), "Photo Lab 2_CrashReportingEnabled");
    EXPECT_EQ(config.suppressMoveAlertDefaultsKey(), "Photo Lab 2_SuppressMoveToApplicationsAlert");
    EXPECT_EQ(config.instanceUUIDDefaultsKey(), "Photo Lab 2_TelemetryInstanceUUID");
    EXPECT_EQ(config.debugFeedbackEndpointDefaultsKey(), "Photo Lab 2_FeedbackWebhookEndpoint");

    auto init = minimal("Lab");
    init.supportFolderName = "Folder";
    init.defaultsPrefix = "X.";
    init.envPrefix = "ENV";
    init.additionalSafeAppSubpaths = {"extra/a", ".cache/Folder", "extra/a", "extra/b"};
    const OrvantaConfig given(init);
    EXPECT_EQ(given.defaultsPrefix, "X.");
    EXPECT_EQ(given.envPrefix, "ENV");
    EXPECT_EQ(given.safeAppSubpaths,
              (std::vector<std::string>{".local/share/Folder", ".cache/Folder", ".cache/com.example.lab",
                                        ".local/state/Folder", "extra/a", "extra/b"}));
}

TEST(OrvantaConfig, DetectsFromTheBundle) {
    AppBundle bundle;
    OrvantaConfig none = OrvantaConfig::autoDetectedFromBundle(bundle);
    EXPECT_EQ(none.appName, "MacApp");
    EXPECT_EQ(none.bundleIdentifier, "com.example.macapp");
    EXPECT_EQ(none.defaultsPrefix, "MacApp_");
    EXPECT_EQ(none.envPrefix, "MACAPP");
    EXPECT_EQ(none.sentryEnvironment, "production");
    EXPECT_FALSE(none.defaultCrashReportingEnabled);
    EXPECT_EQ(none.redactedUserSubfolders,
              (std::set<std::string>{"Storage", "Tasks", "Originals", "Backups"}));
    EXPECT_EQ(none.strings, OrvantaStrings::korean("MacApp"));

    bundle.info = {{"CFBundleDisplayName", 7}, {"CFBundleName", "Named"}, {"CFBundleIdentifier", ""}};
    EXPECT_EQ(OrvantaConfig::autoDetectedFromBundle(bundle).appName, "Named");
    EXPECT_EQ(OrvantaConfig::autoDetectedFromBundle(bundle).bundleIdentifier, "com.example.macapp");
    bundle.info["CFBundleDisplayName"] = "";
    EXPECT_EQ(OrvantaConfig::autoDetectedFromBundle(bundle).appName, "");
}

TEST(AppBundle, ReadsInfoBesideTheExecutableNotTheWorkingFolder) {
    const fs::path tree = scratch("tree");
    fs::create_directories(tree / "bin");
    fs::create_directories(tree / "share" / "nimbrel");
    std::ofstream(tree / "share" / "nimbrel" / "Info.json")
        << R"({"CFBundleIdentifier": "com.nimbrel.studio", "CFBundleName": "Nimbrel",
              "Executables": {"NimbrelStudio": {"CFBundleIdentifier": "com.nimbrel.studio.ui"}}})";
    fs::create_directories(tree / "elsewhere" / "share" / "nimbrel");
    std::ofstream(tree / "elsewhere" / "share" / "nimbrel" / "Info.json") << R"({"CFBundleName": "Wrong"})";
    ASSERT_EQ(::chdir((tree / "elsewhere").c_str()), 0);

    const AppBundle engine = AppBundle::forExecutable(tree / "bin" / "Nimbrel");
    EXPECT_EQ(engine.bundleIdentifier(), "com.nimbrel.studio");
    EXPECT_EQ(engine.infoString("CFBundleName"), "Nimbrel");
    EXPECT_FALSE(engine.info.contains("Executables"));
    EXPECT_EQ(AppBundle::forExecutable(tree / "bin" / "NimbrelStudio").bundleIdentifier(),
              "com.nimbrel.studio.ui");

    std::ofstream(tree / "share" / "nimbrel" / "Info.json") << "[not an object";
    EXPECT_TRUE(AppBundle::forExecutable(tree / "bin" / "Nimbrel").info.empty());
    EXPECT_TRUE(AppBundle::forExecutable(tree / "elsewhere" / "x").info.empty());

    // The test program itself runs from the build tree, which has the installed layout.
    EXPECT_EQ(AppBundle::main().bundleIdentifier(), "com.nimbrel.studio");
}

TEST(Orvanta, ConfigurationIsDetectedThenReplaced) {
    // Before anything is stored: the record detected from the running program's bundle.
    EXPECT_EQ(Orvanta::config().appName, "Nimbrel");
    Orvanta::updateStrings(OrvantaStrings::english("Early"));
    EXPECT_EQ(Orvanta::config().strings, OrvantaStrings::english("Early"));
    EXPECT_EQ(Orvanta::config().bundleIdentifier, "com.nimbrel.studio");

    Orvanta::configure(OrvantaConfig(minimal("Lab")));
    EXPECT_EQ(Orvanta::config().appName, "Lab");
    EXPECT_EQ(Orvanta::config().strings, OrvantaStrings::korean("Lab"));

    auto copy = Orvanta::config();
    copy.appName = "Changed";
    EXPECT_EQ(Orvanta::config().appName, "Lab");

    Orvanta::updateStrings(OrvantaStrings::english("Lab"));
    EXPECT_EQ(Orvanta::config().strings, OrvantaStrings::english("Lab"));
    EXPECT_EQ(Orvanta::config().appName, "Lab");
}

TEST(Orvanta, TestModeNeedsExactlyOne) {
    const std::pair<const char*, bool> cases[] = {
        {"1", true},   {"true", false}, {"0", false},     {"", false},
        {" 1", false}, {"11", false},   {nullptr, false},
    };
    for (const auto& [value, expected] : cases) {
        ScopedEnv env("ORVANTA_TEST_MODE", value);
        EXPECT_EQ(Orvanta::isRunningTests(), expected) << (value ? value : "(unset)");
    }
}

TEST(Orvanta, TestRootIsPrivateAndUnpredictable) {
    // A root made for an earlier configuration is not reused for another bundle identifier.
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    const fs::path earlier = Orvanta::testRootDirectory();
    Orvanta::configure(OrvantaConfig(minimal("Lab")));
    const fs::path tmp = std::getenv("TMPDIR");
    // A folder planted under the old predictable name is never used.
    const std::string predictable = "com.example.lab-tests-" + std::to_string(::getpid());
    fs::create_directories(tmp / predictable);

    const fs::path root = Orvanta::testRootDirectory();
    EXPECT_EQ(root.parent_path(), tmp);
    EXPECT_NE(root.filename(), predictable);
    EXPECT_TRUE(root.filename().string().starts_with(predictable + "."));
    EXPECT_EQ(modeOf(root), 0700u);
    EXPECT_EQ(Orvanta::testRootDirectory(), root);
    EXPECT_NE(root, earlier);

    const fs::path support = Orvanta::supportDirectoryURL();
    EXPECT_EQ(support, root / "Support");
    EXPECT_EQ(Orvanta::logsDirectoryURL(), root / "Logs");
    EXPECT_EQ(modeOf(support), 0700u);
    EXPECT_EQ(modeOf(root / "Logs"), 0700u);

    // Replaced by a symbolic link, or opened to others: a fresh folder is made.
    fs::remove_all(root);
    fs::create_directories(tmp / "decoy");
    fs::create_directory_symlink(tmp / "decoy", root);
    const fs::path second = Orvanta::testRootDirectory();
    EXPECT_NE(second, root);
    EXPECT_EQ(modeOf(second), 0700u);
    ::chmod(second.c_str(), 0777);
    EXPECT_NE(Orvanta::testRootDirectory(), second);
}

TEST(Orvanta, TestRootOverrideIsTakenAsGiven) {
    const fs::path chosen = fs::path(std::getenv("TMPDIR")) / "chosen-root";
    fs::remove_all(chosen);
    Orvanta::setTestRootDirectoryOverride(chosen);
    EXPECT_EQ(Orvanta::testRootDirectory(), chosen);
    EXPECT_FALSE(fs::exists(chosen));
    EXPECT_EQ(Orvanta::supportDirectoryURL(), chosen / "Support");
    EXPECT_TRUE(fs::is_directory(chosen / "Support"));
    Orvanta::setTestRootDirectoryOverride(std::nullopt);
    EXPECT_NE(Orvanta::testRootDirectory(), chosen);
}

TEST(Orvanta, FoldersOutsideTestModeFollowXdg) {
    ScopedEnv env("ORVANTA_TEST_MODE", nullptr);
    Orvanta::configure(buildSharedOrvantaConfig(AppBundle::main(), AppLanguage::en));
    const fs::path data = std::getenv("XDG_DATA_HOME");
    const fs::path state = std::getenv("XDG_STATE_HOME");
    EXPECT_EQ(Orvanta::supportDirectoryURL(), data / "Nimbrel");
    EXPECT_EQ(Orvanta::logsDirectoryURL(), state / "Nimbrel" / "logs");
    EXPECT_EQ(modeOf(data / "Nimbrel"), 0700u);
    EXPECT_EQ(modeOf(state / "Nimbrel" / "logs"), 0700u);
}

TEST(OrvantaStrings, FactoriesComposeTheName) {
    EXPECT_EQ(OrvantaStrings::english("Nimbrel").moveToApplicationsTitle,
              "Move Nimbrel to its installed location?");
    EXPECT_EQ(OrvantaStrings::english("Nimbrel").moveFailedMessage,
              "Please move the Nimbrel folder to its installed location yourself in your file manager.");
    EXPECT_EQ(OrvantaStrings::english("").moveToApplicationsTitle, "Move  to its installed location?");
    EXPECT_EQ(OrvantaStrings::korean("Nimbrel").moveToApplicationsTitle,
              "Nimbrel을(를) 설치 위치로 이동할까요?");
    EXPECT_EQ(OrvantaStrings::korean("Nimbrel").okButton, "확인");
}

TEST(SharedOrvantaConfig, KitTextsComeFromTheSystemTextsOfTheLanguage) {
    for (AppLanguage language :
         {AppLanguage::en, AppLanguage::ko, AppLanguage::ja, AppLanguage::zhHans, AppLanguage::zhHant,
          AppLanguage::de, AppLanguage::fr, AppLanguage::es, AppLanguage::ptBR, AppLanguage::it}) {
        const auto system = app_locale::makeSystemAndErrorStrings(language);
        const OrvantaStrings expected{
            std::string(system.orvantaNoUpdaterTitle),  std::string(system.orvantaNoUpdaterDev),
            std::string(system.orvantaOkButton),        std::string(system.orvantaRelaunchDeferred),
            system.orvantaMoveTitle("Nimbrel"),         std::string(system.orvantaMoveMessage),
            std::string(system.orvantaMoveNowButton),   std::string(system.orvantaMoveLaterButton),
            std::string(system.orvantaDoNotAskAgain),   std::string(system.orvantaMoveFailedTitle),
            system.orvantaMoveFailedMessage("Nimbrel"),
        };
        const auto kit = localizedOrvantaStrings("Nimbrel", language);
        EXPECT_EQ(kit, expected);
        EXPECT_EQ(localizedOrvantaStrings("Nimbrel", AppLocaleStrings::forLanguage(language)), expected);
        EXPECT_NE(kit.noUpdaterMessage, system.orvantaNoUpdaterMAS);
    }
    EXPECT_NE(localizedOrvantaStrings("Nimbrel", AppLanguage::ko),
              localizedOrvantaStrings("Nimbrel", AppLanguage::en));
}

TEST(SharedOrvantaConfig, BothProgramsShareOneConfiguration) {
    AppBundle engine;
    engine.info = {{"CFBundleIdentifier", "com.nimbrel.studio"}};
    const OrvantaConfig config = buildSharedOrvantaConfig(engine, AppLanguage::ko);
    EXPECT_EQ(config.appName, "Nimbrel");
    EXPECT_EQ(config.bundleIdentifier, "com.nimbrel.studio");
    EXPECT_EQ(config.envPrefix, "NIMBREL");
    EXPECT_EQ(config.defaultsPrefix, "Nimbrel_");
    EXPECT_FALSE(config.sentryDSN);
    EXPECT_FALSE(config.feedbackWebhookURL);
    EXPECT_EQ(config.legacyLaunchAgentLabels, std::vector<std::string>{"com.nimbrel.studio.autolaunch"});
    EXPECT_EQ(config.redactedUserSubfolders, (std::set<std::string>{"CustomBackdrops", "SoundFonts"}));
    EXPECT_EQ(config.strings, localizedOrvantaStrings("Nimbrel", AppLanguage::ko));
    EXPECT_EQ(config.crashReportingDefaultsKey(), "Nimbrel_CrashReportingEnabled");

    const std::string c = "Library/Containers/com.nimbrel.studio/Data/Library/";
    const std::string u = "Library/Containers/com.nimbrel.studio.ui/Data/Library/";
    EXPECT_EQ(config.safeAppSubpaths, (std::vector<std::string>{
                                          ".local/share/Nimbrel",
                                          ".cache/Nimbrel",
                                          ".cache/com.nimbrel.studio",
                                          ".local/state/Nimbrel",
                                          c + "Application Support/Nimbrel",
                                          c + "Application%20Support/Nimbrel",
                                          c + "Caches/Nimbrel",
                                          c + "Caches/com.nimbrel.studio",
                                          c + "Logs/Nimbrel",
                                          ".cache/com.nimbrel.studio.ui",
                                          u + "Application Support/Nimbrel",
                                          u + "Application%20Support/Nimbrel",
                                          u + "Caches/Nimbrel",
                                          u + "Caches/com.nimbrel.studio.ui",
                                          u + "Logs/Nimbrel",
                                          "Library/Application Support/VelmoraStudio",
                                      }));

    AppBundle studio;
    studio.info = {{"CFBundleIdentifier", "com.nimbrel.studio.ui"}};
    const auto studioConfig = buildSharedOrvantaConfig(studio, AppLanguage::en);
    EXPECT_EQ(studioConfig.bundleIdentifier, "com.nimbrel.studio.ui");
    EXPECT_EQ(studioConfig.safeAppSubpaths[2], ".cache/com.nimbrel.studio.ui");
    // The engine's caches folder, where both programs keep the link's files, is safe in both.
    EXPECT_EQ(std::count(studioConfig.safeAppSubpaths.begin(), studioConfig.safeAppSubpaths.end(),
                         ".cache/com.nimbrel.studio"),
              1);
    EXPECT_EQ(buildSharedOrvantaConfig(AppBundle{}, AppLanguage::en).bundleIdentifier, "com.nimbrel.studio");
}
