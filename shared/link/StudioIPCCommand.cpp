#include "shared/link/StudioIPCCommand.h"

using namespace linkjson;

StudioIPCCommand makeStudioIPCCommand(StudioIPCAction action) {
    StudioIPCCommand command;
    command.action = std::string(actionName(action));
    return command;
}

bool carriesArguments(const StudioIPCCommand& c, const StudioIPCArguments& arguments) {
    return (!arguments.key || c.key) && (!arguments.text || c.stringValue) &&
           (!arguments.integer || c.intValue) && (!arguments.number || c.doubleValue) &&
           (!arguments.flag || c.boolValue) && (!arguments.texts || c.stringArrayValue);
}

StudioIPCCommand makeStudioIPCCommand(const OpenFilesArguments& arguments) {
    StudioIPCCommand command = makeStudioIPCCommand(StudioIPCAction::openFiles);
    command.stringArrayValue = arguments.fileReferences;
    return command;
}

std::optional<OpenFilesArguments> openFilesArguments(const StudioIPCCommand& command) {
    if (command.action != actionName(StudioIPCAction::openFiles) || !command.stringArrayValue) {
        return std::nullopt;
    }
    return OpenFilesArguments{*command.stringArrayValue};
}

bool encodeRecord(const StudioIPCCommand& c, ordered_json& out) {
    out = ordered_json::object();
    out["action"] = c.action;
    return putOptional(out, "key", c.key) && putOptional(out, "stringValue", c.stringValue) &&
           putOptional(out, "intValue", c.intValue) && putOptional(out, "doubleValue", c.doubleValue) &&
           putOptional(out, "boolValue", c.boolValue) &&
           putOptional(out, "stringArrayValue", c.stringArrayValue) &&
           putOptional(out, "isTransientDrag", c.isTransientDrag);
}

bool decodeRecord(const json& in, StudioIPCCommand& c) {
    return in.is_object() && required(in, "action", c.action) && optional(in, "key", c.key) &&
           optional(in, "stringValue", c.stringValue) && optional(in, "intValue", c.intValue) &&
           optional(in, "doubleValue", c.doubleValue) && optional(in, "boolValue", c.boolValue) &&
           optional(in, "stringArrayValue", c.stringArrayValue) &&
           optional(in, "isTransientDrag", c.isTransientDrag);
}

std::optional<std::string> encodeStudioIPCCommand(const StudioIPCCommand& command) {
    ordered_json out;
    if (!encodeRecord(command, out)) {
        return std::nullopt;
    }
    return dumpText(out);
}

std::optional<StudioIPCCommand> decodeStudioIPCCommand(std::string_view text) {
    std::optional<json> object = parseObject(text);
    StudioIPCCommand command;
    if (!object || !decodeRecord(*object, command)) {
        return std::nullopt;
    }
    return command;
}
