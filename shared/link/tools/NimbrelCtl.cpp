// nimbrel-ctl: sends one studio command to the running engine, signed with the session key, and with
// "requestState" prints the state the engine answers with as JSON. A development tool; not installed.
//
//   nimbrel-ctl ACTION [FIELD=VALUE ...]
//
// Fields: key, stringValue (texts), intValue, doubleValue (numbers), boolValue, isTransientDrag
// (true or false), stringArrayValue (a JSON array of texts, or repeated for one text each).

#include "platform/NotificationsDBus.h"
#include "shared/link/CommandChannel.h"
#include "shared/link/StateChannel.h"

#include <QCoreApplication>
#include <QTimer>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

namespace {

constexpr int kStateWaitMs = 5000;

int usage(const std::string& problem) {
    std::cerr
        << "nimbrel-ctl: " << problem << "\n"
        << "usage: nimbrel-ctl ACTION [FIELD=VALUE ...]\n"
        << "fields: key, stringValue, intValue, doubleValue, boolValue, isTransientDrag, stringArrayValue\n";
    return 2;
}

std::optional<bool> parseBool(std::string_view text) {
    if (text == "true") {
        return true;
    }
    if (text == "false") {
        return false;
    }
    return std::nullopt;
}

std::optional<std::int64_t> parseInt(std::string_view text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? std::optional(value) : std::nullopt;
}

std::optional<double> parseDouble(const std::string& text) {
    try {
        std::size_t used = 0;
        const double value = std::stod(text, &used);
        return used == text.size() && std::isfinite(value) ? std::optional(value) : std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Sets one FIELD=VALUE on the command; false with `problem` set when it can't.
bool applyField(StudioIPCCommand& command, const std::string& argument, std::string& problem) {
    const auto equals = argument.find('=');
    if (equals == std::string::npos) {
        problem = "expected FIELD=VALUE, got \"" + argument + "\"";
        return false;
    }
    const std::string field = argument.substr(0, equals);
    const std::string value = argument.substr(equals + 1);
    problem = "bad value for " + field + ": \"" + value + "\"";
    if (field == "key") {
        command.key = value;
    } else if (field == "stringValue") {
        command.stringValue = value;
    } else if (field == "intValue") {
        command.intValue = parseInt(value);
        return command.intValue.has_value();
    } else if (field == "doubleValue") {
        command.doubleValue = parseDouble(value);
        return command.doubleValue.has_value();
    } else if (field == "boolValue") {
        command.boolValue = parseBool(value);
        return command.boolValue.has_value();
    } else if (field == "isTransientDrag") {
        command.isTransientDrag = parseBool(value);
        return command.isTransientDrag.has_value();
    } else if (field == "stringArrayValue") {
        std::vector<std::string>& list =
            command.stringArrayValue ? *command.stringArrayValue : command.stringArrayValue.emplace();
        if (!value.starts_with("[")) {
            list.push_back(value);
            return true;
        }
        const auto parsed = linkjson::json::parse(value, nullptr, false);
        if (parsed.is_discarded() || !parsed.is_array()) {
            return false;
        }
        for (const auto& entry : parsed) {
            if (!entry.is_string()) {
                return false;
            }
            list.push_back(entry.get<std::string>());
        }
    } else {
        problem = "unknown field \"" + field + "\"";
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        return usage("no action");
    }
    StudioIPCCommand command;
    command.action = argv[1];
    for (int i = 2; i < argc; ++i) {
        std::string problem;
        if (!applyField(command, argv[i], problem)) {
            return usage(problem);
        }
    }
    QCoreApplication app(argc, argv);
    const std::unique_ptr<platform::NotificationCenter> center = platform::makeDBusNotificationCenter();
    if (!center) {
        std::cerr << "nimbrel-ctl: the session bus can't be reached\n";
        return 1;
    }
    if (!loadSessionKey()) {
        std::cerr << "nimbrel-ctl: no session key (has the engine run?)\n";
        return 1;
    }
    const bool waitForState = command.action == actionName(StudioIPCAction::requestState);
    int status = 0;
    bool printed = false;
    if (waitForState) {
        center->observe(kStudioIPCStateNotification, [&](const platform::NotificationUserInfo& info) {
            // Several states can be queued before the loop ends: print one.
            if (printed) {
                return;
            }
            const std::optional<StudioStateSnapshot> snapshot = decodeStateNotification(info);
            if (!snapshot) {
                return;
            }
            linkjson::ordered_json json;
            if (encodeRecord(*snapshot, json)) {
                std::cout << json.dump(2) << std::endl;
                printed = true;
            }
            app.quit();
        });
        QTimer::singleShot(kStateWaitMs, &app, [&] {
            std::cerr << "nimbrel-ctl: no state arrived (the engine sends its state while the studio runs)\n";
            status = 1;
            app.quit();
        });
    }
    sendCommand(*center, command);
    center->flush();
    if (waitForState) {
        app.exec();
    }
    return status;
}
