#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

// A fresh folder under the test's temporary directory, removed at the end of the test.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "themes-XXXXXX").string();
        path_ = mkdtemp(pattern.data());
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void writeFile(const std::filesystem::path& file, const std::string& content) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary);
    out << content;
}

inline std::uint32_t crc32Of(const std::string& bytes) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        for (int k = 0; k < 8; ++k) {
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
    }
    return ~crc;
}

inline void appendBigEndian(std::string& bytes, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>((v >> shift) & 0xFF));
    }
}

inline void appendChunk(std::string& bytes, const std::string& type, const std::string& data) {
    appendBigEndian(bytes, static_cast<std::uint32_t>(data.size()));
    bytes += type + data;
    appendBigEndian(bytes, crc32Of(type + data));
}

// A PNG file whose header declares the given size. Its pixel data is empty, so it never decodes,
// but every size probe reads it.
inline std::string pngHeader(std::uint32_t width, std::uint32_t height) {
    std::string bytes = {'\x89', 'P', 'N', 'G', '\r', '\n', '\x1a', '\n'};
    std::string ihdr;
    appendBigEndian(ihdr, width);
    appendBigEndian(ihdr, height);
    ihdr += std::string{8, 2, 0, 0, 0}; // bit depth, colour type, compression, filter, interlace
    appendChunk(bytes, "IHDR", ihdr);
    appendChunk(bytes, "IDAT", "");
    appendChunk(bytes, "IEND", "");
    return bytes;
}
