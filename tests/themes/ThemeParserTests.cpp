/*
 * Checks what ThemeCartridge::load makes of a theme folder holding a theme.json manifest and its
 * pictures, shader and script. A table of cases drives most of it: for each row the driver builds
 * a fresh folder, lets the row alter it, loads it, and hands the result to the row's check. Small
 * builders produce picture files whose headers declare chosen sizes, so limits can be probed
 * without large pixel data. The remaining tests cover linked or missing theme folders, the id,
 * path and colour helpers, and the permissions of the folder for installed themes.
 */
#include "shared/themes/ThemeCartridge.h"

#include "ThemeFixtures.h"

#include <QImage>

#include <gtest/gtest.h>

#include <functional>

namespace fs = std::filesystem;

namespace {

using Check = std::function<void(const std::optional<ThemeCartridge>&, const fs::path& folder)>;
using Setup = std::function<void(const fs::path& folder)>;

// One row of the table. Rows are filled by position, so a row that only needs a later field must
// spell out the earlier ones, such as nullptr for setup; inserting or reordering fields silently
// shifts the meaning of the rows.
struct ParserCase {
    const char* name;
    // Written to theme.json byte for byte. It may be empty, invalid UTF-8 or not JSON, which is
    // why it is raw text and not a built JSON value.
    std::string manifest;
    // Runs after theme.json and the background are in place and before the load, so it can
    // overwrite, rename or remove either of them.
    Setup setup = nullptr;
    Check check = nullptr; // null: no cartridge expected
    // Selects the locale block by its hyphenated code: with zhHans the block "zh-Hans" is used and
    // one called "zhHans" is ignored.
    AppLanguage language = AppLanguage::en;
    // Also serves as the theme id when the manifest names none, so "my theme" makes an otherwise
    // good folder fail because of its blank.
    const char* folderName = "theme";
    bool withBackground = true;
};

// Creates the folders above the link first. It throws if something already stands at the link's
// place, so an existing file must be moved away before. A relative target would be resolved from
// the link's own folder, not from the working directory.
void symlinkTo(const fs::path& target, const fs::path& link) {
    fs::create_directories(link.parent_path());
    fs::create_symlink(target, link);
}

// The table also writes these bytes under .jpg names, so the size must be read from the content
// and not from the extension. The limit is 8192 per side: 8192 x 8192 loads, 8193 x 100 and 16 x 0
// do not. An oversized secondary picture, preview or atlas refuses the whole theme, whereas a
// linked one is merely dropped.
std::string png(std::uint32_t w = 4, std::uint32_t h = 4) {
    return pngHeader(w, h);
}

// Emits the low byte first: 8193 is 0x2001, so with size 2 it becomes 01 20. The size must not
// exceed 4, since shifting a 32-bit value by 32 or more is undefined.
void appendLittleEndian(std::string& bytes, std::uint32_t v, int size) {
    for (int i = 0; i < size; ++i) {
        bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    }
}

// A GIF whose canvas has the given size, holding one small frame.
std::string gif(std::uint16_t canvasWidth, std::uint16_t canvasHeight) {
    // The canvas size comes right after the signature, separate from the frame's own size. With a
    // canvas of 8193 x 100 and a frame of 10 x 10, a reader that measured only the frame would let
    // the file through.
    std::string bytes = "GIF89a";
    appendLittleEndian(bytes, canvasWidth, 2);
    appendLittleEndian(bytes, canvasHeight, 2);
    // The brace list keeps the zero bytes; a plain string literal would end at the first of them.
    bytes += std::string{'\x80', 0, 0, 0, 0, 0, '\xff', '\xff', '\xff', ','};
    // Left, top, width and height of the frame, 16 bits each.
    for (std::uint32_t v : {0, 0, 10, 10}) {
        appendLittleEndian(bytes, v, 2);
    }
    bytes += std::string{0, 2, 2, 0x44, 1, 0, ';'};
    return bytes;
}

// An icon file whose directory names a 16 x 16 picture that is the given PNG.
std::string iconHolding(const std::string& png) {
    // The directory entry says 16 x 16 whatever the embedded PNG declares. A PNG of 8193 x 2
    // inside must still be refused, so the entry alone can't be believed.
    std::string bytes;
    for (std::uint32_t v : {0, 1, 1}) {
        appendLittleEndian(bytes, v, 2);
    }
    bytes += std::string{16, 16, 0, 0, 1, 0, 32, 0};
    appendLittleEndian(bytes, static_cast<std::uint32_t>(png.size()), 4);
    // Offset of the PNG from the start of the file: three 16-bit words, eight single bytes and two
    // 32-bit values give 6 + 8 + 8 = 22. It must change if the bytes before the PNG do.
    appendLittleEndian(bytes, 22, 4);
    return bytes + png;
}

// The headers of a 24-bit BMP file of the given size; a negative height stores the rows top-down.
std::string bmp(std::int32_t width, std::int32_t height) {
    std::string bytes = "BM";
    // The first and third values are both 54, as file size and as start of the pixels, because
    // nothing follows the headers: 2 + 6 * 4 + 2 * 2 + 6 * 4 = 54. The cast keeps the bits of a
    // negative height, so -90 becomes 0xFFFFFFA6 and is stored as A6 FF FF FF. The limit has to
    // apply to the absolute value, as -9000 must be refused.
    for (std::uint32_t v :
         {54u, 0u, 54u, 40u, static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)}) {
        appendLittleEndian(bytes, v, 4);
    }
    appendLittleEndian(bytes, 1, 2);
    appendLittleEndian(bytes, 24, 2);
    // Six zero values fill the headers up to the 54 bytes announced above.
    for (int i = 0; i < 6; ++i) {
        appendLittleEndian(bytes, 0, 4);
    }
    return bytes;
}

