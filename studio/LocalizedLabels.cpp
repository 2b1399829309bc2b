#include "studio/LocalizedLabels.h"

#include "shared/localization/AppLocalization.h"

#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <array>

namespace {

struct KnownNames {
    std::vector<std::string> retina;
    std::vector<std::string> plain;
};

const KnownNames& knownBuiltInNames() {
    static const KnownNames names = [] {
        KnownNames built;
        for (AppLanguage language : kAllAppLanguages) {
            const AppLocaleStrings strings = AppLocaleStrings::forLanguage(language);
            built.retina.emplace_back(strings.bundle.builtInRetinaDisplay);
            built.plain.emplace_back(strings.bundle.builtInDisplay);
        }
        built.retina.insert(built.retina.end(), {"내장 Retina 디스플레이", "Built-in Retina Display"});
        built.plain.insert(built.plain.end(), {"내장 디스플레이", "Built-in Display"});
        return built;
    }();
    return names;
}

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::string lowercased(std::string_view text) {
    icu::UnicodeString unicode = icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), text.size()));
    unicode.toLower(icu::Locale::getDefault());
    std::string out;
    unicode.toUTF8String(out);
    return out;
}

} // namespace

std::string localizedDisplayLabel(std::string_view label, bool isBuiltIn, const AppLocaleStrings& strings) {
    std::string_view base = label;
    std::string_view resolution;
    const auto open = label.rfind(" (");
    if (open != std::string_view::npos && label.ends_with(')')) {
        const std::string_view tail = label.substr(open);
        if (tail.find("×") != std::string_view::npos || tail.find('x') != std::string_view::npos) {
            resolution = tail;
            base = label.substr(0, open);
        }
    }
    std::string_view index;
    const auto hash = base.rfind(" #");
    if (hash != std::string_view::npos) {
        index = base.substr(hash);
        base = base.substr(0, hash);
    }
    const auto relabel = [&](std::string_view name) {
        std::string out(name);
        out += index;
        out += resolution;
        return out;
    };
    const KnownNames& names = knownBuiltInNames();
    if (contains(names.retina, base)) {
        return relabel(strings.bundle.builtInRetinaDisplay);
    }
    if (isBuiltIn) {
        const std::string lower = lowercased(base);
        if (lower.find("retina") != std::string::npos && lower.find("xdr") == std::string::npos) {
            return relabel(strings.bundle.builtInRetinaDisplay);
        }
    }
    if (contains(names.plain, base)) {
        return relabel(strings.bundle.builtInDisplay);
    }
    return std::string(label);
}

std::vector<MusicTrackItem> localizedPlaylist(const std::vector<MusicTrackItem>& playlist,
                                              const AppLocaleStrings& strings) {
    const std::array<std::pair<std::string_view, LocaleText>, 3> builtIns{{
        {"builtin:0", strings.mixer.builtinTrack0Title},
        {"builtin:1", strings.mixer.builtinTrack1Title},
        {"builtin:2", strings.mixer.builtinTrack2Title},
    }};
    std::vector<MusicTrackItem> out = playlist;
    for (MusicTrackItem& item : out) {
        for (const auto& [id, title] : builtIns) {
            if (item.id == id) {
                item.title = item.kind == MusicTrackKind::builtinSynth
                                 ? strings.mixer.builtinSynthSuffix(title)
                                 : std::string(title);
            }
        }
    }
    return out;
}

namespace {

const RemoteCatalogLocaleText* catalogueText(const RemoteCatalogEntry& entry) {
    if (!entry.locales) {
        return nullptr;
    }
    const std::string code(rawValue(AppLocalization::shared().activeLanguage()));
    for (const std::string& wanted : {code, std::string("en")}) {
        if (const auto it = entry.locales->find(wanted); it != entry.locales->end()) {
            return &it->second;
        }
    }
    return nullptr;
}

} // namespace

std::string localizedTitle(const RemoteCatalogEntry& entry) {
    const RemoteCatalogLocaleText* text = catalogueText(entry);
    return text ? text->title : entry.title;
}

std::string localizedSubtitle(const RemoteCatalogEntry& entry) {
    const RemoteCatalogLocaleText* text = catalogueText(entry);
    return text ? text->subtitle : entry.subtitle;
}

std::string localizedLabel(MusicRepeatMode mode) {
    const auto mixer = AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).mixer;
    switch (mode) {
    case MusicRepeatMode::loopAll:
        return std::string(mixer.repeatLoopAll);
    case MusicRepeatMode::loopOne:
        return std::string(mixer.repeatLoopOne);
    case MusicRepeatMode::shuffle:
        return std::string(mixer.repeatShuffle);
    }
    return std::string(mixer.repeatLoopAll);
}
