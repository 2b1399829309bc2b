// The studio's own font set draws every text of its views with the faces the system's whole set
// gives them: the face each family and weight matches, and the face a fallback search finds for
// each character of every language's texts.
#include "studio/NimbrelStudioWindowController.h"

#include "platform/QtText.h"
#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocaleStrings.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// A face as its file and its index in that file.
struct Face {
    std::string file;
    int index = 0;
    std::string family;
    auto operator<=>(const Face& other) const = default;
};

void PrintTo(const Face& face, std::ostream* out) {
    *out << face.family << " (" << face.file << " #" << face.index << ")";
}

Face faceOf(const FcPattern* font) {
    Face face;
    FcChar8* text = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &text) == FcResultMatch) {
        face.file = reinterpret_cast<const char*>(text);
    }
    FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
    if (FcPatternGetString(font, FC_FAMILY, 0, &text) == FcResultMatch) {
        face.family = reinterpret_cast<const char*>(text);
    }
    return face;
}

struct PatternRelease {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using Pattern = std::unique_ptr<FcPattern, PatternRelease>;

// A request as a view's text makes it: a family and a weight, with the configuration's defaults.
Pattern request(std::string_view family, int weight) {
    Pattern pattern(FcPatternCreate());
    const std::string name(family);
    FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
    FcPatternAddInteger(pattern.get(), FC_WEIGHT, weight);
    FcPatternAddDouble(pattern.get(), FC_PIXEL_SIZE, 12);
    FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    return pattern;
}

// The face the current set matches for `family` at `weight`.
Face matched(std::string_view family, int weight) {
    const Pattern pattern = request(family, weight);
    FcResult result = FcResultNoMatch;
    const Pattern font(FcFontMatch(nullptr, pattern.get(), &result));
    return font ? faceOf(font.get()) : Face{};
}

// For each of `characters`, the first face in a fallback search of the current set for `family` at
// `weight` that has it.
std::map<char32_t, Face> fallbackFaces(std::string_view family, int weight,
                                       const std::set<char32_t>& characters) {
    const Pattern pattern = request(family, weight);
    FcResult result = FcResultNoMatch;
    FcFontSet* sorted = FcFontSort(nullptr, pattern.get(), FcFalse, nullptr, &result);
    std::map<char32_t, Face> found;
    for (const char32_t character : characters) {
        for (int i = 0; sorted && i < sorted->nfont; ++i) {
            FcCharSet* charset = nullptr;
            if (FcPatternGetCharSet(sorted->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch &&
                FcCharSetHasChar(charset, character)) {
                found[character] = faceOf(sorted->fonts[i]);
                break;
            }
        }
    }
    if (sorted) {
        FcFontSetDestroy(sorted);
    }
    return found;
}

// The characters of a language's texts (spaces aside), with the symbols the views write themselves.
std::set<char32_t> charactersOf(AppLanguage language) {
    std::set<char32_t> characters{U'🐟'};
    AppLocaleStrings::forLanguage(language).visitTexts([&](std::string_view, std::string_view text) {
        for (const char32_t character : platform::qtString(text).toUcs4()) {
            if (character > U' ') {
                characters.insert(character);
            }
        }
    });
    return characters;
}

// The weights the views ask for: regular, medium, demibold and bold.
constexpr int kViewWeights[] = {FC_WEIGHT_REGULAR, FC_WEIGHT_MEDIUM, FC_WEIGHT_DEMIBOLD, FC_WEIGHT_BOLD};

// Each case starts with the system's whole set and leaves it current again.
class StudioFonts : public ::testing::Test {
protected:
    void SetUp() override {
        system_ = FcInitLoadConfigAndFonts();
        ASSERT_NE(system_, nullptr);
        FcConfigSetCurrent(system_);
    }
    void TearDown() override {
        FcConfigSetCurrent(system_);
        FcConfigDestroy(system_);
    }
    static void narrow() { NimbrelStudioWindowController::configureProcessFonts().wait(); }
    static std::size_t fontCount() {
        const FcFontSet* fonts = FcConfigGetFonts(nullptr, FcSetSystem);
        return fonts ? static_cast<std::size_t>(fonts->nfont) : 0;
    }
    FcConfig* system_ = nullptr;
};

TEST_F(StudioFonts, EachFamilyAndWeightOfTheViewsMatchesTheFaceTheSystemsSetMatches) {
    const std::vector<std::string_view> families = NimbrelStudioWindowController::processFontFamilies();
    std::map<std::pair<std::string_view, int>, Face> before;
    for (std::string_view family : families) {
        for (const int weight : kViewWeights) {
            before[{family, weight}] = matched(family, weight);
        }
    }
    const std::size_t allFonts = fontCount();
    narrow();
    EXPECT_LT(fontCount(), allFonts / 2) << "the studio's set is not narrowed";
    for (const auto& [request, face] : before) {
        SCOPED_TRACE(std::string(request.first) + " at weight " + std::to_string(request.second));
        EXPECT_EQ(matched(request.first, request.second), face);
    }
}

// Each language with its own first family: a symbol that family lacks ("✓" beside "Applied") is
// drawn by the same fallback face as before, never by a face of another weight made bold.
TEST_F(StudioFonts, EveryCharacterOfEveryLanguagesTextsFallsBackToTheFaceTheSystemsSetGivesIt) {
    struct Case {
        AppLanguage language;
        int weight;
        std::set<char32_t> characters;
        std::map<char32_t, Face> before;
    };
    std::vector<Case> cases;
    for (AppLanguage language : kAllAppLanguages) {
        for (const int weight : kViewWeights) {
            Case c{language, weight, charactersOf(language), {}};
            c.before = fallbackFaces(interfaceFontFamilies(language).front(), weight, c.characters);
            cases.push_back(std::move(c));
        }
    }
    narrow();
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)) + " at weight " + std::to_string(c.weight));
        const std::map<char32_t, Face> after =
            fallbackFaces(interfaceFontFamilies(c.language).front(), c.weight, c.characters);
        for (const char32_t character : c.characters) {
            const auto was = c.before.find(character);
            const auto is = after.find(character);
            const std::string shown = QString::fromUcs4(&character, 1).toStdString();
            ASSERT_NE(was, c.before.end()) << "no installed font has " << shown;
            ASSERT_NE(is, after.end()) << "no font of the studio's set has " << shown;
            EXPECT_EQ(is->second, was->second)
                << shown << " is drawn by " << is->second.file << ", was by " << was->second.file;
        }
    }
}

} // namespace
