#include "engine/AppDelegate.h"

#include <QCursor>
#include <QGuiApplication>

#include <chrono>

AppDelegate::AppDelegate(EngineEnvironment environment_, QObject* parent)
    : QObject(parent), environment(std::move(environment_)), appLaunchUptime(systemUptime()),
      lastWakeUptime(systemUptime()) {
    if (!environment.screens) {
        environment.screens = std::make_shared<platform::FakeScreens>();
    }
    if (qGuiApp) {
        lastPolledMousePt = QCursor::pos();
    }
    QPointer<AppDelegate> self(this);
    sharedPond =
        std::make_unique<SharedPond>([self] { return self ? self->pondStages() : std::vector<PondStage*>{}; },
                                     [self]() -> std::optional<ThemeCartridge> {
                                         return self ? self->activeThemeCartridge() : std::nullopt;
                                     });
}

AppDelegate::~AppDelegate() = default;

double AppDelegate::systemUptime() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}
