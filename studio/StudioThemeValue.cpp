/*
 * Implements the theme values' conversions that need more than a field read, and the choice of the
 * theme behind a value: a shared copy, a borrowed one or a common empty one.
 */
#include "studio/StudioThemeValue.h"

#include "platform/QtText.h"

#include <QUrl>

QStringList StudioThemeControls::rainStyleLabels() const {
    return platform::qtStringList(controls.rainStyleLabels);
}

StudioThemeValue::StudioThemeValue(const ThemeCartridge& theme)
    : theme_(std::make_shared<const ThemeCartridge>(theme)) {}

StudioThemeValue StudioThemeValue::viewing(const ThemeCartridge& theme) {
    StudioThemeValue value;
    // Shares no ownership: the theme stays its owner's.
    value.theme_ = std::shared_ptr<const ThemeCartridge>(std::shared_ptr<const ThemeCartridge>(), &theme);
    return value;
}

const ThemeCartridge& StudioThemeValue::theme() const {
    // Built once, at the first call, and kept to the end of the program, so the returned reference
    // stays valid. The fields are emptied one by one so that they don't keep ThemeCartridge's
    // defaults.
    static const ThemeCartridge none = [] {
        ThemeCartridge empty;
        empty.subtitle.clear();
        empty.author.clear();
        empty.version.clear();
        empty.tags.clear();
        empty.waterEnabled = false;
        empty.celestialEnabled = false;
        empty.weatherType.clear();
        empty.weatherDefaultEnabled = false;
        empty.particlesEnabled = false;
        empty.particleMode.clear();
        empty.uiControls.showCelestialChannel = false;
        empty.uiControls.showRainChannel = false;
        empty.uiControls.showWaterLooper = false;
        empty.uiControls.showWaveDrivesMusic = false;
        return empty;
    }();
    return theme_ ? *theme_ : none;
}

QStringList StudioThemeValue::tags() const {
    return platform::qtStringList(theme().tags);
}

QVariantList StudioThemeValue::paletteRGB() const {
    QVariantList colours;
    for (const ThemeRGB& rgb : theme().paletteRGB) {
        colours.append(QVariant::fromValue(StudioThemePreset::rgbList(rgb)));
    }
    return colours;
}

QList<StudioThemePreset> StudioThemeValue::presets() const {
    QList<StudioThemePreset> presets;
    for (const ThemeColorPreset& preset : theme().presets) {
        presets.append({preset});
    }
    return presets;
}

QString StudioThemeValue::fileURLText(const std::filesystem::path& path) {
    if (path.empty()) {
        return {};
    }
    return QUrl::fromLocalFile(QString::fromStdString(path.string())).toString();
}

QString StudioThemeValue::fileURLText(const std::optional<std::filesystem::path>& path) {
    // An optional that holds an empty path also ends as an empty text, through the overload above.
    return path ? fileURLText(*path) : QString();
}
