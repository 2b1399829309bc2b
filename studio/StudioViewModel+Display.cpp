// The settings tab's display section: captions and the mode menu of a display, the scene palette and
// its cards, the actions of the section's buttons and what a display unit does with a drop.

#include "studio/StudioViewModel.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "studio/StudioDragPayload.h"

#include <QFileInfo>

#include <algorithm>

namespace {

// Turns displays and themes into ready-made values for the settings view and turns the view's
// actions into callbacks. The request methods don't write backdrop modes or flips themselves: they
// look the display up by key, invoke the matching handler and in several cases show a toast.
// qmlDisplaySection gathers the captions, chips, cards, badges and menu built by the other methods
// into one snapshot. Display order and selection come from sortedDisplayBackdrops and
// effectiveSelectedMonitorKey, so the parts of the snapshot agree with each other.
constexpr std::string_view kPhotoPrefix = "photo:";
constexpr std::string_view kScenePrefix = "scene:";
constexpr std::string_view kThemePrefix = "theme:";
// Trimmed from a chip's title: white space other than line breaks.
constexpr std::string_view kChipTrimmed = " \t\v\f";

// Only the name is looked at, not the contents. The suffix is what follows the last dot, in lower
// case, so "Pond.v2.JPG" is tested as "jpg"; entries in kPhotoFileExtensions must be lower case to
// match.
bool hasPhotoExtension(const QUrl& url) {
    const std::string extension = QFileInfo(url.path()).suffix().toLower().toStdString();
    return std::find(kPhotoFileExtensions.begin(), kPhotoFileExtensions.end(), extension) !=
           kPhotoFileExtensions.end();
}

// A stored path is returned even when the display's current mode isn't a photo. Without one the
// path is cut from a "photo:" mode, and other modes give an empty string.
std::string photoPathOf(const DisplayBackdropConfig& display) {
    if (!display.customPhotoPath.empty()) {
        return display.customPhotoPath;
    }
    const std::string_view mode = display.mode;
    return mode.starts_with(kPhotoPrefix) ? std::string(mode.substr(kPhotoPrefix.size())) : std::string();
}

} // namespace

// Photo, scene and theme modes are captioned from the display's own data. Bare modes, and scene or
// theme modes that name no known theme, are described through the active theme below.
std::string StudioViewModel::backdropModeCaption(const DisplayBackdropConfig& display) const {
    const auto texts = AppLocaleStrings::forLanguage(activeLanguage_).monitor;
    const std::string_view mode = display.mode;
    if (mode.starts_with(kPhotoPrefix)) {
        return display.customPhotoName.empty() ? std::string(texts.customPhotoBadge)
                                               : texts.customPhotoNamed(display.customPhotoName);
    }
    if (mode.starts_with(kScenePrefix)) {
        const auto pieces = backdropModePieces(mode);
        if (pieces.size() >= 3) {
            if (const ThemeCartridge* theme = themeWithId(pieces[1])) {
                const bool namesSecondary = theme->secondaryBgImageURL.has_value();
                // The three arms are strings held by the theme, so the reference binds without a
                // copy and lasts as long as the theme. A slot other than "secondary" is read as
                // the primary one.
                const std::string& label = namesSecondary && pieces[2] == "secondary"
                                               ? theme->secondarySceneLabel
                                           : namesSecondary ? theme->primarySceneLabel
                                                            : theme->displayTitle;
                // The theme's title is put in front only for a scene from another theme, where the
                // label alone wouldn't tell which theme it belongs to.
                return theme->id == activeThemeId_ ? label : theme->displayTitle + " · " + label;
            }
        }
    } else if (mode.starts_with(kThemePrefix)) {
        if (const ThemeCartridge* theme = themeWithId(mode.substr(kThemePrefix.size()))) {
            return theme->displayTitle;
        }
    }
    const ThemeCartridge* active = activeTheme();
    const std::string plain(mode == "same" ? texts.menuSameAsMain : texts.extendedPanoramaFallback);
    if (!active) {
        return plain;
    }
    const bool namesSecondary = active->secondaryBgImageURL.has_value();
    // The same test as in appliedSceneMode decides when a panorama shows the secondary scene. The
    // two must change together, or the caption and the marked scene card would disagree.
    if (mode == "auto_panorama" && (!display.isMain || displayBackdrops_.size() != 1) && namesSecondary) {
        return texts.panoramaSuffix(active->secondarySceneLabel);
    }
    // With a two-picture theme, "same" is captioned with the primary scene's label too; the plain
    // text is left for themes with one picture.
    return namesSecondary ? active->primarySceneLabel : plain;
}

