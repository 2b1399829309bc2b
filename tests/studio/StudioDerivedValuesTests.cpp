#include "studio/StudioImageProvider.h"
#include "studio/StudioImages.h"
#include "studio/StudioViewModel.h"

#include "shared/localization/AppLocaleStrings.h"

#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fstream>

namespace {

DisplayBackdropConfig display(std::string key, double originX, bool isMain = false,
                              std::string mode = "auto_panorama") {
    DisplayBackdropConfig config;
    config.displayKey = std::move(key);
    config.displayLabel = config.displayKey;
    config.frameOriginX = originX;
    config.isMain = isMain;
    config.mode = std::move(mode);
    return config;
}

std::vector<std::string> keysOf(const std::vector<DisplayBackdropConfig>& displays) {
    std::vector<std::string> keys;
    for (const auto& config : displays) {
        keys.push_back(config.displayKey);
    }
    return keys;
}

ThemeCartridge theme(std::string id, std::filesystem::path folder, bool withSecondary) {
    ThemeCartridge cartridge;
    cartridge.id = id;
    cartridge.displayTitle = "Title " + id;
    cartridge.primarySceneLabel = "Dusk";
    cartridge.secondarySceneLabel = "Dawn";
    cartridge.bgImageURL = folder / (id + "_bg.png");
    if (withSecondary) {
        cartridge.secondaryBgImageURL = folder / (id + "_bg2.png");
    }
    return cartridge;
}

class StudioDerivedValues : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder.isValid()); }

    std::filesystem::path file(const std::string& name) const {
        return std::filesystem::path(folder.path().toStdString()) / name;
    }

    // A PNG of one colour per quarter, so crops can be told apart.
    std::filesystem::path writeImage(const std::string& name, int width, int height) const {
        QImage image(width, height, QImage::Format_ARGB32);
        image.fill(Qt::black);
        const std::filesystem::path path = file(name);
        EXPECT_TRUE(image.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    }

    QTemporaryDir folder;
};

TEST_F(StudioDerivedValues, DisplaysGoLeftToRightAndEdgesWithinOnePointKeepTheEngineOrder) {
    StudioViewModel vm;
    vm.setDisplayBackdrops({display("B", 0.6), display("A", 0)});
    EXPECT_EQ(keysOf(vm.sortedDisplayBackdrops()), (std::vector<std::string>{"B", "A"}));
    vm.setDisplayBackdrops({display("B", 1.5), display("A", 0)});
    EXPECT_EQ(keysOf(vm.sortedDisplayBackdrops()), (std::vector<std::string>{"A", "B"}));
    vm.setDisplayBackdrops(
        {display("C", 3840), display("B", 1920.5), display("A", -1920), display("D", 1920)});
    EXPECT_EQ(keysOf(vm.sortedDisplayBackdrops()), (std::vector<std::string>{"A", "B", "D", "C"}));
    const auto qml = vm.property("sortedDisplayBackdrops").value<QList<StudioDisplayBackdrop>>();
    ASSERT_EQ(qml.size(), 4);
    EXPECT_EQ(qml[0].displayKey(), "A");
}

TEST_F(StudioDerivedValues, SelectedDisplayFallsBackToTheMainThenTheFirst) {
    StudioViewModel vm;
    EXPECT_EQ(vm.effectiveSelectedMonitorKey(), "");
    vm.setDisplayBackdrops({display("HDMI-1", 0), display("eDP-1", 1920, true)});
    EXPECT_EQ(vm.effectiveSelectedMonitorKey(), "eDP-1");
    vm.setSelectedMonitorKey("HDMI-1");
    EXPECT_EQ(vm.effectiveSelectedMonitorKey(), "HDMI-1");
    vm.setSelectedMonitorKey("DP-3"); // unplugged
    EXPECT_EQ(vm.effectiveSelectedMonitorKey(), "eDP-1");
    vm.setDisplayBackdrops({display("HDMI-1", 0), display("DP-2", 1920)});
    EXPECT_EQ(vm.effectiveSelectedMonitorKey(), "HDMI-1");
    EXPECT_EQ(vm.property("effectiveSelectedMonitorKey").toString(), "HDMI-1");
}

