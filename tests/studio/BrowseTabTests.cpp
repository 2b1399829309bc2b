#include "platform/Folders.h"
#include "platform/QtTranslations.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/scene/SceneSimulation.h"
#include "shared/stage/MetalSharedResources.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/preview/StudioLiveMetalPreviewView.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/studio/StudioWindowTestSupport.h"

#include <QColor>
#include <QFont>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QLineF>
#include <QQmlProperty>
#include <QRawFont>
#include <QTest>
#include <QTextLayout>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>

namespace {

namespace fs = std::filesystem;

bool anyPondFile() {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(platform::supportDirectory(), error)) {
        if (entry.path().filename().string().rfind("koi_pond_", 0) == 0) {
            return true;
        }
    }
    return false;
}

class BrowseTab : public ::testing::Test {
protected:
    void SetUp() override {
        vm.setThemes(builtinStudioThemes());
        ASSERT_EQ(vm.themes().size(), 2u);
        vm.setActiveThemeId("01-velmora");
        vm.setSelectedPreviewThemeId("01-velmora");
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
    }

    void present() { presentStudioWindow(*controller); }
    // Shows the window and waits for the hero's preview to fade in; null when it does not.
    StudioLiveMetalPreviewView* presentedHeroPreview() {
        present();
        StudioLiveMetalPreviewView* preview = nullptr;
        const bool shown = waitUntil([&] { return (preview = heroPreview()) != nullptr; }) && waitUntil([&] {
                               return preview->hasPresentedFirstFrame() && preview->opacity() == 1.0;
                           });
        return shown ? preview : nullptr;
    }

    QQuickItem* item(const QString& name) const { return findItem(controller->rootView(), name); }
    StudioLiveMetalPreviewView* heroPreview() const {
        return qobject_cast<StudioLiveMetalPreviewView*>(item("heroLivePreview"));
    }
    StudioLiveMetalPreviewView* cardPreview(QQuickItem* card) const {
        QQuickItem* loader = findItem(card, "cardLivePreview");
        if (!loader || loader->childItems().isEmpty()) {
            return nullptr;
        }
        return qobject_cast<StudioLiveMetalPreviewView*>(loader->childItems().front());
    }
    QPoint centreOf(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }
    QImage grabItem(QQuickItem* target) {
        const QImage window = controller->window().grabWindow();
        const QRectF rect = target->mapRectToScene(QRectF(0, 0, target->width(), target->height()));
        const qreal dpr = window.devicePixelRatio();
        return window.copy(QRectF(rect.topLeft() * dpr, rect.size() * dpr).toRect());
    }
    // How much two pictures of one size differ: the mean of the absolute channel differences.
    static double meanDifference(const QImage& a, const QImage& b) {
        const QImage x = a.convertToFormat(QImage::Format_RGB32);
        const QImage y = b.convertToFormat(QImage::Format_RGB32);
        if (x.size() != y.size() || x.isNull()) {
            return 0;
        }
        double sum = 0;
        for (int row = 0; row < x.height(); ++row) {
            const auto* p = reinterpret_cast<const QRgb*>(x.constScanLine(row));
            const auto* q = reinterpret_cast<const QRgb*>(y.constScanLine(row));
            for (int col = 0; col < x.width(); ++col) {
                sum += std::abs(qRed(p[col]) - qRed(q[col])) + std::abs(qGreen(p[col]) - qGreen(q[col])) +
                       std::abs(qBlue(p[col]) - qBlue(q[col]));
            }
        }
        return sum / (3.0 * x.width() * x.height());
    }

    StudioViewModel vm;
    std::unique_ptr<NimbrelStudioWindowController> controller;
};

// The families of the faces that draw `text` in `font`, in the order of its runs.
QStringList facesDrawing(const QString& text, const QFont& font) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QStringList faces;
    for (const QGlyphRun& run : layout.glyphRuns()) {
        faces << run.rawFont().familyName();
    }
    return faces;
}

