// The display section's values and actions from fixture snapshots of one, two and three displays:
// tile sizes, picture placement, captions, menus, palette chips, applied labels and drops.
#include "studio/DisplaySection.h"
#include "studio/StudioDragPayload.h"
#include "studio/StudioViewModel.h"

#include "shared/localization/AppLocaleStrings.h"
#include "tests/studio/DisplayFixtures.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>
#include <variant>

namespace {

namespace fs = std::filesystem;

// One display: a built-in laptop panel.
std::vector<DisplayBackdropConfig> oneDisplay() {
    // The mode is "same" although this is the main display and has nothing to mirror, so caption
    // and menu tests set or read the mode themselves where it matters.
    return {fixtureDisplay("laptop", "Built-in Display", 0, true, true, 2560, 1600, "same")};
}

// Two: the main external screen, a laptop panel to its right (listed first by the engine).
std::vector<DisplayBackdropConfig> twoDisplays() {
    // The list order is the reverse of the left edges (2560 before 0), so a result that merely
    // kept the input order would fail the ordering test. The laptop takes the helper's default
    // mode, "auto_panorama", and later tests count on that without setting it.
    return {fixtureDisplay("laptop", "Built-in Display", 2560, false, true, 1512, 982),
            fixtureDisplay("studio", "Studio Display", 0, true, false, 2560, 1440, "same")};
}

// Three: a rotated screen on the left, the main one in the middle, an ultra-wide one on the right.
std::vector<DisplayBackdropConfig> threeDisplays() {
    // The left edges come as 2560, 0 and -1080, so sorting has to handle a negative origin. The
    // main display ends up second from the left, which lets tests tell a position among all
    // displays from a position among the secondary ones.
    return {fixtureDisplay("wide", "Ultra Wide", 2560, false, false, 5120, 1440),
            fixtureDisplay("main", "Main Screen", 0, true, false, 2560, 1440, "same"),
            fixtureDisplay("portrait", "Rotated Screen", -1080, false, false, 1080, 1920)};
}

// Shared setup for the tests below: themes backed by files in a temporary folder, and a view model
// that holds them. GoogleTest builds a new instance for each test, so selections, modes and toasts
// left behind by one test do not reach the next.
class DisplaySection : public ::testing::Test {
protected:
    void SetUp() override {
        // Without a usable folder the theme pictures could not exist and scene counts would come
        // out wrong, so setup stops here instead of letting later checks fail for an unrelated
        // reason.
        ASSERT_TRUE(folder.isValid());
        // "Velmora (Moonlit)" has two scenes; "Cabin" one; "(Draft) Lake" names a secondary picture
        // that is not on disk.
        ThemeCartridge velmora = theme("velmora", "Velmora (Moonlit)");
        // The three themes differ in this one field: velmora has a path to a file that exists,
        // cabin has no path, lake has a path to nothing. The tests expect two scenes, one scene
        // and one scene. Cabin's single scene goes by the theme title, while lake's keeps the
        // label "Moon Pond".
        velmora.secondaryBgImageURL = touch("velmora_ext.png");
        ThemeCartridge cabin = theme("cabin", "Cabin");
        ThemeCartridge lake = theme("lake", "(Draft) Lake");
        lake.secondaryBgImageURL = fs::path(folder.path().toStdString()) / "missing.png";
        vm.setThemes({velmora, cabin, lake});
        // Tests that do not set a theme rely on velmora being active, for example when automatic
        // panorama is expected to show "Cherry Shore".
        vm.setActiveThemeId("velmora");
    }