// Panorama and "same as main" need a second display to make sense, so a single display doesn't get
// them. With two displays and one theme of two scenes the menu has six entries: two modes, the
// photo, a divider and two scenes. With one display it has four.
std::vector<BackdropModeMenuEntry> StudioViewModel::backdropModeMenu(const DisplayBackdropConfig& display,
                                                                     std::size_t displayCount) const {
    using Kind = BackdropModeMenuEntry::Kind;
    const auto texts = AppLocaleStrings::forLanguage(activeLanguage_).monitor;
    std::vector<BackdropModeMenuEntry> entries;
    if (displayCount >= 2) {
        entries.push_back({Kind::setMode, std::string(texts.menuAutoPanorama), "auto_panorama"});
        entries.push_back({Kind::setMode, std::string(texts.menuSameAsMain), "same"});
    }
    const bool namedPhoto =
        std::string_view(display.mode).starts_with(kPhotoPrefix) && !display.customPhotoName.empty();
    // The mode stays empty because choosing a photo opens no fixed mode; the view tells this entry
    // apart by its kind.
    entries.push_back(
        {Kind::pickPhoto,
         namedPhoto ? texts.menuChangePhoto(display.customPhotoName) : std::string(texts.menuChoosePhoto),
         {}});
    entries.push_back({Kind::divider, {}, {}});
    for (const ThemeCartridge& theme : themes()) {
        for (const ThemeSceneChoiceItem& choice : sceneChoiceItems(theme)) {
            entries.push_back(
                {Kind::setMode, theme.displayTitle + " — " + choice.sceneTitle, choice.modeValue});
        }
    }
    return entries;
}

// Cuts the title at its first bracket and adds the number of scenes when there are at least two:
// "Reef (Night)" with two scenes becomes "Reef (2)". The number counts scenes as sceneChoiceItems
// lists them, so a secondary picture without a file isn't included.
std::string StudioViewModel::scenePaletteChipTitle(const ThemeCartridge& theme) const {
    std::string title = theme.displayTitle;
    const std::size_t open = title.find('(');
    // A title that begins with a bracket is kept whole, since cutting it would leave nothing.
    if (open != std::string::npos && open > 0) {
        const std::string_view head = std::string_view(title).substr(0, open);
        const std::size_t first = head.find_first_not_of(kChipTrimmed);
        title = first == std::string_view::npos
                    ? std::string()
                    : std::string(head.substr(first, head.find_last_not_of(kChipTrimmed) - first + 1));
    }
    const std::size_t scenes = sceneChoiceItems(theme).size();
    if (scenes >= 2) {
        // Japanese and Chinese titles take full-width brackets with no space before them.
        const bool fullWidth = activeLanguage_ == AppLanguage::ja || activeLanguage_ == AppLanguage::zhHans ||
                               activeLanguage_ == AppLanguage::zhHant;
        title += fullWidth ? "（" + std::to_string(scenes) + "）" : " (" + std::to_string(scenes) + ")";
    }
    return title;
}

// Names the displays that show a scene, in screen order. Modes are first brought to scene form by
// appliedSceneMode, so a display set to "theme:reef" is found under "scene:reef:primary".
std::vector<std::string> StudioViewModel::appliedMonitorLabels(std::string_view sceneMode) const {
    const auto texts = AppLocaleStrings::forLanguage(activeLanguage_).monitor;
    const std::vector<DisplayBackdropConfig> displays = sortedDisplayBackdrops();
    const bool severalSecondary =
        std::count_if(displays.begin(), displays.end(), [](const auto& d) { return !d.isMain; }) >= 2;
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < displays.size(); ++i) {
        const std::optional<std::string> applied = appliedSceneMode(displays[i]);
        if (!applied || *applied != sceneMode) {
            continue;
        }
        // The number is the place among all displays, the main one included. With the main display
        // in the middle of three, the others are numbered 1 and 3. A sole secondary display needs
        // no number.
        labels.push_back(displays[i].isMain ? std::string(texts.mainDisplayBadge)
                         : severalSecondary ? texts.secondaryIndexedBadge(static_cast<std::int64_t>(i + 1))
                                            : std::string(texts.secondaryDisplayBadge));
    }
    return labels;
}

