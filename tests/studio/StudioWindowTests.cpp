/*
 * Checks the studio window from the outside, along with two helpers that need no window: the
 * placement arithmetic and the symbol provider. The window tests share a fixture that puts a
 * controller over a view model. Input sent with QTest goes into the window and its effect is read
 * from the model; changes to the model are read back from items, found by object name, or from the
 * pixels of a grabbed picture. present() has to come before item(), which searches the root view,
 * and closing the window drops that view again. Whatever arrives through the event loop, such as a
 * resize or the pond sheet, is awaited with waitUntil.
 */
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioSymbolProvider.h"
#include "tests/studio/StudioTestSupport.h"

#include "shared/localization/AppLocaleStrings.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

using Placement = NimbrelStudioWindowController::Placement;

TEST(StudioWindowPlacement, CentresSlightlyAboveTheMiddleWithinAMargin) {
    struct Case {
        QSize current;
        QRect visible;
        Placement expected;
    };
    // Expected are the frame and then the minimum size, 780 × 560 or the frame's own size where
    // that is smaller. Across, the window is centred: (1440 - 920) / 2 = 260. For 700 × 500, 500 -
    // 24 = 476 is raised to 480, and 0.52 of the 20 left is 10.4, taken to 10, which leaves 10
    // above. On the second screen 0.52 of 353 is 183.56, taken to 184; the 169 above plus the
    // panel's 27 make 196.
    const std::vector<Case> cases{
        // 0.52 of the free 195 points (101.4, taken to 101) lies below the window: 94 above it.
        {{920, 680}, {0, 0, 1440, 875}, {{260, 94, 920, 680}, {780, 560}}},
        // A small screen: at most its area less 24, but at least 640 × 480 where it has room.
        {{920, 680}, {0, 0, 700, 500}, {{12, 10, 676, 480}, {676, 480}}},
        {{920, 680}, {0, 0, 600, 400}, {{0, 0, 600, 400}, {600, 400}}},
        // The usable area of a second screen right of the first, below a 27-point panel.
        {{1000, 700}, {1920, 27, 1920, 1053}, {{2380, 196, 1000, 700}, {780, 560}}},
        // A window smaller than the minimum grows to it.
        {{400, 300}, {0, 0, 1440, 875}, {{330, 151, 780, 560}, {780, 560}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(NimbrelStudioWindowController::placementFrame(c.current, c.visible), c.expected)
            << c.visible.width() << "x" << c.visible.height();
    }
}

class StudioWindow : public ::testing::Test {
protected:
    void SetUp() override {
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
        // Counts the closings, so a test can tell one closing from none or two.
        controller->onWindowClosed = [this] { ++closedCount; };
    }

    void present() {
        controller->presentWindow(QPointF(10, 10));
        ASSERT_NE(controller->rootView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
    }

    // Null while no such item exists; the sheet tests use that to see the card come and go.
    QQuickItem* item(const char* name) const { return findItem(controller->rootView(), name); }

    // The window's picture after the scene graph has caught up.
    QImage grab() {
        // Work queued by the last input runs first, so that the picture shows its effect.
        QCoreApplication::processEvents();
        return controller->window().grabWindow();
    }

    // QTest's mouse functions take window coordinates, so the item's own centre is mapped to the
    // scene first.
    QPoint centreOf(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // Declared before the controller, which is built on it: members are destroyed in reverse
    // order, so the model outlives the controller.
    StudioViewModel vm;
    std::unique_ptr<NimbrelStudioWindowController> controller;
    int closedCount = 0;
};

TEST_F(StudioWindow, PresentsTheRootViewPlacedOnTheScreen) {
    present();
    NimbrelStudioWindow& window = controller->window();
    QScreen* screen = window.screen();
    // The expected frame is computed from the screen the window is on, so the test holds for any
    // screen size.
    const Placement placement = NimbrelStudioWindowController::placementFrame(
        NimbrelStudioWindowController::kContentSize, screen->availableGeometry());
    EXPECT_EQ(window.geometry(), placement.frame);
    EXPECT_TRUE(controller->hasPlacedOnce());
    // The frame is fitted to the available area, but the screen is remembered by its full
    // geometry.
    EXPECT_EQ(controller->lastPlacedScreenFrame(), screen->geometry());
    EXPECT_EQ(window.title(), "Nimbrel");
    EXPECT_TRUE(window.flags().testFlag(Qt::FramelessWindowHint));

    // Presenting again on the same screen keeps the place the user chose.
    window.setPosition(placement.frame.topLeft() + QPoint(-30, 20));
    const QPoint moved = window.position();
    controller->presentWindow(QPointF(10, 10));
    EXPECT_EQ(window.position(), moved);
}

TEST_F(StudioWindow, EscapeClosesOnlyThePondSheetAndCtrlWClosesTheWindow) {
    present();
    NimbrelStudioWindow& window = controller->window();
    vm.setShowPondSheet(true);
    // The sheet's items appear only after the event loop has run, so the key must wait for the
    // card.
    ASSERT_TRUE(waitUntil([&] { return item("pondSheetCard") != nullptr; }));
    QTest::keyClick(&window, Qt::Key_Escape);
    EXPECT_FALSE(vm.showPondSheet());
    // Without a sheet, Escape and other chords do nothing to the window.
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier | Qt::ShiftModifier);
    QTest::keyClick(&window, Qt::Key_Escape, Qt::AltModifier);
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(closedCount, 0);

    // Gives the closing something to clean up: a running toast timer and one cached thumbnail.
    vm.showToast("Saved");
    StudioImageCache& cache = vm.imageCaches()->thumbnailCache;
    cache.insert("01-velmora", QImage(4, 4, QImage::Format_ARGB32));
    QTest::keyClick(&window, Qt::Key_W, Qt::ControlModifier);
    EXPECT_EQ(closedCount, 1);
    EXPECT_FALSE(window.isVisible());
    // Closing drops the view but keeps the window object. The window reference stays usable after
    // this, while item pointers found earlier do not.
    EXPECT_EQ(controller->rootView(), nullptr);
    EXPECT_EQ(cache.count(), 0u);
    EXPECT_FALSE(vm.isToastDismissalPending());

    // Without a closing action the window can be shown again, with a new view.
    controller->onWindowClosed = nullptr;
    present();
    EXPECT_TRUE(window.isVisible());
}

TEST_F(StudioWindow, WindowButtonsAndTheSaverButtonReachTheModel) {
    present();
    int saverStarts = 0;
    vm.onStartSaverNow = [&] { ++saverStarts; };
    vm.setShowPondSheet(true);
    QQuickItem* saver = item("previewSaverButton");
    ASSERT_NE(saver, nullptr);
    // The toolbar takes clicks while the pond sheet is open. One click has to do both: start the
    // saver and close the sheet.
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(saver));
    EXPECT_EQ(saverStarts, 1);
    EXPECT_FALSE(vm.showPondSheet());

    // Tabs are named by index, so tab2 is the third one, system.
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(item("tab2")));
    EXPECT_EQ(vm.selectedTab(), StudioTab::system);

    // Has to come last, because closing drops the root view that item() searches.
    QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(item("closeLight")));
    EXPECT_EQ(closedCount, 1);
}

