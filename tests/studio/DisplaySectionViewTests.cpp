// The display section on screen: its units, swap buttons and panel for one, two and three displays.
#include "shared/localization/AppLocaleStrings.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "tests/studio/StudioTestSupport.h"

#include <QQmlProperty>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>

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

DisplayBackdropConfig display(std::string key, double originX, bool isMain, bool isBuiltIn,
                              std::int64_t pixelWidth, std::int64_t pixelHeight,
                              std::string mode = "auto_panorama") {
    DisplayBackdropConfig config;
    config.displayKey = key;
    config.displayLabel = "Screen " + key;
    config.frameOriginX = originX;
    config.isMain = isMain;
    config.isBuiltIn = isBuiltIn;
    config.pixelWidth = pixelWidth;
    config.pixelHeight = pixelHeight;
    config.mode = std::move(mode);
    return config;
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
            auto list = vm.displayBackdrops();
            for (auto& config : list) {
                if (config.displayKey == key) {
                    config.flipHorizontal = on;
                }
            }
            vm.setDisplayBackdrops(list);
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

    // Selecting the photo display by a click shows its photo options.
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {},
                      centreOf(findItem(unit("P"), "monitorScreen")));
    ASSERT_TRUE(waitUntil([&] { return vm.selectedMonitorKey() == "P"; }));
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
    EXPECT_EQ(vm.toastMessage(),
              AppLocaleStrings::forLanguage(vm.activeLanguage()).toast.flippedMonitor("Screen P"));
}

} // namespace
