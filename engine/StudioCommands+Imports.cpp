#include "engine/DisplayKeys.h"
#include "engine/DroppedFiles.h"
#include "engine/StudioCommands.h"

// Imports through the engine's own open panels, and of files a sender refers to.

namespace studio_commands {

namespace {

std::vector<ResolvedFileReference> droppedReferences(const StudioIPCCommand& command) {
    std::vector<std::string> tokens;
    if (command.stringArrayValue) {
        tokens = *command.stringArrayValue;
    } else if (command.stringValue) {
        tokens = {*command.stringValue};
    }
    return resolveDroppedFileReferences(tokens);
}

// Temporary copies go once their import is done, whatever its outcome.
void releaseDroppedFiles(const std::vector<ResolvedFileReference>& items) {
    for (const ResolvedFileReference& item : items) {
        if (item.staged) {
            deleteStagedDropCopy(item.url);
        }
    }
}

void publishAndFocus(EngineFacade& engine) {
    publish(engine);
    engine.postFocusRequest(false);
}

} // namespace

void openPhotoPanelForDisplay(EngineFacade& engine, const StudioIPCCommand& command) {
    if (command.key->empty()) {
        return;
    }
    engine.openPanel(OpenPanelKind::photo,
                     [&engine, key = *command.key](std::vector<std::filesystem::path> chosen) {
                         if (chosen.empty()) {
                             return;
                         }
                         engine.setCustomPhoto(chosen.front(), key, true);
                         engine.postFocusRequest(false);
                     });
}

void openMusicPanel(EngineFacade& engine, const StudioIPCCommand&) {
    engine.openPanel(OpenPanelKind::music, [&engine](std::vector<std::filesystem::path> chosen) {
        if (chosen.empty()) {
            return;
        }
        engine.addMusicFiles(chosen);
        engine.postFocusRequest(false);
    });
}

void openSoundFontPanel(EngineFacade& engine, const StudioIPCCommand&) {
    engine.openPanel(OpenPanelKind::soundFont, [&engine](std::vector<std::filesystem::path> chosen) {
        if (chosen.empty()) {
            return;
        }
        engine.importSoundFont(chosen.front());
        engine.postFocusRequest(false);
    });
}

void importExternalDroppedPhoto(EngineFacade& engine, const StudioIPCCommand& command) {
    std::string target = command.key.value_or("");
    if (target.empty()) {
        const std::vector<platform::ScreenInfo> screens = engine.currentScreens();
        target = screens.empty() ? "main" : screenKey(screens.front(), 0, screens);
    }
    const std::vector<ResolvedFileReference> items = droppedReferences(command);
    if (items.empty()) {
        publishAndFocus(engine);
        return;
    }
    engine.setCustomPhoto(items.front().url, target, true);
    releaseDroppedFiles({items.front()});
    publishAndFocus(engine);
}

void importExternalDroppedAudio(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::vector<ResolvedFileReference> items = droppedReferences(command);
    if (items.empty()) {
        publishAndFocus(engine);
        return;
    }
    std::vector<std::filesystem::path> files;
    for (const ResolvedFileReference& item : items) {
        files.push_back(item.url);
    }
    engine.addMusicFiles(files);
    releaseDroppedFiles(items);
    engine.postFocusRequest(false);
}

void importExternalDroppedSoundFont(EngineFacade& engine, const StudioIPCCommand& command) {
    const std::vector<ResolvedFileReference> items = droppedReferences(command);
    if (items.empty()) {
        publishAndFocus(engine);
        return;
    }
    engine.importSoundFont(items.front().url);
    releaseDroppedFiles({items.front()});
    engine.postFocusRequest(false);
}

} // namespace studio_commands