TEST_F(StudioWindow, ToolbarSwitchesLayoutAt880AndHidesTheTitleBelow835) {
    present();
    NimbrelStudioWindow& window = controller->window();
    QQuickItem* toolbar = item("toolbar");
    QQuickItem* title = item("brandTitle");
    QQuickItem* tabBar = item("toolbarTabBar");
    ASSERT_TRUE(toolbar && title && tabBar);
    struct Case {
        int width;
        bool wide;
        bool title;
    };
    // The widths sit on both sides of each limit: 880 is the first wide one and 835 the first with
    // a title. The step from 834 to 1200 checks that the layout also comes back.
    for (const Case c : {Case{880, true, true}, Case{879, false, true}, Case{835, false, true},
                         Case{834, false, false}, Case{1200, true, true}}) {
        window.resize(c.width, 680);
        // The window system applies the resize later, so the toolbar's width tells when the layout
        // has followed.
        ASSERT_TRUE(waitUntil([&] { return qRound(toolbar->width()) == c.width; })) << c.width;
        EXPECT_EQ(toolbar->property("wide").toBool(), c.wide) << c.width;
        EXPECT_EQ(title->isVisible(), c.title) << c.width;
        // At 880 the middle of the tab bar has to lie within 1 of 440.
        if (c.wide) {
            // Centred on the whole row, whatever the widths beside it.
            EXPECT_NEAR(tabBar->x() + tabBar->width() / 2, c.width / 2.0, 1.0);
        }
    }
}

