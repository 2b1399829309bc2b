#include "engine/AppDelegate.h"
#include "engine/DesktopPointer.h"

#include "platform/Desktop.h"
#include "platform/WaylandStageShell.h"
#include "shared/stage/MetalStageController.h"

#include <QScreen>

// On Wayland the compositor owns the pointer and the window list: the stages hear the pointer over
// their background surfaces, and fullscreen windows come from the compositor's list of windows, or
// in GNOME Shell from our extension (on Plasma, which draws the scene as its wallpaper, from our KWin
// script).

namespace {

platform::BackgroundPointerEvent::Kind backgroundPointerKind(platform::ShellPointerEvent::Kind kind) {
    using Kind = platform::BackgroundPointerEvent::Kind;
    switch (kind) {
    case platform::ShellPointerEvent::Kind::leftDown:
        return Kind::leftDown;
    case platform::ShellPointerEvent::Kind::leftUp:
        return Kind::leftUp;
    case platform::ShellPointerEvent::Kind::rightDown:
        return Kind::rightDown;
    case platform::ShellPointerEvent::Kind::motion:
        break;
    }
    return Kind::motion;
}

} // namespace

bool AppDelegate::stagesOnCompositorBackground() {
    return platform::WaylandStageShell::shared() != nullptr;
}

bool AppDelegate::pointerFromCompositor() const {
    return stagesOnCompositorBackground() ||
           environment.stageSurface == platform::StageSurface::gnomeShellExtension;
}

void AppDelegate::handleBackgroundPointer(MetalStageController& stage,
                                          const platform::BackgroundPointerEvent& event) {
    if (isDesktopInteractionBlocked() || stage.screen == nullptr) {
        return;
    }
    desktopMouse->handleBackgroundPointer(event.kind, QPointF(stage.screen->geometry().topLeft()) +
                                                          QPointF(event.x, event.y));
}

void AppDelegate::applyCompositorCoverage() {
    platform::WaylandStageShell* shell = platform::WaylandStageShell::shared();
    if (shell == nullptr) {
        return;
    }
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        const bool fullscreen = stage->screen != nullptr && shell->hasFullscreenWindow(*stage->screen);
        stage->setDesktopCoverage(fullscreen, fullscreen);
    }
}

void AppDelegate::applyGnomeShellCoverage() {
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        const QRect r = stage->screen != nullptr ? stage->screen->geometry() : stage->window->geometry();
        const bool covered = gnomeShellCoverage->covers({r.x(), r.y(), r.width(), r.height()});
        stage->setDesktopCoverage(covered, covered);
    }
}

void AppDelegate::handleGnomeShellPointer(const platform::ShellPointerEvent& event) {
    const QPointF p(event.x, event.y);
    for (const std::shared_ptr<MetalStageController>& stage : stages) {
        if (stage->screen == nullptr || !QRectF(stage->screen->geometry()).contains(p)) {
            continue;
        }
        const QPointF local = p - QPointF(stage->screen->geometry().topLeft());
        handleBackgroundPointer(*stage, {backgroundPointerKind(event.kind), local.x(), local.y()});
        return;
    }
}

void AppDelegate::watchCompositorWindows() {
    QPointer<AppDelegate> self(this);
    if (environment.stageSurface == platform::StageSurface::gnomeShellExtension && !gnomeShellCoverage) {
        gnomeShellCoverage = std::make_unique<platform::GnomeShellCoverage>(
            [self] {
                if (self) {
                    self->evaluateWindowCoverage();
                }
            },
            [self](const platform::ShellPointerEvent& event) {
                if (self) {
                    self->handleGnomeShellPointer(event);
                }
            });
    }
    platform::WaylandStageShell* shell = platform::WaylandStageShell::shared();
    if (shell == nullptr) {
        return;
    }
    shell->setToplevelsChanged([self] {
        if (self) {
            self->evaluateWindowCoverage();
        }
    });
}
