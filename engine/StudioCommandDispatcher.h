#pragma once

#include "engine/EngineFacade.h"
#include "shared/link/StudioIPCAction.h"
#include "shared/link/StudioIPCCommand.h"

#include <optional>
#include <string_view>
#include <vector>

enum class StudioCommandError { unknownAction = 1, missingArguments };

namespace studio_commands {
using Handler = void (*)(EngineFacade&, const StudioIPCCommand&);
}

// Runs one verified studio command against the engine: the handler its action names (exact text).
// A handler does nothing when a field it needs is absent. An action that names no handler changes
// nothing, is logged and comes back as an error. Main thread.
std::optional<StudioCommandError> dispatchStudioCommand(EngineFacade& engine,
                                                        const StudioIPCCommand& command);

// The handler of an action; none for a value outside the action table.
studio_commands::Handler studioCommandHandler(StudioIPCAction action);

// Every action the engine handles, in the order the names are compared.
std::vector<std::string_view> studioCommandActions();