    // Both scene labels are filled in for every theme, even one without a second picture. A test
    // can therefore notice when a label is shown for a scene that the theme does not offer.
    ThemeCartridge theme(const std::string& id, const std::string& title) {
        ThemeCartridge cartridge;
        cartridge.id = id;
        cartridge.displayTitle = title;
        cartridge.primarySceneLabel = "Moon Pond";
        cartridge.secondarySceneLabel = "Cherry Shore";
        cartridge.bgImageURL = touch(id + "_bg.png");
        return cartridge;
    }
    // The temporary stream is destroyed at the end of its statement, which flushes and closes the
    // file, so it is on disk before the path is returned. The content is one letter and not an
    // image, so these files serve checks of existence, not of decoding.
    fs::path touch(const std::string& name) {
        const fs::path path = fs::path(folder.path().toStdString()) / name;
        std::ofstream(path) << "x";
        return path;
    }
    // Use the result within the same expression, as the callers here do, because a later setMode
    // or setDisplayBackdrops gives the model a new list.
    const DisplayBackdropConfig& displayWithKey(const std::string& key) const {
        for (const DisplayBackdropConfig& config : vm.displayBackdrops()) {
            if (config.displayKey == key) {
                return config;
            }
        }
        // An exception fails the test with the mistyped key in its message, and there is no config
        // that could be returned by reference instead.
        throw std::runtime_error("no display " + key);
    }
    // Reads the value through the Qt property system by name. A misspelt name would still compile
    // and yield a default-constructed value. The result is a copy, so call this again after
    // changing the model.
    StudioDisplaySectionValue section() const {
        return vm.property("displaySection").value<StudioDisplaySectionValue>();
    }
    // Edits a copy and hands the whole list back through the setter, so the model sees an ordinary
    // snapshot change. Other displays keep their modes, which means successive calls add up. An
    // unknown key changes no mode.
    void setMode(const std::string& key, const std::string& mode) {
        auto list = vm.displayBackdrops();
        for (auto& config : list) {
            if (config.displayKey == key) {
                config.mode = mode;
            }
        }
        vm.setDisplayBackdrops(list);
    }

