#include "platform/ServiceWorker.h"

#include <array>

namespace platform {

namespace {

constexpr std::array<DesktopService, 4> kServices = {DesktopService::session, DesktopService::power,
                                                     DesktopService::desktop, DesktopService::shell};

const char* threadName(DesktopService service) {
    switch (service) {
    case DesktopService::session:
        return "SessionCalls";
    case DesktopService::power:
        return "PowerCalls";
    case DesktopService::desktop:
        return "DesktopCalls";
    case DesktopService::shell:
        return "ShellCalls";
    }
    return "ServiceCalls";
}

} // namespace

ServiceWorker& ServiceWorker::of(DesktopService service) {
    // Kept for the life of the process: a job still running at exit is never joined from a static
    // destructor, after the libraries it calls have gone.
    static const std::array<ServiceWorker*, kServices.size()> workers = [] {
        std::array<ServiceWorker*, kServices.size()> made{};
        for (std::size_t i = 0; i < kServices.size(); ++i) {
            made[i] = new ServiceWorker(threadName(kServices[i]));
        }
        return made;
    }();
    return *workers[static_cast<std::size_t>(service)];
}

void ServiceWorker::drainAll() {
    for (DesktopService service : kServices) {
        of(service).drain();
    }
}

ServiceWorker::ServiceWorker(std::string_view name) : queue_(name) {}

} // namespace platform
