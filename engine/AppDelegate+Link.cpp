#include "engine/AppDelegate.h"

#include "engine/DroppedFiles.h"
#include "engine/ProgramEntry.h"
#include "engine/StudioCommandDispatcher.h"
#include "engine/StudioSnapshotBuilder.h"
#include "shared/kit/AppUpdater.h"
#include "shared/kit/CrashReporter.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

// The studio link: state snapshots and commands.

StudioStateSnapshot AppDelegate::makeStudioStateSnapshot(bool openPondTab, std::optional<QPointF> anchor) {
    std::optional<std::pair<double, double>> point;
    if (anchor) {
        point = std::pair<double, double>(anchor->x(), anchor->y());
    }
    return buildStudioStateSnapshot(*this, openPondTab, point);
}

void AppDelegate::publishStateIfStudioRunning(bool alsoWriteDisk) {
    if (!isStudioRunning() || !environment.notifications) {
        return;
    }
    publishState(*environment.notifications, makeStudioStateSnapshot(false, std::nullopt), alsoWriteDisk);
}

void AppDelegate::postMusicProgress(const std::string& trackId, bool isPlaying,
                                    const std::string& errorMessage, double positionSeconds,
                                    double durationSeconds) {
    if (environment.notifications) {
        ::postMusicProgress(*environment.notifications, trackId, isPlaying, errorMessage, positionSeconds,
                            durationSeconds);
    }
}

void AppDelegate::postFocusRequest(bool pond) {
    if (environment.notifications) {
        ::postFocusRequest(*environment.notifications, pond);
    }
}

void AppDelegate::handleStudioCommand(const StudioIPCCommand& command) {
    // After the clean quit nothing may change any more.
    if (desktopPictureSession.didCleanlyRestoreOnQuit()) {
        return;
    }
    dispatchStudioCommand(*this, command);
    if (command.action == actionName(StudioIPCAction::requestState)) {
        studioAskedForState = true;
        if (pendingStudioToast && environment.notifications) {
            ::postToastNotice(*environment.notifications, *pendingStudioToast);
        }
        pendingStudioToast.reset();
    }
}

void AppDelegate::showStudioToast(const std::string& message) {
    if (isStudioRunning() && studioAskedForState && environment.notifications) {
        ::postToastNotice(*environment.notifications, message);
        return;
    }
    pendingStudioToast = message;
}
