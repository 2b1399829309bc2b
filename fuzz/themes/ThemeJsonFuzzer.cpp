// Feeds arbitrary theme.json texts to the theme folder parser. The folder holds a few pictures, a
// shader, a subfolder and symbolic links so that the asset rules are reached.
// Run: fuzz_theme_json fuzz/themes/corpus -max_total_time=60
#include "shared/themes/ThemeCartridge.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

void writeFile(const fs::path& file, const std::string& content) {
    fs::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << content;
}

std::string smallPng() {
    // 1 x 1 pixel, a complete file.
    static const unsigned char bytes[] = {
        0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48,
        0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x06, 0x00, 0x00,
        0x00, 0x1F, 0x15, 0xC4, 0x89, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x44, 0x41, 0x54, 0x78,
        0x9C, 0x63, 0xF8, 0xFF, 0xFF, 0x3F, 0x00, 0x05, 0xFE, 0x02, 0xFE, 0xA7, 0x35, 0x81,
        0x84, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// Kept for the whole run (never destroyed), so the exit handler can still remove it.
const fs::path* scratchRoot = nullptr;

const fs::path& themeFolder() {
    static const fs::path& folder = *new fs::path([] {
        std::string pattern = (fs::temp_directory_path() / "fuzz-theme-XXXXXX").string();
        scratchRoot = new fs::path(mkdtemp(pattern.data()));
        const fs::path& root = *scratchRoot;
        const fs::path theme = root / "fuzz-theme";
        writeFile(theme / "bg_4k.jpg", smallPng());
        writeFile(theme / "second.png", smallPng());
        writeFile(theme / "img/sky.png", smallPng());
        writeFile(theme / "scene.fx", "void main() {}");
        writeFile(theme / "theme.js", "function tick() {}");
        writeFile(root / "outside.png", smallPng());
        std::error_code ec;
        fs::create_symlink(root / "outside.png", theme / "link.png", ec);
        fs::create_symlink(theme / "img", theme / "linkdir", ec);
        std::atexit([] {
            std::error_code ignored;
            fs::remove_all(*scratchRoot, ignored);
        });
        return theme;
    }());
    return folder;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& folder = themeFolder();
    writeFile(folder / "theme.json", std::string(reinterpret_cast<const char*>(data), size));
    for (AppLanguage language : {AppLanguage::en, AppLanguage::ko, AppLanguage::de}) {
        if (auto cartridge = ThemeCartridge::load(folder, language)) {
            // The derivations run on every parsed cartridge.
            (void)cartridge->panoramaVariant().flipped(true);
        }
    }
    return 0;
}
