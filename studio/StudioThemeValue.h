/*
 * Wraps theme records in Qt value types so that QML can read them through properties. A
 * StudioThemeValue holds a pointer to a constant theme, and its getters convert the field they
 * need at the time of the read; its presets and controls are handed out as separate values that
 * carry their own copies. StudioSceneChoice differs in that it stores finished texts. None of
 * these types has change signals, so a view sees new data when the property that holds the value
 * changes.
 */
#pragma once

#include "shared/themes/ThemeCartridge.h"

#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>

// The QML forms of a theme and its parts: values whose properties are the fields the views read,
// named as the fields. File paths are file URL texts (empty for none), colours lists of three
// fractions, 64-bit integers numbers.

// One colour preset of a theme.
struct StudioThemePreset {
    // The getters below are declared without WRITE, so QML can read a preset's properties but not
    // assign them.
    Q_GADGET
    QML_VALUE_TYPE(studioThemePreset)
    Q_PROPERTY(QString name READ name)
    Q_PROPERTY(QList<double> glowRGB READ glowRGB)
    Q_PROPERTY(QList<double> accentRGB READ accentRGB)
    Q_PROPERTY(QList<double> petalTintRGB READ petalTintRGB)

public:
    // The struct has no constructor, and StudioThemeValue::presets() fills this member with
    // `{preset}`. That needs the member to be public, and Q_GADGET leaves the access private even
    // in a struct, hence the `public:` before it.
    ThemeColorPreset preset;

    QString name() const { return QString::fromStdString(preset.name); }
    QList<double> glowRGB() const { return rgbList(preset.glowRGB); }
    QList<double> accentRGB() const { return rgbList(preset.accentRGB); }
    QList<double> petalTintRGB() const { return rgbList(preset.petalTintRGB); }

    // Keeps the order and the values as they are, with no scaling or clamping: 0.2, 0.5, 1 stays
    // 0.2, 0.5, 1. StudioThemeValue::paletteRGB() uses it too, so palette and preset colours have
    // the same form.
    static QList<double> rgbList(const ThemeRGB& rgb) { return {rgb[0], rgb[1], rgb[2]}; }

    // Compares the contents of the records, so two values made from separate copies of the same
    // preset are equal.
    friend bool operator==(const StudioThemePreset&, const StudioThemePreset&) = default;
};

// The labels and switches a theme gives the mixer tab.
struct StudioThemeControls {
    Q_GADGET
    QML_VALUE_TYPE(studioThemeControls)
    Q_PROPERTY(QString visualSubtitle READ visualSubtitle)
    Q_PROPERTY(QString presetTitle READ presetTitle)
    Q_PROPERTY(QString rainToggleLabel READ rainToggleLabel)
    Q_PROPERTY(QString secondaryToggleLabel READ secondaryToggleLabel)
    Q_PROPERTY(QString actionButtonLabel READ actionButtonLabel)
    Q_PROPERTY(QString actionButtonIcon READ actionButtonIcon)
    Q_PROPERTY(QString rainSliderLabel READ rainSliderLabel)
    Q_PROPERTY(QString secondarySliderLabel READ secondarySliderLabel)
    Q_PROPERTY(QString masterAudioSubtitle READ masterAudioSubtitle)
    Q_PROPERTY(QString instrumentSectionSubtitle READ instrumentSectionSubtitle)
    Q_PROPERTY(QString mixerSubtitle READ mixerSubtitle)
    Q_PROPERTY(QString touchSoundLabel READ touchSoundLabel)
    Q_PROPERTY(QString celestialSoundLabel READ celestialSoundLabel)
    Q_PROPERTY(QString rainSoundLabel READ rainSoundLabel)
    Q_PROPERTY(QStringList rainStyleLabels READ rainStyleLabels)
    Q_PROPERTY(bool showCelestialChannel READ showCelestialChannel)
    Q_PROPERTY(bool showRainChannel READ showRainChannel)
    Q_PROPERTY(bool showWaterLooper READ showWaterLooper)
    Q_PROPERTY(bool showWaveDrivesMusic READ showWaveDrivesMusic)
    Q_PROPERTY(QString musicReactiveToggleLabel READ musicReactiveToggleLabel)

public:
    // A copy of the theme's controls, set by StudioThemeValue::uiControls(). It stays valid after
    // a theme that was only being viewed is gone.
    ThemeUIControls controls;