TEST_F(StudioDerivedValues, ThemeLookupsFallBackToTheActiveThenTheFirstTheme) {
    StudioViewModel vm;
    EXPECT_EQ(vm.activeTheme(), nullptr);
    EXPECT_EQ(vm.previewedTheme(), nullptr);
    EXPECT_EQ(vm.paletteTheme(), nullptr);
    EXPECT_EQ(vm.property("activeTheme").value<StudioThemeValue>().id(), "");

    vm.setThemes({theme("02-harbor", file(""), false), theme("03-lotus", file(""), false)});
    // "01-velmora" is not installed: the first theme stands in.
    ASSERT_NE(vm.activeTheme(), nullptr);
    EXPECT_EQ(vm.activeTheme()->id, "02-harbor");
    vm.setActiveThemeId("03-lotus");
    EXPECT_EQ(vm.activeTheme()->id, "03-lotus");
    EXPECT_EQ(vm.previewedTheme()->id, "03-lotus");
    vm.setSelectedPreviewThemeId("02-harbor");
    EXPECT_EQ(vm.previewedTheme()->id, "02-harbor");
    vm.setScenePaletteThemeId("09-removed");
    EXPECT_EQ(vm.paletteTheme()->id, "03-lotus");
    vm.setScenePaletteThemeId("02-harbor");
    EXPECT_EQ(vm.paletteTheme()->id, "02-harbor");
    EXPECT_EQ(vm.property("paletteTheme").value<StudioThemeValue>().id(), "02-harbor");
}

TEST_F(StudioDerivedValues, SceneChoicesOfferTheSecondaryOnlyWhenItsPictureIsOnDisk) {
    StudioViewModel vm;
    vm.setActiveLanguage(AppLanguage::ja);
    const auto gallery = AppLocaleStrings::forLanguage(AppLanguage::ja).gallery;
    const ThemeCartridge plain = theme("02-harbor", file(""), false);
    auto items = vm.sceneChoiceItems(plain);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].modeValue, "scene:02-harbor:primary");
    EXPECT_EQ(items[0].id, items[0].modeValue);
    EXPECT_EQ(items[0].slotBadge, gallery.sceneSlotPrimaryDefault);
    EXPECT_EQ(items[0].sceneTitle, "Title 02-harbor");

    const ThemeCartridge dual = theme("03-lotus", file(""), true);
    items = vm.sceneChoiceItems(dual); // the secondary picture is named but missing
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].slotBadge, gallery.sceneSlotPrimaryA);
    EXPECT_EQ(items[0].sceneTitle, "Dusk");

    writeImage("03-lotus_bg2.png", 8, 8);
    items = vm.sceneChoiceItems(dual);
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].modeValue, "scene:03-lotus:secondary");
    EXPECT_EQ(items[1].slotBadge, gallery.sceneSlotSecondaryB);
    EXPECT_EQ(items[1].sceneTitle, "Dawn");
    EXPECT_EQ(items[1].imageURL, file("03-lotus_bg2.png"));
}

TEST_F(StudioDerivedValues, AppliedSceneModeFollowsTheDisplaysMode) {
    StudioViewModel vm;
    // Without themes only explicit scenes are known.
    EXPECT_EQ(vm.appliedSceneMode(display("A", 0, true, "same")), std::nullopt);
    EXPECT_EQ(vm.appliedSceneMode(display("A", 0, true, "auto_panorama")), std::nullopt);
    EXPECT_EQ(vm.appliedSceneMode(display("A", 0, true, "theme:99-gone")), "scene:99-gone:primary");

    vm.setThemes({theme("03-lotus", file(""), true)});
    vm.setActiveThemeId("03-lotus");
    struct Case {
        std::string mode;
        bool isMain;
        int displayCount;
        std::optional<std::string> expected;
    };
    const std::vector<Case> cases{
        {"photo:/home/u/p.jpg", true, 1, std::nullopt},
        {"scene:02-harbor:secondary", true, 1, "scene:02-harbor:secondary"},
        {"theme:02-harbor", false, 2, "scene:02-harbor:primary"},
        {"same", false, 2, "scene:03-lotus:primary"},
        {"auto_panorama", true, 1, "scene:03-lotus:primary"},
        {"auto_panorama", false, 2, "scene:03-lotus:secondary"},
        {"auto_panorama", true, 2, "scene:03-lotus:secondary"},
    };
    for (const Case& c : cases) {
        std::vector<DisplayBackdropConfig> displays{display("A", 0, c.isMain, c.mode)};
        if (c.displayCount == 2) {
            displays.push_back(display("B", 1920, !c.isMain));
        }
        vm.setDisplayBackdrops(displays);
        EXPECT_EQ(vm.appliedSceneMode(displays[0]), c.expected) << c.mode << " main " << c.isMain;
    }
}

