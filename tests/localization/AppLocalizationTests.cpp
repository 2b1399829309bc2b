/*
 * Exercises the stored language preference against a private temporary folder and an in-memory
 * defaults store. The fixture hands both to the object under test through an environment of
 * callbacks, along with a fixed list of system languages. The tests then follow a preference
 * through first use, setting, observer notices and reloading after an outside edit. The last test
 * uses the system environment instead and so changes process-wide state, which it puts back or
 * replaces before it ends.
 */
#include "shared/localization/AppLocalization.h"

#include "platform/Folders.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// Returns nullopt when the file can't be opened, so a missing file compares differently from an
// empty one.
std::optional<std::string> readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Replaces any earlier content. The temporary stream closes at the end of the statement, so the
// text is in the file before the next line reads it.
void writeFile(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

class AppLocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and test name keep test processes that run side by side out of each
        // other's folder.
        folder =
            fs::temp_directory_path() / ("lang-" + std::to_string(::getpid()) + "-" +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(folder);
        file = folder / "app_language.txt";
    }
    void TearDown() override { fs::remove_all(folder); }

    // The path and the language list are copied into the callbacks, but defaults is read through
    // the fixture at call time. A store assigned before the callback runs is therefore the one
    // used, and the fixture must outlive the callbacks.
    AppLocalizationEnvironment environment(std::vector<std::string> preferred = {"en-US"}) {
        return {
            .languageFile = [path = file] { return std::optional<fs::path>(path); },
            .preferredLanguages = [preferred] { return preferred; },
            .defaults = [this] { return defaults; },
        };
    }

    fs::path folder;
    fs::path file;
    std::shared_ptr<platform::UserDefaults> defaults = platform::UserDefaults::inMemory();
};

TEST_F(AppLocalizationTest, FirstUseReadsFileThenDefaultsThenSystemAndWritesNothing) {
    struct Case {
        std::optional<std::string> fileText;
        std::optional<std::string> defaultsText;
        std::string expectedPreference;
        AppLanguage expectedLanguage;
    };
    // The file comes before defaults, and defaults before the system list. A blank file or one
    // with invalid UTF-8 counts as absent, so defaults decide. "klingon" is readable but
    // unsupported: it becomes "system" without a look at the "de" in defaults, and the list
    // {"ko-KR", "en"} then gives Korean.
    const std::vector<Case> cases = {
        {" ja\n", "de", "ja", AppLanguage::ja},
        {"zh_tw", std::nullopt, "zh-Hant", AppLanguage::zhHant},
        {" \n", "de", "de", AppLanguage::de},
        {std::string("\xFF\xFE"), "fr", "fr", AppLanguage::fr},
        {std::nullopt, "pt", "pt-BR", AppLanguage::ptBR},
        {std::nullopt, std::nullopt, "system", AppLanguage::ko},
        {"klingon", "de", "system", AppLanguage::ko},
    };
    for (const Case& c : cases) {
        fs::remove(file);
        // A fresh store per case, set up before the object is built, keeps an earlier case's value
        // from leaking in.
        defaults = platform::UserDefaults::inMemory();
        if (c.fileText) {
            writeFile(file, *c.fileText);
        }
        if (c.defaultsText) {
            defaults->set("AppLanguagePref", *c.defaultsText);
        }
        AppLocalization localization(environment({"ko-KR", "en"}));
        EXPECT_EQ(localization.storedPreference(), c.expectedPreference) << c.fileText.value_or("<no file>");
        EXPECT_EQ(localization.activeLanguage(), c.expectedLanguage) << c.fileText.value_or("<no file>");
        // Compares the raw text, so " ja\n" must still have its spaces and newline although the
        // preference reads as "ja".
        EXPECT_EQ(readFile(file), c.fileText);
        EXPECT_EQ(defaults->stringValue("AppLanguagePref"), c.defaultsText);
    }
}

