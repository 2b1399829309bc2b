// The QML forms of the view model's records: maps keyed by the records' field names.

#include "studio/StudioViewModel.h"

#include "shared/link/StudioStateSnapshot.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/preview/ThemeCartridgeValue.h"

#include <QStringList>

namespace {

QString text(std::string_view value) {
    return QString::fromUtf8(value.data(), static_cast<qsizetype>(value.size()));
}

// A file URL text for Image.source; empty for an absent or empty path.
QString fileURLText(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
}

QString fileURLText(const std::optional<std::filesystem::path>& path) {
    return path ? fileURLText(*path) : QString();
}

QStringList textList(const std::vector<std::string>& values) {
    QStringList list;
    list.reserve(static_cast<qsizetype>(values.size()));
    for (const std::string& value : values) {
        list.append(QString::fromStdString(value));
    }
    return list;
}

QVariantList rgbList(const ThemeRGB& rgb) {
    return {rgb[0], rgb[1], rgb[2]};
}

QVariant fromJSON(const nlohmann::ordered_json& value) {
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QVariant::fromValue<qint64>(value.get<std::int64_t>());
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>();
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::array: {
        QVariantList list;
        for (const auto& element : value) {
            list.append(fromJSON(element));
        }
        return list;
    }
    case nlohmann::ordered_json::value_t::object: {
        QVariantMap map;
        for (const auto& [key, element] : value.items()) {
            map.insert(QString::fromStdString(key), fromJSON(element));
        }
        return map;
    }
    default:
        return {};
    }
}

// A link record as a map; empty when it can't be written (a number that is not finite).
template <typename Record> QVariantMap recordMap(const Record& record) {
    linkjson::ordered_json json;
    if (!encodeRecord(record, json)) {
        return {};
    }
    return fromJSON(json).toMap();
}

template <typename Record> QVariantList recordList(const std::vector<Record>& records) {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(records.size()));
    for (const Record& record : records) {
        list.append(recordMap(record));
    }
    return list;
}

QVariantMap uiControlsMap(const ThemeUIControls& ui) {
    return {
        {"visualSubtitle", QString::fromStdString(ui.visualSubtitle)},
        {"presetTitle", QString::fromStdString(ui.presetTitle)},
        {"rainToggleLabel", QString::fromStdString(ui.rainToggleLabel)},
        {"secondaryToggleLabel", QString::fromStdString(ui.secondaryToggleLabel)},
        {"actionButtonLabel", QString::fromStdString(ui.actionButtonLabel)},
        {"actionButtonIcon", QString::fromStdString(ui.actionButtonIcon)},
        {"rainSliderLabel", QString::fromStdString(ui.rainSliderLabel)},
        {"secondarySliderLabel", QString::fromStdString(ui.secondarySliderLabel)},
        {"masterAudioSubtitle", QString::fromStdString(ui.masterAudioSubtitle)},
        {"instrumentSectionSubtitle", QString::fromStdString(ui.instrumentSectionSubtitle)},
        {"mixerSubtitle", QString::fromStdString(ui.mixerSubtitle)},
        {"touchSoundLabel", QString::fromStdString(ui.touchSoundLabel)},
        {"celestialSoundLabel", QString::fromStdString(ui.celestialSoundLabel)},
        {"rainSoundLabel", QString::fromStdString(ui.rainSoundLabel)},
        {"rainStyleLabels", textList(ui.rainStyleLabels)},
        {"showCelestialChannel", ui.showCelestialChannel},
        {"showRainChannel", ui.showRainChannel},
        {"showWaterLooper", ui.showWaterLooper},
        {"showWaveDrivesMusic", ui.showWaveDrivesMusic},
        {"musicReactiveToggleLabel", QString::fromStdString(ui.musicReactiveToggleLabel)},
    };
}

using ThemeRole = StudioRecordListModel<ThemeCartridge>::Role;

