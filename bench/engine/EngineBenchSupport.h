#pragma once

// What the engine's benchmarks share: the process's CPU time, the monotonic clock, running the event
// loop for a while, and a delegate whose stages keep the desktop's pictures alone.

#include "engine/AppDelegate.h"

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

#include <chrono>

namespace engine_bench {

inline double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double monotonicSeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

inline void runEventLoop(double seconds) {
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

class StageOnlyDelegate : public AppDelegate {
public:
    using AppDelegate::AppDelegate;
    void applyThemeToScreens() override {}
};

} // namespace engine_bench
