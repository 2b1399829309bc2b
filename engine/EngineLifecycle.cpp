#include "engine/EngineLifecycle.h"

#include "engine/DroppedFiles.h"
#include "engine/SignalSources.h"
#include "shared/kit/AppLogger.h"

#include <QCoreApplication>

#include <csignal>

namespace {

constexpr int housekeepingIntervalMs = 1600;

} // namespace

EngineLifecycle::EngineLifecycle(std::vector<std::string> launchArguments, double launchUptime)
    : appLaunchUptime_(launchUptime), launchArguments_(std::move(launchArguments)) {}

EngineLifecycle::~EngineLifecycle() = default;

bool EngineLifecycle::beginLaunch() {
    if (hasFinishedLaunching_ || !launchSteps_.empty()) {
        return false;
    }
    if (launchArguments_.empty() && QCoreApplication::instance()) {
        for (const QString& argument : QCoreApplication::arguments()) {
            launchArguments_.push_back(argument.toStdString());
        }
    }
    return true;
}

void EngineLifecycle::launchStep(const char* name) {
    launchSteps_.emplace_back(name);
}

void EngineLifecycle::finishLaunch() {
    hasFinishedLaunching_ = true;
}

std::vector<std::filesystem::path>
EngineLifecycle::takeOpenedFiles(const std::vector<std::filesystem::path>& urls) {
    std::vector<std::filesystem::path> now;
    for (const std::filesystem::path& url : urls) {
        if (!isThemePackCandidate(url)) {
            continue;
        }
        if (hasFinishedLaunching_) {
            now.push_back(url);
        } else {
            pendingOpenCartridgeURLs_.push_back(url);
        }
    }
    return now;
}

std::vector<std::filesystem::path> EngineLifecycle::takePendingCartridges() {
    std::vector<std::filesystem::path> taken;
    taken.swap(pendingOpenCartridgeURLs_);
    return taken;
}

void EngineLifecycle::startHousekeeping(std::function<void()> tick) {
    housekeepingTimer_ = std::make_unique<QTimer>();
    housekeepingTimer_->setInterval(housekeepingIntervalMs);
    housekeepingTimer_->setTimerType(Qt::CoarseTimer);
    QObject::connect(housekeepingTimer_.get(), &QTimer::timeout, housekeepingTimer_.get(), std::move(tick));
    housekeepingTimer_->start();
}

void EngineLifecycle::stopHousekeeping() {
    housekeepingTimer_.reset();
}

bool EngineLifecycle::installQuitSignals(const std::function<void()>& quit) {
    if (sigTermSource_) {
        return false;
    }
    sigTermSource_ = SignalSource::create(SIGTERM, quit);
    sigIntSource_ = SignalSource::create(SIGINT, quit);
    sigHupSource_ = SignalSource::create(SIGHUP, quit);
    if (!sigTermSource_ || !sigIntSource_ || !sigHupSource_) {
        AppLogger::warning("Quit signals could not be installed");
    }
    return true;
}

void EngineLifecycle::quitStep(const char* name) {
    quitSteps_.emplace_back(name);
}
