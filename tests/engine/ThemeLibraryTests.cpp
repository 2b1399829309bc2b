#include "EngineTestSupport.h"

#include "engine/SoundDirector.h"
#include "shared/themes/ThemeCartridge.h"
#include "tests/support/EngineProcess.h"

#include <sstream>

namespace {

using namespace engine_test;
namespace fs = std::filesystem;

// Records the steps of activation that belong to other areas, with the state each step sees.
class RecordingDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    std::vector<std::string> steps;
    std::vector<std::string> alerts;
    std::optional<ThemePackImportOutcome> importOutcome;
    int imports = 0;

    void saveActiveThemeProfile() override { steps.push_back("saveProfile " + state().activeThemeId); }
    void saveSharedPond(bool force) override { steps.push_back(force ? "savePond forced" : "savePond"); }
    void loadActiveThemeProfile(const std::string& themeId) override {
        std::ostringstream step;
        step << "loadProfile " << themeId << " stored="
             << platform::UserDefaults::standard()->stringValue("ActiveThemeIdPref").value_or("")
             << " melodyPaused=" << state().builtinMelodyPaused;
        steps.push_back(step.str());
    }
    void rebuildStages() override { steps.push_back("rebuildStages"); }
    void rebuildThemeLibraryMenu() override { steps.push_back("rebuildMenu"); }
    void syncAudioEngine() override {
        steps.push_back(soundDirector().melodyTimerInterval() ? "sync timer" : "sync");
    }
    void presentCartridgeAlert(const std::string& title, const std::string& message,
                               const std::string&) override {
        alerts.push_back(title + " | " + message);
    }
    ThemePackImportOutcome importThemePack(const fs::path& url) override {
        ++imports;
        return importOutcome ? *importOutcome : AppDelegate::importThemePack(url);
    }
};

class ThemeLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        defaults = freshDefaults();
        builtIn = builtInRoot() / "themes";
        installed = ThemeCartridge::userThemesFolder();
        legacy = AppDelegate::legacyThemesFolder();
        // Answers of the file worker come back through the application's event loop.
        if (QCoreApplication::instance() == nullptr) {
            app = std::make_unique<QCoreApplication>(argc, argv);
        }
    }

    // A delegate on `screens` whose built-in themes are those of the test's resources folder, unless
    // it is given none.
    std::unique_ptr<RecordingDelegate>
    makeDelegate(std::vector<platform::ScreenInfo> screens = {screen("A", 1)}, bool withResources = true) {
        EngineEnvironment environment = environmentWith(std::move(screens));
        if (withResources) {
            environment.resourcesFolder = builtInRoot();
        }
        return std::make_unique<RecordingDelegate>(std::move(environment));
    }

    static inline char programName[] = "engine_tests";
    static inline char* argv[] = {programName, nullptr};
    static inline int argc = 1;
    std::unique_ptr<QCoreApplication> app;

    static std::vector<std::string> idsAndTitles(const AppDelegate& delegate) {
        std::vector<std::string> out;
        for (const auto& theme : delegate.availableThemeList()) {
            out.push_back(theme.id + "=" + theme.title);
        }
        return out;
    }

    std::shared_ptr<platform::UserDefaults> defaults;
    fs::path builtIn, installed, legacy;
};

TEST_F(ThemeLibrary, MergePrecedenceAndOrder) {
    writeTheme(builtIn / "a-velmora", "01-velmora", "built-in");
    writeTheme(builtIn / "b-shared", "05-shared", "built-in");
    writeTheme(builtIn / "_hidden", "07-underscore");
    writeTheme(builtIn / ".dot", "08-dot");
    writeFile(builtIn / "plain-file", "not a theme");
    writeFile(builtIn / "broken" / "theme.json", "{");
    writeTheme(installed / "a-first", "05-shared", "installed a");
    writeTheme(installed / "z-last", "05-shared", "installed z");
    writeTheme(installed / "z-folder", "02-early");
    writeTheme(installed / "a-folder", "10-late");
    writeTheme(legacy / "old", "01-velmora", "legacy");

    auto delegate = makeDelegate();
    delegate->reloadThemes();
    EXPECT_EQ(idsAndTitles(*delegate),
              (std::vector<std::string>{"01-velmora=legacy", "02-early=02-early", "05-shared=installed z",
                                        "10-late=10-late"}));
}

TEST_F(ThemeLibrary, MissingSourcesContributeNothing) {
    auto delegate = makeDelegate({screen("A", 1)}, false);
    delegate->state().displayBackdropModes = {
        {"A", "theme:x"}, {"B", "scene:"}, {"C", "photo:/gone.png"}, {"D", "same"}};
    delegate->state().activeThemeId = "03-gone";
    delegate->reloadThemes();
    EXPECT_TRUE(delegate->availableThemeList().empty());
    EXPECT_EQ(delegate->firstAvailableThemeId(), "01-velmora");
    EXPECT_FALSE(delegate->activeThemeCartridge());
    EXPECT_EQ(delegate->state().activeThemeId, "03-gone");
    EXPECT_EQ(delegate->state().displayBackdropModes,
              (std::map<std::string, std::string>{{"C", "photo:/gone.png"}, {"D", "same"}}));
    const auto stored = defaults->dictionaryValue("DisplayBackdropModesPref");
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->size(), 2u);
}

