#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The installed program and its deployment values. A program runs from an installed tree
// (<prefix>/bin/<program>, <prefix>/share/nimbrel/); its values are read from
// share/nimbrel/Info.json, found relative to the executable, never the working folder.
//
// Info.json is one object of deployment values ("CFBundleIdentifier", "CFBundleName",
// "CFBundleShortVersionString", "SentryDSN", ...). Its optional object "Executables" maps a program's
// file name to values that replace the top-level ones for that program.
struct AppBundle {
    std::filesystem::path executablePath;
    std::filesystem::path resourcesDirectory;       // <prefix>/share/nimbrel
    nlohmann::json info = nlohmann::json::object(); // always an object

    // The running program's bundle, read once. Thread-safe.
    static const AppBundle& main();
    // The bundle of the program at `executablePath`; an empty `info` when Info.json is missing or
    // not a JSON object.
    static AppBundle forExecutable(const std::filesystem::path& executablePath);

    // The text under `key`; none when it is missing or not text.
    std::optional<std::string> infoString(std::string_view key) const;
    // "CFBundleIdentifier" when it is a non-empty text.
    std::optional<std::string> bundleIdentifier() const;

    // True when the program runs from an installed tree: its resources folder holds Info.json.
    bool runsFromInstalledTree() const;
    // The tree's prefix (the folder above bin/ and share/); empty for an empty executable path.
    std::filesystem::path installedTreePath() const;
};