// Han characters take the glyph forms of the chosen language: the Simplified or Traditional Chinese face
// of Noto Sans CJK in Chinese, the Japanese one in Japanese, in the views and in the application's font
// (the widgets, menus and dialogs).
TEST_F(BrowseTab, HanTextIsDrawnInTheFaceOfTheChosenLanguage) {
    const struct {
        AppLanguage language;
        const char* text;
        const char* face;
    } cases[] = {
        {AppLanguage::zhHans, "显示器", "Noto Sans CJK SC"},
        {AppLanguage::zhHant, "顯示器", "Noto Sans CJK TC"},
        {AppLanguage::ja, "表示器", "Noto Sans CJK JP"},
        {AppLanguage::ko, "표시기", "Noto Sans CJK KR"},
    };
    const QFont applicationFont = QGuiApplication::font();
    present();
    QQuickItem* tagLine = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (tagLine = item("heroTagLine")) != nullptr; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(rawValue(c.language)));
        // As the studio applies a language: Qt's side first, then the view model.
        platform::useQtLanguage(qtTranslationName(c.language), qtLocaleName(c.language),
                                interfaceFontFamilies(c.language));
        vm.setActiveLanguage(c.language);
        const QString text = QString::fromUtf8(c.text);
        EXPECT_EQ(facesDrawing(text, tagLine->property("font").value<QFont>()), QStringList{c.face});
        EXPECT_EQ(facesDrawing(text, QGuiApplication::font()), QStringList{c.face});
    }
    platform::useQtLanguage({}, "en_US", interfaceFontFamilies(AppLanguage::en));
    EXPECT_EQ(QGuiApplication::font().families().front(), "Noto Sans");
    QGuiApplication::setFont(applicationFont);
}

TEST_F(BrowseTab, HeroTileAnimatesFadesInOnceAndRestsWhileTheWindowIsInactive) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    StudioLiveMetalPreviewView* preview = presentedHeroPreview();
    ASSERT_NE(preview, nullptr);
    EXPECT_TRUE(preview->isRunning());

    // Two pictures of the tile a few frames (at least 300 ms) apart differ: the scene moves.
    const QImage first = grabItem(preview);
    QElapsedTimer elapsed;
    elapsed.start();
    const qint64 framesAtFirst = preview->framesRendered();
    ASSERT_TRUE(waitUntil(
        [&] { return elapsed.elapsed() >= 300 && preview->framesRendered() >= framesAtFirst + 3; }));
    const QImage second = grabItem(preview);
    EXPECT_GT(meanDifference(first, second), 0.05);

    // Another window takes the focus: the tile stops and renders nothing for 2 s.
    QWindow other;
    other.resize(200, 200);
    other.show();
    other.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    ASSERT_TRUE(waitUntil([&] { return !preview->isRunning(); }));
    const qint64 framesWhileInactive = preview->framesRendered();
    EXPECT_FALSE(waitUntil([&] { return preview->framesRendered() != framesWhileInactive; }, 2000));

    // Back in front it runs again without fading in a second time.
    other.hide();
    controller->window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window()));
    ASSERT_TRUE(waitUntil([&] { return preview->framesRendered() > framesWhileInactive + 2; }));
    EXPECT_EQ(preview->opacity(), 1.0);

    // The preview reads the theme's pond but never writes one.
    ASSERT_NE(preview->simulation(), nullptr);
    EXPECT_GT(preview->simulation()->koiCount, 0);
    EXPECT_FALSE(anyPondFile());
}

// A layer anywhere above a live scene would be drawn again, with its mask, for every preview frame:
// the hero's, a hovered card's and the mixer tab's previews round their own corners instead. What lies
// over a scene is drawn once into a layer beside it.
TEST_F(BrowseTab, NoLayerOverALivePreviewRedrawsWithItsFrames) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    const auto expectNoLayerAbove = [](StudioLiveMetalPreviewView* preview, const char* which) {
        ASSERT_NE(preview, nullptr) << which;
        ASSERT_TRUE(waitUntil([&] { return preview->hasPresentedFirstFrame() && preview->opacity() == 1.0; }))
            << which;
        EXPECT_GT(preview->property("cornerRadius").toDouble(), 0) << which;
        for (QQuickItem* up = preview; up != nullptr; up = up->parentItem()) {
            const auto* layer = up->property("layer").value<QObject*>();
            EXPECT_FALSE(layer && layer->property("enabled").toBool())
                << which << ": " << up->metaObject()->className() << " " << up->objectName().toStdString();
        }
    };
    expectNoLayerAbove(presentedHeroPreview(), "hero");
    // Nor is the still picture under a scene that has faded in drawn with each of its frames.
    QQuickItem* heroStill = item("heroStillPicture");
    ASSERT_NE(heroStill, nullptr);
    EXPECT_TRUE(waitUntil([&] { return heroStill->property("status").toInt() == 1; }));
    EXPECT_FALSE(heroStill->parentItem()->isVisible());

    QQuickItem* card = item("themeCard:04-pixel-campfire-cabin");
    ASSERT_NE(card, nullptr);
    QQmlProperty(item("scroller"), "contentY")
        .write(std::max(0.0, card->mapToItem(item("scroller"), QPointF(0, 0)).y() - 40));
    QTest::mouseMove(&controller->window(), centreOf(card));
    StudioLiveMetalPreviewView* hovered = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (hovered = cardPreview(card)) != nullptr; }));
    expectNoLayerAbove(hovered, "card");
    EXPECT_FALSE(hovered->property("roundsBottomCorners").toBool());

    vm.selectTab(StudioTab::mixer);
    StudioLiveMetalPreviewView* mixer = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        return (mixer = qobject_cast<StudioLiveMetalPreviewView*>(item("mixerLivePreview"))) != nullptr;
    }));
    expectNoLayerAbove(mixer, "mixer");
}

