#include <gtest/gtest.h>

#include "engine/DisplayKeys.h"
#include "shared/localization/AppLocaleStrings.h"

#include <string>
#include <vector>

namespace {

platform::ScreenInfo screen(std::string name, std::uint32_t number, double width = 2560, double height = 1440,
                            bool builtIn = false) {
    platform::ScreenInfo info;
    info.name = std::move(name);
    info.displayNumber = number;
    info.geometry = {0, 0, width, height};
    info.builtIn = builtIn;
    return info;
}

std::vector<std::string> keys(const std::vector<platform::ScreenInfo>& screens) {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        out.push_back(screenKey(screens[i], i, screens));
    }
    return out;
}

std::vector<std::string> labels(const std::vector<platform::ScreenInfo>& screens,
                                AppLanguage language = AppLanguage::en) {
    std::vector<std::string> out;
    for (int i = 0; i < static_cast<int>(screens.size()); ++i) {
        out.push_back(displayLabel(screens[i], i, screens, language));
    }
    return out;
}

using Strings = std::vector<std::string>;

TEST(DisplayKeys, KeysAndLabelsFollowTheScreenSet) {
    struct Case {
        const char* what;
        std::vector<platform::ScreenInfo> screens;
        Strings keys;
        Strings labels;
    };
    const std::vector<Case> cases = {
        {"one screen", {screen("Office Monitor", 4)}, {"Office Monitor"}, {"Office Monitor (2560×1440)"}},
        {"two of one model",
         {screen("Office Monitor", 4), screen("Office Monitor", 5, 1920, 1080)},
         {"Office Monitor_4", "Office Monitor_5"},
         {"Office Monitor #1 (2560×1440)", "Office Monitor #2 (1920×1080)"}},
        {"the same two, order swapped",
         {screen("Office Monitor", 5, 1920, 1080), screen("Office Monitor", 4)},
         {"Office Monitor_5", "Office Monitor_4"},
         {"Office Monitor #1 (1920×1080)", "Office Monitor #2 (2560×1440)"}},
        {"a shared name without a number",
         {screen("Office Monitor", 4), screen("Office Monitor", 0)},
         {"Office Monitor_4", "Office Monitor_screen1"},
         {"Office Monitor #1 (2560×1440)", "Office Monitor #2 (2560×1440)"}},
        {"empty names",
         {screen("", 3, 1512.9, 982.4), screen(" \n", 0, 800, 600)},
         {"display_3", "screen_1"},
         {"Display 1 (1512×982)", "Display 2 (800×600)"}},
        {"a built-in panel",
         {screen("Built-in Display", 77, 1512, 982, true)},
         {"Built-in Display"},
         {"Built-in Display (1512×982)"}},
        {"names trimmed before use",
         {screen(" Office Monitor\n", 4), screen("Office Monitor", 5)},
         {"Office Monitor_4", "Office Monitor_5"},
         {"Office Monitor #1 (2560×1440)", "Office Monitor #2 (2560×1440)"}},
        {"letter case makes names differ",
         {screen("office monitor", 4), screen("Office Monitor", 5)},
         {"office monitor", "Office Monitor"},
         {"office monitor (2560×1440)", "Office Monitor (2560×1440)"}},
        {"composition does not",
         {screen("Écran", 4), screen("E\u0301cran", 5)},
         {"Écran_4", "E\u0301cran_5"},
         {"Écran #1 (2560×1440)", "E\u0301cran #2 (2560×1440)"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keys(c.screens), c.keys) << c.what;
        EXPECT_EQ(labels(c.screens), c.labels) << c.what;
        EXPECT_EQ(screenDisplayIDs(c.screens).size(), c.screens.size()) << c.what;
    }
}

TEST(DisplayKeys, IndexFormNeverEqualsANumberForm) {
    // Screen 1 has no number, so its key uses its position; screen 2's number is 1.
    const std::vector<platform::ScreenInfo> screens = {screen("Panel", 9), screen("Panel", 0),
                                                       screen("Panel", 1)};
    const Strings result = keys(screens);
    EXPECT_EQ(result, (Strings{"Panel_9", "Panel_screen1", "Panel_1"}));
}

TEST(DisplayKeys, BuiltInNames) {
    const auto en = AppLocaleStrings::forLanguage(AppLanguage::en).bundle;
    const auto ko = AppLocaleStrings::forLanguage(AppLanguage::ko).bundle;
    struct Case {
        const char* name;
        bool builtIn;
        AppLanguage language;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"Built-in Retina Display", false, AppLanguage::en, std::string(en.builtInRetinaDisplay)},
        {"built-in retina display", false, AppLanguage::ko, std::string(ko.builtInRetinaDisplay)},
        {"Retina XDR", true, AppLanguage::en, "Retina XDR"},
        {"BUILT-IN DISPLAY", false, AppLanguage::en, std::string(en.builtInDisplay)},
        {"내장 디스플레이", false, AppLanguage::en, std::string(en.builtInDisplay)},
        {"내장 Liquid 디스플레이", false, AppLanguage::en, "Liquid (" + std::string(en.builtInDisplay) + ")"},
        {"내장 Liquid 디스플레이", false, AppLanguage::ko, std::string(ko.builtInRetinaDisplay)},
        {"내장  디스플레이", false, AppLanguage::en, std::string(en.builtInRetinaDisplay)},
        {"Samsung Panel", true, AppLanguage::en, "Samsung Panel"},
        {"Samsung Panel", false, AppLanguage::en, "Samsung Panel"},
    };
    for (const Case& c : cases) {
        const auto s = screen(c.name, 3, 100, 50, c.builtIn);
        EXPECT_EQ(displayLabel(s, 0, {s}, c.language), c.base + " (100×50)") << c.name;
    }
}

} // namespace
