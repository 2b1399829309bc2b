#pragma once

// The studio window as the window tests show it, with the two built-in themes.

#include "shared/themes/ThemeCartridge.h"
#include "shared/themes/ThemeResources.h"
#include "studio/NimbrelStudioWindowController.h"

#include <QTest>

#include <gtest/gtest.h>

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
