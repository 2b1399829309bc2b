#pragma once

// The tray frontend of an engine delegate, for the tests that look at its menus, alerts and panels.
#include "engine/AppDelegate.h"
#include "engine/tray/TrayFrontend.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace engine_test {

// The environment with the program's tray frontend.
inline EngineEnvironment withTray(EngineEnvironment environment) {
    environment.makeTray = [](TrayCore& core) -> std::unique_ptr<TrayView> {
        return std::make_unique<TrayFrontend>(core);
    };
    return environment;
}

} // namespace engine_test

// The delegate's tray frontend; the test ends at once when it has none.
inline TrayFrontend& trayOf(AppDelegate& delegate) {
    TrayFrontend* tray = TrayFrontend::of(delegate.tray());
    if (tray == nullptr) {
        ADD_FAILURE() << "the delegate has no tray frontend";
        std::abort();
    }
    return *tray;
}
