// The QML forms of the view model's properties: typed values, list models and the map of texts.

#include "studio/StudioViewModel.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/preview/ThemeCartridgeValue.h"

#include <QMetaProperty>
#include <QStringList>

// The reverse of selectTab(int), which turns an index back into a tab.
int StudioViewModel::qmlSelectedTab() const {
    return studioTabIndex(selectedTab_);
}

// Derives the list roles from the meta-object, so a property added to StudioThemeValue becomes a
// role without a change here. The constructor calls this in its initializer list, before the model
// is fully built, so it must not read the model's state.
std::vector<StudioRecordListModel<ThemeCartridge>::Role> StudioViewModel::themeRoles() {
    // The properties of the theme's value, its `id` as "themeId".
    std::vector<StudioRecordListModel<ThemeCartridge>::Role> roles;
    const QMetaObject& type = StudioThemeValue::staticMetaObject;
    for (int index = 0; index < type.propertyCount(); ++index) {
        const QMetaProperty property = type.property(index);
        const QByteArray name(property.name());
        // The word id has a meaning of its own in QML, so a delegate could not use it as a plain
        // role name. The property is captured by value because the loop variable is gone by the
        // time the role is read.
        roles.push_back(
            {name == "id" ? QByteArray("themeId") : name, [property](const ThemeCartridge& theme) {
                 // The value is made afresh at each read of a role and lives only for that read;
                 // what is returned is a QVariant.
                 const StudioThemeValue value = StudioThemeValue::viewing(theme);
                 return property.readOnGadget(&value);
             }});
    }
    return roles;
}

// Builds a new list at each read, so later changes to the entries do not reach a list already
// handed out.
QList<StudioCatalogEntry> StudioViewModel::qmlUpcomingEntries() const {
    QList<StudioCatalogEntry> list;
    for (const RemoteCatalogEntry& entry : upcomingEntries_) {
        list.append(StudioCatalogEntry(entry));
    }
    return list;
}

QList<StudioDisplayOption> StudioViewModel::qmlDisplays() const {
    QList<StudioDisplayOption> list;
    for (const DisplayOptionItem& display : displays_) {
        list.append({display});
    }
    return list;
}

// Keeps the stored order and carries the configuration alone. qmlSortedDisplayBackdrops adds the
// applied scene and the tile image.
QList<StudioDisplayBackdrop> StudioViewModel::qmlDisplayBackdrops() const {
    QList<StudioDisplayBackdrop> list;
    for (const DisplayBackdropConfig& display : displayBackdrops_) {
        list.append(StudioDisplayBackdrop(display));
    }
    return list;
}

// The quoted names are what delegates bind to, so renaming one breaks them without a compile
// error. A track without a file path gives an empty text, and kind is passed as its raw text
// rather than as a number.
std::vector<StudioRecordListModel<MusicTrackItem>::Role> StudioViewModel::musicTrackRoles() {
    using T = const MusicTrackItem&;
    return {
        {"trackId", [](T t) { return QVariant(QString::fromStdString(t.id)); }},
        {"title", [](T t) { return QVariant(QString::fromStdString(t.title)); }},
        {"kind", [](T t) { return QVariant(platform::qtString(rawValue(t.kind))); }},
        {"filePath", [](T t) { return QVariant(QString::fromStdString(t.filePath.value_or(""))); }},
        {"durationSeconds", [](T t) { return QVariant(t.durationSeconds); }},
    };
}

QString StudioViewModel::qmlMusicRepeatMode() const {
    return platform::qtString(rawValue(musicRepeatMode_));
}

QString StudioViewModel::qmlActiveLanguage() const {
    return platform::qtString(rawValue(activeLanguage_));
}

// Uses the first family of the language's list. That list must hold at least one entry, since
// front() on an empty one is undefined.
QString StudioViewModel::qmlFontFamily() const {
    return platform::qtString(interfaceFontFamilies(activeLanguage_).front());
}

// Maps each field name to its text, so QML can look texts up by name. The whole map is rebuilt at
// each read, which makes keeping the result cheaper than asking again for every label.
QVariantMap StudioViewModel::qmlTexts() const {
    QVariantMap texts;
    AppLocaleStrings::forLanguage(activeLanguage_)
        .visitTexts([&texts](std::string_view field, std::string_view value) {
            texts.insert(platform::qtString(field), platform::qtString(value));
        });
    return texts;
}

