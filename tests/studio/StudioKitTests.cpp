/*
 * Drives single kit controls with real pointer events and checks their properties, signals and
 * drawn pixels. Each test passes a snippet of QML to the fixture's load, which builds the control,
 * shows it at (20, 20) and waits for its layout; the test then aims with at and reads brightness
 * with level. The fixture holds one control at a time, so a second load destroys the first and
 * leaves earlier pointers to it dangling. Expected levels are white opacities over black, scaled
 * to 255.
 */
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioSymbolProvider.h"
#include "tests/studio/StudioTestSupport.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSignalSpy>
#include <QTest>
#include <QtQuickTest/quicktest.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// One kit control alone in a black window, so that a pixel's level is the control's own white.
class StudioKit : public ::testing::Test {
protected:
    // The import path and the image provider must be in place before the first load, since
    // controls resolve their module and their symbols through this engine. The engine takes
    // ownership of the provider.
    void SetUp() override {
        engine.addImportPath("qrc:/qt/qml");
        engine.addImageProvider("symbol", new StudioSymbolProvider);
        window.setColor(Qt::black);
        window.resize(400, 120);
    }

    // Returns a pointer that the fixture owns and that stays valid until the next load. On a QML
    // error, or if the root is not an item, it records a failure and returns null, so callers
    // assert before they use it.
    QQuickItem* load(const QByteArray& qml) {
        QQmlComponent component(&engine);
        // The text comes from memory, so the URL only gives it a base for relative paths and a
        // name in error messages; no such file is read.
        component.setData("import QtQuick\nimport Nimbrel.Kit\n" + qml,
                          QUrl::fromLocalFile(QDir::temp().filePath("KitControl.qml")));
        control.reset(qobject_cast<QQuickItem*>(component.create()));
        EXPECT_NE(control, nullptr) << component.errorString().toStdString();
        if (!control) {
            return nullptr;
        }
        control->setParentItem(window.contentItem());
        control->setPosition(QPointF(20, 20));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
        // Positioners lay out when the window polishes its items.
        EXPECT_TRUE(QQuickTest::qWaitForPolish(&window));
        return control.get();
    }

    // Turns a point in the control's own coordinates into a whole window point: with the control
    // at (20, 20), at(1, 1) is (21, 21).
    QPoint at(qreal x, qreal y) const { return control->mapToScene(QPointF(x, y)).toPoint(); }

    // Pending events run first so that the last pointer move or press has taken effect before the
    // grab. The point is in logical units and the image in device pixels, hence the ratio. Red
    // alone is enough for white or grey over black.
    int level(QPoint scenePoint) {
        QCoreApplication::processEvents();
        const QImage image = window.grabWindow();
        return image.pixelColor(scenePoint * window.devicePixelRatio()).red();
    }

    // The order matters on destruction: members go in reverse, so the control is deleted before
    // the window that shows it and the engine that runs its bindings.
    QQmlEngine engine;
    QQuickWindow window;
    std::unique_ptr<QQuickItem> control;
};

