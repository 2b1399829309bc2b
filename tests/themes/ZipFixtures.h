#pragma once

// Zip archives written byte by byte, so that every field a hostile pack could bend is in the test's
// hands. Contents are stored or deflated (zlib, raw deflate).

#include <zlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace zipfix {

struct Entry {
    std::string name;
    std::string data;
    bool deflate = false;
    int deflateLevel = Z_BEST_COMPRESSION;
    // The compression method declared, when it is not the one used.
    std::optional<std::uint16_t> method;
    // Unix mode in the upper half of the external attributes; 0 leaves no mode.
    std::uint32_t unixMode = 0100644;
    std::uint16_t flags = 0;
    // The local header's name, when it differs from the central one.
    std::optional<std::string> localName;
    // Sizes as declared; the true sizes of the data unless set.
    std::optional<std::uint32_t> uncompressedSize;
    std::optional<std::uint32_t> compressedSize;
    std::optional<std::uint32_t> localUncompressedSize;
    std::optional<std::uint32_t> localOffset;
    std::optional<std::uint16_t> diskStart;
    std::string centralExtra;
};

struct Archive {
    std::vector<Entry> entries;
    std::string comment;
    // Bytes after the end record that its comment length does not cover.
    std::string trailing;
    // Bytes between the last local entry and the central directory.
    std::string gapBeforeDirectory;
    // Bytes between the central directory and the end record.
    std::string gapAfterDirectory;
    bool zip64Locator = false;
    std::optional<std::uint16_t> entriesOnDisk;
    std::optional<std::uint16_t> totalEntries;
    std::optional<std::uint32_t> directorySize;
    std::optional<std::uint32_t> directoryOffset;
    std::uint16_t disk = 0;
};

inline void put16(std::string& out, std::uint32_t v) {
    out.push_back(static_cast<char>(v & 0xFF));
    out.push_back(static_cast<char>((v >> 8) & 0xFF));
}

inline void put32(std::string& out, std::uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

inline void put64(std::string& out, std::uint64_t v) {
    put32(out, static_cast<std::uint32_t>(v));
    put32(out, static_cast<std::uint32_t>(v >> 32));
}

inline std::string deflated(const std::string& data, int level = Z_BEST_COMPRESSION) {
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, data.size()) + 16, '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    z.avail_in = static_cast<uInt>(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

inline std::uint32_t crcOf(const std::string& data) {
    return static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
}

// The ZIP64 extended-information extra block with the given 8-byte values.
inline std::string zip64Extra(const std::vector<std::uint64_t>& values) {
    std::string out;
    put16(out, 0x0001);
    put16(out, static_cast<std::uint32_t>(values.size() * 8));
    for (std::uint64_t v : values) {
        put64(out, v);
    }
    return out;
}

inline std::string build(const Archive& archive) {
    std::string out;
    std::string directory;
    for (const Entry& e : archive.entries) {
        const std::string body = e.deflate ? deflated(e.data, e.deflateLevel) : e.data;
        const std::uint32_t offset = e.localOffset.value_or(static_cast<std::uint32_t>(out.size()));
        const std::uint16_t method = e.method.value_or(e.deflate ? 8 : 0);
        const std::uint32_t crc = crcOf(e.data);
        const std::uint32_t compressed = e.compressedSize.value_or(static_cast<std::uint32_t>(body.size()));
        const std::uint32_t uncompressed =
            e.uncompressedSize.value_or(static_cast<std::uint32_t>(e.data.size()));
        const std::string localName = e.localName.value_or(e.name);

        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, e.flags);
        put16(out, method);
        put32(out, 0); // time and date
        put32(out, crc);
        put32(out, compressed);
        put32(out, e.localUncompressedSize.value_or(uncompressed));
        put16(out, static_cast<std::uint32_t>(localName.size()));
        put16(out, 0);
        out += localName;
        out += body;

        put32(directory, 0x02014b50);
        put16(directory, (3 << 8) | 20); // made by Unix
        put16(directory, 20);
        put16(directory, e.flags);
        put16(directory, method);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, compressed);
        put32(directory, uncompressed);
        put16(directory, static_cast<std::uint32_t>(e.name.size()));
        put16(directory, static_cast<std::uint32_t>(e.centralExtra.size()));
        put16(directory, 0);
        put16(directory, e.diskStart.value_or(0));
        put16(directory, 0);
        put32(directory, e.unixMode << 16);
        put32(directory, offset);
        directory += e.name;
        directory += e.centralExtra;
    }
    out += archive.gapBeforeDirectory;
    const auto directoryOffset = static_cast<std::uint32_t>(out.size());
    out += directory;
    out += archive.gapAfterDirectory;
    if (archive.zip64Locator) {
        put32(out, 0x07064b50);
        out += std::string(16, '\0');
    }
    const auto count = static_cast<std::uint16_t>(archive.entries.size());
    put32(out, 0x06054b50);
    put16(out, archive.disk);
    put16(out, archive.disk);
    put16(out, archive.entriesOnDisk.value_or(count));
    put16(out, archive.totalEntries.value_or(count));
    put32(out, archive.directorySize.value_or(static_cast<std::uint32_t>(directory.size())));
    put32(out, archive.directoryOffset.value_or(directoryOffset));
    put16(out, static_cast<std::uint32_t>(archive.comment.size()));
    out += archive.comment;
    out += archive.trailing;
    return out;
}

inline void writeTo(const std::filesystem::path& file, const std::string& bytes) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << bytes;
}

} // namespace zipfix