    // Declared before the model, so it is destroyed after it, and the picture files outlive the
    // object that refers to them.
    QTemporaryDir folder;
    StudioViewModel vm;
    // Expected texts come from the same English tables as the interface, so rewording a string
    // there does not break the tests. Theme names and scene labels are written out literally,
    // since the fixture defines them.
    const AppLocaleStrings::MonitorStrings texts = AppLocaleStrings::forLanguage(AppLanguage::en).monitor;
    const AppLocaleStrings::ToastAndPanelStrings toasts =
        AppLocaleStrings::forLanguage(AppLanguage::en).toast;
};

// What the callbacks were called with, in order.
using Call = std::vector<std::string>;
// Replaces the model's callbacks with ones that append to a single list, so a test can check the
// order across different callbacks as well as their arguments. The lambdas hold this object's
// address: it must stay where it is and outlive any request made on the model. Nothing is written
// back to the model, so its display list stays as it was after a recorded call.
struct Recorder {
    explicit Recorder(StudioViewModel& vm) {
        // Each call becomes a list of strings with a tag in front, and booleans become "true" or
        // "false", so calls with different signatures fit one type and compare with a single
        // equality check.
        vm.onSetDisplayBackdropMode = [this](std::string key, std::string mode) {
            calls.push_back({"mode", key, mode});
        };
        vm.onSetDisplayFlipHorizontal = [this](std::string key, bool on) {
            calls.push_back({"flip", key, on ? "true" : "false"});
        };
        // The dragged display comes first and the one it was dropped on second.
        vm.onSwapDisplays = [this](std::string a, std::string b) { calls.push_back({"swap", a, b}); };
        // Keeps just the file name, with its case, so expectations do not depend on the folder
        // part of the URL.
        vm.onDropPhotoForDisplay = [this](std::string key, QUrl url) {
            calls.push_back({"photo", key, url.fileName().toStdString()});
        };
        vm.onDropCartridgeURL = [this](QUrl url) { calls.push_back({"file", url.fileName().toStdString()}); };
        vm.onSetDisplayPhotoPond = [this](std::string key, bool on) {
            calls.push_back({"pond", key, on ? "true" : "false"});
        };
        vm.onSetDisplayPhotoParticles = [this](std::string key, bool on) {
            calls.push_back({"particles", key, on ? "true" : "false"});
        };
    }
    std::vector<Call> calls;
};

// The height is chosen first: 152 for a single external display, 142 for a single built-in one,
// and 138 or 124 when there are several. The width is that height times the pixel aspect, held
// between 1.35 and 2.25 and then rounded. For example, 2560 x 1600 built-in and alone gives 1.6 x
// 142 = 227.2, so 227.
TEST(MonitorTile, SizesFollowTheAspectTheKindAndTheNumberOfDisplays) {
    struct Case {
        std::int64_t width, height;
        bool builtIn;
        std::int64_t count;
        MonitorTileSize expected;
    };
    // The last row has no pixels and a count of zero: the aspect is raised to 1.35 and the height
    // is that of a single built-in display, so 1.35 x 142 = 191.7 becomes 192.
    const Case cases[] = {
        {2560, 1600, false, 1, {243, 152}}, // 1.6 x 152 = 243.2
        {2560, 1600, true, 1, {227, 142}},  {2560, 1600, false, 2, {221, 138}},
        {2560, 1600, true, 3, {198, 124}},  // 1.6 x 124 = 198.4
        {1080, 1920, false, 2, {186, 138}}, // portrait: aspect 1.35
        {5120, 1440, false, 2, {311, 138}}, // 3.56 held at 2.25: 310.5, half away from zero
        {1920, 1, false, 1, {342, 152}},    // a height below 2 divides by 1
        {1, 0, false, 1, {205, 152}},       // 1 held at 1.35
        {0, 0, true, 0, {192, 142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(monitorTileSize(c.width, c.height, c.builtIn, c.count), c.expected);
    }
}

// The expected values are x, y, width and height. The screen's aspect is 2. A 3000 x 1000 picture
// has aspect 3, so it fills the height and becomes 300 wide, and the focal point shares out the
// surplus of 100: 0.5 gives x = -50. A 1600 x 900 picture fills the width, becomes 112.5 high and
// moves up by half of the extra 12.5.
TEST(MonitorTile, PicturesFillTheScreenAndWidePicturesFollowTheFocalPoint) {
    struct Case {
        double pictureWidth, pictureHeight, focalX;
        MonitorPicturePlacement expected;
    };
    // A 200 x 100 screen.
    const Case cases[] = {
        {3000, 1000, 0.0, {0, 0, 300, 100}},    // wider: its left edge
        {3000, 1000, 1.0, {-100, 0, 300, 100}}, // its right edge
        {3000, 1000, 0.5, {-50, 0, 300, 100}},
        {1600, 900, 0.0, {0, -6.25, 200, 112.5}}, // narrower: centred vertically, focal unused
        {200, 100, 0.5, {0, 0, 200, 100}},
        {10, 100, 0.5, {0, -450, 200, 1000}}, // aspect 0.1 held at 0.2
        {5, 0, 0.25, {-75, 0, 500, 100}},     // a height below 1: the width is the aspect
    };
    // The row with height 0 shows the divisor rule: 5 / 1 gives aspect 5 and a width of 500, and a
    // quarter of the surplus of 300 puts x at -75.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.pictureWidth) + "x" + std::to_string(c.pictureHeight));
        EXPECT_EQ(monitorPicturePlacement(c.pictureWidth, c.pictureHeight, 200, 100, c.focalX), c.expected);
    }
}

TEST(MonitorTile, PhotoPercentagesRoundHalvesAwayFromZero) {
    EXPECT_EQ(photoPercentText(0.505, AppLanguage::en), "51%");
    EXPECT_EQ(photoPercentText(0.5, AppLanguage::en), "50%");
    EXPECT_EQ(photoPercentText(0.2, AppLanguage::en), "20%");
    EXPECT_EQ(photoPercentText(0.46, AppLanguage::en), "46%");
    EXPECT_EQ(photoPercentText(0.0, AppLanguage::en), "0%");
    // French puts a narrow no-break space before the sign and German a no-break space. They are
    // written as escapes because in an editor they look like ordinary spaces.
    EXPECT_EQ(photoPercentText(0.46, AppLanguage::fr), "46\u202f%");
    EXPECT_EQ(photoPercentText(0.46, AppLanguage::de), "46\u00a0%");
}

// Checks that the section sorts displays by left edge, whatever order they were given in, and that
// tile sizes use the number of displays in the snapshot.
TEST_F(DisplaySection, UnitsAreOrderedLeftToRightWithTheirTilesAndBadges) {
    struct Expected {
        std::string key;
        double width, height;
        std::string roleBadge;
    };
    // Worked sizes: 2560 / 1440 x 138 = 245.3 gives 245, and the laptop beside another display
    // gives 1512 / 982 x 124 = 190.9, so 191.
    const std::vector<std::pair<std::vector<DisplayBackdropConfig>, std::vector<Expected>>> fixtures = {
        {oneDisplay(), {{"laptop", 227, 142, std::string(texts.mainDisplayBadge)}}},
        {twoDisplays(),
         {{"studio", 245, 138, std::string(texts.mainDisplayBadge)},
          {"laptop", 191, 124, std::string(texts.secondaryShortBadge)}}},
        {threeDisplays(),
         {{"portrait", 186, 138, std::string(texts.secondaryShortBadge)},
          {"main", 245, 138, std::string(texts.mainDisplayBadge)},
          {"wide", 311, 138, std::string(texts.secondaryShortBadge)}}},
    };
    for (const auto& [displays, expected] : fixtures) {
        SCOPED_TRACE(displays.size());
        vm.setDisplayBackdrops(displays);
        const QList<StudioDisplayUnit> units = section().displays;
        // Stops the test on a wrong count, because the loop below indexes the units by the
        // expected size.
        ASSERT_EQ(units.size(), static_cast<qsizetype>(expected.size()));
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const StudioDisplayUnit& unit = units[static_cast<qsizetype>(i)];
            EXPECT_EQ(unit.displayKey().toStdString(), expected[i].key);
            EXPECT_EQ(unit.tileWidth, expected[i].width);
            EXPECT_EQ(unit.tileHeight, expected[i].height);
            EXPECT_EQ(unit.roleBadge.toStdString(), expected[i].roleBadge);
            // The main display is selected while nothing else is.
            EXPECT_EQ(unit.isSelected, unit.isMain());
        }
        // True for three displays, where two are secondary. With two displays there is one
        // secondary, which needs no number to tell it apart.
        EXPECT_EQ(section().severalSecondary, displays.size() == 3);
    }
}

// Checks the text under a display for each form of mode string, including malformed ones and ones
// that name a theme that does not exist.
TEST_F(DisplaySection, CaptionsNameWhatEachDisplayShows) {
    struct Case {
        std::string mode;
        std::string activeTheme;
        std::vector<DisplayBackdropConfig> displays;
        std::string key;
        std::string expected;
    };
    // A separate config, because setMode changes the mode alone and the photo's name has to be set
    // as well.
    DisplayBackdropConfig named = twoDisplays()[0];
    named.customPhotoName = "beach.jpg";
    // A scene of the active theme is captioned by its label alone, and a scene of another theme
    // gets the theme title in front. Cabin has no second picture, so its "secondary" falls back to
    // its single scene, named by the title. Empty parts between colons are skipped, so the doubled
    // colons still parse, but "scene:velmora" has too few parts and gets the fallback text. An
    // unknown theme in a scene mode falls back to the active theme.
    const Case cases[] = {
        {"photo:/p/beach.jpg", "velmora", twoDisplays(), "studio", std::string(texts.customPhotoBadge)},
        {"scene:velmora:secondary", "velmora", twoDisplays(), "studio", "Cherry Shore"},
        {"scene:velmora:primary", "velmora", twoDisplays(), "studio", "Moon Pond"},
        {"scene:velmora:secondary", "cabin", twoDisplays(), "studio", "Velmora (Moonlit) · Cherry Shore"},
        {"scene:cabin:secondary", "cabin", twoDisplays(), "studio", "Cabin"},
        {"scene:cabin:primary", "velmora", twoDisplays(), "studio", "Cabin · Cabin"},
        {"scene::velmora::secondary", "velmora", twoDisplays(), "studio", "Cherry Shore"},
        {"scene:gone:primary", "velmora", twoDisplays(), "studio", "Moon Pond"},
        {"scene:velmora", "cabin", twoDisplays(), "studio", std::string(texts.extendedPanoramaFallback)},
        {"theme:cabin", "velmora", twoDisplays(), "studio", "Cabin"},
        {"theme:gone", "cabin", twoDisplays(), "studio", std::string(texts.extendedPanoramaFallback)},
        {"same", "cabin", twoDisplays(), "studio", std::string(texts.menuSameAsMain)},
        {"same", "velmora", twoDisplays(), "studio", "Moon Pond"},
        {"auto_panorama", "velmora", twoDisplays(), "laptop", texts.panoramaSuffix("Cherry Shore")},
        {"auto_panorama", "velmora", twoDisplays(), "studio", texts.panoramaSuffix("Cherry Shore")},
        {"auto_panorama", "velmora", oneDisplay(), "laptop", "Moon Pond"},
        {"auto_panorama", "cabin", oneDisplay(), "laptop", std::string(texts.extendedPanoramaFallback)},
        {"auto_panorama", "velmora", threeDisplays(), "portrait", texts.panoramaSuffix("Cherry Shore")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + " on " + c.key + " with " + c.activeTheme);
        // The order matters: setMode edits the list that the model already holds, so loading the
        // fixture after it would wipe out the mode under test.
        vm.setActiveThemeId(c.activeTheme);
        vm.setDisplayBackdrops(c.displays);
        setMode(c.key, c.mode);
        EXPECT_EQ(vm.backdropModeCaption(displayWithKey(c.key)), c.expected);
    }
    // This config is not in the model's list. The caption is worked out from the argument, and a
    // known photo name replaces the general badge.
    named.mode = "photo:/p/beach.jpg";
    EXPECT_EQ(vm.backdropModeCaption(named), texts.customPhotoNamed("beach.jpg"));

    // Without any theme.
    vm.setThemes({});
    vm.setDisplayBackdrops(oneDisplay());
    // With no themes there is no active theme to stand in for the missing one, so the scene mode
    // that gave a label above now gives the fallback text.
    for (const auto& [mode, expected] : std::vector<std::pair<std::string, std::string_view>>{
             {"same", texts.menuSameAsMain},
             {"auto_panorama", texts.extendedPanoramaFallback},
             {"scene:velmora:primary", texts.extendedPanoramaFallback}}) {
        setMode("laptop", mode);
        EXPECT_EQ(vm.backdropModeCaption(displayWithKey("laptop")), expected) << mode;
    }
}

TEST_F(DisplaySection, TheModeMenuOffersPanoramaForSeveralDisplaysThenThePhotoThenEveryScene) {
    using Kind = BackdropModeMenuEntry::Kind;
    // These entries follow the order passed to setThemes. Lake contributes one entry, since its
    // second picture is not on disk.
    const std::vector<BackdropModeMenuEntry> scenes = {
        {Kind::setMode, "Velmora (Moonlit) — Moon Pond", "scene:velmora:primary"},
        {Kind::setMode, "Velmora (Moonlit) — Cherry Shore", "scene:velmora:secondary"},
        {Kind::setMode, "Cabin — Cabin", "scene:cabin:primary"},
        {Kind::setMode, "(Draft) Lake — Moon Pond", "scene:lake:primary"},
    };
    // Takes the head by value so that it can append the shared scene entries and return the
    // complete expected menu.
    const auto menu = [&](std::vector<BackdropModeMenuEntry> head) {
        head.insert(head.end(), scenes.begin(), scenes.end());
        return head;
    };
    const BackdropModeMenuEntry panorama{Kind::setMode, std::string(texts.menuAutoPanorama), "auto_panorama"};
    const BackdropModeMenuEntry same{Kind::setMode, std::string(texts.menuSameAsMain), "same"};
    // Picking a photo carries no mode value, because the path is not known until the user has
    // chosen a file.
    const BackdropModeMenuEntry choose{Kind::pickPhoto, std::string(texts.menuChoosePhoto), ""};
    const BackdropModeMenuEntry divider{Kind::divider, "", ""};

    DisplayBackdropConfig plain = oneDisplay()[0];
    // The number of displays is an argument of its own, so one config can be checked against
    // several counts. With a single display there is nothing to span or mirror, and both of those
    // entries are left out.
    EXPECT_EQ(vm.backdropModeMenu(plain, 1), menu({choose, divider}));
    EXPECT_EQ(vm.backdropModeMenu(plain, 3), menu({panorama, same, choose, divider}));

    DisplayBackdropConfig photo = plain;
    photo.mode = "photo:/p/beach.jpg";
    // A photo mode without a stored name keeps the "choose" wording, since the "change" wording
    // needs a name to show.
    EXPECT_EQ(vm.backdropModeMenu(photo, 2), menu({panorama, same, choose, divider}));
    photo.customPhotoName = "beach.jpg";
    EXPECT_EQ(vm.backdropModeMenu(photo, 1),
              menu({{Kind::pickPhoto, texts.menuChangePhoto("beach.jpg"), ""}, divider}));

    vm.setThemes({});
    // The divider stays even when no scene follows it.
    EXPECT_EQ(vm.backdropModeMenu(plain, 2),
              (std::vector<BackdropModeMenuEntry>{panorama, same, choose, divider}));
}

TEST_F(DisplaySection, PaletteChipsShowTheShortTitleAndTheSceneCount) {
    vm.setDisplayBackdrops(twoDisplays());
    // Differs from the active theme on purpose: the selected chip follows the palette's theme and
    // not the one in use.
    vm.setScenePaletteThemeId("cabin");
    const QList<StudioPaletteChip> chips = section().chips;
    ASSERT_EQ(chips.size(), 3);
    // The title is cut at its first parenthesis, so "Velmora (Moonlit)" becomes "Velmora". In
    // "(Draft) Lake" nothing would remain before it, so the full title is kept. The scene count is
    // added when there is more than one scene.
    const std::vector<std::pair<std::string, bool>> expected = {
        {"Velmora (2)", false}, {"Cabin", true}, {"(Draft) Lake", false}};
    for (qsizetype i = 0; i < chips.size(); ++i) {
        EXPECT_EQ(chips[i].title.toStdString(), expected[i].first);
        EXPECT_EQ(chips[i].selected, expected[i].second);
    }
    // A copy of cabin, which has one scene, so no count is expected. White space before the name
    // and before the parenthesis is trimmed.
    ThemeCartridge spaced = vm.themes()[1];
    spaced.displayTitle = " \tHarbour  (Night)";
    EXPECT_EQ(vm.scenePaletteChipTitle(spaced), "Harbour");

    // No theme: no palette theme, so no chips and no cards.
    vm.setThemes({});
    EXPECT_FALSE(section().hasPaletteTheme);
    EXPECT_TRUE(section().cards.isEmpty());
}

TEST_F(DisplaySection, SceneCardsListTheDisplaysThatShowTheirScene) {
    // Three displays, main in the middle: a secondary scene on the left one and on the main one.
    vm.setDisplayBackdrops(threeDisplays());
    // The three modes cover a match, a whole-theme mode that does not count as its secondary
    // scene, and a photo.
    setMode("portrait", "scene:velmora:secondary");
    setMode("main", "theme:velmora");
    setMode("wide", "photo:/p/beach.jpg");
    EXPECT_EQ(vm.appliedMonitorLabels("scene:velmora:secondary"),
              (std::vector<std::string>{texts.secondaryIndexedBadge(1)}));
    setMode("main", "scene:velmora:secondary");
    EXPECT_EQ(
        vm.appliedMonitorLabels("scene:velmora:secondary"),
        (std::vector<std::string>{texts.secondaryIndexedBadge(1), std::string(texts.mainDisplayBadge)}));
    // Automatic panorama shows the active theme's secondary scene.
    setMode("wide", "auto_panorama");
    // The number is the position among all displays from the left. The main display takes up
    // position 2 without showing a number, so the rightmost one is 3 and not 2.
    EXPECT_EQ(vm.appliedMonitorLabels("scene:velmora:secondary").back(), texts.secondaryIndexedBadge(3));
    EXPECT_TRUE(vm.appliedMonitorLabels("scene:cabin:primary").empty());

    // One secondary display is just "secondary".
    vm.setDisplayBackdrops(twoDisplays());
    // The laptop is left in automatic panorama, which is why it is listed for the secondary scene
    // below.
    setMode("studio", "scene:velmora:primary");
    EXPECT_EQ(vm.appliedMonitorLabels("scene:velmora:secondary"),
              (std::vector<std::string>{std::string(texts.secondaryDisplayBadge)}));

    const QList<StudioSceneCard> cards = section().cards;
    // No palette theme was chosen here, and the cards are those of the active theme, velmora, with
    // its two scenes.
    ASSERT_EQ(cards.size(), 2);
    EXPECT_EQ(cards[0].modeValue, "scene:velmora:primary");
    EXPECT_EQ(cards[0].appliedLabels, QStringList{QString::fromUtf8(texts.mainDisplayBadge.data())});
    EXPECT_EQ(cards[1].hoverHint.toStdString(), texts.hoverApplyHintMain);
}

TEST_F(DisplaySection, DropsAreTakenOnlyAsScenesThemesAndDisplaysThatExist) {
    vm.setDisplayBackdrops(twoDisplays());
    const std::vector<ThemeCartridge>& themes = vm.themes();
    const std::vector<DisplayBackdropConfig>& displays = vm.displayBackdrops();
    using Kind = StudioDragKind;
    // The prefix has to match exactly, including case and with no leading space. What follows
    // "nb-scene:" is a complete mode value, so it begins with "scene:" again and must have exactly
    // three parts, a known theme and either "primary" or "secondary". Theme and swap texts must
    // name an existing theme or display.
    const std::vector<std::pair<std::string, std::optional<StudioDragPayload>>> cases = {
        {"nb-scene:scene:velmora:secondary", StudioDragPayload{Kind::scene, "scene:velmora:secondary"}},
        {"nb-scene:scene:cabin:primary", StudioDragPayload{Kind::scene, "scene:cabin:primary"}},
        {"nb-theme:cabin", StudioDragPayload{Kind::theme, "cabin"}},
        {"nb-swap:laptop", StudioDragPayload{Kind::swap, "laptop"}},
        {"nb-scene:scene:gone:primary", std::nullopt},
        {"nb-scene:scene:velmora:tertiary", std::nullopt},
        {"nb-scene:scene:velmora:primary:x", std::nullopt},
        {"nb-scene:photo:/etc/passwd", std::nullopt},
        {"nb-scene:theme:velmora", std::nullopt},
        {"nb-theme:gone", std::nullopt},
        {"nb-theme:", std::nullopt},
        {"nb-swap:elsewhere", std::nullopt},
        {"NB-THEME:cabin", std::nullopt},
        {" nb-theme:cabin", std::nullopt},
        {"file:///home/user/photo.jpg", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(classifyStudioDragText(text, themes, displays), expected) << text;
    }
    // Every kind's dragged text classifies as what was dragged.
    EXPECT_EQ(classifyStudioDragText(studioDragText(Kind::scene, "scene:lake:primary"), themes, displays),
              (StudioDragPayload{Kind::scene, "scene:lake:primary"}));
    EXPECT_EQ(vm.studioDragText("theme", "velmora"), "nb-theme:velmora");
    EXPECT_EQ(vm.studioDragText("swap", "laptop"), "nb-swap:laptop");
    // An unknown kind gives an empty text, which the table above shows is not accepted as a drop.
    EXPECT_EQ(vm.studioDragText("other", "laptop"), "");
}

TEST_F(DisplaySection, ADropOnAUnitSetsItsSceneOrThemeOrSwapsAndNothingElse) {
    vm.setDisplayBackdrops(twoDisplays());
    // Created after the displays are loaded and kept for the whole test, so the comparison at the
    // end covers every request, including those that must not call anything.
    Recorder recorder(vm);
    const std::string laptop = "Built-in Display";

    EXPECT_TRUE(vm.requestDropDragTextOnMonitor("laptop", "nb-scene:scene:velmora:secondary"));
    EXPECT_EQ(vm.selectedMonitorKey(), "laptop");
    EXPECT_EQ(vm.toastMessage(), toasts.changedMonitorScene(laptop));
    // A dropped theme is applied as its primary scene, so the recorded mode is
    // "scene:cabin:primary" and not "theme:cabin". The toast still speaks of a theme.
    EXPECT_TRUE(vm.requestDropDragTextOnMonitor("studio", "nb-theme:cabin"));
    EXPECT_EQ(vm.selectedMonitorKey(), "studio");
    EXPECT_EQ(vm.toastMessage(), toasts.changedMonitorTheme("Studio Display"));
    EXPECT_TRUE(vm.requestDropDragTextOnMonitor("studio", "nb-swap:laptop"));
    // Onto itself a swap does nothing, and is not offered as a target.
    EXPECT_FALSE(vm.acceptsDragTextOnMonitor("laptop", "nb-swap:laptop"));
    // Returns true although nothing happens: the text was recognised, which differs from the
    // refusals below. The absence of a second swap in the final list shows that no callback ran.
    EXPECT_TRUE(vm.requestDropDragTextOnMonitor("laptop", "nb-swap:laptop"));
    // Refused: unknown texts, and a unit the model no longer lists.
    EXPECT_FALSE(vm.acceptsDragTextOnMonitor("laptop", "hello"));
    EXPECT_FALSE(vm.requestDropDragTextOnMonitor("laptop", "nb-theme:gone"));
    EXPECT_FALSE(vm.requestDropDragTextOnMonitor("unplugged", "nb-theme:cabin"));

    // Files: the first one, a photo by its extension in any case, anything else as a dropped file.
    EXPECT_TRUE(vm.requestDropFilesOnMonitor(
        "laptop", {QUrl::fromLocalFile("/p/Beach.JPEG"), QUrl::fromLocalFile("/p/a.zip")}));
    EXPECT_TRUE(vm.requestDropFilesOnMonitor("laptop", {QUrl::fromLocalFile("/p/notes.pdf")}));
    // Refused in spite of its photo extension, because the URL does not point to a local file.
    EXPECT_FALSE(vm.requestDropFilesOnMonitor("laptop", {QUrl("https://example.com/a.jpg")}));
    EXPECT_FALSE(vm.requestDropFilesOnMonitor("laptop", {}));

    // Also shows that files after the first are ignored, as a.zip is absent, and that a file that
    // is not a photo is passed on without a display key.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{
                                  {"mode", "laptop", "scene:velmora:secondary"},
                                  {"mode", "studio", "scene:cabin:primary"},
                                  {"swap", "laptop", "studio"},
                                  {"photo", "laptop", "Beach.JPEG"},
                                  {"file", "notes.pdf"},
                              }));
}

