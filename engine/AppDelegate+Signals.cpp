#include "engine/AppDelegate.h"

#include "shared/kit/AppLogger.h"

#include <QCoreApplication>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

// Quit signals reach the event loop through a pipe: the handler only writes one byte.

namespace {

int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installQuitSignals() {
    if (quitSignalPipe[0] < 0 && ::pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

void AppDelegate::installSignalSourcesAndWatchdog() {
    if (sigTermSource || !installQuitSignals()) {
        if (!sigTermSource) {
            AppLogger::warning("Quit signals could not be installed");
        }
        return;
    }
    sigTermSource = std::make_unique<QSocketNotifier>(quitSignalPipe[0], QSocketNotifier::Read);
    QPointer<AppDelegate> self(this);
    QObject::connect(sigTermSource.get(), &QSocketNotifier::activated, this, [self] {
        char buffer[16];
        while (::read(quitSignalPipe[0], buffer, sizeof buffer) > 0) {
        }
        if (!self) {
            return;
        }
        AppLogger::info("Quit requested by signal");
        QCoreApplication::quit();
    });
}