// Returns a copy, so the caller isn't affected when a handler changes the model's list. Empty
// means that there are no displays.
std::optional<DisplayBackdropConfig> StudioViewModel::selectedDisplay() const {
    const std::vector<DisplayBackdropConfig> displays = sortedDisplayBackdrops();
    if (displays.empty()) {
        return std::nullopt;
    }
    const std::string key = effectiveSelectedMonitorKey();
    const auto found =
        std::find_if(displays.begin(), displays.end(), [&](const auto& d) { return d.displayKey == key; });
    return found != displays.end() ? *found : displays.front();
}

void StudioViewModel::requestFlipMonitor(const QString& displayKey, bool selectDisplay) {
    const std::string key = displayKey.toStdString();
    const auto display = std::find_if(displayBackdrops_.begin(), displayBackdrops_.end(),
                                      [&](const auto& d) { return d.displayKey == key; });
    if (display == displayBackdrops_.end()) {
        return;
    }
    // The state and the label are copied before anything is called. The iterator points into
    // displayBackdrops_ and would be invalid if the selection or the handler led to that list
    // being replaced.
    const bool wasFlipped = display->flipHorizontal;
    const std::string label = display->displayLabel;
    if (selectDisplay) {
        setSelectedMonitorKey(key);
    }
    invoke(onSetDisplayFlipHorizontal, key, !wasFlipped);
    const auto toast = AppLocaleStrings::forLanguage(activeLanguage_).toast;
    // The old state picks the message: a display that was flipped has just been asked to turn
    // back.
    showToast(platform::qtString(wasFlipped ? toast.unflippedMonitor(label) : toast.flippedMonitor(label)));
}

// Undoes flips and puts the main display on "same" and the others on "auto_panorama". The loop
// walks a sorted copy, so handlers that change displayBackdrops_ don't disturb it, and one toast
// follows for the whole action.
void StudioViewModel::requestRestorePanorama() {
    for (const DisplayBackdropConfig& display : sortedDisplayBackdrops()) {
        // The flip handler is skipped for displays that aren't flipped, while the mode is sent to
        // each display.
        if (display.flipHorizontal) {
            invoke(onSetDisplayFlipHorizontal, display.displayKey, false);
        }
        invoke(onSetDisplayBackdropMode, display.displayKey,
               std::string(display.isMain ? "same" : "auto_panorama"));
    }
    showToast(platform::qtString(AppLocaleStrings::forLanguage(activeLanguage_).toast.restoredPanorama));
}

void StudioViewModel::requestApplySceneToSelectedMonitor(const QString& sceneMode) {
    const std::optional<DisplayBackdropConfig> display = selectedDisplay();
    if (!display) {
        return;
    }
    const std::string mode = sceneMode.toStdString();
    // The title serves only the toast and stays empty if no listed scene has this mode.
    std::string sceneTitle;
    for (const ThemeCartridge& theme : themes()) {
        for (const ThemeSceneChoiceItem& choice : sceneChoiceItems(theme)) {
            if (choice.modeValue == mode) {
                sceneTitle = choice.sceneTitle;
            }
        }
    }
    invoke(onSetDisplayBackdropMode, display->displayKey, mode);
    showToast(platform::qtString(AppLocaleStrings::forLanguage(activeLanguage_)
                                     .toast.appliedSceneToMonitor(display->displayLabel, sceneTitle)));
}

// Tells a hovering drag whether the display takes it. Text that can't be classified is refused,
// and so is a display dragged onto itself.
bool StudioViewModel::acceptsDragTextOnMonitor(const QString& displayKey, const QString& text) const {
    const std::optional<StudioDragPayload> payload =
        classifyStudioDragText(text.toStdString(), themes(), displayBackdrops_);
    return payload && !(payload->kind == StudioDragKind::swap && payload->value == displayKey.toStdString());
}