// A real JPEG file of the given size, written through the platform image writer.
void writeJpeg(const fs::path& file, int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so it is filled before saving.
    image.fill(Qt::darkCyan);
    // The format is given explicitly instead of being derived from the file name. A failed ASSERT
    // leaves only this function, so the row still goes on to load the folder and may report a
    // second failure.
    ASSERT_TRUE(image.save(QString::fromStdString(file.string()), "JPEG"));
}

// Turns an expectation on a loaded cartridge into a row check. Without an argument the check only
// demands that the load succeeds, which differs from a null check, where the load must fail. The
// expectation is captured by copy because the check runs long after this call has returned.
Check accepted(std::function<void(const ThemeCartridge&, const fs::path&)> expect = nullptr) {
    return [expect](const std::optional<ThemeCartridge>& c, const fs::path& folder) {
        // ASSERT returns from the lambda when there is no cartridge, so the dereference below is
        // never reached with an empty optional.
        ASSERT_TRUE(c.has_value());
        if (expect) {
            expect(*c, folder);
        }
    };
}

// Resolves links and dot pieces, so expected paths still match when the temporary directory itself
// is reached through a link. It throws if the path doesn't exist, so it can only be used for files
// the row has really created.
fs::path real(const fs::path& p) {
    return fs::canonical(p);
}

const ThemeRGB white{1, 1, 1};

