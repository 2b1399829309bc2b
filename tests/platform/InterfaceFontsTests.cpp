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
TEST_F(InterfaceFonts, KeepsEveryFaceOfItsFamiliesAndTheRegularAndBoldOfTheRest) {
    FcConfigSetCurrent(system_);
    const std::size_t allNotoSans = faces("Noto Sans").size();
    const std::size_t allFonts = faces("").size();
    std::vector<Face> allSerif = faces("Noto Serif");
    ASSERT_GT(allNotoSans, 2u) << "Noto Sans is installed in several faces";
    ASSERT_FALSE(allSerif.empty()) << "Noto Serif is installed";
    ASSERT_FALSE(faces("", 0x0E01).empty()) << "a Thai font is installed";

    const std::array<std::string_view, 2> families{"Noto Sans", "Not A Family & <Co>"};
    ASSERT_TRUE(platform::limitFontsToInterface(families));

    EXPECT_EQ(faces("Noto Sans").size(), allNotoSans);
    EXPECT_LT(faces("").size(), allFonts);
    const std::vector<Face> serif = faces("Noto Serif");
    bool regular = false, bold = false;
    for (const Face& face : serif) {
        SCOPED_TRACE(face.family + " " + std::to_string(face.weight));
        EXPECT_TRUE(face.weight == FC_WEIGHT_REGULAR || face.weight == FC_WEIGHT_BOLD);
        EXPECT_EQ(face.slant, FC_SLANT_ROMAN);
        EXPECT_EQ(face.width, FC_WIDTH_NORMAL);
        regular = regular || face.weight == FC_WEIGHT_REGULAR;
        bold = bold || face.weight == FC_WEIGHT_BOLD;
    }
    EXPECT_TRUE(regular);
    EXPECT_TRUE(bold);
    // A script the kept families lack is still drawn by some face.
    EXPECT_FALSE(faces("", 0x0E01).empty());
}

} // namespace