TEST_F(StudioKit, GlassButtonFillsFollowHoverPressAndDisabled) {
    QQuickItem* button = load("MacGlassButton { title: \"Import\" }");
    ASSERT_NE(button, nullptr);
    // The pixel is read 4 in from the left edge, clear of the centred pointer position, at the
    // height where the gradient has its mean. These points are reused for the later buttons, which
    // have the same title.
    const QPoint sample = at(4, button->height() / 2);
    const QPoint inside = at(button->width() / 2, button->height() / 2);
    const QPoint away(380, 100);
    struct Look {
        const char* name;
        QByteArray flags;
        double idle, hovered, pressed; // white at the button's vertical middle
    };
    // Middle of the vertical gradient: the mean of its two stops.
    const std::vector<Look> looks{
        {"normal", "", 0.075, 0.125, 0.18},
        {"ghost", "isGhost: true", 0, 0.08, 0.13},
        {"active and ghost draws active", "isGhost: true; isActive: true", -1, -1, -1},
    };
    for (const Look& look : looks) {
        button = load("MacGlassButton { title: \"Import\"; " + look.flags + " }");
        ASSERT_NE(button, nullptr);
        // The last round left the pointer over the button, so it must leave before the idle level
        // is read.
        QTest::mouseMove(&window, away);
        const int idle = level(sample);
        QTest::mouseMove(&window, inside);
        const int hovered = level(sample);
        QTest::mousePress(&window, Qt::LeftButton, {}, inside);
        const int pressed = level(sample);
        QTest::mouseRelease(&window, Qt::LeftButton, {}, inside);
        if (look.idle < 0) {
            // The accent's blue is drawn, not the ghost's transparent fill.
            QCoreApplication::processEvents();
            const QColor colour = window.grabWindow().pixelColor(sample * window.devicePixelRatio());
            EXPECT_GT(colour.blue(), colour.red() + 20) << look.name;
            continue;
        }
        // For the normal look 255 * 0.075 is 19.1, so levels from 17 to 22 pass.
        EXPECT_NEAR(idle, 255 * look.idle, 3) << look.name;
        EXPECT_NEAR(hovered, 255 * look.hovered, 3) << look.name;
        EXPECT_NEAR(pressed, 255 * look.pressed, 3) << look.name;
    }

    // Disabled: drawn at 0.4, no click, no pressed look, and the hover look stays as it was.
    button = load("MacGlassButton { title: \"Import\"; isDisabled: true }");
    ASSERT_NE(button, nullptr);
    QSignalSpy clicks(button, SIGNAL(clicked()));
    QTest::mouseMove(&window, away);
    const int disabledIdle = level(sample);
    // That is about 7.7. A hover fill at the same opacity would give 255 * 0.125 * 0.4, about
    // 12.8, which the tolerance of 2 below tells apart.
    EXPECT_NEAR(disabledIdle, 255 * 0.075 * 0.4, 3);
    QTest::mouseMove(&window, inside);
    QTest::mousePress(&window, Qt::LeftButton, {}, inside);
    EXPECT_NEAR(level(sample), disabledIdle, 2);
    QTest::mouseRelease(&window, Qt::LeftButton, {}, inside);
    EXPECT_EQ(clicks.count(), 0);
    EXPECT_FALSE(button->property("isHovered").toBool());
}

TEST_F(StudioKit, SliderMapsAroundItsCentreSnapsAndResetsOnDoubleClick) {
    // 215 wide: a travel of 200 points from x 7.5.
    QQuickItem* slider =
        load("MacGlassSlider { width: 215; from: 0; to: 1; centerValue: 0.46; value: 0.46 }");
    ASSERT_NE(slider, nullptr);
    slider->setX(20.5); // whole points for the pointer along the travel
    QSignalSpy editing(slider, SIGNAL(editingChanged(bool)));
    QSignalSpy commits(slider, SIGNAL(committed(double)));
    const auto clickAt = [&](double travelFraction) {
        // Separate clicks: the test's event times lie a double-click interval apart.
        QTest::mouseClick(&window, Qt::LeftButton, {}, at(7.5 + 200 * travelFraction, 9));
        return slider->property("value").toDouble();
    };
    // Each half of the travel covers one side of the centre value: a quarter along is 0.5 * 0.46 =
    // 0.23, and three quarters is 0.46 + 0.5 * 0.54 = 0.73.
    EXPECT_NEAR(clickAt(0.25), 0.23, 1e-9);
    EXPECT_NEAR(clickAt(0.75), 0.73, 1e-9);
    // Without the snap this click would give 0.46 + 0.02 * 0.54 = 0.4708.
    EXPECT_DOUBLE_EQ(clickAt(0.51), 0.46); // within 1.6 % of the middle
    EXPECT_DOUBLE_EQ(clickAt(0.0), 0.0);
    EXPECT_DOUBLE_EQ(clickAt(1.0), 1.0);
    // Five clicks each begin and end an edit, giving ten signals, and each commits once.
    ASSERT_EQ(editing.count(), 10);
    EXPECT_EQ(editing.at(0).at(0).toBool(), true);
    EXPECT_EQ(editing.at(1).at(0).toBool(), false);
    EXPECT_EQ(commits.count(), 5);
    EXPECT_DOUBLE_EQ(commits.last().at(0).toDouble(), 1.0);

    // A double click resets to the centre value and still ends the edit and commits it.
    editing.clear();
    commits.clear();
    // A single click here, a tenth along, would set 0.2 * 0.46 = 0.092, so 0.46 can only come from
    // the reset. The checks look at the last signals because a double click contains more than one
    // press.
    QTest::mouseDClick(&window, Qt::LeftButton, {}, at(7.5 + 20, 9));
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 0.46);
    ASSERT_GE(editing.count(), 2);
    EXPECT_EQ(editing.last().at(0).toBool(), false);
    EXPECT_DOUBLE_EQ(commits.last().at(0).toDouble(), 0.46);

    // A value outside the range draws the thumb at the end and is not rewritten.
    slider->setProperty("value", 3.0);
    EXPECT_DOUBLE_EQ(slider->property("thumbX").toDouble(), 200);
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 3.0);

    // Too narrow to move: the travel stays 1 point.
    slider = load("MacGlassSlider { width: 10; from: 0; to: 2 }");
    ASSERT_NE(slider, nullptr);
    // The travel is the width less 15, as 215 gives 200; here that would be -5.
    EXPECT_DOUBLE_EQ(slider->property("travel").toDouble(), 1);
    // Linear ranges don't snap; equal bounds never divide by zero.
    slider = load("MacGlassSlider { width: 215; from: 0.5; to: 0.5; value: 0.5 }");
    ASSERT_NE(slider, nullptr);
    EXPECT_DOUBLE_EQ(slider->property("fraction").toDouble(), 0);
}

