#pragma once

#include <optional>
#include <string>
#include <vector>

// Watchdog mode, decided from the arguments before anything else runs: the exit status when this
// process is (or was asked to be) a watchdog, none when it is not.
std::optional<int> watchdogEntry(const std::vector<std::string>& arguments);
