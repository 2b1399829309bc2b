#include "engine/AppDelegate.h"
#include "engine/DesktopPointer.h"
#include "engine/EngineSettingFields.h"

#include <QGuiApplication>

#include "platform/Desktop.h"
#include "platform/Session.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/stage/MetalStageController.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTimer>

#include <malloc.h>

// The screen saver: the stages of the chosen displays rise above every window and take the keyboard
// and the mouse, the others black out; keys, clicks, mouse movement, another application, the lock
// and sleep end it.

namespace {

constexpr double clickGraceSeconds = 0.45;
constexpr double moveGraceSeconds = 1.2;
constexpr double moveDistanceSquared = 1600;
constexpr double soundBannerSeconds = 1.9;

// A filter on every event the engine receives (its local monitors): the handler says whether the event
// is consumed.
class LocalEventMonitor final : public QObject {
public:
    using Handler = std::function<bool(QEvent&)>;
    explicit LocalEventMonitor(Handler handler) : handler_(std::move(handler)) {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->installEventFilter(this);
        }
    }
    ~LocalEventMonitor() override {
        if (QCoreApplication::instance() != nullptr) {
            QCoreApplication::instance()->removeEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Each event reaches the filter once, on its way to a window.
        return watched->isWindowType() && handler_(*event);
    }

private:
    Handler handler_;
};

} // namespace

void AppDelegate::setScreenSaverActive(bool on) {
    if (on && (isSessionLocked || displayAsleep || isSessionScreenLocked())) {
        return;
    }
    if (on == isScreenSaverActive) {
        return;
    }
    isScreenSaverActive = on;
    desktopMouse->forgetPress();
    updateActiveDesktopStage(std::nullopt);
    QPointer<AppDelegate> self(this);
    if (on) {
        saverEnterTimestamp = systemUptime();
        const std::optional<platform::PointerState> pointer = currentPointer();
        saverInitialMousePt =
            pointer ? QPointF(pointer->position.x, pointer->position.y) : desktopMouse->lastPoint();
        if (!localKeyMonitor) {
            localKeyMonitor = std::make_shared<LocalEventMonitor>([self](QEvent& event) {
                return self && event.type() == QEvent::KeyPress &&
                       self->handleSaverKeyEvent(static_cast<QKeyEvent&>(event));
            });
        }
        if (!localMouseMonitor) {
            localMouseMonitor = std::make_shared<LocalEventMonitor>([self](QEvent& event) {
                if (!self) {
                    return false;
                }
                switch (event.type()) {
                case QEvent::MouseButtonPress:
                    return self->handleSaverMouseEvent(static_cast<QMouseEvent&>(event).button() ==
                                                               Qt::RightButton
                                                           ? SaverMouseEvent::rightDown
                                                           : SaverMouseEvent::leftDown);
                case QEvent::MouseMove:
                    return self->handleSaverMouseEvent(SaverMouseEvent::moved);
                default:
                    return false;
                }
            });
        }
        if (!saverGlobalEventMonitor) {
            // Presses anywhere, also outside the engine's windows; it only observes.
            std::unique_ptr<platform::DesktopButtonMonitor> monitor =
                platform::monitorDesktopButtons([self](platform::DesktopButtonEvent event) {
                    if (self && event != platform::DesktopButtonEvent::leftUp) {
                        self->handleSaverMouseEvent(event == platform::DesktopButtonEvent::rightDown
                                                        ? SaverMouseEvent::rightDown
                                                        : SaverMouseEvent::leftDown);
                    }
                });
            saverGlobalEventMonitor = std::shared_ptr<platform::DesktopButtonMonitor>(std::move(monitor));
        }
        configureSaverWindows();
    } else {
        removeSaverMonitors();
        for (const std::shared_ptr<MetalStageController>& stage : stages) {
            layOutDesktopStage(*stage);
        }
    }
    syncGlobalClickMonitor();
    updateDesktopCursorTimer();
    if (!isOtherAppFrontmost()) {
        releaseBackgroundThrottle();
    }
    updateDesktopCursorTimer();
    evaluateWindowCoverage();
    updateDisplaySleepAssertion();
    syncAudioEngine();
    ::malloc_trim(0);
}

void AppDelegate::layOutDesktopStage(MetalStageController& stage) {
    StageSet::showOnDesktop(stage, exitSaverOnClick, manualPaused || displayAsleep || isSessionLocked);
}