TEST_F(StudioKit, SliderStepsForAccessibilityAndCommits) {
    QQuickItem* slider = load("MacGlassSlider { width: 215; from: 0; to: 1; value: 0.98 }");
    ASSERT_NE(slider, nullptr);
    QSignalSpy commits(slider, SIGNAL(committed(double)));
    // The argument is wrapped in a QVariant because an untyped QML function takes its parameters
    // that way. One step is 0.05 here, so 0.98 would reach 1.03 and is held at 1.
    QMetaObject::invokeMethod(slider, "step", Q_ARG(QVariant, 1));
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 1.0);
    QMetaObject::invokeMethod(slider, "step", Q_ARG(QVariant, 1));
    EXPECT_DOUBLE_EQ(slider->property("value").toDouble(), 1.0);
    EXPECT_EQ(commits.count(), 2); // also at the end of the range
    QMetaObject::invokeMethod(slider, "step", Q_ARG(QVariant, -1));
    EXPECT_NEAR(slider->property("value").toDouble(), 0.95, 1e-9);
}

TEST_F(StudioKit, PopupMenuKeepsWithinItsWidthsAndCutsLongTitles) {
    QQuickItem* menu = load("MacGlassPopupMenu { currentTitle: \"On\" }");
    ASSERT_NE(menu, nullptr);
    EXPECT_DOUBLE_EQ(menu->width(), 112);
    EXPECT_DOUBLE_EQ(menu->height(), 28);
    menu =
        load("MacGlassPopupMenu { currentTitle: \"A display name far longer than any menu button allows\" }");
    ASSERT_NE(menu, nullptr);
    EXPECT_DOUBLE_EQ(menu->width(), 240);
    QQuickItem* title = nullptr;
    // The title is recognised among the menu's direct children by its elide property, so the test
    // needs no object name in the control.
    for (QQuickItem* child : menu->childItems()) {
        if (child->property("elide").isValid()) {
            title = child;
        }
    }
    ASSERT_NE(title, nullptr);
    EXPECT_TRUE(title->property("truncated").toBool());
    menu = load("MacGlassPopupMenu { currentTitle: \"English\"; minWidth: 196; maxWidth: 280 }");
    ASSERT_NE(menu, nullptr);
    // The short title needs less than the raised minimum, so the minimum decides the width.
    EXPECT_DOUBLE_EQ(menu->width(), 196);
}

