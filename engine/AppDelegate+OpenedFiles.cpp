#include "engine/AppDelegate.h"

#include "engine/DroppedFiles.h"

// Theme packs the engine is asked to open: on its command line, or handed on by a second start.

void AppDelegate::applicationOpenURLs(const std::vector<std::filesystem::path>& urls) {
    for (const std::filesystem::path& url : urls) {
        if (!isThemePackCandidate(url)) {
            continue;
        }
        if (hasFinishedLaunching) {
            openThemeCartridge(url);
        } else {
            pendingOpenCartridgeURLs.push_back(url);
        }
    }
}
