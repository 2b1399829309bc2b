// Every tab and the pond sheet at the window's smallest size in every language: the pictures go to
// "screenshots" in the test's home for a person to look at, and no text of any tab or of the pond
// sheet may be cut short. The gallery's pictures show its one hero in the chosen language, in its
// slot wherever the page is scrolled.
#include "platform/Folders.h"
#include "shared/localization/AppLocaleStrings.h"
#include "tests/studio/DisplayFixtures.h"
#include "tests/studio/StudioWindowFixture.h"

#include <QDir>
#include <QImage>
#include <QLineF>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace {

// A pond as the engine would show it in `language`: three shop species, four fish, one locked.
PondStateSnapshot samplePond(AppLanguage language) {
    const auto& pond = AppLocaleStrings::forLanguage(language).pond;
    PondStateSnapshot snapshot;
    snapshot.available = true;
    snapshot.pondCoins = 12480;
    snapshot.maxCapacity = 22;
    const std::vector<std::tuple<std::int64_t, std::string_view, std::string_view, std::int64_t>> shop{
        {5, pond.shopRyukinName, pond.shopRyukinBadge, 180},
        {6, pond.shopButterflyName, pond.shopButterflyBadge, 260},
        {7, pond.shopSturgeonName, pond.shopSturgeonBadge, 90000},
    };
    for (const auto& [code, name, badge, price] : shop) {
        PondShopSpeciesItem item;
        item.speciesCode = code;
        item.name = name;
        item.badge = badge;
        item.priceCoins = price;
        snapshot.shopSpecies.push_back(item);
    }
    const std::vector<std::tuple<std::string, std::string, std::int64_t, std::string_view, bool>> fishes{
        {"a", "Mochi", 1, pond.stageAdult, false},
        {"b", "", 2, pond.stageJuvenile, true},
        {"c", "Yuzu", 3, pond.stagePondGuardian, false},
        {"d", "", 4, pond.stageFry, false},
    };
    for (const auto& [id, name, code, stage, locked] : fishes) {
        PondFishItem fish;
        fish.id = id;
        fish.customName = name;
        fish.displayTitle = name.empty() ? std::string(pond.speciesKohaku) : name;
        fish.speciesCode = code;
        fish.generation = 2;
        fish.lengthCm = 12 + 9 * code;
        fish.stageLabel = std::string(stage);
        fish.mealsCount = 7 * code;
        fish.isLocked = locked;
        fish.sellPriceCoins = 45 * code;
        snapshot.fishes.push_back(fish);
    }
    snapshot.fishCount = static_cast<std::int64_t>(snapshot.fishes.size());
    snapshot.statusBanner = pond.bannerAdoptedWelcome("Yuzu");
    applyPondRules(snapshot);
    return snapshot;
}

// A fixture display whose main screen shows the pond with four fish.
DisplayBackdropConfig backdrop(std::string key, std::string label, double originX, bool isMain,
                               bool isBuiltIn, std::int64_t pixelWidth, std::int64_t pixelHeight) {
    DisplayBackdropConfig config =
        fixtureDisplay(std::move(key), std::move(label), originX, isMain, isBuiltIn, pixelWidth, pixelHeight);
    config.hasConnectedPond = isMain;
    config.fishOnScreenCount = isMain ? 4 : 0;
    return config;
}

// The texts drawn below `root`: each shown text item's text.
QStringList shownTexts(QQuickItem* root) {
    QStringList found;
    if (!root || !root->isVisible() || root->opacity() == 0) {
        return found;
    }
    if (root->inherits("QQuickText")) {
        found.append(QQmlProperty::read(root, "text").toString());
    }
    for (QQuickItem* child : root->childItems()) {
        found.append(shownTexts(child));
    }
    return found;
}

// Every item named `name` below `root` that is shown.
std::vector<QQuickItem*> shownItems(QQuickItem* root, const QString& name) {
    std::vector<QQuickItem*> found;
    if (!root || !root->isVisible()) {
        return found;
    }
    if (root->objectName() == name) {
        found.push_back(root);
    }
    for (QQuickItem* child : root->childItems()) {
        const auto below = shownItems(child, name);
        found.insert(found.end(), below.begin(), below.end());
    }
    return found;
}