TEST_F(StudioWindow, SaverButtonFallsBackToItsSymbolWhereItsTitleDoesNotFit) {
    vm.setActiveLanguage(AppLanguage::de);
    present();
    QQuickItem* toolbar = item("toolbar");
    QQuickItem* full = item("previewSaverButton");
    QQuickItem* iconOnly = item("previewSaverIconButton");
    ASSERT_TRUE(toolbar && full && iconOnly);
    EXPECT_TRUE(full->isVisible());
    EXPECT_FALSE(iconOnly->isVisible());
    // The toolbar itself is narrowed, as 560 is below the 780 that placement uses as the window's
    // minimum width. The buttons swap through bindings at once, so nothing is awaited.
    toolbar->setWidth(560);
    EXPECT_FALSE(full->isVisible());
    EXPECT_TRUE(iconOnly->isVisible());
    // The icon button shows no text, so its accessible name has to carry the German title instead.
    EXPECT_EQ(iconOnly->property("title").toString(), "");
    const auto german = AppLocaleStrings::forLanguage(AppLanguage::de);
    EXPECT_EQ(iconOnly->property("accessibleName").toString().toStdString(),
              std::string(german.toolbar.previewSaver));
}

// One colour channel of a pixel after white at `opacity` is laid over `under`.
double overWhite(double under, double opacity) {
    // For example, 100 under white at 0.10 gives 90 + 25.5 = 115.5.
    return under * (1 - opacity) + 255 * opacity;
}

TEST_F(StudioWindow, HoverAndPressColoursOfTheToolbarButtons) {
    present();
    NimbrelStudioWindow& window = controller->window();
    QQuickItem* saver = item("previewSaverButton");
    QQuickItem* tab = item("tab1"); // not the active tab
    ASSERT_TRUE(saver && tab);
    // Sample inside the buttons' padding, where only the fill is drawn.
    const QPoint saverSample = saver->mapToScene(QPointF(4, saver->height() / 2)).toPoint();
    const QPoint tabSample = tab->mapToScene(QPointF(5, tab->height() / 2)).toPoint();
    const qreal dpr = window.devicePixelRatio();
    // Item positions are in logical points and the grabbed image in device pixels, hence the
    // factor.
    const auto pixel = [&](const QImage& image, QPoint p) { return image.pixelColor((p * dpr)); };

    // Parks the pointer near the bottom edge, so that no toolbar button is hovered in the idle
    // picture.
    QTest::mouseMove(&window, QPoint(window.width() / 2, window.height() - 40));
    const QImage idle = grab();
    const QColor idleSaver = pixel(idle, saverSample);
    const QColor idleTab = pixel(idle, tabSample);
    // Idle fill white 0.055: what lies beneath follows from it.
    const double underSaver = (idleSaver.red() - 255 * 0.055) / (1 - 0.055);

    // The hover fill replaces the idle fill and is not laid over it, so the expected colour starts
    // from what lies beneath. An idle red of 40 gives (40 - 14.025) / 0.945 = 27.5 beneath, then
    // 50.2 when hovered and 61.6 when pressed. The tolerance of 3 covers rounding, and the picture
    // follows the input directly, so a slow fade would fail.
    QTest::mouseMove(&window, centreOf(saver));
    const QColor hoveredSaver = pixel(grab(), saverSample);
    EXPECT_NEAR(hoveredSaver.red(), overWhite(underSaver, 0.10), 3);
    QTest::mousePress(&window, Qt::LeftButton, {}, centreOf(saver));
    const QColor pressedSaver = pixel(grab(), saverSample);
    EXPECT_NEAR(pressedSaver.red(), overWhite(underSaver, 0.15), 3);
    // Released away from the button, so that the press does not end as a click and the hover is
    // over.
    QTest::mouseRelease(&window, Qt::LeftButton, {}, QPoint(window.width() / 2, window.height() - 40));

    // An inactive tab has no fill when idle and white 0.065 when hovered.
    QTest::mouseMove(&window, centreOf(tab));
    const QColor hoveredTab = pixel(grab(), tabSample);
    // With no fill of its own, the idle tab's colour is itself the ground for the blend.
    EXPECT_NEAR(hoveredTab.red(), overWhite(idleTab.red(), 0.065), 3);
    EXPECT_NEAR(hoveredTab.blue(), overWhite(idleTab.blue(), 0.065), 3);
}