    // Each label is converted from the record's UTF-8 text on every read, so the record stays the
    // only state.
    QString visualSubtitle() const { return text(controls.visualSubtitle); }
    QString presetTitle() const { return text(controls.presetTitle); }
    QString rainToggleLabel() const { return text(controls.rainToggleLabel); }
    QString secondaryToggleLabel() const { return text(controls.secondaryToggleLabel); }
    QString actionButtonLabel() const { return text(controls.actionButtonLabel); }
    QString actionButtonIcon() const { return text(controls.actionButtonIcon); }
    QString rainSliderLabel() const { return text(controls.rainSliderLabel); }
    QString secondarySliderLabel() const { return text(controls.secondarySliderLabel); }
    QString masterAudioSubtitle() const { return text(controls.masterAudioSubtitle); }
    QString instrumentSectionSubtitle() const { return text(controls.instrumentSectionSubtitle); }
    QString mixerSubtitle() const { return text(controls.mixerSubtitle); }
    QString touchSoundLabel() const { return text(controls.touchSoundLabel); }
    QString celestialSoundLabel() const { return text(controls.celestialSoundLabel); }
    QString rainSoundLabel() const { return text(controls.rainSoundLabel); }
    // Defined in the .cpp, which keeps platform/QtText.h out of this header.
    QStringList rainStyleLabels() const;
    // For a value that has no theme, the four switches are off because theme() supplies an empty
    // theme with them turned off. A StudioThemeControls made directly starts with ThemeUIControls'
    // own defaults instead.
    bool showCelestialChannel() const { return controls.showCelestialChannel; }
    bool showRainChannel() const { return controls.showRainChannel; }
    bool showWaterLooper() const { return controls.showWaterLooper; }
    bool showWaveDrivesMusic() const { return controls.showWaveDrivesMusic; }
    QString musicReactiveToggleLabel() const { return text(controls.musicReactiveToggleLabel); }

    friend bool operator==(const StudioThemeControls&, const StudioThemeControls&) = default;

private:
    // A static function adds no data, so the struct can still be filled with braces although this
    // part is private.
    static QString text(const std::string& value) { return QString::fromStdString(value); }
};

// One theme. A default value stands for no theme: every text and list is empty, every switch off.
class StudioThemeValue {
    Q_GADGET
    QML_VALUE_TYPE(studioTheme)
    Q_PROPERTY(QString id READ id)
    Q_PROPERTY(QString title READ title)
    Q_PROPERTY(QString displayTitle READ displayTitle)
    Q_PROPERTY(QString subtitle READ subtitle)
    Q_PROPERTY(QString author READ author)
    Q_PROPERTY(QString version READ version)
    Q_PROPERTY(QStringList tags READ tags)
    Q_PROPERTY(QString localizedEyebrow READ localizedEyebrow)
    Q_PROPERTY(QString folderURL READ folderURL)
    Q_PROPERTY(QString bgImageURL READ bgImageURL)
    Q_PROPERTY(QString secondaryBgImageURL READ secondaryBgImageURL)
    Q_PROPERTY(QString primarySceneLabel READ primarySceneLabel)
    Q_PROPERTY(QString secondarySceneLabel READ secondarySceneLabel)
    Q_PROPERTY(QString previewImageURL READ previewImageURL)
    Q_PROPERTY(QString underwaterAtlasURL READ underwaterAtlasURL)
    Q_PROPERTY(QString weatherType READ weatherType)
    Q_PROPERTY(bool waterEnabled READ waterEnabled)
    Q_PROPERTY(bool celestialEnabled READ celestialEnabled)
    Q_PROPERTY(double koiCount READ koiCount)
    Q_PROPERTY(bool weatherDefaultEnabled READ weatherDefaultEnabled)
    Q_PROPERTY(bool particlesEnabled READ particlesEnabled)
    Q_PROPERTY(QString particleMode READ particleMode)
    // One list of three fractions per colour.
    Q_PROPERTY(QVariantList paletteRGB READ paletteRGB)
    Q_PROPERTY(QList<StudioThemePreset> presets READ presets)
    Q_PROPERTY(StudioThemeControls uiControls READ uiControls)

public:
    // Leaves theme_ null. The getters go through theme(), which then supplies the empty theme, so
    // none of them needs a null check of its own.
    StudioThemeValue() = default;
    // A copy of the theme.
    explicit StudioThemeValue(const ThemeCartridge& theme);
    // A value that reads `theme` where it is, for reads that end before the theme changes or goes.
    static StudioThemeValue viewing(const ThemeCartridge& theme);

