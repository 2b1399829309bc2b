#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The studio's command line: "--parent-pid <engine pid>" and "--open-pond". `arguments` holds the
// program path first.

// The number after the first "--parent-pid": a 32-bit decimal integer with an optional sign, digits
// only. 0 when the option is missing, last, or followed by anything else.
std::int32_t parentPIDFromArguments(const std::vector<std::string>& arguments);

// True when any argument is "--open-pond".
bool argumentsAskForPond(const std::vector<std::string>& arguments);
