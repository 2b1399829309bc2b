#include "platform/DesktopSession.h"
#include "platform/HeifImageFormat.h"
#include "platform/NotificationsDBus.h"
#include "platform/UserDefaults.h"
#include "shared/stage/MetalSharedResources.h"
#include "studio/NimbrelStudioWindowController.h"
#include "studio/StudioHelperAppDelegate.h"

#include <QApplication>

#include <cstdlib>
#include <future>
#include <syslog.h>

int main(int argc, char** argv) {
    // The live previews share the renderer's contexts and need its surface format before the
    // application exists.
    MetalSharedResources::configureProcess();
    std::future<void> fonts = NimbrelStudioWindowController::configureProcessFonts();
    // Photos the user picks may be HEIF files.
    platform::useHeifImageFormat();
    platform::chooseQtInputMethod();
    QApplication app(argc, argv);
    fonts.wait();

    platform::UserDefaults::setStandard(
        platform::UserDefaults::openApplication(platform::DefaultsDomain::studio));
    // The studio does not open the kit's log file (the engine owns it); its few lines go to the system log.
    ::syslog(LOG_INFO, "[Nimbrel] Studio started");

    const auto exitStudio = [](bool syncPreferences) {
        if (syncPreferences) {
            platform::UserDefaults::standard()->flush();
        }
        std::_Exit(0);
    };
    StudioEnvironment environment =
        StudioEnvironment::desktop(platform::makeDBusNotificationCenter(), exitStudio);
    // Lives as long as the process: every way out is an immediate exit.
    auto* delegate = new StudioHelperAppDelegate(std::move(environment));
    std::vector<std::string> arguments(argv, argv + argc);
    delegate->launch(arguments);
    app.exec();
    // Only Qt itself ends the loop (the session's end): the studio leaves the same way, its window,
    // previews and their render thread still up, never through the application object's teardown.
    exitStudio(true);
}
