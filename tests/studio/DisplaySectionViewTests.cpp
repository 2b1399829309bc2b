// The display section on screen: its units, swap buttons and panel for one, two and three displays.
#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "tests/studio/DisplayFixtures.h"
#include "tests/studio/StudioTestSupport.h"
#include "tests/studio/StudioWindowTestSupport.h"

#include <QQmlProperty>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>

namespace {

namespace fs = std::filesystem;

std::vector<ThemeCartridge> builtinThemes() {
    std::vector<ThemeCartridge> themes;
    for (const char* name : {"01-velmora", "04-pixel-campfire-cabin"}) {
        if (auto theme =
                ThemeCartridge::load(ThemeResources::builtinThemesFolder() / name, AppLanguage::en)) {
            themes.push_back(*theme);
        }
    }
    return themes;
}

DisplayBackdropConfig display(const std::string& key, double originX, bool isMain, bool isBuiltIn,
                              std::int64_t pixelWidth, std::int64_t pixelHeight,
                              std::string mode = "auto_panorama") {
    return fixtureDisplay(key, "Screen " + key, originX, isMain, isBuiltIn, pixelWidth, pixelHeight,
                          std::move(mode));
}

double contentOffset(QQuickItem* flickable, const char* axis) {
    return QQmlProperty(flickable, axis).read().toDouble();
}

QPoint centreOf(QQuickItem* item) {
    return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
}

class DisplaySectionView : public ::testing::Test {
protected:
    void SetUp() override {
        vm.setThemes(builtinThemes());
        ASSERT_EQ(vm.themes().size(), 2u);
        vm.setActiveThemeId("01-velmora");
        // As the shell's workers do: the model changes at once.
        vm.onSetDisplayFlipHorizontal = [this](std::string key, bool on) {
            flips.push_back({key, on});
            changeDisplay(key, [on](DisplayBackdropConfig& config) { config.flipHorizontal = on; });
        };
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
    }

    void present() {
        vm.selectTab(StudioTab::system);
        controller->presentWindow(QPointF(10, 10));
        ASSERT_NE(controller->rootView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
    }
    QQuickItem* item(const QString& name) const { return findItem(controller->rootView(), name); }
    // Scrolls the tab so that `target` is in view.
    void scrollTo(QQuickItem* target) {
        QQuickItem* flick = item("scroller");
        const double contentY = QQmlProperty(flick, "contentY").read().toDouble();
        const double top = target->mapToItem(flick, QPointF(0, 0)).y() + contentY;
        QQmlProperty(flick, "contentY").write(std::max(0.0, top - 60));
        QCoreApplication::processEvents();
    }
    // The first item below `root` whose `property` reads `value`.
    static QQuickItem* itemWith(QQuickItem* root, const char* property, const QVariant& value) {
        if (root->property(property) == value) {
            return root;
        }
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = itemWith(child, property, value)) {
                return found;
            }
        }
        return nullptr;
    }
    // Changes the record of a display as the shell's workers do.
    void changeDisplay(const std::string& key, const std::function<void(DisplayBackdropConfig&)>& change) {
        auto list = vm.displayBackdrops();
        for (auto& config : list) {
            if (config.displayKey == key) {
                change(config);
            }
        }
        vm.setDisplayBackdrops(list);
    }
    // The first item whose name starts with `prefix`.
    static QQuickItem* itemNamedFrom(QQuickItem* root, const QString& prefix) {
        if (root->objectName().startsWith(prefix)) {
            return root;
        }
        for (QQuickItem* child : root->childItems()) {
            if (QQuickItem* found = itemNamedFrom(child, prefix)) {
                return found;
            }
        }
        return nullptr;
    }
    QQuickItem* unit(const std::string& key) const {
        return item(QString::fromStdString("monitorUnit:" + key));
    }
    int visibleNamed(QQuickItem* root, const QString& name) const {
        int count = root && root->objectName() == name && root->isVisible() ? 1 : 0;
        for (QQuickItem* child : root ? root->childItems() : QList<QQuickItem*>()) {
            count += visibleNamed(child, name);
        }
        return count;
    }