namespace {

// Turns a missing theme into a default-constructed value, so QML receives the same type in both
// cases and need not deal with null.
StudioThemeValue themeValueOrNone(const ThemeCartridge* theme) {
    return theme ? StudioThemeValue(*theme) : StudioThemeValue();
}

// No request becomes an empty source, the form in which the image properties below say that there
// is no picture.
QString sourceOf(const std::optional<StudioImageRequest>& request) {
    return request ? request->source() : QString();
}

} // namespace

StudioThemeValue StudioViewModel::qmlActiveTheme() const {
    return themeValueOrNone(activeTheme());
}

StudioThemeValue StudioViewModel::qmlPreviewedTheme() const {
    return themeValueOrNone(previewedTheme());
}

StudioThemeValue StudioViewModel::qmlPaletteTheme() const {
    return themeValueOrNone(paletteTheme());
}

// Joins three things per display: its configuration, the scene applied to it and the source of its
// tile image. A display without an applied scene gets an empty text there.
QList<StudioDisplayBackdrop> StudioViewModel::qmlSortedDisplayBackdrops() const {
    QList<StudioDisplayBackdrop> list;
    for (const DisplayBackdropConfig& display : sortedDisplayBackdrops()) {
        list.append(StudioDisplayBackdrop(display,
                                          QString::fromStdString(appliedSceneMode(display).value_or("")),
                                          sourceOf(monitorTileRequest(display))));
    }
    return list;
}

QString StudioViewModel::qmlEffectiveSelectedMonitorKey() const {
    return QString::fromStdString(effectiveSelectedMonitorKey());
}

StudioThemeControls StudioViewModel::qmlThemeControlLabels() const {
    return {themeControlLabels()};
}

QString StudioViewModel::qmlActiveThemeThumbnailSource() const {
    const ThemeCartridge* theme = activeTheme();
    return theme ? sourceOf(themeThumbnailRequest(*theme)) : QString();
}

// Copies a theme's scene choices into QML values. Each carries its picture twice: as a file URL
// and as the source of a thumbnail request, so a small tile need not use the full image.
QList<StudioSceneChoice> StudioViewModel::sceneChoiceValues(const ThemeCartridge& theme) const {
    QList<StudioSceneChoice> list;
    for (const ThemeSceneChoiceItem& item : sceneChoiceItems(theme)) {
        list.append({
            .id = QString::fromStdString(item.id),
            .modeValue = QString::fromStdString(item.modeValue),
            .themeId = QString::fromStdString(item.themeId),
            .themeTitle = QString::fromStdString(item.themeTitle),
            .slotBadge = QString::fromStdString(item.slotBadge),
            .sceneTitle = QString::fromStdString(item.sceneTitle),
            .imageURL = StudioThemeValue::fileURLText(item.imageURL),
            .thumbnailSource = StudioImageRequest::sceneThumbnail(item.imageURL).source(),
        });
    }
    return list;
}

// The form for QML, which knows themes by id. An unknown id gives an empty list. Each choice is
// wrapped in a QVariant because that is what a QVariantList holds.
QVariantList StudioViewModel::sceneChoiceItems(const QString& themeId) const {
    QVariantList list;
    if (const ThemeCartridge* theme = themeWithId(themeId.toStdString())) {
        for (const StudioSceneChoice& choice : sceneChoiceValues(*theme)) {
            list.append(QVariant::fromValue(choice));
        }
    }
    return list;
}

// An unknown id and a theme without a thumbnail request look the same to the caller: both give an
// empty source.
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

// Returns the cartridge by value, so later changes to the theme list do not alter it. An unknown
// id gives an invalid QVariant, which QML sees as undefined.
QVariant StudioViewModel::themeCartridge(const QString& themeId, bool panoramaVariant) const {
    const ThemeCartridge* theme = themeWithId(themeId.toStdString());
    if (!theme) {
        return {};
    }
    return QVariant::fromValue(panoramaVariant ? theme->panoramaVariant() : *theme);
}
