// What our KWin script's reports say and what goes into the script: the covered screens read from a
// report, anything else refused whole; the script only for a unique bus name and a hex token, so that
// nothing else lands in the JavaScript KWin runs.
#include "platform/KWinCoverage.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using platform::KWinCoverage;

struct ReportCase {
    std::string text;
    std::optional<std::vector<QRect>> screens;
};

TEST(KWinCoverage, ReadsTheCoveredScreensOfAReportAndRefusesAnythingElse) {
    const std::string many = [] {
        std::string text;
        for (int i = 0; i < 65; ++i) {
            text += (i > 0 ? ";" : "") + std::to_string(i * 10) + " 0 10 10";
        }
        return text;
    }();
    const std::vector<ReportCase> cases = {
        {"", std::vector<QRect>{}},
        {"0 0 1280 800", std::vector<QRect>{{0, 0, 1280, 800}}},
        {"-1920 0 1920 1080;0 0 1280 800", std::vector<QRect>{{-1920, 0, 1920, 1080}, {0, 0, 1280, 800}}},
        {"0 0 1280 800;", std::vector<QRect>{{0, 0, 1280, 800}}},
        {"0 0 1280", std::nullopt},
        {"0 0 1280 800 5", std::nullopt},
        {"0 0 0 800", std::nullopt},
        {"0 0 1280 -800", std::nullopt},
        {"0 0 1280.5 800", std::nullopt},
        {"0  0 1280 800", std::nullopt},
        {"0 0 1280 800;;0 0 1 1", std::nullopt},
        {"x 0 1280 800", std::nullopt},
        {"0 0 99999999999 800", std::nullopt},
        {many, std::nullopt},
        {std::string(5000, '1'), std::nullopt},
    };
    for (const ReportCase& c : cases) {
        EXPECT_EQ(KWinCoverage::parseReport(c.text), c.screens)
            << "report \"" << c.text.substr(0, 40) << "\"";
    }
}

TEST(KWinCoverage, WritesTheScriptOnlyForAUniqueNameAndAHexToken) {
    const std::string script = KWinCoverage::script(":1.42", "00ff");
    EXPECT_NE(script.find("var service = \":1.42\";"), std::string::npos);
    EXPECT_NE(script.find("var token = \"00ff\";"), std::string::npos);
    EXPECT_EQ(script.find('@'), std::string::npos) << "a placeholder is left";
    for (const auto& [service, token] : std::vector<std::pair<std::string, std::string>>{
             {"com.example.Name", "00ff"},
             {":1.42\"; workspace.quit(); \"", "00ff"},
             {":1.42", "00ff\"; evil(); \""},
             {":1.42", ""},
             {"", "00ff"},
         }) {
        EXPECT_EQ(KWinCoverage::script(service, token), "") << service << " " << token;
    }
}

// The watchdog reads which engine a script left in KWin belongs to from the script's own text: only a
// unique bus name counts.
TEST(KWinCoverage, TellsTheServiceAScriptReportsTo) {
    EXPECT_EQ(KWinCoverage::serviceOfScript(KWinCoverage::script(":1.42", "00ff")), ":1.42");
    for (const std::string text : {"", "var service = \"com.example.Name\";", "var service = \":1.42",
                                   "var service = \":1.4x2\";", "print(1);"}) {
        EXPECT_EQ(KWinCoverage::serviceOfScript(text), "") << text;
    }
}

} // namespace
