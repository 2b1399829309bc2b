#include "engine/AppDelegate.h"

#include "platform/Files.h"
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
    return studioHelperProcess && studioHelperProcess->state() != QProcess::NotRunning;
}

std::filesystem::path AppDelegate::studioExecutableURL() const {
    if (studioExecutableOverride) {
        return *studioExecutableOverride;
    }
    const auto engine = platform::executablePath();
    return engine.empty() ? std::filesystem::path() : engine.parent_path() / "NimbrelStudio";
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
    if (studioLaunchPending) {
        // The start asked for already shows the newest state.
        scheduleSnapshotDiskWrite(snapshot);
        return;
    }
    const auto executable = studioExecutableURL();
    const bool startable = !executable.empty() && ::access(executable.c_str(), X_OK) == 0;
    if (!startable) {
        scheduleSnapshotDiskWrite(snapshot);
        return;
    }
    // A studio that starts reads the disk copy: the state, the pond flag and where to appear. It starts
    // once the link's writer has written it.
    studioLaunchPending = true;
    QPointer<QObject> self(this);
    scheduleSnapshotDiskWrite(snapshot, [self, executable, pond] {
        platform::ServiceWorker::deliver(self, [self, executable, pond] {
            static_cast<AppDelegate*>(self.data())->startStudioProcess(executable, pond);
        });
    });
}

void AppDelegate::startStudioProcess(const std::filesystem::path& executable, bool pond) {
    studioLaunchPending = false;
    if (isStudioRunning() || desktopPictureSession.didCleanlyRestoreOnQuit()) {
        return;
    }
    auto process = std::make_unique<QProcess>();
    process->setProgram(QString::fromStdString(executable.string()));
    QStringList arguments{QStringLiteral("--parent-pid"), QString::number(::getpid())};
    if (pond) {
        arguments << QStringLiteral("--open-pond");
    }
    process->setArguments(arguments);
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    process->setInputChannelMode(QProcess::ForwardedInputChannel);
    // The start is told by Qt's signals; a child that could not start is let go.
    QPointer<QProcess> child(process.get());
    QPointer<AppDelegate> self(this);
    QObject::connect(process.get(), &QProcess::errorOccurred, this,
                     [self, child](QProcess::ProcessError error) {
                         if (error == QProcess::FailedToStart && self && child &&
                             self->studioHelperProcess.get() == child) {
                             self->studioHelperProcess.release()->deleteLater();
                         }
                     });
    studioHelperProcess = std::move(process);
    studioAskedForState = false;
    studioHelperProcess->start();
}

void AppDelegate::openStudioWindow() {
    openStudio(false);
}

void AppDelegate::closeStudioShortcut() {
    if (environment.notifications) {
        postQuitNotice(*environment.notifications);
    }
    if (!isStudioRunning()) {
        return;
    }
    QPointer<QProcess> child(studioHelperProcess.get());
    QTimer::singleShot(studioTerminateDelayMs, this, [child] {
        if (child && child->state() != QProcess::NotRunning) {
            child->terminate();
        }
    });
}