    StudioViewModel vm;
    ToastRecorder toasts{vm};
    std::unique_ptr<NimbrelStudioWindowController> controller;
    std::vector<std::pair<std::string, bool>> flips;
};

TEST_F(DisplaySectionView, ShowsEveryDisplayWithItsTileSwapButtonsAndPanel) {
    const auto texts = AppLocaleStrings::forLanguage(vm.activeLanguage()).monitor;
    struct Fixture {
        std::vector<DisplayBackdropConfig> displays;
        std::vector<std::pair<std::string, QSizeF>> tiles; // left to right
    };
    const std::vector<Fixture> fixtures = {
        {{display("A", 0, true, true, 2560, 1600, "same")}, {{"A", {227, 142}}}},
        {{display("B", 2560, false, true, 1512, 982), display("A", 0, true, false, 2560, 1440, "same")},
         {{"A", {245, 138}}, {"B", {191, 124}}}},
        {{display("W", 2560, false, false, 5120, 1440), display("A", 0, true, false, 2560, 1440, "same"),
          display("P", -1080, false, false, 1080, 1920, "photo:/nowhere/beach.jpg")},
         {{"P", {186, 138}}, {"A", {245, 138}}, {"W", {311, 138}}}},
    };
    present();
    for (const Fixture& fixture : fixtures) {
        SCOPED_TRACE(fixture.displays.size());
        vm.setDisplayBackdrops(fixture.displays);
        ASSERT_TRUE(waitUntil([&] { return unit(fixture.tiles.back().first) != nullptr; }));
        // Left to right, and never overlapping, once laid out.
        EXPECT_TRUE(waitUntil([&] {
            double right = -1e9;
            for (const auto& entry : fixture.tiles) {
                QQuickItem* screen = findItem(unit(entry.first), "monitorScreen");
                const double x = screen->mapToScene(QPointF(0, 0)).x();
                if (x <= right) {
                    return false;
                }
                right = x + screen->width();
            }
            return true;
        }));
        for (const auto& [key, size] : fixture.tiles) {
            QQuickItem* screen = findItem(unit(key), "monitorScreen");
            ASSERT_NE(screen, nullptr);
            EXPECT_EQ(QSizeF(screen->width(), screen->height()), size) << key;
        }
        const int count = static_cast<int>(fixture.displays.size());
        EXPECT_EQ(visibleNamed(controller->rootView(), "monitorSwapControl"), count - 1);
        EXPECT_EQ(item("restorePanoramaButton")->isVisible(), count >= 2);
        // The main display is selected; its caption titles the mode menu.
        EXPECT_EQ(QQmlProperty::read(item("backdropModeMenu"), "currentTitle").toString().toStdString(),
                  vm.backdropModeCaption(*vm.selectedDisplay()));
        EXPECT_EQ(QQmlProperty::read(item("selectedDisplayName"), "text").toString(), "Screen A");
        EXPECT_FALSE(item("customPhotoOptionsLoader")->isVisible());
    }

    // Selecting the photo display by a click shows its photo options; the selection eases in and the
    // unit's label ends in the selected colour.
    QSignalSpy eased(unit("P"), SIGNAL(selectionStarted()));
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {},
                      centreOf(findItem(unit("P"), "monitorScreen")));
    ASSERT_TRUE(waitUntil([&] { return vm.selectedMonitorKey() == "P"; }));
    EXPECT_EQ(eased.count(), 1);
    EXPECT_TRUE(waitUntil([&] {
        return QQmlProperty::read(findItem(unit("P"), "monitorLabel"), "color").value<QColor>() ==
               QColor("white");
    }));
    EXPECT_TRUE(waitUntil([&] { return !QQmlProperty::read(unit("P"), "selectionAnimating").toBool(); }));
    ASSERT_TRUE(waitUntil([&] { return item("photoFramingRow") != nullptr; }));
    EXPECT_TRUE(item("customPhotoOptionsLoader")->isVisible());
    EXPECT_EQ(QQmlProperty::read(item("backdropModeMenu"), "currentTitle").toString().toStdString(),
              texts.customPhotoBadge);

    // The panel's flip button flips the selected display and its badge appears.
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(item("flipButton")));
    ASSERT_TRUE(waitUntil([&] { return flips.size() == 1; }));
    EXPECT_EQ(flips.front(), (std::pair<std::string, bool>{"P", true}));
    EXPECT_TRUE(waitUntil([&] { return findItem(unit("P"), "monitorFlipBadge")->isVisible(); }));
    EXPECT_TRUE(QQmlProperty::read(item("flipButton"), "isActive").toBool());
    EXPECT_EQ(toasts.last(),
              AppLocaleStrings::forLanguage(vm.activeLanguage()).toast.flippedMonitor("Screen P"));
}

