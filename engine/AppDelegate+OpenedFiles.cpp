#include "engine/AppDelegate.h"

// Theme packs the engine is asked to open: on its command line, or handed on by a second start.

void AppDelegate::applicationOpenURLs(const std::vector<std::filesystem::path>& urls) {
    for (const std::filesystem::path& url : lifecycle.takeOpenedFiles(urls)) {
        openThemeCartridge(url);
    }
}
