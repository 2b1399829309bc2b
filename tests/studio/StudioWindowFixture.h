#pragma once

#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "tests/studio/StudioTestSupport.h"

#include <QQmlProperty>
#include <QQuickWindow>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// A studio window over a view model of its own, with the built-in Velmora theme installed, and the
// helpers that drive its views like a user: find an item, scroll it into view, click it, read its
// properties. Each test runs on an X server of its own (BrowseTestMain.cpp).
class StudioWindowFixture : public ::testing::Test {
protected:
    void SetUp() override {
        if (auto theme =
                ThemeCartridge::load(ThemeResources::builtinThemesFolder() / "01-velmora", AppLanguage::en)) {
            vm.setThemes({*theme});
        }
        vm.setActiveThemeId("01-velmora");
        vm.setSelectedPreviewThemeId("01-velmora");
        controller = std::make_unique<NimbrelStudioWindowController>(vm);
    }

    void present() {
        controller->presentWindow(QPointF(10, 10));
        ASSERT_NE(controller->rootView(), nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller->window()));
        controller->window().requestActivate();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&controller->window()));
    }

    QQuickItem* item(const QString& name, QQuickItem* below = nullptr) const {
        return findItem(below ? below : controller->rootView(), name);
    }

    // The named item's property; an invalid value when there is no such item.
    QVariant property(const QString& name, const char* propertyName, QQuickItem* below = nullptr) const {
        QQuickItem* found = item(name, below);
        return found ? QQmlProperty::read(found, propertyName) : QVariant();
    }

    static bool isShown(QQuickItem* target) {
        for (QQuickItem* it = target; it; it = it->parentItem()) {
            if (!it->isVisible()) {
                return false;
            }
        }
        return target != nullptr;
    }

    // Scrolls the nearest flickable above the item so that the item is in its view.
    static void scrollIntoView(QQuickItem* target) {
        for (QQuickItem* it = target->parentItem(); it; it = it->parentItem()) {
            if (!it->inherits("QQuickFlickable")) {
                continue;
            }
            QQuickItem* contentItem = QQmlProperty::read(it, "contentItem").value<QQuickItem*>();
            const double top = target->mapToItem(contentItem, QPointF(0, 0)).y();
            const double viewHeight = it->height();
            const double contentHeight = QQmlProperty::read(it, "contentHeight").toDouble();
            const double current = QQmlProperty::read(it, "contentY").toDouble();
            if (top < current || top + target->height() > current + viewHeight) {
                const double wanted = std::clamp(top - 40, 0.0, std::max(0.0, contentHeight - viewHeight));
                QQmlProperty::write(it, "contentY", wanted);
            }
            return;
        }
    }

    QPoint centreOf(QQuickItem* target) const {
        return target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint();
    }

    // Scrolls the item into view and clicks its centre with the mouse.
    void click(QQuickItem* target) {
        ASSERT_NE(target, nullptr);
        ASSERT_TRUE(isShown(target)) << target->objectName().toStdString();
        scrollIntoView(target);
        QCoreApplication::processEvents();
        QTest::mouseClick(&controller->window(), Qt::LeftButton, {}, centreOf(target));
        QCoreApplication::processEvents();
    }
    void click(const QString& name, QQuickItem* below = nullptr) { click(item(name, below)); }

    StudioViewModel vm;
    ToastRecorder toasts{vm};
    std::unique_ptr<NimbrelStudioWindowController> controller;
};