// While nothing but the hero's scene moves, the rest of the window is one picture drawn once and the
// hero is drawn over it in its own place: it follows the content as it scrolls, wheel turns over it
// scroll the content, and a hovered card or the sheet puts it back among the content.
TEST_F(BrowseTab, TheHeroIsDrawnOverThePictureOfTheRestInItsOwnPlace) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    ASSERT_NE(presentedHeroPreview(), nullptr);
    controller->window().resize(NimbrelStudioWindowController::kMinimumSize);
    QQuickItem* hero = item("browseHeroCard");
    QQuickItem* slot = item("heroSlot");
    QQuickItem* host = item("heroHost");
    QQuickItem* scroller = item("scroller");
    ASSERT_TRUE(hero && slot && host && scroller);
    const auto layered = [&] { return QQmlProperty(item("staticContent"), "layer.enabled").read().toBool(); };
    const auto inItsPlace = [&] {
        return QLineF(hero->mapToScene(QPointF(0, 0)), slot->mapToScene(QPointF(0, 0))).length() < 0.5;
    };
    ASSERT_TRUE(waitUntil([&] { return hero->parentItem() == host && layered(); }));
    ASSERT_TRUE(
        waitUntil([&] { return scroller->property("contentHeight").toDouble() > scroller->height(); }));
    EXPECT_TRUE(inItsPlace());

    // A notch over the hero goes as far as one over the scroller itself.
    turnWheel(&controller->window(), hero, QPoint(0, -120));
    ASSERT_TRUE(waitUntil([&] { return scroller->property("contentY").toDouble() > 0; }));
    const double hostedNotch = scroller->property("contentY").toDouble();
    EXPECT_TRUE(waitUntil(inItsPlace)) << "the hero stayed where it was while the content scrolled";
    EXPECT_EQ(hero->parentItem(), host);

    // A card under the pointer may run its own scene or lift: the hero goes back among the content.
    QQuickItem* card = item("themeCard:04-pixel-campfire-cabin");
    ASSERT_NE(card, nullptr);
    QTest::mouseMove(&controller->window(), centreOf(card));
    ASSERT_TRUE(waitUntil([&] { return hero->parentItem() == slot && !layered(); }));
    EXPECT_TRUE(inItsPlace());
    QQmlProperty(scroller, "contentY").write(0.0);
    turnWheel(&controller->window(), card, QPoint(0, -120));
    EXPECT_TRUE(waitUntil([&] { return scroller->property("contentY").toDouble() == hostedNotch; }))
        << "a notch over a card went " << scroller->property("contentY").toDouble() << ", over the hero "
        << hostedNotch;
    QTest::mouseMove(&controller->window(), QPoint(2, 2));
    ASSERT_TRUE(waitUntil([&] { return hero->parentItem() == host && layered(); }));

    // Under the sheet the content is blurred with the hero in it.
    vm.setShowPondSheet(true);
    EXPECT_TRUE(waitUntil([&] { return hero->parentItem() == slot && !layered(); }));
    vm.setShowPondSheet(false);
    EXPECT_TRUE(waitUntil([&] { return hero->parentItem() == host && inItsPlace(); }));
}

TEST_F(BrowseTab, HeroPreviewPausesOnOtherTabsAndUnderTheSheet) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    present();
    StudioLiveMetalPreviewView* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = heroPreview()) != nullptr && preview->isRunning(); }));
    vm.setShowPondSheet(true);
    EXPECT_TRUE(waitUntil([&] { return !preview->isRunning(); }));
    vm.setShowPondSheet(false);
    EXPECT_TRUE(waitUntil([&] { return preview->isRunning(); }));
    vm.selectTab(StudioTab::mixer);
    EXPECT_TRUE(waitUntil([&] { return heroPreview() == nullptr; }));
}