TEST_F(StudioDerivedValues, TilePicturesComeFromThePhotoOrTheScene) {
    StudioViewModel vm;
    const auto photo = vm.monitorTileRequest(display("A", 0, true, "photo:/home/u/p.jpg"));
    ASSERT_TRUE(photo);
    EXPECT_EQ(photo->kind, StudioImageRequest::Kind::photoThumbnail);
    EXPECT_EQ(photo->key, "/home/u/p.jpg");
    EXPECT_EQ(vm.monitorTileRequest(display("A", 0, true, "auto_panorama")), std::nullopt);
    EXPECT_EQ(vm.monitorTileRequest(display("A", 0, true, "photo:")), std::nullopt);

    const ThemeCartridge lotus = theme("03-lotus", file(""), true);
    vm.setThemes({lotus});
    vm.setActiveThemeId("03-lotus");
    vm.setDisplayBackdrops({display("A", 0, true), display("B", 1920)});
    // The secondary picture is missing: the worker falls back to the primary one.
    const auto panorama = vm.monitorTileRequest(display("B", 1920, false, "auto_panorama"));
    ASSERT_TRUE(panorama);
    EXPECT_EQ(*panorama, StudioImageRequest::sceneThumbnail(lotus.bgImageURL, lotus.secondaryBgImageURL));
    EXPECT_EQ(*vm.monitorTileRequest(display("A", 0, true, "scene:03-lotus:primary")),
              StudioImageRequest::sceneThumbnail(lotus.bgImageURL));
    // An unknown theme and an empty photo fall through to the active theme's picture.
    EXPECT_EQ(*vm.monitorTileRequest(display("A", 0, true, "scene:99-gone:primary")),
              StudioImageRequest::sceneThumbnail(lotus.bgImageURL));
    EXPECT_EQ(*vm.monitorTileRequest(display("A", 0, true, "photo:")),
              StudioImageRequest::sceneThumbnail(lotus.bgImageURL));

    StudioImageCaches caches;
    writeImage("03-lotus_bg.png", 64, 32);
    EXPECT_FALSE(loadStudioImage(*panorama, caches).isNull());
    EXPECT_TRUE(
        caches.customPhotoCache.find("scene_thumb:" + QString::fromStdString(lotus.bgImageURL.string())));
    writeImage("03-lotus_bg2.png", 32, 64);
    EXPECT_EQ(loadStudioImage(*panorama, caches).size(), QSize(32, 64));
}

TEST_F(StudioDerivedValues, ThumbnailsRefuseOversizedMissingAndUnreadableFilesAndCacheNothing) {
    StudioImageCaches caches;
    const auto wide = writeImage("wide.png", 9000, 100);
    const auto garbage = file("garbage.png");
    std::ofstream(garbage) << "not a picture";
    for (const auto& path : {wide, garbage, file("missing.png")}) {
        const QString key = QString::fromStdString(path.string());
        EXPECT_TRUE(cachedThumbnail(caches.customPhotoCache, key, path).isNull()) << path;
    }
    EXPECT_EQ(caches.customPhotoCache.count(), 0u);

    const auto large = writeImage("large.png", 1600, 900);
    const QImage thumbnail = cachedThumbnail(caches.customPhotoCache, "large", large);
    EXPECT_EQ(thumbnail.size(), QSize(640, 360));
    EXPECT_EQ(caches.customPhotoCache.totalCost(), 640 * 360 * 4);
    const auto small = writeImage("small.png", 200, 100);
    EXPECT_EQ(cachedThumbnail(caches.customPhotoCache, "small", small).size(), QSize(200, 100));
    // Cached entries are served without the file.
    std::filesystem::remove(large);
    EXPECT_EQ(cachedThumbnail(caches.customPhotoCache, "large", large).size(), QSize(640, 360));
}