TEST_F(DisplaySectionView, PhotoSlidersSendEveryValueOfADragAndTheFinalOneAtItsEnd) {
    DisplayBackdropConfig photo = display("A", 0, true, false, 2560, 1440, "photo:/nowhere/beach.jpg");
    photo.photoPondEnabled = false;
    photo.photoParticlesEnabled = false;
    vm.setDisplayBackdrops({photo});
    struct Send {
        std::string kind;
        double value;
        bool isFinal;
    };
    std::vector<Send> sends;
    vm.onSetDisplayPhotoFocalX = [&](std::string key, double value, bool isFinal) {
        sends.push_back({"focalX", value, isFinal});
        changeDisplay(key, [value](DisplayBackdropConfig& config) { config.photoFocalX = value; });
    };
    vm.onSetDisplayPhotoHorizon = [&](std::string key, double value, bool isFinal) {
        sends.push_back({"horizon", value, isFinal});
        changeDisplay(key, [value](DisplayBackdropConfig& config) { config.photoHorizonUv = value; });
    };
    vm.onSetDisplayPhotoPond = [&](std::string key, bool on) {
        changeDisplay(key, [on](DisplayBackdropConfig& config) { config.photoPondEnabled = on; });
    };
    vm.onSetDisplayPhotoParticles = [&](std::string key, bool on) {
        changeDisplay(key, [on](DisplayBackdropConfig& config) { config.photoParticlesEnabled = on; });
    };
    present();
    QQuickWindow* window = &controller->window();
    QQuickItem* framing = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (framing = item("photoFramingRow")) != nullptr; }));
    EXPECT_FALSE(item("photoWaterLevelRow")->isVisible());

    // A drag across the framing slider: values on the way, not final, then the last one, final.
    QQuickItem* slider = findItem(framing, "photoSlider");
    scrollTo(slider);
    const auto at = [&](QQuickItem* target, double fraction) {
        return target->mapToScene(QPointF(target->width() * fraction, target->height() / 2)).toPoint();
    };
    QTest::mousePress(window, Qt::LeftButton, {}, at(slider, 0.1));
    for (double fraction : {0.2, 0.3, 0.45, 0.7}) {
        QTest::mouseMove(window, at(slider, fraction));
        QCoreApplication::processEvents();
    }
    QTest::mouseRelease(window, Qt::LeftButton, {}, at(slider, 0.7));
    ASSERT_TRUE(waitUntil([&] { return !sends.empty() && sends.back().isFinal; }));
    ASSERT_GE(sends.size(), 3u);
    for (std::size_t i = 0; i + 1 < sends.size(); ++i) {
        EXPECT_EQ(sends[i].kind, "focalX");
        EXPECT_FALSE(sends[i].isFinal);
        EXPECT_LT(sends[i].value, sends[i + 1].value + 1e-9);
    }
    EXPECT_EQ(sends.back().value, sends[sends.size() - 2].value);
    EXPECT_NEAR(vm.displayBackdrops().front().photoFocalX, 0.7, 0.05);
    EXPECT_EQ(QQmlProperty::read(framing, "valueText").toString().toStdString(),
              photoPercentText(vm.displayBackdrops().front().photoFocalX, vm.activeLanguage()));

    // Water and koi shows the water level, whose double-click ends at its centre, final.
    const auto texts = AppLocaleStrings::forLanguage(vm.activeLanguage()).monitor;
    QQuickItem* waterAndKoi =
        itemWith(item("photoEffectControl"), "label",
                 QString::fromUtf8(texts.photoEffectWaterAndKoi.data(), texts.photoEffectWaterAndKoi.size()));
    ASSERT_NE(waterAndKoi, nullptr);
    QTest::mouseClick(window, Qt::LeftButton, {}, centreOf(waterAndKoi));
    ASSERT_TRUE(waitUntil([&] { return item("photoWaterLevelRow")->isVisible(); }));
    EXPECT_TRUE(vm.displayBackdrops().front().photoPondEnabled &&
                vm.displayBackdrops().front().photoParticlesEnabled);
    QQuickItem* water = findItem(item("photoWaterLevelRow"), "photoSlider");
    scrollTo(water);
    sends.clear();
    QTest::mouseDClick(window, Qt::LeftButton, {}, at(water, 0.85));
    ASSERT_TRUE(
        waitUntil([&] { return !sends.empty() && sends.back().isFinal && sends.back().value == 0.46; }));
    EXPECT_EQ(sends.back().kind, "horizon");
    EXPECT_EQ(vm.displayBackdrops().front().photoHorizonUv, 0.46);
}