// Builds the table of folders and expected results. Rows with no check expect no cartridge. The
// two deep nesting rows differ on purpose: 200000 unclosed brackets are malformed and refused,
// while 100000 properly closed ones under an unknown key must load without exhausting the stack.
std::vector<ParserCase> parserCases() {
    return {
        {"empty object: every default", "{}", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             // With no id in the manifest the folder name supplies it, and the title follows the
             // same way.
             EXPECT_EQ(c.id, "theme");
             EXPECT_EQ(c.pondSaveId, "theme");
             EXPECT_EQ(c.title, "theme");
             EXPECT_EQ(c.displayTitle, "theme");
             EXPECT_EQ(c.subtitle, "Cozy & Interactive 4K Scene");
             EXPECT_EQ(c.author, "Nimbrel Studio");
             EXPECT_EQ(c.version, "1.0.0");
             EXPECT_EQ(c.tags, (std::vector<std::string>{"Interactive", "4K", "Spatial Audio"}));
             EXPECT_EQ(c.rawManifestJSON, "{}");
             // The driver wrote bg_4k.jpg, the name looked for when the manifest gives no
             // background file. The desktop picture and the preview then fall back to it.
             EXPECT_EQ(c.bgImageURL, real(f / "bg_4k.jpg"));
             EXPECT_EQ(c.staticMenuBarURL, c.bgImageURL);
             EXPECT_EQ(c.previewImageURL, c.bgImageURL);
             EXPECT_FALSE(c.secondaryBgImageURL || c.skyAtlasURL || c.waterAtlasURL || c.underwaterAtlasURL ||
                          c.customShaderURL || c.customScriptURL);
             EXPECT_EQ(c.primarySceneLabel, "Main Scene");
             EXPECT_EQ(c.secondarySceneLabel, "Extended Panorama Scene");
             EXPECT_EQ(c.localizedEyebrow, "4K Interactive Edition");
             // The size comes from the manifest or its defaults, not from the picture, which is
             // only 4 x 4 here.
             EXPECT_EQ(c.texWidth, 3840);
             EXPECT_EQ(c.texHeight, 2144);
             EXPECT_FLOAT_EQ(c.focalX, 0.5f);
             EXPECT_FLOAT_EQ(c.horizonUv, 0.493f);
             EXPECT_TRUE(c.waterEnabled && c.celestialEnabled && c.mistEnabled && c.weatherDefaultEnabled &&
                         c.particlesEnabled);
             EXPECT_EQ(c.celestialCenter, (ThemeVec2{0.682f, 0.64f}));
             EXPECT_FLOAT_EQ(c.celestialRadius, 0.165f);
             EXPECT_FLOAT_EQ(c.mistOpacity, 1.0f);
             EXPECT_EQ(c.weatherType, "rain");
             EXPECT_EQ(c.particleMode, "atlas_dual");
             EXPECT_EQ(c.skyCount, 26);
             EXPECT_EQ(c.waterCount, 42);
             EXPECT_EQ(c.breezeExtraCount, 22);
             EXPECT_EQ(c.koiCount, 0);
             // The second argument of parseHexColor is what an unreadable text would give; these
             // texts are readable, so it plays no part.
             EXPECT_EQ(c.paletteRGB,
                       (std::vector<ThemeRGB>{parseHexColor("#ffffff", {}), parseHexColor("#fff2fd", {}),
                                              parseHexColor("#ffe6fa", {})}));
             // ASSERT, because the lines below index the list and would read past its end if it
             // were empty.
             ASSERT_EQ(c.presets.size(), 1u);
             EXPECT_EQ(c.presets[0].name, "Cyan Supermoon");
             EXPECT_EQ(c.presets[0].glowRGB, parseHexColor("3CE8FF", {}));
             EXPECT_EQ(c.presets[0].accentRGB, parseHexColor("#ff82df", {}));
             EXPECT_EQ(c.presets[0].petalTintRGB, white);
             EXPECT_EQ(c.uiControls, ThemeUIControls::defaults(true, true, AppLanguage::en));
             EXPECT_FALSE(c.flipHorizontal);
         })},
        {"no background picture", "{}", nullptr, nullptr, AppLanguage::en, "theme", false},
        {"no theme.json", "", [](const fs::path& f) { fs::remove(f / "theme.json"); }},

        // Malformed manifests: never a crash, never a cartridge.
        {"empty manifest", ""},
        {"truncated JSON", "{\"id\": \"a\""},
        {"top level is a list", "[]"},
        {"top level is null", "null"},
        {"invalid UTF-8", "{\"title\": \"\xff\xfe\"}"},
        {"deeply nested list", std::string(200000, '[')},
        {"deeply nested value in an object",
         "{\"extra\": " + std::string(100000, '[') + std::string(100000, ']') + "}", nullptr, accepted()},
        {"number overflow", "{\"background\": {\"width\": 1e999}}"},

        // Ids.
        {"folder name with a blank", "{}", nullptr, nullptr, AppLanguage::en, "my theme"},
        {"id with blanks around", R"({"id": "  lake-01 \n"})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // The JSON escape \n is a real line break in the value, so line breaks are trimmed
             // along with blanks, and the save id takes the trimmed form too.
             EXPECT_EQ(c.id, "lake-01");
             EXPECT_EQ(c.pondSaveId, "lake-01");
         })},
        {"id is a number", R"({"id": 5})"},
        {"id refused", R"({"id": "a..b"})"},

        // Unsafe or escaping names.
        {"background escapes with ../", R"({"background": {"file": "../bg_4k.jpg"}})"},
        {"background absolute", R"({"background": {"file": "/etc/hostname"}})"},
        {"background from home", R"({"background": {"file": "~/bg.jpg"}})"},
        {"background with an empty piece", R"({"background": {"file": "img//bg.png"}})",
         [](const fs::path& f) { writeFile(f / "img/bg.png", png()); }},
        {"background with a dot piece", R"({"background": {"file": "./bg_4k.jpg"}})"},
        {"background with a backslash", R"({"background": {"file": "img\\bg.png"}})"},
        {"background not text", R"({"background": {"file": 3}})"},
        {"background in a subfolder", R"({"background": {"file": "img/bg.png"}})",
         [](const fs::path& f) { writeFile(f / "img/bg.png", png()); },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             EXPECT_EQ(c.bgImageURL, real(f / "img/bg.png"));
         })},
        {"background is a directory", R"({"background": {"file": "img"}})",
         [](const fs::path& f) { fs::create_directories(f / "img"); }},

        // Symbolic links anywhere on the way.
        {"background is a linked file", R"({"background": {"file": "link.png"}})",
         [](const fs::path& f) { symlinkTo(f / "bg_4k.jpg", f / "link.png"); }},
        {"background through a linked folder", R"({"background": {"file": "sub/bg.png"}})",
         [](const fs::path& f) {
             // The picture is a regular file inside the theme folder and only the folder on the
             // way to it is a link. That alone must refuse the background, so checking just the
             // last piece of the path is not enough.
             writeFile(f / "real/bg.png", png());
             symlinkTo(f / "real", f / "sub");
         }},
        {"background links outside the folder", R"({"background": {"file": "bg.png"}})",
         [](const fs::path& f) {
             // Lies beside the theme folder but still within the row's own temporary directory.
             writeFile(f.parent_path() / "outside.png", png());
             symlinkTo(f.parent_path() / "outside.png", f / "bg.png");
         }},
        {"theme.json is a link", "{}",
         [](const fs::path& f) {
             // The rename frees the name for the link. The link then leads to a valid manifest, so
             // the refusal can only come from the link itself.
             fs::rename(f / "theme.json", f / "manifest.json");
             symlinkTo(f / "manifest.json", f / "theme.json");
         }},
        {"secondary, atlases and shader that are links become none",
         R"({"background": {"secondaryFile": "s.png"}, "particles": {"skyAtlas": "sky.png", "waterAtlas": "w/a.png"},
             "water": {"underwaterAtlas": "koi.png", "koiCount": 5}, "shaderFile": "fx.fx"})",
         [](const fs::path& f) {
             writeFile(f / "real/a.png", png());
             writeFile(f / "fx-real.fx", "void main(){}");
             for (const char* name : {"s.png", "sky.png", "koi.png"}) {
                 symlinkTo(f / "bg_4k.jpg", f / name);
             }
             // Makes w/a.png reach a regular file through a linked folder, while the other names
             // are links themselves.
             symlinkTo(f / "real", f / "w");
             symlinkTo(f / "fx-real.fx", f / "fx.fx");
         },
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // Links cost these optional files only their own entry; the theme still loads, unlike
             // with a linked background.
             EXPECT_FALSE(c.secondaryBgImageURL || c.skyAtlasURL || c.waterAtlasURL || c.underwaterAtlasURL ||
                          c.customShaderURL);
             // The manifest asks for 5 koi, but with the underwater atlas dropped the count must
             // fall to 0.
             EXPECT_EQ(c.koiCount, 0);
         })},
        {"unsafe optional pictures become none",
         R"({"background": {"secondaryFile": "../x.png", "staticMenuBarFile": "/x.png", "previewFile": "a//b.png"}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // An unsafe name gives no picture at all. It must not fall back to the background the
             // way a missing file does.
             EXPECT_FALSE(c.secondaryBgImageURL);
             EXPECT_FALSE(c.staticMenuBarURL);
             EXPECT_FALSE(c.previewImageURL);
         })},

        // Preview and desktop picture rules.
        {"preview.jpg beside the background", "{}",
         [](const fs::path& f) { writeFile(f / "preview.jpg", png()); },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             // A preview.jpg in the folder is picked up without being named and goes before the
             // background. If it is a link, the preview becomes none instead of falling back.
             EXPECT_EQ(c.previewImageURL, real(f / "preview.jpg"));
         })},
        {"preview.jpg is a link", "{}",
         [](const fs::path& f) { symlinkTo(f / "bg_4k.jpg", f / "preview.jpg"); },
         accepted([](const ThemeCartridge& c, const fs::path&) { EXPECT_FALSE(c.previewImageURL); })},
        {"named preview and desktop picture",
         R"({"background": {"previewFile": "p.png", "staticMenuBarFile": "menu/m.png"}})",
         [](const fs::path& f) {
             writeFile(f / "p.png", png());
             writeFile(f / "menu/m.png", png());
         },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             EXPECT_EQ(c.previewImageURL, real(f / "p.png"));
             EXPECT_EQ(c.staticMenuBarURL, real(f / "menu/m.png"));
         })},
        {"named pictures that are missing fall back",
         R"({"background": {"previewFile": "gone.png", "staticMenuBarFile": "no/such.png"}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // Both names are safe but nothing exists there, which counts like not naming a
             // picture: the background takes over.
             EXPECT_EQ(c.previewImageURL, c.bgImageURL);
             EXPECT_EQ(c.staticMenuBarURL, c.bgImageURL);
         })},
        {"named pictures that are unusable give none",
         R"({"background": {"previewFile": "dir", "staticMenuBarFile": 7}})",
         [](const fs::path& f) { fs::create_directories(f / "dir"); },
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // A directory or a value that isn't text is a wrong entry, not a missing file, so the
             // result is none and not the background.
             EXPECT_FALSE(c.previewImageURL);
             EXPECT_FALSE(c.staticMenuBarURL);
         })},

        // Size limit.
        {"background declares 8193 pixels", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", png(8193, 100)); }},
        {"background declares 8192 x 8192", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", png(8192, 8192)); }, accepted()},
        {"background declares a zero height", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", png(16, 0)); }},
        {"oversized JPEG background", "{}", [](const fs::path& f) { writeJpeg(f / "bg_4k.jpg", 8200, 2); }},
        {"JPEG within the limit", "{}", [](const fs::path& f) { writeJpeg(f / "bg_4k.jpg", 64, 32); },
         accepted()},
        {"GIF canvas wider than its frame and the limit", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", gif(8193, 100)); }},
        {"GIF within the limit", "{}", [](const fs::path& f) { writeFile(f / "bg_4k.jpg", gif(8192, 100)); },
         accepted()},
        {"icon holding an oversized PNG", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", iconHolding(png(8193, 2))); }},
        {"icon holding a small PNG", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", iconHolding(png(16, 16))); }, accepted()},
        {"top-down BMP taller than the limit", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", bmp(2, -9000)); }},
        {"top-down BMP within the limit", "{}",
         [](const fs::path& f) { writeFile(f / "bg_4k.jpg", bmp(2, -90)); }, accepted()},
        {"oversized secondary picture", R"({"background": {"secondaryFile": "s.png"}})",
         [](const fs::path& f) { writeFile(f / "s.png", png(100, 9000)); }},
        {"oversized preview.jpg", "{}",
         [](const fs::path& f) { writeFile(f / "preview.jpg", png(9000, 9000)); }},
        {"oversized underwater atlas", R"({"water": {"underwaterAtlas": "koi.png"}})",
         [](const fs::path& f) { writeFile(f / "koi.png", png(10000, 10)); }},
        {"oversized sky atlas", R"({"particles": {"skyAtlas": "sky.png"}})",
         [](const fs::path& f) { writeFile(f / "sky.png", png(10, 10000)); }},

        // Counts and numbers.
        {"koi clamped with an atlas", R"({"water": {"underwaterAtlas": "koi.png", "koiCount": 40}})",
         [](const fs::path& f) { writeFile(f / "koi.png", png()); },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             // 40 is brought down to the upper bound of 28, which applies only because the atlas
             // exists; without one the same 40 gives 0.
             EXPECT_EQ(c.koiCount, 28);
             EXPECT_EQ(c.underwaterAtlasURL, real(f / "koi.png"));
         })},
        {"koi without an atlas", R"({"water": {"koiCount": 40}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) { EXPECT_EQ(c.koiCount, 0); })},
        {"counts clamped or defaulted",
         R"({"water": {"underwaterAtlas": "koi.png", "koiCount": -3},
             "particles": {"skyCount": 500, "breezeExtraCount": 1, "waterCount": 2.5}})",
         [](const fs::path& f) { writeFile(f / "koi.png", png()); },
         accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.koiCount, 0);
             // Whole numbers outside the range move to the nearest bound: 500 becomes 80, the
             // breeze count 1 becomes 4 and koi -3 becomes 0. The water count 2.5 isn't whole, so
             // it takes the default 42 and is not rounded.
             EXPECT_EQ(c.skyCount, 80);
             EXPECT_EQ(c.breezeExtraCount, 4);
             EXPECT_EQ(c.waterCount, 42);
         })},
        {"whole numbers written with a fraction part, huge counts",
         R"({"particles": {"skyCount": 10.0, "waterCount": 1e300, "breezeExtraCount": 99999999999999999999}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // 10.0 counts as whole. The two huge values are not clamped to the upper bound but
             // replaced by the defaults 42 and 22; the second has twenty digits and doesn't fit in
             // 64 bits.
             EXPECT_EQ(c.skyCount, 10);
             EXPECT_EQ(c.waterCount, 42);
             EXPECT_EQ(c.breezeExtraCount, 22);
         })},
        {"numbers and switches of every section",
         R"({"background": {"width": 1920, "height": 1080, "focalX": 1.5},
             "water": {"enabled": false, "horizonUv": -0.2},
             "celestial": {"enabled": false, "radius": 0.3, "centerUv": [0.3, 0.2, 9]},
             "mist": {"enabled": false, "opacity": 0.25},
             "weather": {"type": "snow", "defaultEnabled": false},
             "particles": {"enabled": false, "mode": "sprites"}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.texWidth, 1920);
             EXPECT_EQ(c.texHeight, 1080);
             // Positions are kept as given, even outside 0 to 1; the horizon of -0.2 below is
             // another example.
             EXPECT_FLOAT_EQ(c.focalX, 1.5f);
             EXPECT_FALSE(c.waterEnabled);
             EXPECT_FLOAT_EQ(c.horizonUv, -0.2f);
             EXPECT_FALSE(c.celestialEnabled);
             EXPECT_FLOAT_EQ(c.celestialRadius, 0.3f);
             // The first two numbers are taken and the extra 9 is ignored.
             EXPECT_EQ(c.celestialCenter, (ThemeVec2{0.3f, 0.2f}));
             EXPECT_FALSE(c.mistEnabled);
             EXPECT_FLOAT_EQ(c.mistOpacity, 0.25f);
             EXPECT_EQ(c.weatherType, "snow");
             EXPECT_FALSE(c.weatherDefaultEnabled);
             EXPECT_FALSE(c.particlesEnabled);
             EXPECT_EQ(c.particleMode, "sprites");
             // The control defaults depend on the sections switched on; with the sections off both
             // flags are false, where the default theme has both true.
             EXPECT_EQ(c.uiControls, ThemeUIControls::defaults(false, false, AppLanguage::en));
         })},
        {"wrong types count as absent",
         R"({"title": 1, "tags": ["a", 2], "background": {"width": "wide"}, "water": {"enabled": 0},
             "celestial": "none", "mist": {"opacity": true}, "weather": {"type": ["rain"]}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.title, "theme");
             // One element of the wrong type discards the whole list, so the three default tags
             // come back and "a" is not kept.
             EXPECT_EQ(c.tags.size(), 3u);
             EXPECT_EQ(c.texWidth, 3840);
             // The number 0 is not taken as false, so the switch keeps its default.
             EXPECT_TRUE(c.waterEnabled);
             // The section itself is a text here, so its keys count as absent.
             EXPECT_TRUE(c.celestialEnabled);
             EXPECT_FLOAT_EQ(c.mistOpacity, 1.0f);
             EXPECT_EQ(c.weatherType, "rain");
         })},
        {"centre with one number", R"({"celestial": {"centerUv": [0.3]}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // A centre with too few numbers is dropped whole; 0.3 is not combined with the
             // default second value.
             EXPECT_EQ(c.celestialCenter, (ThemeVec2{0.682f, 0.64f}));
         })},
        {"centre with a text element", R"({"celestial": {"centerUv": [0.3, "0.2"]}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.celestialCenter, (ThemeVec2{0.682f, 0.64f}));
         })},

        // Colours and coordinates.
        {"empty palette", R"({"particles": {"palette": []}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // An empty list differs from a missing one: it gives a single white, not the three
             // default colours.
             EXPECT_EQ(c.paletteRGB, (std::vector<ThemeRGB>{white}));
         })},
        {"palette with an unreadable colour", R"({"particles": {"palette": ["#12345", " 00ff00 "]}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // "#12345" has five digits and becomes white in its place, so the colours after it
             // keep their positions. The blanks around the second text are trimmed.
             EXPECT_EQ(c.paletteRGB, (std::vector<ThemeRGB>{white, {0, 1, 0}}));
         })},
        {"palette holding a number", R"({"particles": {"palette": ["#000000", 5]}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // A number is a wrong type, not an unreadable colour, so the whole list gives way to
             // the three defaults. The first being white and not the black from the manifest shows
             // that nothing was kept.
             EXPECT_EQ(c.paletteRGB.size(), 3u);
             EXPECT_EQ(c.paletteRGB[0], white);
         })},
        {"fixed particle places", R"({"particles": {"initialSkyCoords": [[0.1, 0.2], [0.4, 0.5, 0.6, 7]],
                                                     "initialWaterCoords": [[0.1, 0.2, 0.3], "x"]}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // The pair is too short and is skipped alone, while the longer entry loses its extra
             // 7.
             EXPECT_EQ(c.initialSkyCoords, (std::vector<ThemeVec3>{{0.4f, 0.5f, 0.6f}}));
             // An element that isn't a list empties the whole set, including the good triple
             // before it.
             EXPECT_TRUE(c.initialWaterCoords.empty());
         })},
        {"numbers beyond float range take their keys' defaults",
         R"({"background": {"width": 1e39, "height": -3.5e38, "focalX": 1e300},
             "water": {"horizonUv": 1e39}, "celestial": {"centerUv": [1e39, 0.5], "radius": -1e39},
             "mist": {"opacity": 4e38},
             "particles": {"initialSkyCoords": [[0.1, 0.2, 0.02], [0.1, 1e39, 0.02]],
                           "initialWaterCoords": [[0.3, 0.1, 3e38]]}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // A default-constructed cartridge supplies the expected values, so this row follows
             // if the defaults change.
             const ThemeCartridge defaults;
             // 1e39 is a finite double but lies beyond the largest float, about 3.4e38. It has to
             // be caught before narrowing, or an unusable value would reach the scene.
             EXPECT_EQ(c.texWidth, defaults.texWidth);
             EXPECT_EQ(c.texHeight, defaults.texHeight);
             EXPECT_EQ(c.focalX, defaults.focalX);
             EXPECT_EQ(c.horizonUv, defaults.horizonUv);
             EXPECT_EQ(c.celestialCenter, defaults.celestialCenter);
             EXPECT_EQ(c.celestialRadius, defaults.celestialRadius);
             EXPECT_EQ(c.mistOpacity, defaults.mistOpacity);
             // One coordinate out of range drops the valid triple beside it as well, unlike a
             // triple that is merely too short.
             EXPECT_TRUE(c.initialSkyCoords.empty());
             // Within float range a number is kept (the scene bounds it).
             EXPECT_EQ(c.initialWaterCoords, (std::vector<ThemeVec3>{{0.3f, 0.1f, 3e38f}}));
         })},
        {"theme.json of exactly 1 MiB", "{\"pad\": \"" + std::string((1 << 20) - 11, 'x') + "\"}", nullptr,
         accepted()},
        {"theme.json over 1 MiB", "{\"pad\": \"" + std::string((1 << 20) - 10, 'x') + "\"}"},
        {"presets with locale names",
         R"({"presets": [{"name": "Dawn", "glow": "#FF0000", "accent": "bad", "petalTint": "#000000"}, {}],
             "locales": {"en": {"presets": ["Sunrise", ""]}}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             ASSERT_EQ(c.presets.size(), 2u);
             // The name from the locale goes before the preset's own "Dawn"; locale names are
             // matched to presets by position.
             EXPECT_EQ(c.presets[0].name, "Sunrise");
             EXPECT_EQ(c.presets[0].glowRGB, (ThemeRGB{1, 0, 0}));
             // "bad" can't be read, so the accent takes its fallback, which is close to #ff82df:
             // 130/255 is 0.5098 and 223/255 is 0.8745.
             EXPECT_EQ(c.presets[0].accentRGB, (ThemeRGB{1.0f, 0.51f, 0.875f}));
             EXPECT_EQ(c.presets[0].petalTintRGB, (ThemeRGB{0, 0, 0}));
             // The locale name at this position is empty and counts as absent, and the preset has
             // none of its own.
             EXPECT_EQ(c.presets[1].name, "Default");
             EXPECT_EQ(c.presets[1].glowRGB, parseHexColor("#3ce8ff", {}));
         })},
        {"presets holding a non-object", R"({"presets": [{"name": "A"}, 3]})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             // The 3 in the list discards the valid preset "A" too, leaving the built-in one.
             ASSERT_EQ(c.presets.size(), 1u);
             EXPECT_EQ(c.presets[0].name, "Cyan Supermoon");
         })},

        // Shader and script.
        {"conventional shader and script names", "{}",
         [](const fs::path& f) {
             writeFile(f / "scene.fx", "x");
             writeFile(f / "scene.metal", "x");
             writeFile(f / "logic.js", "x");
         },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             // With scene.fx and scene.metal both present, the .fx file is the one chosen.
             EXPECT_EQ(c.customShaderURL, real(f / "scene.fx"));
             EXPECT_EQ(c.customScriptURL, real(f / "logic.js"));
         })},
        {"named shader and script", R"({"shaderFile": 4, "scriptFile": "js/main.js"})",
         [](const fs::path& f) {
             writeFile(f / "scene.fx", "x");
             writeFile(f / "theme.js", "x");
             writeFile(f / "js/main.js", "x");
         },
         accepted([](const ThemeCartridge& c, const fs::path& f) {
             // The shader key is present but is a number, so the result is none even though
             // scene.fx exists; the usual name is tried only when the key is absent.
             EXPECT_FALSE(c.customShaderURL);
             // The named script goes before the theme.js beside it.
             EXPECT_EQ(c.customScriptURL, real(f / "js/main.js"));
         })},

        // Languages.
        {"German with only English locales",
         R"({"title": "Lake", "description": "Top description", "tags": ["top"],
             "presets": [{"name": "P"}],
             "locales": {"en": {"displayName": "Lake EN", "description": "Desc EN", "tags": ["t1"],
                                "presets": ["P EN"], "primarySceneLabel": "Prim EN", "secondarySceneLabel": "Sec EN",
                                "uiControls": {"presetTitle": "Preset EN", "rainStyleLabels": ["r1"]}}},
             "uiControls": {"visualSubtitle": "", "mixerSubtitle": "Top mixer", "actionButtonIcon": "leaf",
                            "showWaterLooper": false}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             const ThemeUIControls defaults = ThemeUIControls::defaults(true, true, AppLanguage::de);
             // There is no "de" block, so the English one stands in, ahead of the top-level keys.
             EXPECT_EQ(c.displayTitle, "Lake EN");
             // No eyebrow is given and the shown title differs from the plain one, so the plain
             // title becomes the eyebrow.
             EXPECT_EQ(c.localizedEyebrow, "Lake");
             EXPECT_EQ(c.subtitle, "Desc EN");
             EXPECT_EQ(c.tags, std::vector<std::string>{"t1"});
             EXPECT_EQ(c.presets[0].name, "P EN");
             EXPECT_EQ(c.primarySceneLabel, "Prim EN");
             EXPECT_EQ(c.secondarySceneLabel, "Sec EN");
             EXPECT_EQ(c.uiControls.presetTitle, "Preset EN");
             EXPECT_EQ(c.uiControls.rainStyleLabels, std::vector<std::string>{"r1"});
             EXPECT_EQ(c.uiControls.visualSubtitle, "");
             // The top-level mixer text is not used for German; the German default takes its
             // place. Icon and switch below carry no language and do come from the top level.
             EXPECT_EQ(c.uiControls.mixerSubtitle, defaults.mixerSubtitle);
             EXPECT_EQ(c.uiControls.actionButtonIcon, "leaf");
             EXPECT_FALSE(c.uiControls.showWaterLooper);
         }),
         AppLanguage::de},
        {"defaults in the user-interface language", "{}", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.primarySceneLabel, "Hauptszene");
             EXPECT_EQ(c.localizedEyebrow, "Interaktive 4K-Edition");
             EXPECT_EQ(c.uiControls, ThemeUIControls::defaults(true, true, AppLanguage::de));
             // Guards the comparison above, which would prove little if the German and English
             // defaults were the same.
             EXPECT_NE(c.uiControls.presetTitle,
                       ThemeUIControls::defaults(true, true, AppLanguage::en).presetTitle);
         }),
         AppLanguage::de},
        {"French default eyebrow", "{}", nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.localizedEyebrow, "Édition interactive 4K");
         }),
         AppLanguage::fr},
        {"own locale before English",
         R"({"locales": {"en": {"displayName": "Lake", "eyebrow": "EN brow"},
                         "ja": {"displayName": "湖", "eyebrow": "JA brow", "description": "説明"}}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             // The Japanese block goes before the English one, which is present and has its own
             // name and eyebrow.
             EXPECT_EQ(c.displayTitle, "湖");
             EXPECT_EQ(c.localizedEyebrow, "JA brow");
             EXPECT_EQ(c.subtitle, "説明");
         }),
         AppLanguage::ja},
        {"hyphenated locale codes",
         R"({"locales": {"zh-Hans": {"displayName": "湖"}, "zhHans": {"displayName": "x"}}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) { EXPECT_EQ(c.displayTitle, "湖"); }),
         AppLanguage::zhHans},
        {"English eyebrow when the title is shown as is",
         R"({"locales": {"en": {"eyebrow": "Night"}, "fr": {}}})", nullptr,
         accepted([](const ThemeCartridge& c, const fs::path&) { EXPECT_EQ(c.localizedEyebrow, "Night"); }),
         AppLanguage::fr},
        {"Korean without locales",
         R"({"displayNameKo": "호수", "background": {"primarySceneLabel": "주 장면"},
             "uiControls": {"mixerSubtitle": "Top mixer", "rainStyleLabels": ["a", "b"]}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.displayTitle, "호수");
             // Same rule as with the English block: the shown title isn't the plain title, so the
             // plain one, here taken from the folder name, moves to the eyebrow.
             EXPECT_EQ(c.localizedEyebrow, "theme");
             EXPECT_EQ(c.primarySceneLabel, "주 장면");
             // Top-level control texts count for Korean only; the next row loads the same texts in
             // English and gets the default.
             EXPECT_EQ(c.uiControls.mixerSubtitle, "Top mixer");
             EXPECT_EQ(c.uiControls.rainStyleLabels, (std::vector<std::string>{"a", "b"}));
         }),
         AppLanguage::ko},
        {"the same manifest in English ignores the Korean keys",
         R"({"displayNameKo": "호수", "background": {"primarySceneLabel": "주 장면"},
             "uiControls": {"mixerSubtitle": "Top mixer", "rainStyleLabels": []}})",
         nullptr, accepted([](const ThemeCartridge& c, const fs::path&) {
             EXPECT_EQ(c.displayTitle, "theme");
             EXPECT_EQ(c.primarySceneLabel, "Main Scene");
             EXPECT_EQ(c.uiControls.mixerSubtitle,
                       ThemeUIControls::defaults(true, true, AppLanguage::en).mixerSubtitle);
             EXPECT_TRUE(c.uiControls.rainStyleLabels.empty());
         })},
    };
}

