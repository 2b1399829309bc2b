#include "engine/StudioProcess.h"

#include "platform/Files.h"

#include <QPointer>
#include <QTimer>

#include <unistd.h>

namespace {

// How long a quitting engine waits for its studio before it kills it, and for the kill to be seen.
constexpr int studioQuitGraceMs = 3000;
constexpr int studioKillWaitMs = 1000;

} // namespace

StudioProcess::StudioProcess(std::optional<std::filesystem::path> executableOverride)
    : studioExecutableOverride_(std::move(executableOverride)) {}

StudioProcess::~StudioProcess() = default;

std::filesystem::path StudioProcess::executableURL() const {
    if (studioExecutableOverride_) {
        return *studioExecutableOverride_;
    }
    const auto engine = platform::executablePath();
    return engine.empty() ? std::filesystem::path() : engine.parent_path() / "NimbrelStudio";
}

bool StudioProcess::isRunning() const {
    return studioHelperProcess_ && studioHelperProcess_->state() != QProcess::NotRunning;
}

bool StudioProcess::start(const std::filesystem::path& executable, bool pond) {
    studioLaunchPending_ = false;
    if (isRunning()) {
        return false;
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
    QPointer<QProcess> child(process.get());
    QObject::connect(
        process.get(), &QProcess::errorOccurred, this, [this, child](QProcess::ProcessError error) {
            if (error == QProcess::FailedToStart && child && studioHelperProcess_.get() == child) {
                studioHelperProcess_.release()->deleteLater();
            }
        });
    studioHelperProcess_ = std::move(process);
    studioHelperProcess_->start();
    return true;
}

void StudioProcess::terminate() {
    if (isRunning()) {
        studioHelperProcess_->terminate();
    }
}

void StudioProcess::terminateAfter(int delayMs) {
    if (!isRunning()) {
        return;
    }
    QPointer<QProcess> child(studioHelperProcess_.get());
    QTimer::singleShot(delayMs, this, [child] {
        if (child && child->state() != QProcess::NotRunning) {
            child->terminate();
        }
    });
}

void StudioProcess::whenEnded(std::function<void()> ended) {
    if (!isRunning()) {
        ended();
        return;
    }
    QProcess* studio = studioHelperProcess_.get();
    QObject::connect(studio, &QProcess::finished, this, ended);
    QTimer::singleShot(studioQuitGraceMs, studio, [studio] {
        if (studio->state() != QProcess::NotRunning) {
            studio->kill();
        }
    });
    QTimer::singleShot(studioQuitGraceMs + studioKillWaitMs, this, std::move(ended));
}
