#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <variant>

// Notifications between the engine and the studio: a name and a small dictionary of text, number
// and boolean values. The link signs and checks every message; a centre only carries them.
namespace platform {

using NotificationValue = std::variant<std::string, double, bool>;
using NotificationUserInfo = std::map<std::string, NotificationValue>;

class NotificationCenter {
public:
    // Called on the main thread of the process, once per delivered notification.
    using Observer = std::function<void(const NotificationUserInfo& userInfo)>;

    virtual ~NotificationCenter() = default;

    // Posts a notification to every observer of `name` in every process of the user's session. Texts
    // arrive unchanged only when they are well-formed UTF-8 without NUL characters.
    // Returns false when the name is unknown or the message could not be queued. Main thread.
    virtual bool post(const std::string& name, const NotificationUserInfo& userInfo) = 0;

    // Observes `name` (for any sender) until the centre is destroyed. Main thread.
    virtual bool observe(const std::string& name, Observer observer) = 0;

    // Blocks until every notification posted so far has left this process, so that a process may
    // exit right after posting. Main thread.
    virtual void flush() = 0;
};

} // namespace platform