// Runs the whole table as one test. A failed check leaves only its own lambda, so later rows still
// run, but an exception from a file operation ends the test and the rows after it.
TEST(ThemeParser, FixtureFolders) {
    for (const ParserCase& test : parserCases()) {
        // Adds the row's name to failure messages, which otherwise point to the same loop for
        // every row.
        SCOPED_TRACE(test.name);
        // A new directory per row keeps links and files from leaking into the next. The theme
        // folder is nested inside it so that its name can be chosen and there is room for files
        // outside the theme.
        TempFolder dir;
        const fs::path folder = dir.path() / test.folderName;
        fs::create_directories(folder);
        // The size rows rely on an exact byte count. The text around the padding has 9 + 2 = 11
        // characters, so a padding of (1 << 20) - 11 makes exactly 1048576 bytes and is accepted,
        // and one more byte is refused.
        writeFile(folder / "theme.json", test.manifest);
        if (test.withBackground) {
            writeFile(folder / "bg_4k.jpg", png());
        }
        if (test.setup) {
            test.setup(folder);
        }
        const std::optional<ThemeCartridge> cartridge = ThemeCartridge::load(folder, test.language);
        if (test.check) {
            test.check(cartridge, folder);
        } else {
            EXPECT_FALSE(cartridge.has_value());
        }
    }
}