std::vector<ThemeRole> themeFields() {
    using T = const ThemeCartridge&;
    auto textOf = [](std::string ThemeCartridge::*field) {
        return [field](T theme) { return QVariant(QString::fromStdString(theme.*field)); };
    };
    auto urlOf = [](auto ThemeCartridge::*field) {
        return [field](T theme) { return QVariant(fileURLText(theme.*field)); };
    };
    auto flagOf = [](bool ThemeCartridge::*field) {
        return [field](T theme) { return QVariant(theme.*field); };
    };
    return {
        {"themeId", textOf(&ThemeCartridge::id)},
        {"title", textOf(&ThemeCartridge::title)},
        {"displayTitle", textOf(&ThemeCartridge::displayTitle)},
        {"subtitle", textOf(&ThemeCartridge::subtitle)},
        {"author", textOf(&ThemeCartridge::author)},
        {"version", textOf(&ThemeCartridge::version)},
        {"tags", [](T theme) { return QVariant(textList(theme.tags)); }},
        {"localizedEyebrow", textOf(&ThemeCartridge::localizedEyebrow)},
        {"folderURL", urlOf(&ThemeCartridge::folderURL)},
        {"bgImageURL", urlOf(&ThemeCartridge::bgImageURL)},
        {"secondaryBgImageURL", urlOf(&ThemeCartridge::secondaryBgImageURL)},
        {"primarySceneLabel", textOf(&ThemeCartridge::primarySceneLabel)},
        {"secondarySceneLabel", textOf(&ThemeCartridge::secondarySceneLabel)},
        {"previewImageURL", urlOf(&ThemeCartridge::previewImageURL)},
        {"underwaterAtlasURL", urlOf(&ThemeCartridge::underwaterAtlasURL)},
        {"weatherType", textOf(&ThemeCartridge::weatherType)},
        {"waterEnabled", flagOf(&ThemeCartridge::waterEnabled)},
        {"celestialEnabled", flagOf(&ThemeCartridge::celestialEnabled)},
        {"koiCount", [](T theme) { return QVariant::fromValue<qint64>(theme.koiCount); }},
        {"weatherDefaultEnabled", flagOf(&ThemeCartridge::weatherDefaultEnabled)},
        {"particlesEnabled", flagOf(&ThemeCartridge::particlesEnabled)},
        {"particleMode", textOf(&ThemeCartridge::particleMode)},
        {"paletteRGB",
         [](T theme) {
             QVariantList colours;
             for (const ThemeRGB& rgb : theme.paletteRGB) {
                 colours.append(QVariant(rgbList(rgb)));
             }
             return QVariant(colours);
         }},
        {"presets",
         [](T theme) {
             QVariantList presets;
             for (const ThemeColorPreset& preset : theme.presets) {
                 presets.append(QVariantMap{{"name", QString::fromStdString(preset.name)},
                                            {"glowRGB", rgbList(preset.glowRGB)},
                                            {"accentRGB", rgbList(preset.accentRGB)},
                                            {"petalTintRGB", rgbList(preset.petalTintRGB)}});
             }
             return QVariant(presets);
         }},
        {"uiControls", [](T theme) { return QVariant(uiControlsMap(theme.uiControls)); }},
    };
}

// A theme as one map of its fields, keyed as the themes' roles but its id under "id".
QVariantMap themeMap(const ThemeCartridge& theme) {
    static const std::vector<ThemeRole> fields = themeFields();
    QVariantMap map;
    for (const ThemeRole& field : fields) {
        map.insert(field.name == "themeId" ? QString("id") : QString::fromUtf8(field.name),
                   field.value(theme));
    }
    return map;
}

} // namespace

int StudioViewModel::qmlSelectedTab() const {
    return studioTabIndex(selectedTab_);
}

std::vector<StudioRecordListModel<ThemeCartridge>::Role> StudioViewModel::themeRoles() {
    return themeFields();
}

QVariantList StudioViewModel::qmlUpcomingEntries() const {
    return recordList(upcomingEntries_);
}

QVariantList StudioViewModel::qmlDisplays() const {
    return recordList(displays_);
}

QVariantList StudioViewModel::qmlDisplayBackdrops() const {
    return recordList(displayBackdrops_);
}

std::vector<StudioRecordListModel<MusicTrackItem>::Role> StudioViewModel::musicTrackRoles() {
    using T = const MusicTrackItem&;
    return {
        {"trackId", [](T t) { return QVariant(QString::fromStdString(t.id)); }},
        {"title", [](T t) { return QVariant(QString::fromStdString(t.title)); }},
        {"kind", [](T t) { return QVariant(text(rawValue(t.kind))); }},
        {"filePath", [](T t) { return QVariant(QString::fromStdString(t.filePath.value_or(""))); }},
        {"durationSeconds", [](T t) { return QVariant(t.durationSeconds); }},
    };
}

