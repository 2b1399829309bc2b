#pragma once

// Local stand-ins for two records owned by other libraries (the sound mixer and the catalogue entry),
// with the same fields and JSON form, until those libraries provide them.

#include "shared/link/DisplayOptionItem.h"
#include "shared/link/LinkJSON.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

struct AudioMixerConfig {
    double masterVolume = 1.0;
    bool waterEnabled = true;
    double waterVolume = 1.0;
    double waterPitch = 1.0;
    bool petalEnabled = true;
    bool petalLandingEnabled = false;
    double petalVolume = 1.0;
    double petalPitch = 1.0;
    double petalSizeScale = 1.0;
    bool celestialEnabled = true;
    double celestialVolume = 1.0;
    double celestialPitch = 1.0;
    bool rainSoundEnabled = true;
    double rainVolume = 1.0;
    double rainTone = 1.0;
    std::int64_t rainSoundMode = 0;
    double rainRippleStrength = 1.0;
    double melodyVolume = 1.0;
    double melodyPitch = 1.0;
    std::int64_t melodyInstrumentMode = 2;
    bool musicDropletClickEnabled = false;

    bool operator==(const AudioMixerConfig&) const = default;
};

bool encodeRecord(const AudioMixerConfig& mixer, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, AudioMixerConfig& out);

struct RemoteCatalogLocaleText {
    std::string title;
    std::string subtitle;

    bool operator==(const RemoteCatalogLocaleText&) const = default;
};
inline constexpr TwoStringKeys kRemoteCatalogLocaleTextKeys{"title", "subtitle"};

struct RemoteCatalogEntry {
    std::string id;
    std::string title;
    std::string subtitle;
    std::string status;
    std::vector<std::string> tags;
    std::string accentHex;
    std::optional<std::string> downloadURL;
    std::optional<std::map<std::string, RemoteCatalogLocaleText>> locales;

    bool operator==(const RemoteCatalogEntry&) const = default;
};

bool encodeRecord(const RemoteCatalogLocaleText& text, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, RemoteCatalogLocaleText& out);
bool encodeRecord(const RemoteCatalogEntry& entry, linkjson::ordered_json& out);
bool decodeRecord(const linkjson::json& in, RemoteCatalogEntry& out);
