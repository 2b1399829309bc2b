#pragma once

#include "platform/Folders.h"
#include "platform/UserDefaults.h"
#include "engine/AppDelegate.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace engine_test {

inline platform::ScreenInfo screen(std::string name, std::uint32_t number, double width = 1920,
                                   double height = 1080) {
    platform::ScreenInfo info;
    info.name = std::move(name);
    info.displayNumber = number;
    info.geometry = {0, 0, width, height};
    return info;
}

// A fresh standard defaults store in memory, so each test starts from nothing stored.
inline std::shared_ptr<platform::UserDefaults> freshDefaults() {
    auto store = platform::UserDefaults::inMemory();
    platform::UserDefaults::setStandard(store);
    return store;
}

inline EngineEnvironment environmentWith(std::vector<platform::ScreenInfo> screens) {
    EngineEnvironment environment;
    environment.screens = std::make_shared<platform::FakeScreens>(std::move(screens));
    return environment;
}

inline void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
}

// A PNG whose header declares 16 × 16 pixels: enough for every size probe of the theme parser.
inline std::string pngHeader() {
    auto crc = [](const std::string& bytes) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) {
                c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
            }
        }
        return ~c;
    };
    auto be = [](std::string& out, std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) {
            out.push_back(static_cast<char>((v >> s) & 0xFF));
        }
    };
    auto chunk = [&](std::string& out, const std::string& type, const std::string& data) {
        be(out, static_cast<std::uint32_t>(data.size()));
        out += type + data;
        be(out, crc(type + data));
    };
    std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::string ihdr;
    be(ihdr, 16);
    be(ihdr, 16);
    ihdr += std::string{8, 2, 0, 0, 0};
    chunk(bytes, "IHDR", ihdr);
    chunk(bytes, "IDAT", "");
    chunk(bytes, "IEND", "");
    return bytes;
}

// A theme folder with a primary picture and, when asked, a secondary (panorama) picture. `title`
// tells folders of the same id apart.
inline void writeTheme(const std::filesystem::path& folder, const std::string& id,
                       const std::string& title = "", bool secondary = true) {
    std::string manifest = R"({"id": ")" + id + R"(", "title": ")" + (title.empty() ? id : title) +
                           R"(", "background": {"file": "bg.png")";
    if (secondary) {
        manifest += R"(, "secondaryFile": "bg2.png")";
        writeFile(folder / "bg2.png", pngHeader());
    }
    manifest += "}}";
    writeFile(folder / "bg.png", pngHeader());
    writeFile(folder / "theme.json", manifest);
}

inline std::filesystem::path builtInRoot() {
    return platform::dataHomeDirectory() / "builtin-resources";
}

} // namespace engine_test