// A linked theme folder must be refused however its path is written. A trailing slash or "/."
// makes the system follow the link, so a check on the path as given would see a plain directory.
TEST(ThemeParser, FolderItselfALinkOrNoFolder) {
    TempFolder dir;
    const fs::path folder = dir.path() / "theme";
    writeFile(folder / "theme.json", "{}");
    writeFile(folder / "bg_4k.jpg", png());
    ASSERT_TRUE(ThemeCartridge::load(folder, AppLanguage::en));
    // The same ending on a real folder must still load, so refusing trailing slashes outright is
    // no solution.
    ASSERT_TRUE(ThemeCartridge::load(folder.string() + "/", AppLanguage::en));
    symlinkTo(folder, dir.path() / "linked");
    EXPECT_FALSE(ThemeCartridge::load(dir.path() / "linked", AppLanguage::en));
    EXPECT_FALSE(ThemeCartridge::load((dir.path() / "linked").string() + "//", AppLanguage::en));
    // The last piece of the next path is ".", which is not a valid id, so the manifest has to name
    // one. It also ensures that the linked path further down fails because of the link and not
    // because of the id.
    writeFile(folder / "theme.json", R"({"id": "named"})");
    EXPECT_TRUE(ThemeCartridge::load(folder / ".", AppLanguage::en));
    EXPECT_FALSE(ThemeCartridge::load(dir.path() / "linked" / ".", AppLanguage::en));
    // A file in place of a folder, and a path that doesn't exist, must give an empty result and
    // not an exception.
    EXPECT_FALSE(ThemeCartridge::load(folder / "theme.json", AppLanguage::en));
    EXPECT_FALSE(ThemeCartridge::load(dir.path() / "missing", AppLanguage::en));
}