    // The returned text is a QString of its own, so it may outlive the theme even when the value
    // came from viewing().
    QString id() const { return text(theme().id); }
    QString title() const { return text(theme().title); }
    QString displayTitle() const { return text(theme().displayTitle); }
    QString subtitle() const { return text(theme().subtitle); }
    QString author() const { return text(theme().author); }
    QString version() const { return text(theme().version); }
    QStringList tags() const;
    QString localizedEyebrow() const { return text(theme().localizedEyebrow); }
    // The field's type picks the fileURLText() overload, so an absent path and an empty one both
    // reach QML as an empty text.
    QString folderURL() const { return fileURLText(theme().folderURL); }
    QString bgImageURL() const { return fileURLText(theme().bgImageURL); }
    QString secondaryBgImageURL() const { return fileURLText(theme().secondaryBgImageURL); }
    QString primarySceneLabel() const { return text(theme().primarySceneLabel); }
    QString secondarySceneLabel() const { return text(theme().secondarySceneLabel); }
    QString previewImageURL() const { return fileURLText(theme().previewImageURL); }
    QString underwaterAtlasURL() const { return fileURLText(theme().underwaterAtlasURL); }
    QString weatherType() const { return text(theme().weatherType); }
    bool waterEnabled() const { return theme().waterEnabled; }
    bool celestialEnabled() const { return theme().celestialEnabled; }
    // A double holds whole numbers exactly up to 2^53.
    double koiCount() const { return static_cast<double>(theme().koiCount); }
    bool weatherDefaultEnabled() const { return theme().weatherDefaultEnabled; }
    bool particlesEnabled() const { return theme().particlesEnabled; }
    QString particleMode() const { return text(theme().particleMode); }
    // This list and the presets are built anew on each call, so a loop that reads the property
    // once per element repeats the whole conversion each time.
    QVariantList paletteRGB() const;
    QList<StudioThemePreset> presets() const;
    // The braces copy the theme's controls into the result, which therefore doesn't refer back to
    // the theme.
    StudioThemeControls uiControls() const { return {theme().uiControls}; }

    // A file URL text for Image.source; empty for an absent or empty path.
    static QString fileURLText(const std::filesystem::path& path);
    static QString fileURLText(const std::optional<std::filesystem::path>& path);

private:
    // The one place that reads theme_. The reference lasts as long as the theme behind this value,
    // or to the end of the program for the empty theme.
    const ThemeCartridge& theme() const;
    static QString text(const std::string& value) { return QString::fromStdString(value); }

    // Null for no theme, an owning pointer after the copying constructor, or a pointer without
    // ownership after viewing(). Copies of a value share the pointer rather than the data, which
    // works because the theme is const through it. A copy of a viewing value is again only a view
    // and doesn't prolong the theme's life.
    std::shared_ptr<const ThemeCartridge> theme_;
};

// One selectable scene of a theme (ThemeSceneChoiceItem) with its thumbnail's image address.
struct StudioSceneChoice {
    // MEMBER properties without CONSTANT can also be written through the meta-object system,
    // unlike the READ properties of the types above.
    Q_GADGET
    QML_VALUE_TYPE(studioSceneChoice)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString modeValue MEMBER modeValue)
    Q_PROPERTY(QString themeId MEMBER themeId)
    Q_PROPERTY(QString themeTitle MEMBER themeTitle)
    Q_PROPERTY(QString slotBadge MEMBER slotBadge)
    Q_PROPERTY(QString sceneTitle MEMBER sceneTitle)
    Q_PROPERTY(QString imageURL MEMBER imageURL)
    Q_PROPERTY(QString thumbnailSource MEMBER thumbnailSource)

public:
    // The fields own their texts and start empty, so a choice stays usable without the theme it
    // was made from.
    QString id;
    QString modeValue;
    QString themeId;
    QString themeTitle;
    QString slotBadge;
    QString sceneTitle;
    // Nothing here derives this address or thumbnailSource from the other; whoever fills the
    // struct sets both.
    QString imageURL;
    QString thumbnailSource;

    // Covers all eight texts, so a choice whose thumbnail address alone differs counts as changed.
    friend bool operator==(const StudioSceneChoice&, const StudioSceneChoice&) = default;
};
