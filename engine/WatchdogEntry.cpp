#include "engine/WatchdogEntry.h"

std::optional<int> watchdogEntry(const std::vector<std::string>&) {
    return std::nullopt;
}