QRectF sceneRect(QQuickItem* item) {
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
}

// The texts below `root` that are shown but cut short (elided, or past their line limit).
QStringList truncatedTexts(QQuickItem* root) {
    QStringList found;
    if (!root || !root->isVisible()) {
        return found;
    }
    if (root->inherits("QQuickText") && QQmlProperty::read(root, "truncated").toBool()) {
        found.append(QQmlProperty::read(root, "text").toString());
    }
    for (QQuickItem* child : root->childItems()) {
        found.append(truncatedTexts(child));
    }
    return found;
}

class TabScreenshots : public StudioWindowFixture {
protected:
    void SetUp() override {
        StudioWindowFixture::SetUp();
        folder = platform::homeDirectory() / "screenshots";
        std::filesystem::create_directories(folder);
        vm.setDisplays({{"k1", "Built-in Display"}, {"k2", "DELL U2720Q"}});
        vm.setDisplayBackdrops({backdrop("k1", "Built-in Display", 0, true, true, 2880, 1800),
                                backdrop("k2", "DELL U2720Q", 1440, false, false, 3840, 2160)});
        vm.setUpdateStatusText("Nimbrel 1.0.0");
        // GNOME on Wayland's row too, the longest of the settings.
        vm.setGnomeShellExtensionOffered(true);
    }

    // Saves the window as <language>-<name>-<part>.png, scrolling the tab a view at a time from its
    // top; `check` runs on each picture.
    void saveScrolledShots(
        const std::string& language, const std::string& name, const std::function<void()>& check = [] {}) {
        QQuickItem* scroller = item("scroller");
        ASSERT_NE(scroller, nullptr);
        // The scroller keeps the offset of the tab shown before, as far as this tab's content reaches.
        QQmlProperty::write(scroller, "contentY", 0);
        save(language + "-" + name + "-0");
        check();
        const double viewHeight = scroller->height();
        const double contentHeight = QQmlProperty::read(scroller, "contentHeight").toDouble();
        int part = 1;
        for (double y = viewHeight * 0.8; y < contentHeight - viewHeight * 0.2; y += viewHeight * 0.8) {
            QQmlProperty::write(scroller, "contentY", std::min(y, std::max(0.0, contentHeight - viewHeight)));
            save(language + "-" + name + "-" + std::to_string(part++));
            check();
        }
        QQmlProperty::write(scroller, "contentY", 0);
    }

    void save(const std::string& name) {
        // The tab left before is deleted, as the application's event loop deletes it; the waits here
        // process events but run no deferred deletion.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Two frames, so that what was just laid out is on screen.
        for (int frame = 0; frame < 2; ++frame) {
            bool swapped = false;
            const auto connection =
                QObject::connect(&controller->window(), &QQuickWindow::frameSwapped, [&] { swapped = true; });
            controller->window().update();
            waitUntil([&] { return swapped; }, 3000);
            QObject::disconnect(connection);
        }
        const QImage shot = controller->window().grabWindow();
        EXPECT_FALSE(shot.isNull());
        shot.save(QString::fromStdString((folder / (name + ".png")).string()));
    }

    // One hero is on screen, in the chosen language, where its slot in the tab is (scrolled with
    // the content), and clipped as the content is: it never covers the toolbar or the content
    // around its slot.
    void expectOneHeroInItsSlot(AppLanguage language) {
        const auto heroes = shownItems(controller->window().contentItem(), "browseHeroCard");
        EXPECT_EQ(heroes.size(), 1u) << "heroes on screen";
        QQuickItem* slot = item("heroSlot");
        ASSERT_NE(slot, nullptr);
        const auto& gallery = AppLocaleStrings::forLanguage(language).gallery;
        for (QQuickItem* hero : heroes) {
            const QStringList texts = shownTexts(hero);
            for (std::string_view expected :
                 {gallery.heroDragWaterHint, gallery.heroKoiPondButton, gallery.heroAppliedBadge}) {
                EXPECT_TRUE(texts.contains(
                    QString::fromUtf8(expected.data(), static_cast<qsizetype>(expected.size()))))
                    << "a hero shows " << texts.join(" | ").toStdString() << ", not " << expected;
            }
            EXPECT_LT(QLineF(sceneRect(hero).topLeft(), sceneRect(slot).topLeft()).length(), 0.5)
                << "a hero is drawn at y " << sceneRect(hero).y() << ", its slot is at y "
                << sceneRect(slot).y();
            QQuickItem* clipper = hero->parentItem();
            while (clipper && !clipper->clip()) {
                clipper = clipper->parentItem();
            }
            ASSERT_NE(clipper, nullptr) << "nothing clips the hero";
            EXPECT_EQ(sceneRect(clipper), sceneRect(item("contentArea")));
        }
    }