TEST_F(StudioWindow, DropFrameIsFaintOnTheSystemTabAndFilledElsewhere) {
    present();
    QQuickItem* overlay = item("dropOverlay");
    ASSERT_NE(overlay, nullptr);
    EXPECT_FALSE(overlay->isVisible());
    // Sets the flag directly in place of a real drag, and the overlay follows through its
    // bindings.
    controller->rootView()->setProperty("isDropTargeted", true);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_FALSE(overlay->property("faint").toBool());
    EXPECT_DOUBLE_EQ(overlay->property("inset").toDouble(), 12);
    EXPECT_FALSE(overlay->isEnabled()); // never takes the pointer
    // The flag stays set while the tab changes, so the same overlay has to restyle itself: its
    // inset goes from 12 to 8.
    vm.selectTab(StudioTab::system);
    EXPECT_TRUE(overlay->property("faint").toBool());
    EXPECT_DOUBLE_EQ(overlay->property("inset").toDouble(), 8);
}

TEST_F(StudioWindow, PondSheetClosesFromItsBackdropButNotFromItsCard) {
    present();
    NimbrelStudioWindow& window = controller->window();
    vm.setShowPondSheet(true);
    QQuickItem* card = nullptr;
    // The lambda looks the card up anew on each pass. Its width must be above 0, as the centre of
    // a card without a layout would be the wrong place to click.
    ASSERT_TRUE(waitUntil([&] { return (card = item("pondSheetCard")) != nullptr && card->width() > 0; }));
    // The root view learns the card's frame separately from the card's creation, so it is awaited
    // on its own.
    ASSERT_TRUE(
        waitUntil([&] { return controller->rootView()->property("sheetCardFrame").toRectF().width() > 1; }));
    // A click on the card must not fall through to the backdrop behind it, which closes the sheet.
    QTest::mouseClick(&window, Qt::LeftButton, {}, centreOf(card));
    EXPECT_TRUE(vm.showPondSheet());
    // The dimmed area beside the card, below the toolbar.
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(12, window.height() - 12));
    // The model's flag falls with the click, while the layer leaves the tree later; from then on
    // the card pointer must not be used.
    EXPECT_FALSE(vm.showPondSheet());
    // Once the layer is gone the next sheet starts without a cut-out.
    ASSERT_TRUE(waitUntil([&] { return item("pondSheetCard") == nullptr; }));
    EXPECT_EQ(controller->rootView()->property("sheetCardFrame").toRectF(), QRectF());
}

TEST_F(StudioWindow, TheToastShowsWhileItHasText) {
    present();
    QQuickItem* toast = item("toast");
    ASSERT_NE(toast, nullptr);
    EXPECT_FALSE(toast->isVisible());
    vm.showToast("테마를 가져왔습니다");
    // Kept until the test clears it, however slowly the fade runs on a loaded machine.
    vm.cancelToastDismissal();
    // Visible comes before fully opaque, so waiting for an opacity of exactly 1 means that the
    // fade in has ended.
    ASSERT_TRUE(waitUntil([&] { return toast->isVisible() && toast->opacity() == 1.0; }));
    // With the timer cancelled, emptying the text is what hides the toast, again after a fade.
    vm.setToastMessage({});
    ASSERT_TRUE(waitUntil([&] { return !toast->isVisible(); }));
}

TEST(StudioSymbols, SymbolsTakeTheirColourAndRefuseUnknownNames) {
    const QByteArray svg = StudioSymbolProvider::symbolSVG("play.fill", "0a84ff");
    EXPECT_TRUE(svg.contains("#0a84ff"));
    EXPECT_FALSE(svg.contains("currentColor"));
    // A refusal is an empty result, not an error: here for a name that is a path, then for a
    // colour that is not in hex digits, then for a symbol that does not exist.
    EXPECT_TRUE(StudioSymbolProvider::symbolSVG("../kit/xmark", "ffffff").isEmpty());
    EXPECT_TRUE(StudioSymbolProvider::symbolSVG("xmark", "red").isEmpty());
    EXPECT_TRUE(StudioSymbolProvider::symbolSVG("no.such.symbol", "ffffff").isEmpty());

    StudioSymbolProvider provider;
    QSize size;
    // The id is the symbol's name and its colour, joined by a slash and without a number sign. The
    // provider reports the size it drew through the pointer.
    const QImage image = provider.requestImage("xmark/ff0000", &size, QSize(24, 24));
    // Stops on a wrong size, since the pixels read below assume a 24 × 24 picture with the cross's
    // centre at (12, 12).
    ASSERT_EQ(size, QSize(24, 24));
    EXPECT_EQ(image.pixelColor(12, 12).red(), 255);
    EXPECT_EQ(image.pixelColor(12, 12).green(), 0);
    EXPECT_EQ(image.pixelColor(12, 2).alpha(), 0); // between the strokes
}

} // namespace
