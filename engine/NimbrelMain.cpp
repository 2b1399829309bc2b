#include "platform/UserDefaults.h"
#include "shared/kit/AppLogger.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"
#include "shared/localization/AppLocalization.h"

#include <QApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// SIGTERM and SIGINT reach the event loop through a pipe: the handler only writes one byte.
int quitSignalPipe[2] = {-1, -1};

void onQuitSignal(int) {
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(quitSignalPipe[1], &byte, 1);
    errno = savedErrno;
}

bool installQuitSignals() {
    if (::pipe2(quitSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        return false;
    }
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return ::sigaction(SIGTERM, &action, nullptr) == 0 && ::sigaction(SIGINT, &action, nullptr) == 0;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setQuitOnLastWindowClosed(false);

    platform::UserDefaults::setStandard(
        platform::UserDefaults::openApplication(platform::DefaultsDomain::engine));
    // The engine's own language choice is in force at launch; nothing is written.
    const auto language =
        platform::UserDefaults::standard()->stringValue(AppLocalization::preferenceDefaultsKey);
    AppLocalization::shared().setPreference(language.value_or("system"), false);
    Orvanta::start(buildSharedOrvantaConfig());

    std::unique_ptr<QSocketNotifier> quitNotifier;
    if (installQuitSignals()) {
        quitNotifier = std::make_unique<QSocketNotifier>(quitSignalPipe[0], QSocketNotifier::Read);
        QObject::connect(quitNotifier.get(), &QSocketNotifier::activated, &app, [&app] {
            char buffer[16];
            while (::read(quitSignalPipe[0], buffer, sizeof buffer) > 0) {
            }
            AppLogger::info("Quit requested by signal");
            app.quit();
        });
    } else {
        AppLogger::warning("Quit signals could not be installed");
    }

    AppLogger::info("Engine running");
    const int status = app.exec();
    AppLogger::info("Engine stopped");
    AppLogger::shared().flushNow();
    return status;
}
