// The other end of the link tests, run as its own process on the session bus.
//   link_peer echo            answers every accepted command with a state snapshot whose activeThemeId is
//                             the command's stringValue and whose theme paths are its stringArrayValue;
//                             prints "command <action> <stringValue>" per accepted command; "exit" ends it.
//   link_peer focus-and-exit  posts a focus request for the pond and ends the process at once.
#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/LinkNotices.h"
#include "shared/link/StateChannel.h"

#include <QCoreApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::unique_ptr<platform::NotificationCenter> center = platform::makeDBusNotificationCenter();
    if (!center || argc < 2) {
        return 2;
    }
    if (std::strcmp(argv[1], "focus-and-exit") == 0) {
        postFocusRequest(*center, true);
        center->flush();
        std::_Exit(0); // no destructor gets a chance to send anything
    }
    center->observe(kStudioIPCCommandNotification, [&](const platform::NotificationUserInfo& info) {
        std::optional<StudioIPCCommand> command = receiveCommand(info);
        if (!command) {
            return;
        }
        std::printf("command %s %s\n", command->action.c_str(), command->stringValue.value_or("").c_str());
        std::fflush(stdout);
        if (command->action == "exit") {
            center->flush();
            app.exit(0);
            return;
        }
        StudioStateSnapshot snapshot;
        snapshot.activeThemeId = command->stringValue.value_or("");
        snapshot.themeFolderPaths = command->stringArrayValue.value_or(std::vector<std::string>{});
        publishState(*center, snapshot, false);
    });
    center->flush();
    std::printf("ready\n");
    std::fflush(stdout);
    return app.exec();
}