    std::filesystem::path folder;
};

TEST_F(TabScreenshots, EveryTabInEveryLanguageAtTheSmallestSize) {
    present();
    controller->window().resize(NimbrelStudioWindowController::kMinimumSize);
    ASSERT_TRUE(waitUntil(
        [&] { return controller->window().size() == NimbrelStudioWindowController::kMinimumSize; }));
    for (AppLanguage language : kAllAppLanguages) {
        const std::string code(rawValue(language));
        SCOPED_TRACE(code);
        vm.setActiveLanguage(language);
        // The studio loads its themes again in the chosen language.
        if (auto theme =
                ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", language)) {
            vm.setThemes({*theme});
        }
        vm.setPond(samplePond(language));

        vm.selectTab(StudioTab::browse);
        saveScrolledShots(code, "browse", [&] { expectOneHeroInItsSlot(language); });
        EXPECT_EQ(truncatedTexts(item("scroller")).join(" | ").toStdString(), "");
        // With the pointer off the cards the hero is drawn over the content's picture: scrolled half
        // out of view, it is where its slot is, cut off under the toolbar.
        QTest::mouseMove(&controller->window(), QPoint(2, 2));
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* hero = item("browseHeroCard");
            return hero && hero->parentItem() == item("heroHost");
        }));
        QQmlProperty::write(item("scroller"), "contentY", item("heroSlot")->height() / 2);
        save(code + "-browse-hero");
        expectOneHeroInItsSlot(language);
        QQmlProperty::write(item("scroller"), "contentY", 0);
        vm.selectTab(StudioTab::mixer);
        saveScrolledShots(code, "mixer");
        EXPECT_EQ(truncatedTexts(item("scroller")).join(" | ").toStdString(), "");
        vm.selectTab(StudioTab::system);
        saveScrolledShots(code, "settings");
        EXPECT_EQ(truncatedTexts(item("generalSettingsGroup")), QStringList());
        EXPECT_EQ(truncatedTexts(item("saverSettingsGroup")), QStringList());
        EXPECT_EQ(truncatedTexts(item("aboutSettingsGroup")), QStringList());
        // The language menu, open.
        click("languageMenu");
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* entry = findItem(controller->window().contentItem(), "popupMenuEntry11");
            return entry && entry->height() > 0;
        }));
        save(code + "-settings-language-menu");
        QTest::keyClick(&controller->window(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil(
            [&] { return !isShown(findItem(controller->window().contentItem(), "popupMenuEntry11")); }));

        vm.setShowPondSheet(true);
        ASSERT_TRUE(waitUntil([&] {
            QQuickItem* layer = item("pondSheetLayer");
            return layer && layer->opacity() == 1 && item("pondFishRow_d") != nullptr;
        }));
        save(code + "-pond-0");
        QQuickItem* body = item("pondSheetBody");
        QQmlProperty::write(
            body, "contentY",
            std::max(0.0, QQmlProperty::read(body, "contentHeight").toDouble() - body->height()));
        save(code + "-pond-1");
        // Renaming a fish while the reset asks for confirmation.
        click("pondResetButton");
        EXPECT_TRUE(isShown(item("pondResetConfirmRow")));
        click(item("pondEditButton", item("pondFishRow_c")));
        EXPECT_TRUE(isShown(item("pondResetConfirmRow")));
        ASSERT_TRUE(waitUntil([&] { return item("pondNameField", item("pondFishRow_c")) != nullptr; }));
        save(code + "-pond-2");
        EXPECT_EQ(truncatedTexts(item("pondSheetCard")), QStringList());
        vm.setShowPondSheet(false);
        ASSERT_TRUE(waitUntil([&] { return item("pondSheetCard") == nullptr; }));
    }
}

} // namespace