TEST_F(BrowseTab, HoveringACardStartsItsPreviewAndLeavingStopsIt) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    present();
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = item("themeCard:04-pixel-campfire-cabin")) != nullptr; }));
    QQuickItem* other = item("themeCard:01-velmora");
    ASSERT_NE(other, nullptr);
    auto* flick = item("scroller");
    ASSERT_NE(flick, nullptr);
    // The cards sit below the hero; scroll them into the window.
    QQmlProperty(flick, "contentY").write(std::max(0.0, card->mapToItem(flick, QPointF(0, 0)).y() - 40));
    QTest::mouseMove(&controller->window(), centreOf(card));
    StudioLiveMetalPreviewView* preview = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (preview = cardPreview(card)) != nullptr && preview->framesRendered() > 0; }));
    EXPECT_EQ(cardPreview(other), nullptr);
    EXPECT_EQ(findItem(card, "cardLeadingBadge")->property("text").toString(), "LIVE");

    QTest::mouseMove(&controller->window(), centreOf(other));
    EXPECT_TRUE(waitUntil([&] { return cardPreview(card) == nullptr && cardPreview(other) != nullptr; }));

    // A click previews the theme and applies it through the view model.
    std::vector<std::string> selected;
    vm.onSelectTheme = [&](std::string id) { selected.push_back(std::move(id)); };
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(card));
    EXPECT_EQ(vm.selectedPreviewThemeId(), "04-pixel-campfire-cabin");
    EXPECT_EQ(selected, std::vector<std::string>{"04-pixel-campfire-cabin"});
}

// Run by its own test entry with Mesa's OpenGL capped at 3.3, below what the renderer needs; skipped
// where OpenGL 4.3 is there.
TEST_F(BrowseTab, WithoutOpenGL43TheHeroShowsItsStillPicture) {
    if (MetalSharedResources::shared()) {
        GTEST_SKIP() << "OpenGL 4.3 is here";
    }
    present();
    StudioLiveMetalPreviewView* preview = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (preview = heroPreview()) != nullptr; }));
    QQuickItem* still = item("heroStillPicture");
    ASSERT_NE(still, nullptr);
    EXPECT_TRUE(waitUntil([&] { return still->property("status").toInt() == 1 && still->isVisible(); }));
    // The preview draws nothing and stays transparent; hovering a card starts nothing that could fail.
    EXPECT_FALSE(waitUntil([&] { return preview->framesRendered() > 0; }, 1000));
    EXPECT_EQ(preview->opacity(), 0.0);
    QQuickItem* card = item("themeCard:04-pixel-campfire-cabin");
    ASSERT_NE(card, nullptr);
    QQmlProperty(item("scroller"), "contentY")
        .write(std::max(0.0, card->mapToItem(item("scroller"), QPointF(0, 0)).y() - 40));
    QTest::mouseMove(&controller->window(), centreOf(card));
    ASSERT_TRUE(waitUntil([&] { return cardPreview(card) != nullptr; }));
    EXPECT_FALSE(waitUntil([&] { return cardPreview(card)->framesRendered() > 0; }, 500));
}

TEST_F(BrowseTab, SlotCardsFollowTheNumberOfInstalledThemes) {
    present();
    struct Case {
        std::size_t themeCount;
        bool importSlot;
        bool upcomingSlot;
        const char* badge;
    };
    const std::vector<ThemeCartridge> two = builtinStudioThemes();
    for (const Case& c : std::vector<Case>{{0, true, true, "COLLECTION 01"},
                                           {1, true, true, "COLLECTION 02"},
                                           {2, true, false, nullptr},
                                           {3, false, false, nullptr}}) {
        std::vector<ThemeCartridge> themes;
        for (std::size_t i = 0; i < c.themeCount; ++i) {
            ThemeCartridge theme = two[i % 2];
            theme.id += "-" + std::to_string(i);
            themes.push_back(theme);
        }
        vm.setThemes(themes);
        QCoreApplication::processEvents();
        QQuickItem* importSlot = item("importSlotCard");
        QQuickItem* upcoming = item("upcomingSlotCard");
        ASSERT_NE(importSlot, nullptr);
        ASSERT_NE(upcoming, nullptr);
        EXPECT_EQ(importSlot->isVisible(), c.importSlot) << c.themeCount;
        EXPECT_EQ(upcoming->isVisible(), c.upcomingSlot) << c.themeCount;
        if (c.badge) {
            EXPECT_EQ(upcoming->property("badge").toString(), c.badge);
            EXPECT_EQ(
                upcoming->property("title").toString(),
                QString::fromUtf8(
                    AppLocaleStrings::forLanguage(AppLanguage::en).gallery.upcomingFallbackTitle.data()));
        }
        // Without any theme there is no hero.
        EXPECT_EQ(item("browseHeroCard") != nullptr, c.themeCount > 0) << c.themeCount;
    }
}