TEST_F(DisplaySection, FlipRestoreSceneCardsAndPhotoEffectsCallTheirCallbacks) {
    auto displays = threeDisplays();
    displays[0].flipHorizontal = true; // the ultra-wide one, rightmost
    vm.setDisplayBackdrops(displays);
    Recorder recorder(vm);

    // The pill of a unit selects it; the panel's button does not change the selection.
    vm.requestFlipMonitor("portrait", true);
    EXPECT_EQ(vm.selectedMonitorKey(), "portrait");
    EXPECT_EQ(vm.toastMessage(), toasts.flippedMonitor("Rotated Screen"));
    // The value sent is the opposite of the display's present flip state: portrait was not flipped
    // and gets true, while this one was and gets false.
    vm.requestFlipMonitor("wide", false);
    EXPECT_EQ(vm.selectedMonitorKey(), "portrait");
    EXPECT_EQ(vm.toastMessage(), toasts.unflippedMonitor("Ultra Wide"));
    ASSERT_EQ(recorder.calls, (std::vector<Call>{{"flip", "portrait", "true"}, {"flip", "wide", "false"}}));
    recorder.calls.clear();

    // Left to right: each unflipped first, the main one "same", the others "auto_panorama".
    vm.requestRestorePanorama();
    EXPECT_EQ(vm.toastMessage(), toasts.restoredPanorama);
    // The wide display is unflipped again because the recorder did not update the model, which
    // still holds it as flipped. Modes are sent to all three displays, even where the value is
    // already the same.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{"mode", "portrait", "auto_panorama"},
                                                 {"mode", "main", "same"},
                                                 {"flip", "wide", "false"},
                                                 {"mode", "wide", "auto_panorama"}}));
    recorder.calls.clear();

    // A scene card goes to the selected display, once, with its toast.
    vm.requestApplySceneToSelectedMonitor("scene:velmora:secondary");
    // Portrait is still selected from the first flip above.
    EXPECT_EQ(recorder.calls, (std::vector<Call>{{"mode", "portrait", "scene:velmora:secondary"}}));
    EXPECT_EQ(vm.toastMessage(), toasts.appliedSceneToMonitor("Rotated Screen", "Cherry Shore"));
    recorder.calls.clear();

    // The effect index maps to two switches: 0 turns both off, 1 leaves particles alone on, and 2
    // turns both on. The pond callback comes first.
    for (const auto& [effect, pond, particles] : std::vector<std::tuple<int, std::string, std::string>>{
             {0, "false", "false"}, {1, "false", "true"}, {2, "true", "true"}}) {
        vm.requestSetPhotoEffect("main", effect);
        EXPECT_EQ(recorder.calls,
                  (std::vector<Call>{{"pond", "main", pond}, {"particles", "main", particles}}));
        recorder.calls.clear();
    }

    // No display: a card does nothing and says nothing.
    vm.setDisplayBackdrops({});
    // Clears the toast left by the scene card above, otherwise the last check could not tell an
    // old message from a new one.
    vm.setToastMessage({});
    vm.requestApplySceneToSelectedMonitor("scene:velmora:primary");
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_TRUE(vm.toastMessage().empty());
}