// Returns false when the display or the payload is unknown, and true once the drop has been dealt
// with. Scene and theme drops also select the display they land on; a swap leaves the selection
// alone and shows no toast here.
bool StudioViewModel::requestDropDragTextOnMonitor(const QString& displayKey, const QString& text) {
    const std::string key = displayKey.toStdString();
    const auto display = std::find_if(displayBackdrops_.begin(), displayBackdrops_.end(),
                                      [&](const auto& d) { return d.displayKey == key; });
    const std::optional<StudioDragPayload> payload =
        classifyStudioDragText(text.toStdString(), themes(), displayBackdrops_);
    if (display == displayBackdrops_.end() || !payload) {
        return false;
    }
    // Copied before the switch, because the calls below may change the list that the iterator
    // points into.
    const std::string label = display->displayLabel;
    const auto toast = AppLocaleStrings::forLanguage(activeLanguage_).toast;
    switch (payload->kind) {
    case StudioDragKind::scene:
        setSelectedMonitorKey(key);
        // A scene payload already holds a complete mode string and is passed on unchanged.
        invoke(onSetDisplayBackdropMode, key, payload->value);
        showToast(platform::qtString(toast.changedMonitorScene(label)));
        break;
    case StudioDragKind::swap:
        // Dropping a display onto itself counts as handled but swaps nothing.
        if (payload->value != key) {
            invoke(onSwapDisplays, payload->value, key);
        }
        break;
    case StudioDragKind::theme:
        setSelectedMonitorKey(key);
        // A theme payload is a bare id, so it is built into that theme's primary scene: "reef"
        // becomes "scene:reef:primary".
        invoke(onSetDisplayBackdropMode, key, std::string(kScenePrefix) + payload->value + ":primary");
        showToast(platform::qtString(toast.changedMonitorTheme(label)));
        break;
    }
    return true;
}

// Only the first file counts, and it must be local. A photo goes to the display it was dropped on;
// a file with another extension is handed over as a cartridge, without a display key. True means
// that a file was passed on, not that it could be read.
bool StudioViewModel::requestDropFilesOnMonitor(const QString& displayKey, const QList<QUrl>& fileURLs) {
    if (fileURLs.isEmpty() || !fileURLs.front().isLocalFile()) {
        return false;
    }
    const QUrl& url = fileURLs.front();
    if (hasPhotoExtension(url)) {
        invoke(onDropPhotoForDisplay, displayKey.toStdString(), url);
    } else {
        invoke(onDropCartridgeURL, url);
    }
    return true;
}

// The choices build on each other: 0 turns both effects off, 1 turns on the particles alone, and 2
// turns on pond and particles. qmlDisplaySection turns the two flags back into this index.
void StudioViewModel::requestSetPhotoEffect(const QString& displayKey, int effect) {
    const std::string key = displayKey.toStdString();
    invoke(onSetDisplayPhotoPond, key, effect == 2);
    invoke(onSetDisplayPhotoParticles, key, effect >= 1);
}

QString StudioViewModel::studioDragText(const QString& kind, const QString& value) const {
    const std::string text = value.toStdString();
    if (kind == QLatin1String("theme")) {
        // The leading colons are needed: inside the class the member of the same name hides the
        // free function.
        return QString::fromStdString(::studioDragText(StudioDragKind::theme, text));
    }
    if (kind == QLatin1String("scene")) {
        return QString::fromStdString(::studioDragText(StudioDragKind::scene, text));
    }
    if (kind == QLatin1String("swap")) {
        return QString::fromStdString(::studioDragText(StudioDragKind::swap, text));
    }
    return {};
}

QRectF StudioViewModel::monitorPictureRect(qreal pictureWidth, qreal pictureHeight, qreal screenWidth,
                                           qreal screenHeight, qreal focalX) const {
    const MonitorPicturePlacement placement =
        monitorPicturePlacement(pictureWidth, pictureHeight, screenWidth, screenHeight, focalX);
    return {placement.x, placement.y, placement.width, placement.height};
}

QString StudioViewModel::qmlStudioDragMimeType() const {
    return platform::qtString(kStudioDragMimeType);
}