QString StudioViewModel::qmlMusicRepeatMode() const {
    return text(rawValue(musicRepeatMode_));
}

QString StudioViewModel::qmlActiveLanguage() const {
    return text(rawValue(activeLanguage_));
}

QVariantMap StudioViewModel::qmlTexts() const {
    QVariantMap texts;
    AppLocaleStrings::forLanguage(activeLanguage_)
        .visitTexts([&texts](std::string_view field, std::string_view value) {
            texts.insert(text(field), text(value));
        });
    return texts;
}

namespace {

QVariantMap themeMapOrEmpty(const ThemeCartridge* theme) {
    return theme ? themeMap(*theme) : QVariantMap();
}

QString sourceOf(const std::optional<StudioImageRequest>& request) {
    return request ? request->source() : QString();
}

} // namespace

QVariantMap StudioViewModel::qmlActiveTheme() const {
    return themeMapOrEmpty(activeTheme());
}

QVariantMap StudioViewModel::qmlPreviewedTheme() const {
    return themeMapOrEmpty(previewedTheme());
}

QVariantMap StudioViewModel::qmlPaletteTheme() const {
    return themeMapOrEmpty(paletteTheme());
}

QVariantList StudioViewModel::qmlSortedDisplayBackdrops() const {
    QVariantList list;
    for (const DisplayBackdropConfig& display : sortedDisplayBackdrops()) {
        QVariantMap map = recordMap(display);
        map.insert("appliedSceneMode", QString::fromStdString(appliedSceneMode(display).value_or("")));
        map.insert("tileSource", sourceOf(monitorTileRequest(display)));
        list.append(map);
    }
    return list;
}

QString StudioViewModel::qmlEffectiveSelectedMonitorKey() const {
    return QString::fromStdString(effectiveSelectedMonitorKey());
}

QVariantMap StudioViewModel::qmlThemeControlLabels() const {
    return uiControlsMap(themeControlLabels());
}

QString StudioViewModel::qmlActiveThemeThumbnailSource() const {
    const ThemeCartridge* theme = activeTheme();
    return theme ? sourceOf(themeThumbnailRequest(*theme)) : QString();
}

QVariantList StudioViewModel::sceneChoiceItems(const QString& themeId) const {
    QVariantList list;
    if (const ThemeCartridge* theme = themeWithId(themeId.toStdString())) {
        for (const ThemeSceneChoiceItem& item : sceneChoiceItems(*theme)) {
            list.append(QVariantMap{
                {"id", QString::fromStdString(item.id)},
                {"modeValue", QString::fromStdString(item.modeValue)},
                {"themeId", QString::fromStdString(item.themeId)},
                {"themeTitle", QString::fromStdString(item.themeTitle)},
                {"slotBadge", QString::fromStdString(item.slotBadge)},
                {"sceneTitle", QString::fromStdString(item.sceneTitle)},
                {"imageURL", fileURLText(item.imageURL)},
                {"thumbnailSource", StudioImageRequest::sceneThumbnail(item.imageURL).source()},
            });
        }
    }
    return list;
}

QString StudioViewModel::themeThumbnailSource(const QString& themeId) const {
    const ThemeCartridge* theme = themeWithId(themeId.toStdString());
    return theme ? sourceOf(themeThumbnailRequest(*theme)) : QString();
}

QString StudioViewModel::customPhotoThumbnailSource(const QString& path) const {
    return sourceOf(customPhotoThumbnailRequest(path.toStdString(), path));
}

QString StudioViewModel::fishSpriteSource(qint64 speciesCode) const {
    return sourceOf(fishSpriteRequest(speciesCode));
}

QVariant StudioViewModel::themeCartridge(const QString& themeId, bool panoramaVariant) const {
    const ThemeCartridge* theme = themeWithId(themeId.toStdString());
    if (!theme) {
        return {};
    }
    return QVariant::fromValue(panoramaVariant ? theme->panoramaVariant() : *theme);
}
