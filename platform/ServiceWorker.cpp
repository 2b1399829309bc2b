#include "platform/ServiceWorker.h"

namespace platform {

ServiceWorker& ServiceWorker::shared() {
    // Kept for the life of the process: a job still running at exit is never joined from a static
    // destructor, after the libraries it calls have gone.
    static ServiceWorker* worker = new ServiceWorker("ServiceWorker");
    return *worker;
}

ServiceWorker::ServiceWorker(std::string_view name) : queue_(name) {}

} // namespace platform