TEST(ThemeParser, ThemeIds) {
    // 80 characters is the longest id allowed; the refused list below has the same text with one
    // more.
    const std::string eighty(80, 'a');
    for (const std::string& id :
         {std::string("a"), eighty, std::string("Lake.01_night-b"), std::string("9x")}) {
        // The result is the id itself after trimming, not a yes or no, so callers should go on
        // with the returned text.
        EXPECT_EQ(ThemeCartridge::isValidThemeId(id), id);
    }
    EXPECT_EQ(ThemeCartridge::isValidThemeId("\t lake\n"), "lake");
    // Blank-only text is empty after trimming. The other entries break one rule each: a first
    // character that is no letter or digit, two dots in a row, a separator, an inner blank, 81
    // characters, or a letter outside ASCII.
    for (const std::string& id :
         {std::string(""), std::string("  "), std::string("."), std::string(".."), std::string("-a"),
          std::string(".a"), std::string("_a"), std::string("a..b"), std::string("a/b"), std::string("a\\b"),
          std::string("a b"), eighty + "a", std::string("caf\u00E9")}) {
        EXPECT_FALSE(ThemeCartridge::isValidThemeId(id)) << id;
    }
}

TEST(ThemeParser, SafeRelativePaths) {
    // Dots are refused only when "." or ".." is a whole piece, so "a..b.png" and "..." are fine as
    // names.
    for (const char* path : {"a.png", "img/a.png", "a..b.png", "...", ".hidden"}) {
        EXPECT_TRUE(ThemeCartridge::isSafeRelativePath(std::string(path))) << path;
    }
    for (const char* path : {"", "/a", "~a", "a\\b", "a//b", "a/", "./a", "a/./b", "../a", "a/.."}) {
        EXPECT_FALSE(ThemeCartridge::isSafeRelativePath(std::string(path))) << path;
    }
    EXPECT_FALSE(ThemeCartridge::isSafeRelativePath(std::nullopt));
    // The explicit length keeps the zero byte and the "b" after it; without it the string would be
    // just "a", which is acceptable.
    EXPECT_FALSE(ThemeCartridge::isSafeRelativePath(std::string("a\0b", 3)));
}

