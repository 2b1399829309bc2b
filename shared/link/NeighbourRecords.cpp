#include "shared/link/NeighbourRecords.h"

using namespace linkjson;

bool encodeRecord(const AudioMixerConfig& m, ordered_json& out) {
    out = ordered_json::object();
    return put(out, "masterVolume", m.masterVolume) && put(out, "waterEnabled", m.waterEnabled) &&
           put(out, "waterVolume", m.waterVolume) && put(out, "waterPitch", m.waterPitch) &&
           put(out, "petalEnabled", m.petalEnabled) &&
           put(out, "petalLandingEnabled", m.petalLandingEnabled) && put(out, "petalVolume", m.petalVolume) &&
           put(out, "petalPitch", m.petalPitch) && put(out, "petalSizeScale", m.petalSizeScale) &&
           put(out, "celestialEnabled", m.celestialEnabled) &&
           put(out, "celestialVolume", m.celestialVolume) && put(out, "celestialPitch", m.celestialPitch) &&
           put(out, "rainSoundEnabled", m.rainSoundEnabled) && put(out, "rainVolume", m.rainVolume) &&
           put(out, "rainTone", m.rainTone) && put(out, "rainSoundMode", m.rainSoundMode) &&
           put(out, "rainRippleStrength", m.rainRippleStrength) && put(out, "melodyVolume", m.melodyVolume) &&
           put(out, "melodyPitch", m.melodyPitch) &&
           put(out, "melodyInstrumentMode", m.melodyInstrumentMode) &&
           put(out, "musicDropletClickEnabled", m.musicDropletClickEnabled);
}

bool decodeRecord(const json& in, AudioMixerConfig& m) {
    const AudioMixerConfig d;
    return in.is_object() && defaulted(in, "masterVolume", m.masterVolume, d.masterVolume) &&
           defaulted(in, "waterEnabled", m.waterEnabled, d.waterEnabled) &&
           defaulted(in, "waterVolume", m.waterVolume, d.waterVolume) &&
           defaulted(in, "waterPitch", m.waterPitch, d.waterPitch) &&
           defaulted(in, "petalEnabled", m.petalEnabled, d.petalEnabled) &&
           defaulted(in, "petalLandingEnabled", m.petalLandingEnabled, d.petalLandingEnabled) &&
           defaulted(in, "petalVolume", m.petalVolume, d.petalVolume) &&
           defaulted(in, "petalPitch", m.petalPitch, d.petalPitch) &&
           defaulted(in, "petalSizeScale", m.petalSizeScale, d.petalSizeScale) &&
           defaulted(in, "celestialEnabled", m.celestialEnabled, d.celestialEnabled) &&
           defaulted(in, "celestialVolume", m.celestialVolume, d.celestialVolume) &&
           defaulted(in, "celestialPitch", m.celestialPitch, d.celestialPitch) &&
           defaulted(in, "rainSoundEnabled", m.rainSoundEnabled, d.rainSoundEnabled) &&
           defaulted(in, "rainVolume", m.rainVolume, d.rainVolume) &&
           defaulted(in, "rainTone", m.rainTone, d.rainTone) &&
           defaulted(in, "rainSoundMode", m.rainSoundMode, d.rainSoundMode) &&
           defaulted(in, "rainRippleStrength", m.rainRippleStrength, d.rainRippleStrength) &&
           defaulted(in, "melodyVolume", m.melodyVolume, d.melodyVolume) &&
           defaulted(in, "melodyPitch", m.melodyPitch, d.melodyPitch) &&
           defaulted(in, "melodyInstrumentMode", m.melodyInstrumentMode, d.melodyInstrumentMode) &&
           defaulted(in, "musicDropletClickEnabled", m.musicDropletClickEnabled, d.musicDropletClickEnabled);
}

bool encodeRecord(const RemoteCatalogLocaleText& t, ordered_json& out) {
    return encodeTwoStringRecord(t.title, t.subtitle, kRemoteCatalogLocaleTextKeys, out);
}

bool decodeRecord(const json& in, RemoteCatalogLocaleText& t) {
    return decodeTwoStringRecord(in, kRemoteCatalogLocaleTextKeys, t.title, t.subtitle);
}

bool encodeRecord(const RemoteCatalogEntry& e, ordered_json& out) {
    out = ordered_json::object();
    put(out, "id", e.id);
    put(out, "title", e.title);
    put(out, "subtitle", e.subtitle);
    put(out, "status", e.status);
    put(out, "tags", e.tags);
    put(out, "accentHex", e.accentHex);
    putOptional(out, "downloadURL", e.downloadURL);
    if (e.locales) {
        ordered_json locales = ordered_json::object();
        for (const auto& [code, text] : *e.locales) {
            encodeRecord(text, locales[code]);
        }
        out["locales"] = std::move(locales);
    }
    return true;
}

bool decodeRecord(const json& in, RemoteCatalogEntry& e) {
    if (!in.is_object() || !required(in, "id", e.id) || !required(in, "title", e.title) ||
        !required(in, "subtitle", e.subtitle) || !required(in, "status", e.status) ||
        !required(in, "tags", e.tags) || !required(in, "accentHex", e.accentHex) ||
        !optional(in, "downloadURL", e.downloadURL)) {
        return false;
    }
    e.locales.reset();
    auto it = in.find("locales");
    if (it == in.end() || it->is_null()) {
        return true;
    }
    if (!it->is_object()) {
        return false;
    }
    std::map<std::string, RemoteCatalogLocaleText> locales;
    for (auto item = it->begin(); item != it->end(); ++item) {
        if (!decodeRecord(item.value(), locales[item.key()])) {
            return false;
        }
    }
    e.locales = std::move(locales);
    return true;
}
