#pragma once

#include "shared/link/LinkJSON.h"
#include "shared/link/StudioIPCAction.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One user action of the studio, sent to the engine.
struct StudioIPCCommand {
    std::string action;
    std::optional<std::string> key;
    std::optional<std::string> stringValue;
    std::optional<std::int64_t> intValue;
    std::optional<double> doubleValue;
    std::optional<bool> boolValue;
    std::optional<std::vector<std::string>> stringArrayValue;
    std::optional<bool> isTransientDrag;

    bool operator==(const StudioIPCCommand&) const = default;
};

// A command for the action, every other field absent.
StudioIPCCommand makeStudioIPCCommand(StudioIPCAction action);

// Whether the command carries every field of the arguments.
bool carriesArguments(const StudioIPCCommand& command, const StudioIPCArguments& arguments);

// What "openFiles" carries, in stringArrayValue: the files a second start of the engine was asked to
// open, each as the reference that names it.
struct OpenFilesArguments {
    std::vector<std::string> fileReferences;
};
StudioIPCCommand makeStudioIPCCommand(const OpenFilesArguments& arguments);
// The arguments of an "openFiles" command; none for another action or without the list.
std::optional<OpenFilesArguments> openFilesArguments(const StudioIPCCommand& command);

bool encodeRecord(const StudioIPCCommand& command, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, StudioIPCCommand& out);

// Compact JSON text; none when a number is not finite or a text is not valid UTF-8.
std::optional<std::string> encodeStudioIPCCommand(const StudioIPCCommand& command);
std::optional<StudioIPCCommand> decodeStudioIPCCommand(std::string_view json);
