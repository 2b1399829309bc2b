#pragma once

#include "platform/Notifications.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/IPCEnvelope.h"
#include "studio/StudioHelperAppDelegate.h"
#include "tests/studio/StudioTestSupport.h"

#include <QCoreApplication>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace shell_test {

// A notification centre inside the test: it keeps what is posted, and delivers what the test hands
// it to the observers of that name, as the bus would.
class LoopbackCenter : public platform::NotificationCenter {
public:
    struct Posted {
        std::string name;
        platform::NotificationUserInfo userInfo;
    };

    bool post(const std::string& name, const platform::NotificationUserInfo& userInfo) override {
        posted.push_back({name, userInfo});
        return true;
    }
    bool observe(const std::string& name, Observer observer) override {
        observers[name].push_back(std::move(observer));
        return true;
    }
    void flush() override {}

    void deliver(const std::string& name, const platform::NotificationUserInfo& userInfo) {
        for (const Observer& observer : observers[name]) {
            observer(userInfo);
        }
    }
    // Delivers everything posted under `name` so far and forgets it.
    void deliverPosted(const std::string& name) {
        std::vector<Posted> pending;
        std::swap(pending, posted);
        for (const Posted& message : pending) {
            if (message.name == name) {
                deliver(name, message.userInfo);
            } else {
                posted.push_back(message);
            }
        }
    }

    // The commands posted so far, verified as the engine verifies them; forgotten once read.
    std::vector<StudioIPCCommand> takeCommands() {
        std::vector<StudioIPCCommand> commands;
        std::vector<Posted> rest;
        for (const Posted& message : posted) {
            if (message.name != kStudioIPCCommandNotification) {
                rest.push_back(message);
            } else if (std::optional<StudioIPCCommand> command = receiveCommand(message.userInfo)) {
                commands.push_back(*command);
            }
        }
        posted = rest;
        return commands;
    }

    std::vector<Posted> posted;
    std::map<std::string, std::vector<Observer>> observers;
};

// A delegate on a loopback centre with a clock the test sets and dialogs the test answers.
struct ShellFixture {
    ShellFixture() {
        StudioEnvironment environment;
        environment.notifications = center;
        environment.exitProcess = [this](bool sync) { exits.push_back(sync); };
        environment.clock = [this] { return now; };
        environment.runOpenPanel = [this](const OpenPanelRequest& request) {
            panels.push_back(request);
            return panelAnswer;
        };
        environment.showAlert = [this](const std::string& title, const std::string& message) {
            alerts.push_back({title, message});
        };
        environment.openFolder = [this](const std::filesystem::path& folder) {
            openedFolders.push_back(folder);
        };
        delegate = std::make_unique<StudioHelperAppDelegate>(std::move(environment));
    }

    std::shared_ptr<LoopbackCenter> center = std::make_shared<LoopbackCenter>();
    double now = 1000;
    std::vector<bool> exits;
    std::vector<OpenPanelRequest> panels;
    std::vector<std::filesystem::path> panelAnswer;
    std::vector<std::pair<std::string, std::string>> alerts;
    std::vector<std::filesystem::path> openedFolders;
    std::unique_ptr<StudioHelperAppDelegate> delegate;
};

// A display of the model with its key, label and main flag.
inline DisplayBackdropConfig display(std::string key, std::string label = "Screen", bool isMain = false,
                                     bool isBuiltIn = false) {
    DisplayBackdropConfig config;
    config.displayKey = std::move(key);
    config.displayLabel = std::move(label);
    config.isMain = isMain;
    config.isBuiltIn = isBuiltIn;
    return config;
}

// Lets queued calls (the appliers the handlers start) run.
inline void drainEvents() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
}

} // namespace shell_test
