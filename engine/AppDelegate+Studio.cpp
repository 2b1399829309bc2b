#include "engine/AppDelegate.h"

#include "platform/Files.h"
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
    // A studio that starts now reads this copy: the state, the pond flag and where to appear.
    writeSnapshotToDisk(snapshot);

    if (isStudioRunning()) {
        if (environment.notifications) {
            publishState(*environment.notifications, snapshot, false);
            ::postFocusRequest(*environment.notifications, pond);
        }
        return;
    }
    const auto executable = studioExecutableURL();
    if (executable.empty() || ::access(executable.c_str(), X_OK) != 0) {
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
    process->start();
    if (process->waitForStarted()) {
        studioHelperProcess = std::move(process);
    }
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