// Whether `shown` is the colour `rgb` within one step of eight bits per channel.
bool sameColour(const QColor& shown, const ThemeRGB& rgb) {
    return std::abs(shown.redF() - rgb[0]) < 1.0 / 255 && std::abs(shown.greenF() - rgb[1]) < 1.0 / 255 &&
           std::abs(shown.blueF() - rgb[2]) < 1.0 / 255;
}

TEST_F(BrowseTab, AmbientCanvasTakesTheAppliedPresetsColoursAndCrossFadesToANewOne) {
    present();
    QQuickItem* canvas = item("ambientGlassCanvas");
    ASSERT_NE(canvas, nullptr);
    const std::vector<ThemeColorPreset> presets = vm.themes().front().presets;
    ASSERT_GE(presets.size(), 2u);
    const auto glow = [&] { return canvas->property("glowColor").value<QColor>(); };
    const auto accent = [&] { return canvas->property("accentColor").value<QColor>(); };
    const auto shownGlow = [&] { return canvas->property("shownGlow").value<QColor>(); };
    struct Case {
        qint64 presetIdx;
        std::size_t preset;
    };
    for (const Case& c : std::vector<Case>{{-1, 0}, {1, 1}, {99, presets.size() - 1}}) {
        vm.setCurrentPresetIdx(c.presetIdx);
        EXPECT_TRUE(sameColour(glow(), presets[c.preset].glowRGB)) << c.presetIdx;
        EXPECT_TRUE(sameColour(accent(), presets[c.preset].accentRGB)) << c.presetIdx;
    }
    // A new preset fades in instead of jumping.
    ASSERT_TRUE(waitUntil([&] { return sameColour(shownGlow(), presets.back().glowRGB); }));
    vm.setCurrentPresetIdx(0);
    EXPECT_FALSE(sameColour(shownGlow(), presets[0].glowRGB));
    EXPECT_TRUE(waitUntil([&] { return sameColour(shownGlow(), presets[0].glowRGB); }));

    // A theme without presets, and no theme at all: the canvas's own blue glow and accent.
    std::vector<ThemeCartridge> themes = vm.themes();
    themes.front().presets.clear();
    for (const std::vector<ThemeCartridge>& shown : {themes, std::vector<ThemeCartridge>{}}) {
        vm.setThemes(shown);
        EXPECT_TRUE(sameColour(glow(), {0.22f, 0.74f, 0.97f})) << shown.size();
        EXPECT_TRUE(sameColour(accent(), {0.16f, 0.52f, 0.88f})) << shown.size();
    }
}

TEST(BrowseTexts, TitleAndEyebrowOfADisplayTitle) {
    struct Case {
        const char* displayTitle;
        const char* localizedEyebrow;
        const char* title;
        std::string expectedTitle;
        std::string expectedEyebrow;
    };
    const std::string fallback(
        AppLocaleStrings::forLanguage(AppLanguage::en).gallery.defaultInteractiveEyebrow);
    for (const Case& c : std::vector<Case>{
             {"Moonlit Garden (Night Koi)", "", "", "Moonlit Garden", "Night Koi"},
             {"  Garden (Koi) \n", "Other", "", "Garden", "Koi"},
             {"(Koi)", "", "", "(Koi)", fallback},
             {"Garden", "Evening", "Garden", "Garden", "Evening"},
             {"Garden", "Garden", "Velmora", "Garden", "Velmora"},
             {"Garden", "", "Garden", "Garden", fallback},
         }) {
        ThemeCartridge theme;
        theme.displayTitle = c.displayTitle;
        theme.localizedEyebrow = c.localizedEyebrow;
        theme.title = c.title;
        EXPECT_EQ(StudioViewModel::heroTitleAndEyebrow(theme, AppLanguage::en),
                  std::make_pair(c.expectedTitle, c.expectedEyebrow))
            << c.displayTitle;
    }
}

