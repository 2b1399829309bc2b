#include "platform/UserDefaults.h"
#include "shared/kit/Orvanta.h"
#include "shared/kit/SharedOrvantaConfig.h"

#include <QApplication>

#include <syslog.h>

int main(int argc, char** argv) {
    QApplication app(argc, argv);

    platform::UserDefaults::setStandard(
        platform::UserDefaults::openApplication(platform::DefaultsDomain::studio));
    Orvanta::configure(buildSharedOrvantaConfig());
    // The studio does not open the kit's log file (the engine owns it); its few lines go to the system log.
    ::syslog(LOG_INFO, "[Nimbrel] Studio started");

    return app.exec();
}