TEST_F(AppLocalizationTest, PersistWritesBothEveryTimeAndNotifiesOnlyOnChange) {
    AppLocalization localization(environment());
    std::vector<AppLanguage> notices;
    localization.addLanguageObserver([&](AppLanguage language) { notices.push_back(language); });

    EXPECT_EQ(localization.setPreference("ko", true), AppLanguage::ko);
    EXPECT_EQ(readFile(file), "ko");
    EXPECT_EQ(defaults->stringValue("AppLanguagePref"), "ko");

    // Damages both copies behind the object's back. Setting " ko " normalizes to the current
    // preference, so no second notice is sent, yet both copies must be written again.
    fs::remove(file);
    defaults->set("AppLanguagePref", "stale");
    EXPECT_EQ(localization.setPreference(" ko ", true), AppLanguage::ko);
    EXPECT_EQ(readFile(file), "ko");
    EXPECT_EQ(defaults->stringValue("AppLanguagePref"), "ko");
    EXPECT_EQ(notices, std::vector<AppLanguage>{AppLanguage::ko});

    // Without persist, nothing is written but the state and the notice follow.
    EXPECT_EQ(localization.setPreference("fr-CA", false), AppLanguage::fr);
    EXPECT_EQ(localization.storedPreference(), "fr");
    EXPECT_EQ(readFile(file), "ko");
    EXPECT_EQ(defaults->stringValue("AppLanguagePref"), "ko");
    EXPECT_EQ(notices, (std::vector<AppLanguage>{AppLanguage::ko, AppLanguage::fr}));

    // An unknown preference is stored as "system".
    localization.setPreference("xx-unknown", true);
    EXPECT_EQ(localization.storedPreference(), "system");
    EXPECT_EQ(readFile(file), "system");

    // The atomic write leaves only the target behind.
    for (const auto& entry : fs::directory_iterator(folder)) {
        // A leftover temporary file would show up as a second name in the folder.
        EXPECT_EQ(entry.path().filename(), "app_language.txt");
    }
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

// Notices follow the preference, not the resolved language: going from "ko" to "system" on a
// Korean system keeps Korean but still notifies. The observer is added after the first change, so
// its list starts empty.
TEST_F(AppLocalizationTest, SystemAfterSameResolvedLanguageStillNotifies) {
    AppLocalization localization(environment({"ko-KR"}));
    localization.setPreference("ko", false);
    std::vector<AppLanguage> notices;
    const auto id =
        localization.addLanguageObserver([&](AppLanguage language) { notices.push_back(language); });
    EXPECT_EQ(localization.setPreference("system", false), AppLanguage::ko);
    EXPECT_EQ(notices, std::vector<AppLanguage>{AppLanguage::ko});

    localization.removeLanguageObserver(id);
    localization.setPreference("de", false);
    // The change to German happens after removal, so the count stays at the one earlier notice.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(AppLocalizationTest, ReloadAppliesOnlyADifferentNormalizedPreference) {
    AppLocalization localization(environment());
    ASSERT_EQ(localization.storedPreference(), "system");
    int notices = 0;
    localization.addLanguageObserver([&](AppLanguage) { ++notices; });

    EXPECT_FALSE(localization.reloadFromDisk()); // no file
    writeFile(file, "auto");
    // "auto" normalizes to "system", which is already current. The reload reports no change and
    // leaves the file text and defaults as they were.
    EXPECT_FALSE(localization.reloadFromDisk());
    EXPECT_EQ(readFile(file), "auto");
    EXPECT_EQ(defaults->stringValue("AppLanguagePref"), std::nullopt);

    writeFile(file, "ZH_TW\n");
    // "ZH_TW\n" normalizes to "zh-Hant", which differs from "system". The reload applies it,
    // rewrites the file in normalized form, updates defaults and sends one notice.
    EXPECT_TRUE(localization.reloadFromDisk());
    EXPECT_EQ(localization.activeLanguage(), AppLanguage::zhHant);
    EXPECT_EQ(readFile(file), "zh-Hant");
    EXPECT_EQ(defaults->stringValue("AppLanguagePref"), "zh-Hant");
    EXPECT_EQ(notices, 1);

    writeFile(file, " zh-Hant \n");
    EXPECT_FALSE(localization.reloadFromDisk());

    // "en" on an English system changes the preference but not the language: still applied.
    AppLocalization english(environment({"en"}));
    // The file and defaults still hold Traditional Chinese from above, so the new object starts
    // there. This moves it to "system" in memory without touching either copy.
    english.setPreference("system", false);
    writeFile(file, "en");
    EXPECT_TRUE(english.reloadFromDisk());
    EXPECT_EQ(english.storedPreference(), "en");
}

TEST_F(AppLocalizationTest, TestModeHasNoLanguageFileButKeepsDefaults) {
    // The test relies on the runner having set this variable; without it the checks below would
    // take the other branch.
    ASSERT_STREQ(std::getenv("ORVANTA_TEST_MODE"), "1");
    EXPECT_EQ(AppLocalization::languageFileURL(), std::nullopt);

    auto store = platform::UserDefaults::inMemory();
    store->set("AppLanguagePref", "it");
    // The system environment reads the process-wide store, so it has to be swapped before the
    // object is built. With no language file in test mode, the "it" in this store decides the
    // first language.
    platform::UserDefaults::setStandard(store);
    AppLocalization localization(AppLocalizationEnvironment::system());
    EXPECT_EQ(localization.activeLanguage(), AppLanguage::it);
    localization.setPreference("es", true);
    EXPECT_EQ(store->stringValue("AppLanguagePref"), "es");
    EXPECT_FALSE(fs::exists(platform::supportDirectory() / "app_language.txt"));
    // Leaves an empty store behind, so the "es" saved above can't reach later tests.
    platform::UserDefaults::setStandard(platform::UserDefaults::inMemory());

    // Outside test mode the file lives in the support folder, which is created private.
    ::unsetenv("ORVANTA_TEST_MODE");
    const fs::path support = platform::supportDirectory();
    // With the folder gone, the one whose mode is checked at the end must have been created by
    // languageFileURL. The variable is set again right after that call, ahead of the assertions,
    // because a failing ASSERT returns at once and would leave test mode off for later tests.
    fs::remove_all(support);
    const auto location = AppLocalization::languageFileURL();
    ::setenv("ORVANTA_TEST_MODE", "1", 1);
    ASSERT_TRUE(location);
    EXPECT_EQ(*location, support / "app_language.txt");
    struct stat info {};
    ASSERT_EQ(::stat(support.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

} // namespace