TEST(BrowseTexts, PartialOverrideOfTheActiveTheme) {
    StudioViewModel vm;
    vm.setActiveThemeId("a.b");
    struct Case {
        std::vector<std::string> modes;
        bool expected;
    };
    for (const Case& c : std::vector<Case>{{{}, false},
                                           {{"same", "auto_panorama"}, false},
                                           {{"theme:a.b", "scene:a.b:secondary"}, false},
                                           {{"same", "photo:/p.jpg"}, true},
                                           {{"theme:c.d"}, true},
                                           {{"scene:a.bc:primary"}, true}}) {
        std::vector<DisplayBackdropConfig> displays;
        for (const std::string& mode : c.modes) {
            DisplayBackdropConfig display;
            display.mode = mode;
            displays.push_back(display);
        }
        vm.setDisplayBackdrops(displays);
        EXPECT_EQ(vm.themeHasPartialOverride(std::string_view("a.b")), c.expected) << c.modes.size();
        EXPECT_FALSE(vm.themeHasPartialOverride(std::string_view("c.d")));
    }
}

TEST(LivePreview, DrawableSizeFrameStepAndKey) {
    EXPECT_EQ(StudioLiveMetalPreviewView::drawableSize({520, 320}, 2, 1440), QSize(1040, 640));
    EXPECT_EQ(StudioLiveMetalPreviewView::drawableSize({400, 250}, 2, 760), QSize(760, 475));
    EXPECT_EQ(StudioLiveMetalPreviewView::drawableSize({400, 250}, 1, 760), QSize(400, 250));
    EXPECT_EQ(StudioLiveMetalPreviewView::drawableSize({4000, 1}, 1, 760), QSize(2000, 2));

    EXPECT_FLOAT_EQ(StudioLiveMetalPreviewView::frameStep(0, 36), 1.0f / 36);
    EXPECT_FLOAT_EQ(StudioLiveMetalPreviewView::frameStep(0, 20), 1.0f / 24);
    EXPECT_FLOAT_EQ(StudioLiveMetalPreviewView::frameStep(2.0, 36), 0.055555556f);
    EXPECT_FLOAT_EQ(StudioLiveMetalPreviewView::frameStep(0.001, 36), 0.008333334f);

    ThemeCartridge theme;
    theme.id = "a.b";
    theme.bgImageURL = "/T/a.b/bg.jpg";
    EXPECT_EQ(StudioLiveMetalPreviewView::cartridgeKey(theme, 760), "a.b|/T/a.b/bg.jpg|def_tex760");
    theme.customShaderURL = "/T/a.b/water.metal";
    EXPECT_EQ(StudioLiveMetalPreviewView::cartridgeKey(theme, 1024), "a.b|/T/a.b/bg.jpg|water.metal_tex1024");
}

// The preview rounds its own corners: outside the arc the window shows through, inside it the scene,
// and on the arc the two blend.
TEST(LivePreview, CornersAreRoundedInThePreviewsOwnPicture) {
    if (!MetalSharedResources::shared()) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    std::vector<ThemeCartridge> themes = builtinStudioThemes();
    ASSERT_FALSE(themes.empty());
    QQuickWindow window;
    window.setColor(QColor(255, 0, 255));
    window.resize(240, 140);
    StudioLiveMetalPreviewView preview;
    preview.setParentItem(window.contentItem());
    preview.setPosition(QPointF(20, 20));
    preview.setSize(QSizeF(200, 100));
    preview.setProperty("cornerRadius", 20.0);
    preview.setCartridge(QVariant::fromValue(themes.front()));
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] { return preview.framesRendered() > 3 && preview.opacity() == 1.0; }));
    QImage shot = window.grabWindow();
    const qreal dpr = shot.devicePixelRatio();
    // Pixels of the window (the preview's top left corner is at 20, 20).
    auto magentaness = [&](int x, int y) {
        const QColor c = shot.pixelColor(QPointF(x * dpr, y * dpr).toPoint());
        return std::min(c.red(), c.blue()) - c.green();
    };
    const QPoint top[] = {QPoint(21, 21), QPoint(218, 21)};
    const QPoint bottom[] = {QPoint(21, 118), QPoint(218, 118)};
    for (const QPoint corner : top) {
        EXPECT_GT(magentaness(corner.x(), corner.y()), 230) << corner.x() << "," << corner.y();
    }
    for (const QPoint corner : bottom) {
        EXPECT_GT(magentaness(corner.x(), corner.y()), 230) << corner.x() << "," << corner.y();
    }
    // Inside: an edge's middle and a point just inside the arc show the scene (no magenta in it).
    for (const QPoint inside : {QPoint(20, 70), QPoint(120, 20), QPoint(28, 28)}) {
        EXPECT_LT(magentaness(inside.x(), inside.y()), 60) << inside.x() << "," << inside.y();
    }
    // The top row's pixel whose centre lies 20.01 from the arc's centre is about half covered.
    const int blended = magentaness(35, 20);
    EXPECT_GT(blended, 40);
    EXPECT_LT(blended, 200);

    // A picture that continues into its frame below keeps its bottom corners square; at a new size
    // (a new framebuffer) the corners follow the picture's edges.
    struct Step {
        QSizeF size;
        bool roundsBottomCorners;
    };
    for (const Step step : {Step{{200, 100}, false}, Step{{160, 80}, true}, Step{{160, 80}, false}}) {
        preview.setSize(step.size);
        preview.setProperty("roundsBottomCorners", step.roundsBottomCorners);
        const qint64 frames = preview.framesRendered();
        ASSERT_TRUE(waitUntil([&] { return preview.framesRendered() > frames + 3; }));
        shot = window.grabWindow();
        const int right = 20 + static_cast<int>(step.size.width()) - 2;
        const int lowest = 20 + static_cast<int>(step.size.height()) - 2;
        const std::string at = std::to_string(right) + "x" + std::to_string(lowest);
        for (const QPoint corner : {QPoint(21, 21), QPoint(right, 21)}) {
            EXPECT_GT(magentaness(corner.x(), corner.y()), 230) << at;
        }
        for (const QPoint corner : {QPoint(21, lowest), QPoint(right, lowest)}) {
            if (step.roundsBottomCorners) {
                EXPECT_GT(magentaness(corner.x(), corner.y()), 230) << at;
            } else {
                EXPECT_LT(magentaness(corner.x(), corner.y()), 60) << at;
            }
        }
        for (const QPoint inside :
             {QPoint(21, (21 + lowest) / 2), QPoint((21 + right) / 2, (21 + lowest) / 2)}) {
            EXPECT_LT(magentaness(inside.x(), inside.y()), 60) << at;
        }
    }
}

