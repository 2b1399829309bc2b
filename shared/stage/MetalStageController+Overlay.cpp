// The stage's overlay: the clock's layout and texts, the banner, and the switch into and out of
// screen-saver mode.
#include "shared/stage/MetalStageController.h"

#include <QScreen>

#include <ctime>
#include <utility>

#include "platform/DesktopWindow.h"
#include "shared/localization/AppLocalization.h"

void MetalStageController::layoutClockOverlay() {
    const QSizeF bounds = stageView->bounds();
    const QScreen* s = currentScreen();
    const double topInset =
        s != nullptr ? std::max(0, s->availableGeometry().top() - s->geometry().top()) : 0;
    overlay.setContent(bounds.width(), bounds.height(), window->devicePixelRatio());
    // The width of one column of desktop icons at the top left, and the height of one row of them
    // along the top: Plasma's Folder View fills rows from the top left, the other desktops columns.
    constexpr double iconColumn = 128;
    constexpr double iconRow = 120;
    const bool iconsInRows = frameSink_ != nullptr;
    if (clockClearsDesktopIcons && iconsInRows && desktopIcons) {
        overlay.setClockLayout(StagePacing::clockLayoutClearOf(
            bounds.width(), bounds.height(), metrics.diagonalInches, topInset, *desktopIcons));
        return;
    }
    overlay.setClockLayout(
        StagePacing::clockLayout(bounds.width(), bounds.height(), metrics.diagonalInches,
                                 topInset + (clockClearsDesktopIcons && iconsInRows ? iconRow : 0),
                                 clockClearsDesktopIcons && !iconsInRows ? iconColumn : 0));
}

void MetalStageController::setDesktopIcons(std::optional<std::vector<StageRect>> icons) {
    if (icons == desktopIcons) {
        return;
    }
    desktopIcons = std::move(icons);
    if (stopped_ || window == nullptr) {
        return;
    }
    layoutClockOverlay();
    redrawOverlayIfHalted();
}

void MetalStageController::updateClock(bool force) {
    if (!force && (windowOccluded || windowFullyCoveredByDesktopWindows)) {
        return;
    }
    const bool wasVisible = overlay.clockVisible();
    auto hide = [&] {
        overlay.setClockVisible(false);
        if (wasVisible) {
            redrawOverlayIfHalted();
        }
    };
    if (saverBlackoutActive) {
        hide();
        if (!force) {
            return;
        }
    } else if (isScreenSaverMode) {
        if (!showClockInSaver) {
            hide();
            if (!force) {
                return;
            }
        } else {
            overlay.setClockVisible(true);
        }
    } else if (showClockInDesktop || !focusTimerBadgeText.empty()) {
        overlay.setClockVisible(true);
    } else {
        hide();
        if (!force) {
            return;
        }
    }
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    const std::string time = stageClockTimeText(local.tm_hour, local.tm_min);
    const AppLanguage language = AppLocalization::shared().activeLanguage();
    // Everything the texts are made of: the date's text (a calendar lookup) is made when it changes.
    const std::string key = time + "|" + std::to_string(local.tm_year) + "-" + std::to_string(local.tm_yday) +
                            "|" + std::to_string(static_cast<int>(language)) + "|" + focusTimerBadgeText;
    if (key != lastClockMinuteKey) {
        lastClockMinuteKey = key;
        overlay.setClockTexts(time,
                              stageClockDateText(language, local.tm_year + 1900, local.tm_mon + 1,
                                                 local.tm_mday, focusTimerBadgeText),
                              language);
        if (overlay.clockVisible()) {
            redrawOverlayIfHalted();
        }
    } else if (overlay.clockVisible() != wasVisible) {
        redrawOverlayIfHalted();
    }
}

void MetalStageController::redrawOverlayIfHalted() {
    if (stopped_ || !isHalted() || isHidden()) {
        return;
    }
    presentLastFrame();
}

void MetalStageController::showBanner(const std::string& text, double durationSeconds) {
    if (window == nullptr || stopped_) {
        return;
    }
    bannerHideTimer.stop();
    overlay.setBanner("  " + text + "  ", AppLocalization::shared().activeLanguage());
    redrawOverlayIfHalted();
    bannerHideTimer.start(static_cast<int>(std::max(durationSeconds, 0.0) * 1000));
}

void MetalStageController::setScreenSaverMode(bool enabled, bool isTarget, bool exitSaverOnClick) {
    isScreenSaverMode = enabled;
    if (enabled) {
        windowCoveredByDesktopWindows = false;
        windowFullyCoveredByDesktopWindows = false;
        applyQualityDetail();
    }
    showClockInSaver = isTarget;
    const bool direct = enabled && isTarget;
    if (stageView->allowDirectMouse != direct) {
        stageView->allowDirectMouse = direct;
        platform::setDesktopWindowTakesInput(*window, direct);
    }
    updateDrawableSize();
    updateClock(true);
    if (enabled && isTarget) {
        showBanner(stageSaverHint(AppLocalization::shared().activeLanguage(), exitSaverOnClick), 4);
    } else {
        bannerHideTimer.stop();
        if (overlay.bannerVisible()) {
            overlay.setBanner(std::nullopt);
            redrawOverlayIfHalted();
        }
    }
    updateHaltState();
}

void MetalStageController::setBlackoutCurtainVisible(bool visible) {
    if (overlay.curtainVisible == visible) {
        return;
    }
    overlay.curtainVisible = visible;
    if (!stopped_ && !isHidden()) {
        presentLastFrame();
    }
}
