#include "platform/InterfaceFonts.h"

#include <gtest/gtest.h>

#include <fontconfig/fontconfig.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Face {
    std::string family;
    int weight = 0;
    int slant = 0;
    int width = 0;
};

// The faces of the current set whose family is `family` (any family when empty) and that cover the
// character `covers` (any when 0).
std::vector<Face> faces(std::string_view family, FcChar32 covers = 0) {
    FcPattern* pattern = FcPatternCreate();
    if (!family.empty()) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(std::string(family).c_str()));
    }
    if (covers != 0) {
        FcCharSet* charset = FcCharSetCreate();
        FcCharSetAddChar(charset, covers);
        FcPatternAddCharSet(pattern, FC_CHARSET, charset);
        FcCharSetDestroy(charset);
    }
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    std::vector<Face> found;
    for (int i = 0; set && i < set->nfont; ++i) {
        Face face;
        FcChar8* name = nullptr;
        if (FcPatternGetString(set->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch) {
            face.family = reinterpret_cast<const char*>(name);
        }
        FcPatternGetInteger(set->fonts[i], FC_WEIGHT, 0, &face.weight);
        FcPatternGetInteger(set->fonts[i], FC_SLANT, 0, &face.slant);
        FcPatternGetInteger(set->fonts[i], FC_WIDTH, 0, &face.width);
        found.push_back(face);
    }
    if (set) {
        FcFontSetDestroy(set);
    }
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The process's whole set again after each case.
class InterfaceFonts : public ::testing::Test {
protected:
    void SetUp() override { system_ = FcInitLoadConfigAndFonts(); }
    void TearDown() override {
        FcConfigSetCurrent(system_);
        FcConfigDestroy(system_);
    }
    FcConfig* system_ = nullptr;
};

// The Debian fonts the project installs (fonts-noto-core, fonts-dejavu-core): Noto Sans and Noto
// Serif in many weights, widths and slants; Thai only in Noto Sans Thai and its kin.
bool nearNormalWidth(const Face& face) {
    return face.width >= FC_WIDTH_SEMICONDENSED && face.width <= FC_WIDTH_SEMIEXPANDED;
}

TEST_F(InterfaceFonts, KeepsItsFamiliesFacesNearNormalWidthAndTheRegularFaceOfTheRest) {
    FcConfigSetCurrent(system_);
    std::size_t normalWidthNotoSans = 0;
    bool condensed = false;
    for (const Face& face : faces("Noto Sans")) {
        normalWidthNotoSans += nearNormalWidth(face) ? 1 : 0;
        condensed = condensed || face.width < FC_WIDTH_SEMICONDENSED;
    }
    const std::size_t allFonts = faces("").size();
    ASSERT_GT(normalWidthNotoSans, 2u) << "Noto Sans is installed in several weights";
    ASSERT_TRUE(condensed) << "Noto Sans is installed condensed";
    ASSERT_FALSE(faces("Noto Serif").empty()) << "Noto Serif is installed";
    ASSERT_FALSE(faces("", 0x0E01).empty()) << "a Thai font is installed";

    const std::array<std::string_view, 2> families{"Noto Sans", "Not A Family & <Co>"};
    ASSERT_TRUE(platform::limitFontsToInterface(families));

    const std::vector<Face> notoSans = faces("Noto Sans");
    EXPECT_EQ(notoSans.size(), normalWidthNotoSans);
    for (const Face& face : notoSans) {
        EXPECT_TRUE(nearNormalWidth(face)) << face.family << " " << face.weight << " " << face.width;
    }
    EXPECT_LT(faces("").size(), allFonts);
    const std::vector<Face> serif = faces("Noto Serif");
    EXPECT_FALSE(serif.empty());
    for (const Face& face : serif) {
        SCOPED_TRACE(face.family + " " + std::to_string(face.weight));
        EXPECT_EQ(face.weight, FC_WEIGHT_REGULAR);
        EXPECT_EQ(face.slant, FC_SLANT_ROMAN);
        EXPECT_EQ(face.width, FC_WIDTH_NORMAL);
    }
    // A script the kept families lack is still drawn by some face.
    EXPECT_FALSE(faces("", 0x0E01).empty());
}

// On a machine without any of the families, text of every script the system covers still has a
// face: Latin, Thai, Japanese, Hangul.
TEST_F(InterfaceFonts, FamiliesThatAreNotInstalledLeaveEveryScriptAFace) {
    const std::array<std::string_view, 1> families{"Not A Family & <Co>"};
    ASSERT_TRUE(platform::limitFontsToInterface(families));
    EXPECT_FALSE(faces("").empty());
    for (const FcChar32 character : {FcChar32{'A'}, FcChar32{0x0E01}, FcChar32{0x3042}, FcChar32{0xAC00}}) {
        EXPECT_FALSE(faces("", character).empty()) << std::hex << character;
    }
}

} // namespace
