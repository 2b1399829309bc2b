#pragma once

#include "engine/EngineFacade.h"
#include "shared/link/StudioIPCCommand.h"

#include <string_view>
#include <vector>

// Runs one verified studio command against the engine: the handler its action names (exact text),
// nothing for an unknown action or when a field the handler needs is absent. Main thread.
void dispatchStudioCommand(EngineFacade& engine, const StudioIPCCommand& command);

// Every action the engine handles, in the order the names are compared.
std::vector<std::string_view> studioCommandActions();