// The theme's textures and pipeline never hold up the first frame of the window the preview is in:
// they load once that frame is shown, and the scene follows.
TEST(LivePreview, AssetsLoadAfterTheWindowsFirstFrame) {
    MetalSharedResources* resources = MetalSharedResources::shared();
    if (!resources) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    const std::vector<ThemeCartridge> themes = builtinStudioThemes();
    ASSERT_FALSE(themes.empty());
    constexpr int kTexDim = 777; // a size no other preview asks for
    const std::string key = MetalSharedResources::assetKey(themes.front(), kTexDim);
    QQuickWindow window;
    window.resize(240, 140);
    StudioLiveMetalPreviewView preview;
    preview.setParentItem(window.contentItem());
    preview.setSize(QSizeF(200, 100));
    preview.setMaxTexDim(kTexDim);
    preview.setCartridge(QVariant::fromValue(themes.front()));
    EXPECT_EQ(resources->cachedAssetsByKey.count(key), 0u);
    std::atomic<int> swapsBeforeLoad{-1};
    std::atomic<int> swaps{0};
    QObject::connect(
        &window, &QQuickWindow::frameSwapped, &window, [&] { ++swaps; }, Qt::DirectConnection);
    window.show();
    window.requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    ASSERT_TRUE(waitUntil([&] {
        if (swapsBeforeLoad < 0 && resources->cachedAssetsByKey.count(key) != 0) {
            swapsBeforeLoad = swaps.load();
        }
        return preview.framesRendered() > 0;
    }));
    EXPECT_GE(swapsBeforeLoad.load(), 1);
}

