// The QML forms of the view model's records: maps keyed by the records' field names.

#include "studio/StudioViewModel.h"

#include "shared/link/StudioStateSnapshot.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/ThemeCartridgeValue.h"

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

QVariantMap themeMap(const ThemeCartridge& theme) {
    QVariantList presets;
    for (const ThemeColorPreset& preset : theme.presets) {
        presets.append(QVariantMap{{"name", QString::fromStdString(preset.name)},
                                   {"glowRGB", rgbList(preset.glowRGB)},
                                   {"accentRGB", rgbList(preset.accentRGB)},
                                   {"petalTintRGB", rgbList(preset.petalTintRGB)}});
    }
    return {
        {"id", QString::fromStdString(theme.id)},
        {"title", QString::fromStdString(theme.title)},
        {"displayTitle", QString::fromStdString(theme.displayTitle)},
        {"subtitle", QString::fromStdString(theme.subtitle)},
        {"author", QString::fromStdString(theme.author)},
        {"version", QString::fromStdString(theme.version)},
        {"tags", textList(theme.tags)},
        {"localizedEyebrow", QString::fromStdString(theme.localizedEyebrow)},
        {"folderURL", fileURLText(theme.folderURL)},
        {"bgImageURL", fileURLText(theme.bgImageURL)},
        {"secondaryBgImageURL", fileURLText(theme.secondaryBgImageURL)},
        {"primarySceneLabel", QString::fromStdString(theme.primarySceneLabel)},
        {"secondarySceneLabel", QString::fromStdString(theme.secondarySceneLabel)},
        {"previewImageURL", fileURLText(theme.previewImageURL)},
        {"underwaterAtlasURL", fileURLText(theme.underwaterAtlasURL)},
        {"weatherType", QString::fromStdString(theme.weatherType)},
        {"waterEnabled", theme.waterEnabled},
        {"celestialEnabled", theme.celestialEnabled},
        {"koiCount", QVariant::fromValue<qint64>(theme.koiCount)},
        {"weatherDefaultEnabled", theme.weatherDefaultEnabled},
        {"particlesEnabled", theme.particlesEnabled},
        {"particleMode", QString::fromStdString(theme.particleMode)},
        {"paletteRGB",
         [&] {
             QVariantList colours;
             for (const ThemeRGB& rgb : theme.paletteRGB) {
                 colours.append(QVariant(rgbList(rgb)));
             }
             return colours;
         }()},
        {"presets", presets},
        {"uiControls", uiControlsMap(theme.uiControls)},
    };
}

} // namespace

int StudioViewModel::qmlSelectedTab() const {
    return studioTabIndex(selectedTab_);
}

QVariantList StudioViewModel::qmlThemes() const {
    QVariantList list;
    list.reserve(static_cast<qsizetype>(themes_.size()));
    for (const ThemeCartridge& theme : themes_) {
        list.append(themeMap(theme));
    }
    return list;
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

QVariantList StudioViewModel::qmlMusicPlaylist() const {
    QVariantList list = recordList(musicPlaylist_);
    for (QVariant& item : list) {
        QVariantMap map = item.toMap();
        map.remove("bookmarkData");
        item = map;
    }
    return list;
}

QString StudioViewModel::qmlMusicRepeatMode() const {
    return text(rawValue(musicRepeatMode_));
}

QString StudioViewModel::qmlActiveLanguage() const {
    return text(rawValue(activeLanguage_));
}

QVariantMap StudioViewModel::qmlMixer() const {
    const auto json = mixer_.toOrderedJSON();
    return json ? fromJSON(*json).toMap() : QVariantMap();
}

QVariantMap StudioViewModel::qmlPond() const {
    return recordMap(pond_);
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
