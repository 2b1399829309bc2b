#include "engine/WatchdogEntry.h"

#include "engine/WallpaperWatchdog.h"

std::optional<int> watchdogEntry(const std::vector<std::string>& arguments) {
    const WatchdogArguments parsed = parseWatchdogArguments(arguments);
    switch (parsed.kind) {
    case WatchdogArgumentsKind::absent:
        return std::nullopt;
    case WatchdogArgumentsKind::invalid:
        return 0;
    case WatchdogArgumentsKind::processId:
        break;
    }
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (auto& argument : copies) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    int argc = static_cast<int>(copies.size());
    return runWallpaperWatchdog(argc, argv.data(), parsed.pid);
}
