#include "studio/StudioHelperAppDelegate.h"

#include "shared/link/IPCEnvelope.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

// The engine's notices: state, focus requests, the quit notice, music progress and toasts. Each is verified
// and decoded on the main thread as it arrives; what fails is dropped without a trace. What passes is
// applied right after the handler returns.

void StudioHelperAppDelegate::registerIPCObservers() {
    if (!environment.notifications) {
        return;
    }
    platform::NotificationCenter& center = *environment.notifications;
    QPointer<StudioHelperAppDelegate> self(this);
    const auto weakly =
        [self](void (StudioHelperAppDelegate::*handler)(const platform::NotificationUserInfo&)) {
            return [self, handler](const platform::NotificationUserInfo& userInfo) {
                if (self) {
                    (self.data()->*handler)(userInfo);
                }
            };
        };
    center.observe(kStudioIPCStateNotification, weakly(&StudioHelperAppDelegate::handleStateNotification));
    center.observe(kStudioIPCFocusNotification, weakly(&StudioHelperAppDelegate::handleFocusRequest));
    // The quit notice ends the process whether or not the delegate is still there.
    center.observe(kStudioIPCQuitNotification,
                   [exitProcess = environment.exitProcess](const platform::NotificationUserInfo& userInfo) {
                       handleQuitNotification(exitProcess, userInfo);
                   });
    center.observe(kStudioIPCMusicProgressNotification,
                   weakly(&StudioHelperAppDelegate::handleMusicProgress));
    center.observe(kStudioIPCToastNotification, weakly(&StudioHelperAppDelegate::handleToastNotice));
}

void StudioHelperAppDelegate::handleToastNotice(const platform::NotificationUserInfo& userInfo) {
    std::optional<std::string> message = decodeToastNotice(userInfo);
    if (!message) {
        return;
    }
    QPointer<StudioHelperAppDelegate> self(this);
    QTimer::singleShot(0, this, [self, text = std::move(*message)] {
        if (self) {
            self->vm.showToast(QString::fromStdString(text));
        }
    });
}

void StudioHelperAppDelegate::handleStateNotification(const platform::NotificationUserInfo& userInfo) {
    std::optional<StudioStateSnapshot> snapshot = decodeStateNotification(userInfo);
    if (!snapshot) {
        return;
    }
    QPointer<StudioHelperAppDelegate> self(this);
    QTimer::singleShot(0, this, [self, snapshot = std::move(*snapshot)] {
        if (self) {
            self->applyStateSnapshot(snapshot);
        }
    });
}

void StudioHelperAppDelegate::handleFocusRequest(const platform::NotificationUserInfo& userInfo) {
    const std::optional<StudioFocusRequest> request = decodeFocusRequest(userInfo);
    if (!request) {
        return;
    }
    QPointer<StudioHelperAppDelegate> self(this);
    QTimer::singleShot(0, this, [self, pond = request->pond] {
        if (!self) {
            return;
        }
        if (pond && self->vm.pond().available && !self->vm.showPondSheet()) {
            self->vm.setShowPondSheet(true);
        }
        if (self->presentWindowAction) {
            self->presentWindowAction();
        }
    });
}

void StudioHelperAppDelegate::handleQuitNotification(const std::function<void(bool)>& exitProcess,
                                                     const platform::NotificationUserInfo& userInfo) {
    if (verifyQuitNotice(userInfo) && exitProcess) {
        exitProcess(true);
    }
}

void StudioHelperAppDelegate::handleMusicProgress(const platform::NotificationUserInfo& userInfo) {
    std::optional<StudioMusicProgress> progress = decodeMusicProgress(userInfo);
    if (!progress) {
        return;
    }
    QPointer<StudioHelperAppDelegate> self(this);
    QTimer::singleShot(0, this, [self, p = std::move(*progress)] {
        if (!self) {
            return;
        }
        StudioViewModel& m = self->vm;
        if (!p.trackId.empty() && m.currentTrackId() != p.trackId) {
            m.setCurrentTrackId(p.trackId);
        }
        // A NaN on either side counts as a change.
        if (!m.isSeekingMusic() && !(m.musicPositionSeconds() == p.positionSeconds)) {
            m.setMusicPositionSeconds(p.positionSeconds);
        }
        if (!(m.musicDurationSeconds() == p.durationSeconds)) {
            m.setMusicDurationSeconds(p.durationSeconds);
        }
        if (m.musicIsPlaying() != p.isPlaying) {
            m.setMusicIsPlaying(p.isPlaying);
        }
        if (m.musicErrorMessage() != p.errorMessage) {
            m.setMusicErrorMessage(p.errorMessage);
        }
    });
}