TEST_F(DisplaySection, ThePanelShowsTheSelectedDisplayAndItsPhotoOptions) {
    auto displays = twoDisplays();
    // Index 0 is the laptop, the secondary display. It is given distinct values so that the panel
    // cannot pass by showing the main display's data.
    displays[0].mode = "photo:/p/beach.jpg";
    displays[0].photoPondEnabled = false;
    displays[0].photoParticlesEnabled = true;
    displays[0].photoFocalX = 0.505;
    displays[0].hasConnectedPond = true;
    displays[0].fishOnScreenCount = 3;
    vm.setDisplayBackdrops(displays);

    // An unknown selection falls back to the main display.
    vm.setSelectedMonitorKey("unplugged");
    EXPECT_EQ(section().selected.displayKey(), "studio");

    vm.setSelectedMonitorKey("laptop");
    const StudioSelectedDisplay selected = section().selected;
    EXPECT_TRUE(selected.isPhoto);
    EXPECT_EQ(selected.photoPath, "/p/beach.jpg");
    // The reverse of the mapping in the previous test: pond off and particles on is index 1.
    EXPECT_EQ(selected.photoEffectIndex, 1);
    EXPECT_TRUE(selected.showApplyAll);
    EXPECT_EQ(selected.focalPercent, "51%");
    EXPECT_EQ(selected.headingBadge.toStdString(), texts.secondaryDisplayBadge);
    EXPECT_EQ(selected.fishText.toStdString(), texts.fishCountInline(3));
    EXPECT_EQ(selected.trailingBadge.toStdString(), texts.customPhotoBadge);

    // One display: no apply-to-all.
    displays.pop_back();
    vm.setDisplayBackdrops(displays);
    EXPECT_FALSE(section().selected.showApplyAll);
}

} // namespace