// Cherry Shore in a small preview draws its backdrop at about an eighth of the texels it loads (1024
// wide into 128 pixels). Its blossoms then look like the same first frame drawn eight times as large
// and scaled down; sampled at full size without the filtered level, they alias and shimmer.
TEST(LivePreview, ASmallPreviewShowsItsBackdropLikeALargeOneScaledDown) {
    MetalSharedResources* resources = MetalSharedResources::shared();
    if (!resources) {
        GTEST_SKIP() << "no OpenGL 4.3 here";
    }
    const std::vector<ThemeCartridge> themes = builtinStudioThemes();
    ASSERT_FALSE(themes.empty());
    const ThemeCartridge cherryShore = themes.front().panoramaVariant();
    ASSERT_EQ(cherryShore.bgImageURL.filename(), "bg_4k_ext.jpg");
    constexpr int kScale = 8;
    const QSize small(128, 72);
    // The tree's crown, left of where bright blossoms twinkle, in the small preview's pixels.
    const QRect blossoms(8, 5, 44, 24);
    // How far the small preview's blossoms stray outside the large one scaled down (each 8 x 8 block
    // averaged): per channel, the distance outside the range of the scaled pixel and its neighbours
    // (a blur stays inside it, aliasing speckles do not), averaged over the crown.
    const auto smallVersusLarge = [&] {
        QQuickWindow window;
        window.setColor(Qt::black);
        window.resize(small.width() * kScale, small.height() * (kScale + 1) + 8);
        StudioLiveMetalPreviewView views[2];
        for (int i = 0; i < 2; ++i) {
            StudioLiveMetalPreviewView& view = views[i];
            view.setParentItem(window.contentItem());
            view.setPosition(QPointF(0, i == 0 ? 0 : small.height() + 8));
            view.setSize(QSizeF(small * (i == 0 ? 1 : kScale)));
            view.setPetalsEnabled(false);
            view.setRainEnabled(false);
            view.setInteractiveHoverEnabled(false);
            view.setMaxSidePx(4096);
            view.setMaxTexDim(1024);
            view.setFps(1); // the first frame comes at once, the next a second later
            view.setCartridge(QVariant::fromValue(cherryShore));
        }
        window.show();
        window.requestActivate();
        if (!QTest::qWaitForWindowActive(&window) ||
            !waitUntil([&] { return views[0].framesRendered() >= 1 && views[1].framesRendered() >= 1; })) {
            return -1.0;
        }
        for (StudioLiveMetalPreviewView& view : views) {
            view.setIsActive(false);
        }
        if (!waitUntil([&] { return views[0].opacity() == 1.0 && views[1].opacity() == 1.0; })) {
            return -1.0;
        }
        const QImage shot = window.grabWindow().convertToFormat(QImage::Format_RGB32);
        const auto channel = [](QRgb p, int c) { return static_cast<int>((p >> (16 - 8 * c)) & 0xff); };
        const auto scaledDown = [&](int x, int y, int c) {
            int sum = 0;
            for (int dy = 0; dy < kScale; ++dy) {
                for (int dx = 0; dx < kScale; ++dx) {
                    sum += channel(shot.pixel(x * kScale + dx, small.height() + 8 + y * kScale + dy), c);
                }
            }
            return sum / (kScale * kScale);
        };
        double outside = 0;
        for (int y = blossoms.top(); y <= blossoms.bottom(); ++y) {
            for (int x = blossoms.left(); x <= blossoms.right(); ++x) {
                for (int c = 0; c < 3; ++c) {
                    int lo = 255, hi = 0;
                    for (int dy = -1; dy <= 1; ++dy) {
                        for (int dx = -1; dx <= 1; ++dx) {
                            lo = std::min(lo, scaledDown(x + dx, y + dy, c));
                            hi = std::max(hi, scaledDown(x + dx, y + dy, c));
                        }
                    }
                    const int v = channel(shot.pixel(x, y), c);
                    outside += std::max({0, lo - v, v - hi});
                }
            }
        }
        return outside / (3.0 * blossoms.width() * blossoms.height());
    };
    const double filtered = smallVersusLarge();
    resources->mipmapsEnabled = false;
    const double unfiltered = smallVersusLarge();
    resources->mipmapsEnabled = true;
    ASSERT_GE(filtered, 0);
    ASSERT_GE(unfiltered, 0);
    // Measured on Mesa's llvmpipe: 0.6 filtered, 2.7 without the filtered level.
    EXPECT_LT(filtered, 1.5) << unfiltered;
    EXPECT_GT(unfiltered, 1.5) << "the check sees no aliasing without the filtered level";
}

TEST(LivePreview, ValuesReachTheSceneClampedAndOneSceneLivesThroughThemeChanges) {
    std::vector<ThemeCartridge> themes = builtinStudioThemes();
    ASSERT_FALSE(themes.empty());
    StudioLiveMetalPreviewView preview;
    preview.setPresetIdx(-3);
    preview.setRainRippleStrength(std::nan(""));
    preview.setPetalSizeScale(0.1);
    preview.setCartridge(QVariant::fromValue(themes.front()));
    SceneSimulation* scene = preview.simulation();
    ASSERT_NE(scene, nullptr);
    EXPECT_EQ(scene->presetIndex, 0);
    EXPECT_FLOAT_EQ(scene->rainRippleStrength, 2.2f);
    EXPECT_FLOAT_EQ(scene->petalSizeScale, 0.35f);
    preview.setRainRippleStrength(0);
    EXPECT_FLOAT_EQ(scene->rainRippleStrength, 0.15f);

    // The same simulation lives on through theme changes.
    if (themes.size() > 1) {
        preview.setCartridge(QVariant::fromValue(themes[1]));
        EXPECT_EQ(preview.simulation(), scene);
        EXPECT_EQ(scene->cartridge.id, themes[1].id);
    }
}

} // namespace
