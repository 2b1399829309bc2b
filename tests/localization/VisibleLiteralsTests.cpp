#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

// Every text a user reads comes from the language tables: no QML view and no widget call of the engine or
// the studio writes a word of its own. The scan reads the source tree.

namespace {

namespace fs = std::filesystem;

const fs::path kSourceDir = NIMBREL_SOURCE_DIR;

// Literals that are no words of a language.
const std::set<std::string> kAllowed = {
    "Nimbrel",                                // the product's name
    "Nimbrel — Interactive Wallpaper Studio", // the status item's tooltip, one fixed text in every language
    "Edit",                                   // the main menu's submenu titles, fixed texts in every
    "Window",                                 // language
};

struct Finding {
    std::string place;
    std::string literal;
};

std::vector<fs::path> filesUnder(const fs::path& folder, const std::string& extension) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension) {
            files.push_back(entry.path());
        }
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Whether the code point is a letter of a script: ASCII letters and everything from U+00C0 on but the
// punctuation and symbol blocks (general punctuation to arrows and shapes, CJK punctuation, full-width
// punctuation and the multiplication and division signs).
bool isLetter(char32_t c) {
    if ((c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z')) {
        return true;
    }
    return c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x2BFF) &&
           !(c >= 0x3000 && c <= 0x303F) && !(c >= 0xFF00 && c <= 0xFF0F) && !(c >= 0xFF1A && c <= 0xFF20);
}

// Two letters in a row, reading the text as UTF-8.
bool hasTwoLettersInARow(const std::string& text) {
    int run = 0;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        const std::size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        char32_t c = length == 1 ? lead : lead & (0xFF >> (length + 1));
        for (std::size_t i = 1; i < length && at + i < text.size(); ++i) {
            c = (c << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3F);
        }
        run = isLetter(c) ? run + 1 : 0;
        if (run >= 2) {
            return true;
        }
        at += length;
    }
    return false;
}

// A literal that reads as words: two letters in a row, and not a lower-camel key ("flipButton",
// "gallery.cardLiveBadge"), a key sequence ("Ctrl+W") or a name on the allow-list.
bool readsAsWords(const std::string& literal) {
    static const std::regex key("[a-z][A-Za-z0-9]*(\\.[A-Za-z0-9_]+)*");
    static const std::regex keySequence("(Ctrl|Shift|Alt|Meta)\\+.*");
    return hasTwoLettersInARow(literal) && !std::regex_match(literal, key) &&
           !std::regex_match(literal, keySequence) && kAllowed.count(literal) == 0;
}

// The string literals of `rest`, in order.
std::vector<std::string> literalsIn(const std::string& rest) {
    static const std::regex literal("\"((?:[^\"\\\\]|\\\\.)*)\"");
    std::vector<std::string> found;
    for (auto it = std::sregex_iterator(rest.begin(), rest.end(), literal); it != std::sregex_iterator();
         ++it) {
        found.push_back((*it)[1].str());
    }
    return found;
}

// The literals on the lines of `file` where `marker` matches, read from the end of the match on.
std::vector<Finding> scan(const fs::path& file, const std::regex& marker) {
    std::vector<Finding> findings;
    std::ifstream in(file);
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        ++number;
        const std::size_t comment = line.find("//");
        const std::string code = line.substr(0, comment);
        std::smatch match;
        if (!std::regex_search(code, match, marker)) {
            continue;
        }
        for (const std::string& literal : literalsIn(match.suffix().str())) {
            if (readsAsWords(literal)) {
                findings.push_back(
                    {fs::relative(file, kSourceDir).string() + ":" + std::to_string(number), literal});
            }
        }
    }
    return findings;
}

std::string report(const std::vector<Finding>& findings) {
    std::string text;
    for (const Finding& finding : findings) {
        text += "  " + finding.place + ": \"" + finding.literal + "\"\n";
    }
    return text;
}

TEST(VisibleLiterals, TheStudiosViewsShowOnlyTableTexts) {
    // Properties that put text on screen or in front of assistive technology.
    const std::regex shown(
        "\\b(text|title|subtitle|label|placeholderText|badge|toolTip|tooltip|caption|message|"
        "hint|eyebrow|heading|Accessible\\.name|Accessible\\.description)\\s*:");
    std::vector<Finding> findings;
    const std::vector<fs::path> files = filesUnder(kSourceDir / "studio", ".qml");
    ASSERT_GT(files.size(), 20u) << "no views found under " << kSourceDir;
    for (const fs::path& file : files) {
        for (Finding& finding : scan(file, shown)) {
            findings.push_back(std::move(finding));
        }
    }
    EXPECT_TRUE(findings.empty()) << "texts outside the tables:\n" << report(findings);
}

TEST(VisibleLiterals, TheWidgetsOfBothProgramsShowOnlyTableTexts) {
    // Calls that give a widget, menu, dialog or tray item its text.
    const std::regex shown(
        "\\b(setText|setToolTip|setWindowTitle|addMenu|addAction|setTitle|setInformativeText|"
        "setDetailedText|setPlaceholderText|setStatusTip|setWhatsThis|setLabelText|"
        "setNameFilter|setNameFilters|setAccessibleName|showMessage|QMessageBox|QAction|QMenu|"
        "QFileDialog|QInputDialog|QLabel|QPushButton)\\b\\s*[({]");
    std::vector<Finding> findings;
    std::size_t scanned = 0;
    for (const char* folder : {"engine", "studio", "shared/stage"}) {
        for (const fs::path& file : filesUnder(kSourceDir / folder, ".cpp")) {
            ++scanned;
            for (Finding& finding : scan(file, shown)) {
                findings.push_back(std::move(finding));
            }
        }
    }
    ASSERT_GT(scanned, 20u) << "no sources found under " << kSourceDir;
    EXPECT_TRUE(findings.empty()) << "texts outside the tables:\n" << report(findings);
}

TEST(VisibleLiterals, TheScanFindsAWordAndLetsKeysAndNamesThrough) {
    EXPECT_TRUE(readsAsWords("LIVE"));
    EXPECT_TRUE(readsAsWords("Press ESC"));
    EXPECT_TRUE(readsAsWords("Bearbeiten"));
    EXPECT_TRUE(readsAsWords("实时"));
    EXPECT_FALSE(readsAsWords("（・）"));
    EXPECT_FALSE(readsAsWords("gallery.cardLiveBadge"));
    EXPECT_FALSE(readsAsWords("flipButton"));
    EXPECT_FALSE(readsAsWords("Ctrl+Shift+Z"));
    EXPECT_FALSE(readsAsWords("Nimbrel"));
    EXPECT_FALSE(readsAsWords(" · "));
    EXPECT_FALSE(readsAsWords("%1"));
    const std::regex shown("\\btext\\s*:");
    const fs::path sample = fs::temp_directory_path() / "nimbrel-visible-literals-sample.qml";
    {
        std::ofstream out(sample);
        out << "Text {\n    text: live ? \"LIVE\" : texts[\"gallery.cardLiveBadge\"]\n"
               "    // text: \"Commented\"\n    objectName: \"Badge Name\"\n}\n";
    }
    const std::vector<Finding> findings = scan(sample, shown);
    fs::remove(sample);
    ASSERT_EQ(findings.size(), 1u) << report(findings);
    EXPECT_EQ(findings[0].literal, "LIVE");
}

} // namespace
