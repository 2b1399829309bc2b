#pragma once

// The studio window as the window tests show it, with the two built-in themes.

#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"

#include <QGuiApplication>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

// The built-in themes 01-velmora and 04-pixel-campfire-cabin in `language`.
inline std::vector<ThemeCartridge> builtinStudioThemes(AppLanguage language = AppLanguage::en) {
    std::vector<ThemeCartridge> themes;
    for (const char* name : {"01-velmora", "04-pixel-campfire-cabin"}) {
        if (auto theme = ThemeCartridge::load(ThemeResources::builtinThemesFolder() / name, language)) {
            themes.push_back(*theme);
        }
    }
    return themes;
}

// Shows the window and waits until it is exposed and active.
inline void presentStudioWindow(NimbrelStudioWindowController& controller) {
    controller.presentWindow(QPointF(10, 10));
    ASSERT_NE(controller.rootView(), nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&controller.window()));
    controller.window().requestActivate();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&controller.window()));
}

// One notch of a mouse wheel over the middle of `target`: `angle` in eighths of a degree per axis.
inline void turnWheel(QQuickWindow* window, QQuickItem* target, QPoint angle) {
    const QPointF at = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
    QWheelEvent event(at, window->mapToGlobal(at), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false, Qt::MouseEventNotSynthesized);
    // Flickables take a turn only after time has passed since the last one, as with a real wheel.
    event.setTimestamp(static_cast<quint64>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::steady_clock::now().time_since_epoch())
                                                .count()));
    QGuiApplication::sendEvent(window, &event);
}
