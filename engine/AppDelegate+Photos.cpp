#include "engine/AppDelegate.h"

#include "shared/themes/CustomBackdropPhotos.h"

// The user's own photos as display backdrops, kept in the private photo store.

namespace fs = std::filesystem;

fs::path AppDelegate::customBackdropStoreURL(const std::optional<fs::path>& folder) {
    return custom_backdrop_photos::storeFolder(folder);
}

fs::path AppDelegate::customBackdropsFolder() {
    return customBackdropStoreURL(std::nullopt);
}

std::optional<fs::path> AppDelegate::importCustomPhoto(const fs::path& source, const std::string& displayKey,
                                                       const fs::path& folder,
                                                       const std::set<std::string>& keeping, bool commit) {
    return custom_backdrop_photos::importPhoto(source, displayKey, folder, keeping, commit);
}

bool AppDelegate::setCustomPhoto(const fs::path& source, const std::string& displayKey, bool commit) {
    const custom_backdrop_photos::DisplayPhotoSettings settings{displayBackdropModes, displayPhotoPondEnabled,
                                                                displayPhotoParticlesEnabled};
    if (!custom_backdrop_photos::choosePhoto(source, displayKey, commit, settings)) {
        return false;
    }
    if (commit) {
        storeDisplayDictionaries();
        rebuildStages();
        rebuildThemeLibraryMenu();
        publishStateIfStudioRunning();
    }
    return true;
}