TEST_F(DisplaySectionView, TheTabScrollsWithTheWheelOverEveryPartAndItsRowsOnlySideways) {
    vm.setDisplayBackdrops({display("W", 2560, false, false, 5120, 1440),
                            display("A", 0, true, false, 2560, 1440, "same"),
                            display("P", -1080, false, false, 1080, 1920, "same")});
    present();
    QQuickWindow* window = &controller->window();
    QQuickItem* scroller = item("scroller");
    QQuickItem* card = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        card = itemNamedFrom(controller->rootView(), QStringLiteral("sceneCard:"));
        return unit("W") != nullptr && card != nullptr && card->width() > 0;
    }));
    // The rows the pointer is over: the arrangement, scrolled sideways by three wide displays, and
    // the scene cards'.
    QQuickItem* arrangement = item("monitorArrangement")->childItems().back();
    QQuickItem* cards = card->parentItem()->parentItem()->parentItem();
    ASSERT_GT(contentOffset(arrangement, "contentWidth"), arrangement->width());

    for (QQuickItem* over : {card, unit("A")}) {
        SCOPED_TRACE(over->objectName().toStdString());
        QQmlProperty(scroller, "contentY").write(0);
        QCoreApplication::processEvents();
        const double rowsBefore = contentOffset(arrangement, "contentX") + contentOffset(cards, "contentX");
        turnWheel(window, over, QPoint(0, -120));
        EXPECT_TRUE(waitUntil([&] { return contentOffset(scroller, "contentY") > 0; }));
        EXPECT_EQ(contentOffset(arrangement, "contentX") + contentOffset(cards, "contentX"), rowsBefore);
    }

    // A sideways turn over the arrangement moves the arrangement alone.
    QQmlProperty(scroller, "contentY").write(0);
    QCoreApplication::processEvents();
    turnWheel(window, unit("A"), QPoint(-120, 0));
    EXPECT_TRUE(waitUntil([&] { return contentOffset(arrangement, "contentX") > 0; }));
    EXPECT_EQ(contentOffset(scroller, "contentY"), 0);
}

} // namespace