TEST_F(StudioKit, SegmentedControlReportsEveryClickAndNeverSelectsItself) {
    QQuickItem* empty = load("MacSegmentedControl { options: [] }");
    ASSERT_NE(empty, nullptr);
    EXPECT_DOUBLE_EQ(empty->width(), 5);
    EXPECT_DOUBLE_EQ(empty->height(), 5);

    // This local hides the fixture's owning pointer of the same name; both refer to the same item.
    QQuickItem* control =
        load("MacSegmentedControl { options: [{value: 0, label: \"Eco\"}, {value: 1, label: \"Balanced\"}, "
             "{value: 1, label: \"Twin\"}]; selection: 1 }");
    ASSERT_NE(control, nullptr);
    EXPECT_DOUBLE_EQ(control->height(), 31);
    QSignalSpy selected(control, SIGNAL(selected(QVariant)));
    std::vector<QQuickItem*> segments;
    // Segments are found at any depth by having both properties. Parents come before children and
    // siblings in their order, so the indices below follow the options. A std::function is used
    // because the lambda calls itself.
    std::function<void(QQuickItem*)> collect = [&](QQuickItem* item) {
        if (item->property("active").isValid() && item->property("label").isValid()) {
            segments.push_back(item);
        }
        for (QQuickItem* child : item->childItems()) {
            collect(child);
        }
    };
    collect(control);
    ASSERT_EQ(segments.size(), 3u);
    // Equal values are both active.
    EXPECT_FALSE(segments[0]->property("active").toBool());
    EXPECT_TRUE(segments[1]->property("active").toBool());
    EXPECT_TRUE(segments[2]->property("active").toBool());
    const auto click = [&](QQuickItem* segment) {
        QTest::mouseClick(
            &window, Qt::LeftButton, {},
            segment->mapToScene(QPointF(segment->width() / 2, segment->height() / 2)).toPoint());
    };
    // This segment is already active, and the click is still reported.
    click(segments[1]);
    click(segments[0]);
    ASSERT_EQ(selected.count(), 2);
    EXPECT_EQ(selected.at(0).at(0).toInt(), 1);
    EXPECT_EQ(selected.at(1).at(0).toInt(), 0);
    // The control only reports the wish; changing the selection is left to its user.
    EXPECT_EQ(control->property("selection").toInt(), 1);
    // A value that no option has leaves every segment inactive.
    control->setProperty("selection", 7);
    for (QQuickItem* segment : segments) {
        EXPECT_FALSE(segment->property("active").toBool());
    }
}

TEST_F(StudioKit, TransportButtonsAndChipsHaveTheirSizesAndHitShapes) {
    QQuickItem* primary = load("PlayerTransportButton { systemIcon: \"play.fill\"; isPrimary: true }");
    ASSERT_NE(primary, nullptr);
    EXPECT_DOUBLE_EQ(primary->width(), 30);
    QQuickItem* secondary = load("PlayerTransportButton { systemIcon: \"forward.fill\" }");
    ASSERT_NE(secondary, nullptr);
    EXPECT_DOUBLE_EQ(secondary->width(), 27);
    QSignalSpy clicks(secondary, SIGNAL(clicked()));
    QTest::mouseClick(&window, Qt::LeftButton, {}, at(1, 1)); // the corner lies outside the circle
    // The centre of a 27 wide button is 13.5. The corner click at (1, 1) is about 17.7 from it,
    // beyond the radius of 13.5, so only this second click counts.
    QTest::mouseClick(&window, Qt::LeftButton, {}, at(13.5, 13.5));
    EXPECT_EQ(clicks.count(), 1);

    QQuickItem* chip = load("MacChoiceChip { title: \"Rain\" }");
    ASSERT_NE(chip, nullptr);
    EXPECT_DOUBLE_EQ(chip->height(), 26);
    QTest::mouseMove(&window, QPoint(380, 100));
    const int idle = level(at(chip->width() / 2, 3));
    QTest::mouseMove(&window, at(chip->width() / 2, 13));
    // Hover adds about 12.8 levels. Comparing with the idle level keeps the chip's own resting
    // fill out of the check.
    EXPECT_NEAR(level(at(chip->width() / 2, 3)) - idle, 255 * 0.05, 3);
}