TEST_F(ThemeLibrary, ReconciliationFallsBackWithoutRewritingTheStoredChoice) {
    writeTheme(installed / "b", "02-b");
    writeTheme(installed / "c", "03-c");
    defaults->set("ActiveThemeIdPref", "09-deleted");
    auto delegate = makeDelegate();
    delegate->state().activeThemeId = "09-deleted";
    delegate->state().displayBackdropModes = {{"A", "theme:03-c"},
                                              {"B", "theme:09-deleted"},
                                              {"C", "scene:02-b:secondary"},
                                              {"D", "scene::09-deleted:x"},
                                              {"E", "auto_panorama"}};
    delegate->reloadThemes();
    EXPECT_EQ(delegate->state().activeThemeId, "02-b");
    EXPECT_EQ(defaults->stringValue("ActiveThemeIdPref"), "09-deleted");
    EXPECT_EQ(delegate->state().displayBackdropModes,
              (std::map<std::string, std::string>{
                  {"A", "theme:03-c"}, {"C", "scene:02-b:secondary"}, {"E", "auto_panorama"}}));

    writeTheme(installed / "v", "01-velmora");
    delegate->state().activeThemeId = "09-deleted";
    delegate->reloadThemes();
    EXPECT_EQ(delegate->state().activeThemeId, "01-velmora");
    EXPECT_EQ(delegate->activeThemeCartridge()->id, "01-velmora");
}

TEST_F(ThemeLibrary, ActivationRunsItsTenStepsInOrder) {
    writeTheme(installed / "v", "01-velmora");
    writeTheme(installed / "k", "02-koi");
    const auto screens = std::vector<platform::ScreenInfo>{screen("Left", 1), screen("Right", 2)};
    auto delegate = makeDelegate(screens);
    delegate->reloadThemes();
    delegate->state().displayBackdropModes = {
        {"Left", "theme:02-koi"}, {"Right", "photo:/p.png"}, {"Away", "theme:02-koi"}};
    delegate->state().builtinMelodyPaused = true;
    delegate->soundDirector().startMelodyTimer(60); // a step pending

    delegate->activateTheme("02-koi");
    EXPECT_EQ(delegate->steps, (std::vector<std::string>{"saveProfile 01-velmora", "savePond forced",
                                                         "loadProfile 02-koi stored=02-koi melodyPaused=0",
                                                         "rebuildStages", "rebuildMenu", "sync"}));
    EXPECT_EQ(delegate->state().activeThemeId, "02-koi");
    EXPECT_EQ(delegate->state().displayBackdropModes,
              (std::map<std::string, std::string>{
                  {"Left", "same"}, {"Right", "auto_panorama"}, {"Away", "theme:02-koi"}}));
    EXPECT_EQ(defaults->dictionaryValue("DisplayBackdropModesPref")->at("Right"),
              platform::DefaultsValue("auto_panorama"));
    EXPECT_FALSE(delegate->soundDirector().melodyTimerInterval());

    // The active theme again: the same steps.
    delegate->steps.clear();
    delegate->activateTheme("02-koi");
    EXPECT_EQ(delegate->steps.size(), 6u);

    // An id that is not in the library changes nothing.
    delegate->steps.clear();
    defaults->remove("ActiveThemeIdPref");
    delegate->activateTheme("99-missing");
    EXPECT_TRUE(delegate->steps.empty());
    EXPECT_EQ(delegate->state().activeThemeId, "02-koi");
    EXPECT_FALSE(defaults->hasValue("ActiveThemeIdPref"));
}

TEST_F(ThemeLibrary, OpeningAFolderWithoutThemeJsonShowsTheFolderAlert) {
    auto delegate = makeDelegate();
    const fs::path folder = platform::dataHomeDirectory() / "not-a-theme";
    fs::create_directories(folder);
    delegate->openThemeCartridge(folder);
    ASSERT_TRUE(test_support::pumpUntil([&] { return !delegate->alerts.empty(); }));
    EXPECT_EQ(delegate->imports, 0);
    EXPECT_EQ(delegate->alerts,
              (std::vector<std::string>{
                  "Unable to Add Theme Folder | No theme.json file was found in the selected folder."}));
}

TEST_F(ThemeLibrary, OpeningAPackImportsReloadsAndActivates) {
    writeTheme(installed / "v", "01-velmora");
    auto delegate = makeDelegate();
    delegate->reloadThemes();

    // A refused pack: the alert with the import's text, nothing else changes.
    delegate->importOutcome = AppDelegate::ThemePackImportOutcome{std::nullopt, "The pack is damaged."};
    delegate->openThemeCartridge(platform::dataHomeDirectory() / "bad.nimpack");
    // The pack is opened on the file worker; the main thread takes the answer.
    ASSERT_TRUE(test_support::pumpUntil([&] { return !delegate->alerts.empty(); }));
    EXPECT_EQ(delegate->alerts,
              (std::vector<std::string>{"Unable to Install Theme Pack | The pack is damaged."}));
    EXPECT_TRUE(delegate->steps.empty());

    // A real folder pack through the importer.
    delegate->importOutcome.reset();
    const fs::path pack = platform::dataHomeDirectory() / "packs" / "koi";
    writeTheme(pack, "02-koi");
    delegate->openThemeCartridge(pack);
    ASSERT_TRUE(test_support::pumpUntil([&] { return delegate->state().activeThemeId == "02-koi"; }));
    ASSERT_EQ(delegate->alerts.size(), 1u);
    EXPECT_EQ(delegate->state().activeThemeId, "02-koi");
    ASSERT_EQ(delegate->availableThemeList().size(), 2u);
    EXPECT_TRUE(fs::exists(installed / "02-koi" / "theme.json"));
    ASSERT_FALSE(delegate->steps.empty());
    EXPECT_EQ(delegate->steps.front(), "rebuildMenu");
    EXPECT_EQ(delegate->steps.back(), "sync");
}

} // namespace