TEST(ThemeParser, HexColours) {
    // Blanks and line breaks are trimmed, one leading # is optional, and each pair of digits is
    // divided by 255: 80 is 128, giving 128/255.
    EXPECT_EQ(parseHexColor(" #FF8000\n", white), (ThemeRGB{1.0f, 128 / 255.0f, 0.0f}));
    EXPECT_EQ(parseHexColor("00ff00", white), (ThemeRGB{0, 1, 0}));
    // Exactly six hexadecimal digits are needed. "+00000" has the right length but a sign, which a
    // general number parser might accept.
    for (const char* bad : {"", "#", "##000000", "#00000", "#0000000", "#00g000", "+00000"}) {
        // Grey as the fallback tells a refusal apart from the black that a lenient reading of
        // these texts could give.
        EXPECT_EQ(parseHexColor(bad, {0.5f, 0.5f, 0.5f}), (ThemeRGB{0.5f, 0.5f, 0.5f})) << bad;
    }
}

// Works on the folder that the program itself uses for installed themes, not on a temporary one.
// The first call must already have created it.
TEST(ThemeParser, InstalledThemesFolderIsPrivate) {
    const fs::path folder = ThemeCartridge::userThemesFolder();
    EXPECT_EQ(folder.filename(), "Themes");
    EXPECT_EQ(folder.parent_path().filename(), "Nimbrel");
    ASSERT_TRUE(fs::is_directory(folder));
    // Opens the folder to group and others so that the next call has something to correct; it is
    // made only for that effect and its result is dropped.
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
    ThemeCartridge::userThemesFolder();
    // The mask leaves just the read, write and execute bits, so special mode bits on the folder
    // can't fail the comparison.
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
}

} // namespace
