// The stage's screen-saver window: a full-screen window above every other, in place of the desktop
// window (which a window manager keeps below everything).
#include "shared/stage/MetalStageController.h"

#include <QScreen>

#include "platform/DesktopWindow.h"

void MetalStageController::useSaverWindow(bool on, bool takesInput) {
    if (stopped_) {
        return;
    }
    QScreen* s = currentScreen();
    if (on && !desktopWindow_ && s != nullptr) {
        auto saver = std::make_unique<SaverCapableWindow>(s);
        saver->setGeometry(s->geometry());
        saver->onKeyAction = window->onKeyAction;
        saver->onExposeChanged = window->onExposeChanged;
        window->onExposeChanged = nullptr;
        desktopWindow_ = std::move(window);
        desktopView_ = std::move(stageView);
        window = std::move(saver);
        stageView = std::make_unique<MetalStageView>(*window, desktopView_->thread());
        if (renderThread) {
            window->beforeSurfaceGoes = [this] { releaseViewContext(*stageView); };
        }
        stageView->metalLayer = desktopView_->metalLayer;
        stageView->metalLayer.hasContents = false;
        stageView->onDirectPointer = desktopView_->onDirectPointer;
        desktopView_->allowDirectMouse = false;
    }
    if (!on && desktopWindow_) {
        window->onExposeChanged = nullptr;
        desktopWindow_->onExposeChanged = [this](bool exposed) {
            if (exposed && !stageView->metalLayer.hasContents) {
                presentLastFrame();
            }
            if (exposed) {
                doubtWindowCover();
            }
            handleWindowOcclusionChanged();
        };
        const StageLayer layer = stageView->metalLayer;
        window->beforeSurfaceGoes = nullptr;
        releaseViewContext(*stageView);
        stageView.reset();
        window.reset();
        window = std::move(desktopWindow_);
        stageView = std::move(desktopView_);
        stageView->metalLayer.drawableSize = layer.drawableSize;
        stageView->metalLayer.contentsScale = layer.contentsScale;
        stageView->allowDirectMouse = false;
        if (s != nullptr) {
            window->setGeometry(s->geometry());
        }
        followOtherDesktop();
        orderFront();
        // The saver's window hid this one; it shows again now.
        handleWindowOcclusionChanged();
        presentLastFrame();
        return;
    }
    if (on && window) {
        window->allowKeyFocus = takesInput;
        window->setFlag(Qt::WindowDoesNotAcceptFocus, !takesInput);
        window->setFlag(Qt::WindowStaysOnTopHint, true);
        if (!window->isVisible()) {
            window->showFullScreen();
        }
        window->raise();
    }
}
