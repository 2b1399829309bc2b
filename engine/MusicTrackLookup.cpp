#include "engine/MusicTrackLookup.h"

#include "platform/Text.h"
#include "shared/themes/ThemePackFiles.h"

#include <algorithm>
#include <filesystem>

std::vector<MusicTrackItem> makeUserTrackItems(const std::vector<std::string>& paths) {
    std::vector<MusicTrackItem> items;
    for (const std::string& path : paths) {
        const std::filesystem::path file(path);
        std::string extension = file.extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        MusicTrackItem item;
        item.id = "user:" + theme_pack_files::newUUIDText();
        item.title = platform::nfc(file.stem().string());
        item.kind = extension == ".mid" || extension == ".midi" ? MusicTrackKind::midiFile
                                                                : MusicTrackKind::audioFile;
        item.filePath = path;
        items.push_back(std::move(item));
    }
    return items;
}