void AppDelegate::configureSaverWindows() {
    if (!isScreenSaverActive) {
        return;
    }
    if (isSessionLocked || isSessionScreenLocked()) {
        setScreenSaverActive(false);
        return;
    }
    const std::optional<platform::PointerState> pointer = currentPointer();
    const platform::DesktopPoint mouse =
        pointer ? pointer->position
                : platform::DesktopPoint{desktopMouse->lastPoint().x(), desktopMouse->lastPoint().y()};
    stages.showSaverWindows([this](const MetalStageController& stage) { return isSaverTarget(stage); }, mouse,
                            exitSaverOnClick);
}

void AppDelegate::removeSaverMonitors() {
    localKeyMonitor.reset();
    localMouseMonitor.reset();
    saverGlobalEventMonitor.reset();
}

bool AppDelegate::handleSaverKeyEvent(const QKeyEvent& event) {
    if (!isScreenSaverActive) {
        return false;
    }
    if (event.key() == Qt::Key_M) {
        handleStageKeyDown(SaverCapableWindow::keyM);
    } else {
        setScreenSaverActive(false);
    }
    return true;
}

void AppDelegate::enqueueStageKeyAction(std::uint16_t keyCode) {
    QPointer<AppDelegate> self(this);
    QTimer::singleShot(0, this, [self, keyCode] {
        if (self) {
            self->handleStageKeyDown(keyCode);
        }
    });
}

void AppDelegate::handleStageKeyDown(std::uint16_t keyCode) {
    if (!isScreenSaverActive) {
        return;
    }
    if (keyCode != SaverCapableWindow::keyM) {
        setScreenSaverActive(false);
        return;
    }
    soundEnabled = !soundEnabled;
    saveEngineSetting(*this, EngineSettings::soundEnabled);
    syncAudioEngine();
    const auto strings = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage());
    const std::string text(soundEnabled ? strings.toast.saverSoundOn : strings.toast.saverSoundMuted);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (isSaverTarget(*stage)) {
            stage->showBanner(text, soundBannerSeconds);
        }
    }
}

bool AppDelegate::handleSaverMouseEvent(SaverMouseEvent event) {
    if (!isScreenSaverActive || !exitSaverOnClick) {
        return false;
    }
    const double elapsed = systemUptime() - saverEnterTimestamp;
    bool leave = false;
    if (event == SaverMouseEvent::moved) {
        const std::optional<platform::PointerState> pointer = currentPointer();
        if (pointer && elapsed > moveGraceSeconds) {
            const QPointF d = QPointF(pointer->position.x, pointer->position.y) - saverInitialMousePt;
            leave = d.x() * d.x() + d.y() * d.y() > moveDistanceSquared;
        }
    } else {
        leave = elapsed > clickGraceSeconds;
    }
    if (leave) {
        setScreenSaverActive(false);
    }
    return leave;
}

void AppDelegate::handleEngineResignedActive() {
    if (isScreenSaverActive) {
        setScreenSaverActive(false);
    }
}

void AppDelegate::observeEngineResignedActive() {
    if (qGuiApp == nullptr || observesResignActive) {
        return;
    }
    observesResignActive = true;
    QPointer<AppDelegate> self(this);
    // Told while Qt hands the focus over: the saver's windows are taken down on the next turn, if the
    // focus has not come back by then.
    QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, this,
                     [self](Qt::ApplicationState state) {
                         if (!self || state == Qt::ApplicationActive) {
                             return;
                         }
                         QTimer::singleShot(0, self, [self] {
                             if (self && QGuiApplication::applicationState() != Qt::ApplicationActive) {
                                 self->handleEngineResignedActive();
                             }
                         });
                     });
}

void AppDelegate::startScreenSaverWhenIdle() {
    if (isScreenSaverActive || manualPaused || autoSaverSeconds <= 0) {
        return;
    }
    const double now = systemUptime();
    const std::optional<double> idle = secondsSinceLastInput();
    if (now - appLaunchUptime >= autoSaverSeconds && now - lastWakeUptime >= autoSaverSeconds && idle &&
        *idle >= autoSaverSeconds) {
        setScreenSaverActive(true);
    }
}

std::optional<double> AppDelegate::secondsSinceLastInput() const {
    return platform::secondsSinceLastInput();
}

void AppDelegate::triggerScreenSaverNow() {
    setScreenSaverActive(true);
}