TEST_F(StudioDerivedValues, FishSpritesAreCutFromTheAtlasGrid) {
    // Each cell of a 4 × 2 grid gets its own red level, so a sprite names the cell it came from.
    const auto makeAtlas = [&](const std::string& name, int width, int height, int columns) {
        QImage atlas(width, height, QImage::Format_ARGB32);
        const int cellWidth = width / columns;
        const int cellHeight = height / 2;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const int cell = (y / cellHeight) * columns + x / cellWidth;
                atlas.setPixelColor(x, y, QColor(20 + cell * 25, 0, 0));
            }
        }
        const auto path = file(name);
        EXPECT_TRUE(atlas.save(QString::fromStdString(path.string()), "PNG"));
        return path;
    };
    const auto cellOf = [](const QImage& sprite) {
        return (sprite.pixelColor(sprite.width() / 2, sprite.height() / 2).red() - 20 + 12) / 25;
    };

    StudioImageCaches caches;
    const auto wide = makeAtlas("wide.png", 512, 256, 4);
    const QImage first = cachedFishSprite(caches.fishSpriteCache, wide, 0);
    EXPECT_EQ(first.size(), QSize(128, 128));
    EXPECT_EQ(caches.fishSpriteCache.count(), 8u); // one decode fills all eight
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(cellOf(cachedFishSprite(caches.fishSpriteCache, wide, i)), i);
    }

    const auto square = makeAtlas("square.png", 256, 256, 2);
    for (int i = 0; i < 8; ++i) {
        const QImage sprite = cachedFishSprite(caches.fishSpriteCache, square, i);
        EXPECT_EQ(sprite.size(), QSize(128, 128));
        EXPECT_EQ(cellOf(sprite), i % 4) << i;
    }

    // Large cells shrink to 128 on their longer side and are never enlarged.
    const auto large = makeAtlas("large.png", 2048, 512, 4);
    EXPECT_EQ(cachedFishSprite(caches.fishSpriteCache, large, 0).size(), QSize(128, 64));
    const auto tiny = makeAtlas("tiny.png", 80, 20, 4);
    EXPECT_EQ(cachedFishSprite(caches.fishSpriteCache, tiny, 0).size(), QSize(20, 10));

    // Species codes map to sprites 0...7, clamped.
    StudioViewModel vm;
    EXPECT_EQ(vm.fishSpriteRequest(1), std::nullopt); // no active theme
    ThemeCartridge koi = theme("04-koi", file(""), false);
    koi.underwaterAtlasURL = wide;
    vm.setThemes({koi});
    for (const auto& [code, index] :
         std::vector<std::pair<qint64, int>>{{0, 0}, {-3, 0}, {1, 0}, {5, 4}, {8, 7}, {12, 7}}) {
        EXPECT_EQ(vm.fishSpriteRequest(code)->spriteIndex, index) << code;
    }
}

TEST_F(StudioDerivedValues, ImageAddressesCarryAnyPathAndRefuseForgeries) {
    StudioImageRequest request =
        StudioImageRequest::sceneThumbnail("/home/ü ser/#1?x=%20/bg.png", "/a/b/../c.png");
    request.key = "scene:é/ #";
    const QString source = request.source();
    ASSERT_TRUE(source.startsWith("image://studio/"));
    const auto back = StudioImageRequest::fromProviderId(source.mid(QString("image://studio/").size()));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, request);
    for (const QString& forged : {QString(""), QString("1/a/b/-"), QString("9/AA/AA/-/0"),
                                  QString("1/*/AA/-/0"), QString("x/AA/AA/-/0"), QString("1/AA/AA/!!/0")}) {
        EXPECT_EQ(StudioImageRequest::fromProviderId(forged), std::nullopt) << forged.toStdString();
    }
    auto caches = std::make_shared<StudioImageCaches>();
    StudioImageProvider provider(caches);
    QSize size(-1, -1);
    EXPECT_TRUE(provider.requestImage("1/*/AA/-/0", &size, {}).isNull());
    EXPECT_EQ(size, QSize(0, 0));
}

TEST(StudioImageCache, KeepsWithinItsCountAndCostAndDropsTheLeastRecentlyUsed) {
    StudioImageCache cache(3, 4 * 100 * 3);
    const QImage tenByTen(10, 10, QImage::Format_ARGB32);
    cache.insert("a", tenByTen);
    cache.insert("b", tenByTen);
    cache.insert("c", tenByTen);
    EXPECT_TRUE(cache.find("a")); // a is now the most recent
    cache.insert("d", tenByTen);
    EXPECT_FALSE(cache.find("b"));
    EXPECT_TRUE(cache.find("a") && cache.find("c") && cache.find("d"));
    // A larger image pushes out as many as its cost needs; one above the limit is not kept at all.
    cache.insert("e", QImage(10, 20, QImage::Format_ARGB32));
    EXPECT_EQ(cache.count(), 2u);
    EXPECT_LE(cache.totalCost(), cache.totalCostLimit());
    cache.insert("huge", QImage(100, 100, QImage::Format_ARGB32));
    EXPECT_FALSE(cache.find("huge"));
    EXPECT_EQ(StudioImageCache::costOf(QImage()), 1);
    cache.clear();
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_EQ(cache.totalCost(), 0);
}

} // namespace