// Builds a complete value for the view from the current state. The order matters: the display
// units come first, because the selected panel is later copied from one of them.
StudioDisplaySectionValue StudioViewModel::qmlDisplaySection() const {
    const auto texts = AppLocaleStrings::forLanguage(activeLanguage_).monitor;
    const std::vector<DisplayBackdropConfig> ordered = sortedDisplayBackdrops();
    const std::string selectedKey = effectiveSelectedMonitorKey();

    StudioDisplaySectionValue section;
    section.selectedKey = QString::fromStdString(selectedKey);
    section.severalSecondary =
        std::count_if(ordered.begin(), ordered.end(), [](const auto& d) { return !d.isMain; }) >= 2;
    // The loop reads this list and ordered with the same index, so both must have the same length
    // and order.
    const QList<StudioDisplayBackdrop> backdrops = qmlSortedDisplayBackdrops();
    for (std::size_t i = 0; i < ordered.size(); ++i) {
        const DisplayBackdropConfig& display = ordered[i];
        const MonitorTileSize tile =
            monitorTileSize(display.pixelWidth, display.pixelHeight, display.isBuiltIn,
                            static_cast<std::int64_t>(ordered.size()));
        const bool photo = std::string_view(display.mode).starts_with(kPhotoPrefix);
        StudioDisplayUnit unit(backdrops[static_cast<qsizetype>(i)]);
        unit.tileWidth = tile.width;
        unit.tileHeight = tile.height;
        unit.modeCaption = QString::fromStdString(backdropModeCaption(display));
        unit.isSelected = display.displayKey == selectedKey;
        unit.isPhoto = photo;
        unit.roleBadge =
            platform::qtString(display.isMain ? texts.mainDisplayBadge : texts.secondaryShortBadge);
        // A photo's badge takes precedence over the fish count, and a display with neither gets an
        // empty badge.
        unit.trailingBadge = photo ? platform::qtString(texts.customPhotoBadge)
                             : display.hasConnectedPond
                                 ? QString::fromStdString(texts.fishCountCompact(display.fishOnScreenCount))
                                 : QString();
        // The link looks only at the left neighbour in screen order, and both displays must have a
        // connected pond. Testing i > 0 first keeps the leftmost display from reading before the
        // start.
        unit.pondLinkedToPrevious = i > 0 && display.hasConnectedPond && ordered[i - 1].hasConnectedPond;
        section.displays.append(unit);
        section.keys.append(QString::fromStdString(display.displayKey));
    }

    const ThemeCartridge* palette = paletteTheme();
    for (const ThemeCartridge& theme : themes()) {
        section.chips.append({QString::fromStdString(theme.id),
                              QString::fromStdString(scenePaletteChipTitle(theme)),
                              palette && palette->id == theme.id});
    }
    section.hasPaletteTheme = palette != nullptr;

    const std::optional<DisplayBackdropConfig> selected = selectedDisplay();
    const QString hoverHint = platform::qtString(!selected          ? texts.hoverApplyHintGeneric
                                                 : selected->isMain ? texts.hoverApplyHintMain
                                                                    : texts.hoverApplyHintSecondary);
    if (palette) {
        for (const StudioSceneChoice& choice : sceneChoiceValues(*palette)) {
            // The choice's id is compared with applied scene modes, so it must remain the full
            // mode string for the labels to be found.
            section.cards.append(StudioSceneCard(
                choice, platform::qtStringList(appliedMonitorLabels(choice.id.toStdString())), hoverHint));
        }
    }
    section.hasSelected = selected.has_value();
    // Without a display the panel and the menu keep their default values, so the view must check
    // hasSelected before using them.
    if (!selected) {
        return section;
    }

    for (const StudioDisplayUnit& unit : section.displays) {
        if (unit.config.displayKey == selected->displayKey) {
            // Replaces the whole panel, so the fields set below must come after this loop or they
            // would be lost.
            section.selected = StudioSelectedDisplay(unit);
        }
    }
    StudioSelectedDisplay& panel = section.selected;
    panel.headingBadge =
        platform::qtString(selected->isMain ? texts.mainDisplayBadge : texts.secondaryDisplayBadge);
    panel.fishText = selected->hasConnectedPond
                         ? QString::fromStdString(texts.fishCountInline(selected->fishOnScreenCount))
                         : QString();
    const std::string photoPath = photoPathOf(*selected);
    panel.photoPath = QString::fromStdString(photoPath);
    // The pond is tested first because choice 2 switches on the particles as well; the other way
    // round it would read back as 1.
    panel.photoEffectIndex = selected->photoPondEnabled ? 2 : selected->photoParticlesEnabled ? 1 : 0;
    // Applying a photo to the other displays needs at least two displays and a photo path. The
    // path may be a stored one that the current mode isn't using.
    panel.showApplyAll = ordered.size() >= 2 && !photoPath.empty();
    panel.focalPercent = QString::fromStdString(photoPercentText(selected->photoFocalX, activeLanguage_));
    panel.horizonPercent =
        QString::fromStdString(photoPercentText(selected->photoHorizonUv, activeLanguage_));

    for (const BackdropModeMenuEntry& entry : backdropModeMenu(*selected, ordered.size())) {
        using Kind = BackdropModeMenuEntry::Kind;
        // The kind becomes a word for the view. These words are a contract with it, so renaming
        // one means changing both sides.
        section.menu.append({
            .kind = entry.kind == Kind::setMode     ? "mode"
                    : entry.kind == Kind::pickPhoto ? "photo"
                                                    : "divider",
            .divider = entry.kind == Kind::divider,
            .title = QString::fromStdString(entry.title),
            .mode = QString::fromStdString(entry.mode),
        });
    }
    return section;
}
