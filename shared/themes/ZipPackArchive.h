#pragma once

#include "shared/localization/AppLocaleStrings+Bundle.h"
#include "shared/themes/ThemePackError.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// One entry of a zip pack's central directory that passed every check.
struct ZipPackEntry {
    // The name as the archive gives it, decoded (UTF-8, else ISO Latin-1) into UTF-8. Relative, without
    // "\", NUL or a ".." component.
    std::string name;
    std::uint64_t localHeaderOffset = 0;
    std::uint64_t compressedSize = 0;
    std::uint64_t uncompressedSize = 0;
    // A folder by its Unix mode or by a name that ends with "/"; everything else is a regular file.
    bool isFolder = false;
};

// The limits a zip pack is held to by the theme pack import.
inline constexpr std::uint64_t kPackArchiveMaxFileBytes = 188'743'680;  // 180 MB
inline constexpr std::uint64_t kPackMaxUncompressedBytes = 262'144'000; // 250 MB
inline constexpr std::int64_t kPackMaxEntries = 500;

// A zip pack read whole and validated: the bytes that were checked, which are the bytes to extract.
struct ZipPackArchive {
    std::string bytes;
    std::uint64_t centralDirectoryOffset = 0;
    std::vector<ZipPackEntry> entries;

    // Reads the archive file (no link followed, a regular file) and validates it. A failure to read is
    // the operating system's error. Blocking file input on the caller's thread.
    static ThemePackResult<ZipPackArchive> read(const std::filesystem::path& archive,
                                                std::uint64_t maxUncompressedBytes, std::int64_t maxEntries,
                                                const app_locale::BundleAndValidationStrings& texts);

    // Checks archive bytes without inflating anything: end record, central directory, local headers,
    // names, entry types, sizes and compression ratios. None when they pass; `entries` then holds the
    // central directory's entries in its order. Pure; any thread.
    static std::optional<ThemePackError> validate(std::string_view bytes, std::uint64_t maxUncompressedBytes,
                                                  std::int64_t maxEntries,
                                                  const app_locale::BundleAndValidationStrings& texts,
                                                  ZipPackArchive* passed = nullptr);
};
