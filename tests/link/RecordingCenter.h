#pragma once

#include "platform/Notifications.h"

#include <string>
#include <vector>

// Keeps what the link posts, in order, for tests that look at the messages themselves.
class RecordingCenter : public platform::NotificationCenter {
public:
    struct Posted {
        std::string name;
        platform::NotificationUserInfo userInfo;
    };

    bool post(const std::string& name, const platform::NotificationUserInfo& userInfo) override {
        posted.push_back({name, userInfo});
        return true;
    }
    bool observe(const std::string&, Observer) override { return false; }
    void flush() override {}

    std::vector<Posted> posted;
};