TEST_F(StudioKit, BackdropCutoutLetsClicksThroughTheCardOnly) {
    // load accepts only items, so the shape is held in a property of a plain Item, which must stay
    // loaded while the shape is used.
    QQuickItem* holder =
        load("Item { property var shape: BackdropCutoutShape { bounds: Qt.rect(0, 0, 400, 300) } }");
    ASSERT_NE(holder, nullptr);
    QObject* shape = holder->property("shape").value<QObject*>();
    ASSERT_NE(shape, nullptr);
    // True means the backdrop takes the click at that point, false that it passes through. The
    // cutout is set anew on each call, so the cases don't depend on their order.
    const auto contains = [&](QRectF cutout, QPointF point) {
        shape->setProperty("cutout", cutout);
        bool result = false;
        QMetaObject::invokeMethod(shape, "contains", Q_RETURN_ARG(bool, result), Q_ARG(QPointF, point));
        return result;
    };
    EXPECT_TRUE(contains({}, {50, 50}));                      // zero: no hole
    EXPECT_TRUE(contains({10, 10, 1, 100}, {10.5, 50}));      // 1 wide: no hole
    EXPECT_FALSE(contains({10, 10, 100, 100}, {50, 50}));     // inside the card
    EXPECT_TRUE(contains({10, 10, 100, 100}, {150, 50}));     // beside it
    EXPECT_FALSE(contains({350, 250, 100, 100}, {399, 299})); // clipped to the bounds
    EXPECT_TRUE(contains({500, 500, 100, 100}, {50, 50}));    // wholly outside: no hole
    EXPECT_FALSE(contains({10, 10, 100, 100}, {450, 50}));    // outside the window

    // A later empty frame must not replace the card's real one: the inner call turns the default
    // into (5, 6, 70, 80), and the outer call keeps it.
    QQuickItem* reducer = load(
        "Item { property rect kept: SheetCardFramePreferenceKey.reduce(SheetCardFramePreferenceKey.reduce("
        "SheetCardFramePreferenceKey.defaultValue, Qt.rect(5, 6, 70, 80)), Qt.rect(0, 0, 0, 0)) }");
    ASSERT_NE(reducer, nullptr);
    EXPECT_EQ(reducer->property("kept").toRectF(), QRectF(5, 6, 70, 80));
}

TEST_F(StudioKit, GlassGroupDrawsATitleOnlyWhenItHasOne) {
    const QByteArray rows = "MacFormRow { Text { text: \"Rain\" } } MacInsetDivider {} MacFormRow { }";
    QQuickItem* untitled = load("MacGlassGroup { width: 300; " + rows + " }");
    ASSERT_NE(untitled, nullptr);
    // Two rows of at least 46 and a divider of 1, without gaps.
    EXPECT_DOUBLE_EQ(untitled->implicitHeight(), 46 + 1 + 46);
    QQuickItem* titled = load("MacGlassGroup { width: 300; label: \"General\"; " + rows + " }");
    ASSERT_NE(titled, nullptr);
    // The title must add more than 9 to the rows' 93, whatever height its font gives it.
    EXPECT_GT(titled->implicitHeight(), 93 + 9);
    QQuickItem* empty = load("MacGlassGroup { width: 300; label: \"\"; " + rows + " }");
    ASSERT_NE(empty, nullptr);
    // An empty label counts as none and leaves no gap above the rows.
    EXPECT_DOUBLE_EQ(empty->implicitHeight(), 93);
}

TEST_F(StudioKit, SwitchFlipsItsValueAndSlidesItsKnob) {
    QQuickItem* toggle = load("MacGlassSwitch { leadingCaption: \"Rain\" }");
    ASSERT_NE(toggle, nullptr);
    QSignalSpy toggled(toggle, SIGNAL(toggled(bool)));
    // The track is at the trailing end, after the caption, so the click is aimed from the right
    // edge.
    QTest::mouseClick(&window, Qt::LeftButton, {}, at(toggle->width() - 10, 10));
    EXPECT_TRUE(toggle->property("isOn").toBool());
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_TRUE(toggled.at(0).at(0).toBool());
    // The knob ends 2 in from the track's trailing end.
    QQuickItem* knob = nullptr;
    // The knob is recognised by its size of 16 by 16, at any depth.
    std::function<void(QQuickItem*)> find = [&](QQuickItem* item) {
        if (qFuzzyCompare(item->width(), 16.0) && qFuzzyCompare(item->height(), 16.0)) {
            knob = item;
        }
        for (QQuickItem* child : item->childItems()) {
            find(child);
        }
    };
    find(toggle);
    ASSERT_NE(knob, nullptr);
    // The knob slides, so its end position is waited for: 17, its width of 16 and the 2 at the end
    // make a track of 35.
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(knob->x(), 17.0); }));
    // An outside change moves it back as well.
    toggle->setProperty("isOn", false);
    ASSERT_TRUE(waitUntil([&] { return qFuzzyCompare(knob->x(), 2.0); }));
    // Only a click emits toggled; setting isOn from outside moves the knob silently.
    EXPECT_EQ(toggled.count(), 1);
}

} // namespace
