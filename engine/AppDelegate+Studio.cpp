#include "engine/AppDelegate.h"

#include "platform/ServiceWorker.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

#include <QCursor>
#include <QGuiApplication>

#include <unistd.h>

// The studio child process: started beside the engine's executable, brought forward, closed.

namespace {

constexpr int studioTerminateDelayMs = 180;

} // namespace

bool AppDelegate::isStudioRunning() const {
    return studio.isRunning();
}

void AppDelegate::openStudio(bool pond) {
    const std::optional<QPointF> anchor =
        qGuiApp ? std::optional<QPointF>(QPointF(QCursor::pos())) : std::nullopt;
    const StudioStateSnapshot snapshot = makeStudioStateSnapshot(pond, anchor);

    if (isStudioRunning()) {
        scheduleSnapshotDiskWrite(snapshot);
        if (environment.notifications) {
            publishState(*environment.notifications, snapshot, false);
            ::postFocusRequest(*environment.notifications, pond);
        }
        return;
    }
    if (studio.isLaunchPending()) {
        // The start asked for already shows the newest state.
        scheduleSnapshotDiskWrite(snapshot);
        return;
    }
    const auto executable = studio.executableURL();
    const bool startable = !executable.empty() && ::access(executable.c_str(), X_OK) == 0;
    if (!startable) {
        scheduleSnapshotDiskWrite(snapshot);
        return;
    }
    // A studio that starts reads the disk copy: the state, the pond flag and where to appear. It starts
    // once the link's writer has written it.
    studio.setLaunchPending();
    QPointer<QObject> self(this);
    scheduleSnapshotDiskWrite(snapshot, [self, executable, pond] {
        platform::ServiceWorker::deliver(self, [self, executable, pond] {
            static_cast<AppDelegate*>(self.data())->startStudioProcess(executable, pond);
        });
    });
}

void AppDelegate::startStudioProcess(const std::filesystem::path& executable, bool pond) {
    if (desktopPictureSession.didCleanlyRestoreOnQuit()) {
        studio.cancelPendingLaunch();
        return;
    }
    if (studio.start(executable, pond)) {
        studioAskedForState = false;
    }
}

void AppDelegate::openStudioWindow() {
    openStudio(false);
}

void AppDelegate::closeStudioShortcut() {
    if (environment.notifications) {
        postQuitNotice(*environment.notifications);
    }
    studio.terminateAfter(studioTerminateDelayMs);
}
