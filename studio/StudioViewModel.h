#pragma once

#include "shared/link/DisplayBackdropConfig.h"
#include "shared/link/DisplayOptionItem.h"
#include "shared/link/PondStateSnapshot.h"
#include "shared/localization/AppLanguage.h"
#include "shared/records/AudioMixerConfig.h"
#include "shared/records/MusicTrackItem.h"
#include "shared/records/RemoteCatalogEntry.h"
#include "shared/themes/ThemeCartridge.h"
#include "studio/DisplaySection.h"
#include "studio/MixerSliderSending.h"
#include "studio/StudioCatalogEntry.h"
#include "studio/StudioDisplaySectionValue.h"
#include "studio/StudioDisplayValues.h"
#include "studio/StudioImageRequest.h"
#include "studio/StudioMixerSliderRanges.h"
#include "studio/StudioMixerValue.h"
#include "studio/StudioPondModel.h"
#include "studio/StudioTab.h"
#include "studio/StudioThemeValue.h"
#include "studio/ThemeSceneChoiceItem.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The studio's one observable model. Main thread only.
//
// C++ writers (the shell's workers, the snapshot apply, the link receivers) use the typed accessors:
// every setter notifies, also when the value is unchanged, so a writer that must not cause a redraw
// for nothing compares first. QML views read the properties of the same names (texts as strings,
// records as values with one property per field, named as the fields, the themes and the playlist
// as list models whose roles are those fields, the pond as a StudioPondModel, the menus as lists of maps,
// enumerations as their raw values, `selectedTab` as its index in kAllStudioTabs) and write only the
// view-local ones (pond sheet, previewed theme, selected display, scene palette, seek drag).
//
// Every user verb is an optional callback `onX`, absent until the shell wires it; the views call the
// invokable `requestX` (the three window callbacks: requestWindowClose, requestWindowMinimize,
// requestWindowZoom), which calls the callback when it is set and does nothing otherwise.
class StudioViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The studio's view model is made by the studio.")
    // 64-bit integers reach QML as numbers: QML has no 64-bit integer type.

    // Navigation and transient state
    Q_PROPERTY(int selectedTab READ qmlSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(bool showPondSheet READ showPondSheet WRITE qmlSetShowPondSheet NOTIFY showPondSheetChanged)
    // The desktop's global menu shows the main menu (the header then offers no menu of its own).
    Q_PROPERTY(bool globalMenuShown READ globalMenuShown NOTIFY globalMenuShownChanged)
    Q_PROPERTY(QString toastMessage READ qmlToastMessage NOTIFY toastMessageChanged)
    Q_PROPERTY(double previewActionEpoch READ previewActionEpoch NOTIFY previewActionEpochChanged)
    // Themes and catalogue
    // Roles: the properties of StudioThemeValue, its `id` as "themeId".
    Q_PROPERTY(StudioListModel* themes READ qmlThemes NOTIFY themesChanged)
    Q_PROPERTY(
        QList<StudioCatalogEntry> upcomingEntries READ qmlUpcomingEntries NOTIFY upcomingEntriesChanged)
    Q_PROPERTY(QString activeThemeId READ qmlActiveThemeId NOTIFY activeThemeIdChanged)
    Q_PROPERTY(QString selectedPreviewThemeId READ qmlSelectedPreviewThemeId WRITE
                   qmlSetSelectedPreviewThemeId NOTIFY selectedPreviewThemeIdChanged)
    // Displays
    Q_PROPERTY(QList<StudioDisplayOption> displays READ qmlDisplays NOTIFY displaysChanged)
    Q_PROPERTY(
        QList<StudioDisplayBackdrop> displayBackdrops READ qmlDisplayBackdrops NOTIFY displayBackdropsChanged)
    Q_PROPERTY(QString selectedMonitorKey READ qmlSelectedMonitorKey WRITE qmlSetSelectedMonitorKey NOTIFY
                   selectedMonitorKeyChanged)
    Q_PROPERTY(QString scenePaletteThemeId READ qmlScenePaletteThemeId WRITE qmlSetScenePaletteThemeId NOTIFY
                   scenePaletteThemeIdChanged)
    Q_PROPERTY(QString saverTargetDisplay READ qmlSaverTargetDisplay NOTIFY saverTargetDisplayChanged)
    // Preset and sound switches
    Q_PROPERTY(double currentPresetIdx READ currentPresetIdx NOTIFY currentPresetIdxChanged)
    Q_PROPERTY(bool soundEnabled READ soundEnabled NOTIFY soundEnabledChanged)
    Q_PROPERTY(bool soundOnlyInSaver READ soundOnlyInSaver NOTIFY soundOnlyInSaverChanged)
    Q_PROPERTY(bool melodyEnabled READ melodyEnabled NOTIFY melodyEnabledChanged)
    // Music
    Q_PROPERTY(double currentSongIdx READ currentSongIdx NOTIFY currentSongIdxChanged)
    // Roles: the fields of MusicTrackItem but its bookmark, its `id` as "trackId", `kind` as its raw text.
    Q_PROPERTY(StudioListModel* musicPlaylist READ qmlMusicPlaylist NOTIFY musicPlaylistChanged)
    // The current track is a user's audio file; the playlist holds one.
    Q_PROPERTY(
        bool currentTrackIsUserAudioFile READ currentTrackIsUserAudioFile NOTIFY musicTrackFilesChanged)
    Q_PROPERTY(bool playlistHoldsUserAudioFile READ playlistHoldsUserAudioFile NOTIFY musicTrackFilesChanged)
    Q_PROPERTY(QString currentTrackId READ qmlCurrentTrackId NOTIFY currentTrackIdChanged)
    Q_PROPERTY(bool musicIsPlaying READ musicIsPlaying NOTIFY musicIsPlayingChanged)
    Q_PROPERTY(bool musicIsPaused READ musicIsPaused NOTIFY musicIsPausedChanged)
    Q_PROPERTY(QString musicRepeatMode READ qmlMusicRepeatMode NOTIFY musicRepeatModeChanged)
    Q_PROPERTY(QString musicSoundFontPath READ qmlMusicSoundFontPath NOTIFY musicSoundFontPathChanged)
    Q_PROPERTY(bool musicReactiveRipples READ musicReactiveRipples NOTIFY musicReactiveRipplesChanged)
    Q_PROPERTY(bool waveDrivesMusic READ waveDrivesMusic NOTIFY waveDrivesMusicChanged)
    Q_PROPERTY(bool audioResynthEnabled READ audioResynthEnabled NOTIFY audioResynthEnabledChanged)
    Q_PROPERTY(QString audioResynthSummary READ qmlAudioResynthSummary NOTIFY audioResynthSummaryChanged)
    Q_PROPERTY(double musicPositionSeconds READ musicPositionSeconds WRITE qmlSetMusicPositionSeconds NOTIFY
                   musicPositionSecondsChanged)
    Q_PROPERTY(double musicDurationSeconds READ musicDurationSeconds NOTIFY musicDurationSecondsChanged)
    Q_PROPERTY(QString musicErrorMessage READ qmlMusicErrorMessage NOTIFY musicErrorMessageChanged)
    Q_PROPERTY(
        bool isSeekingMusic READ isSeekingMusic WRITE qmlSetIsSeekingMusic NOTIFY isSeekingMusicChanged)
    // Droplet looper
    Q_PROPERTY(bool looperRecording READ looperRecording NOTIFY looperRecordingChanged)
    Q_PROPERTY(bool looperPlaying READ looperPlaying NOTIFY looperPlayingChanged)
    Q_PROPERTY(bool looperQuantize READ looperQuantize NOTIFY looperQuantizeChanged)
    Q_PROPERTY(double looperEventCount READ looperEventCount NOTIFY looperEventCountChanged)
    // Scene switches, screen saver, power and general settings
    Q_PROPERTY(bool rainEnabled READ rainEnabled NOTIFY rainEnabledChanged)
    Q_PROPERTY(bool petalsEnabled READ petalsEnabled NOTIFY petalsEnabledChanged)
    Q_PROPERTY(bool desktopClockEnabled READ desktopClockEnabled NOTIFY desktopClockEnabledChanged)
    Q_PROPERTY(double autoSaverSeconds READ autoSaverSeconds NOTIFY autoSaverSecondsChanged)
    Q_PROPERTY(bool exitSaverOnClick READ exitSaverOnClick NOTIFY exitSaverOnClickChanged)
    Q_PROPERTY(double preventSleepMode READ preventSleepMode NOTIFY preventSleepModeChanged)
    Q_PROPERTY(QString qualityTier READ qmlQualityTier NOTIFY qualityTierChanged)
    Q_PROPERTY(QString qualityTierReason READ qmlQualityTierReason NOTIFY qualityTierReasonChanged)
    Q_PROPERTY(bool launchAtLogin READ launchAtLogin NOTIFY launchAtLoginChanged)
    // GNOME on Wayland only: our GNOME Shell extension, which shows the live scene there.
    Q_PROPERTY(bool gnomeShellExtensionOffered READ gnomeShellExtensionOffered NOTIFY
                   gnomeShellExtensionOfferedChanged)
    Q_PROPERTY(bool gnomeShellExtensionOn READ gnomeShellExtensionOn NOTIFY gnomeShellExtensionOnChanged)
    Q_PROPERTY(bool launchAtLoginRequiresApproval READ launchAtLoginRequiresApproval NOTIFY
                   launchAtLoginRequiresApprovalChanged)
    Q_PROPERTY(double batterySaverPolicy READ batterySaverPolicy NOTIFY batterySaverPolicyChanged)
    Q_PROPERTY(double focusTimerRemainingSeconds READ focusTimerRemainingSeconds NOTIFY
                   focusTimerRemainingSecondsChanged)
    Q_PROPERTY(double focusTimerTotalSeconds READ focusTimerTotalSeconds NOTIFY focusTimerTotalSecondsChanged)
    // Language, mixer, updates, diagnostics and pond
    Q_PROPERTY(QString appLanguagePref READ qmlAppLanguagePref NOTIFY appLanguagePrefChanged)
    Q_PROPERTY(QString activeLanguage READ qmlActiveLanguage NOTIFY activeLanguageChanged)
    // The text font's family for activeLanguage (the CJK face of the language in Japanese, Korean and
    // Chinese).
    Q_PROPERTY(QString fontFamily READ qmlFontFamily NOTIFY activeLanguageChanged)
    Q_PROPERTY(StudioMixerValue mixer READ qmlMixer NOTIFY mixerChanged)
    // The range of every mixer slider, by its key.
    Q_PROPERTY(StudioMixerSliderRanges mixerSliderRanges READ qmlMixerSliderRanges CONSTANT)
    Q_PROPERTY(QString updateStatusText READ qmlUpdateStatusText NOTIFY updateStatusTextChanged)
    Q_PROPERTY(bool automaticUpdateChecks READ automaticUpdateChecks NOTIFY automaticUpdateChecksChanged)
    Q_PROPERTY(bool crashReportingEnabled READ crashReportingEnabled NOTIFY crashReportingEnabledChanged)
    Q_PROPERTY(StudioPondModel* pond READ qmlPond NOTIFY pondChanged)
    // Every text of the active language, keyed "group.field" ("toolbar.tabGallery"); follows activeLanguage.
    Q_PROPERTY(QVariantMap texts READ qmlTexts NOTIFY activeLanguageChanged)

    // Derived values, notified together whenever one of the properties they read changes.
    // activeTheme, previewedTheme, paletteTheme: the theme's value (its `id` empty when there is none).
    Q_PROPERTY(StudioThemeValue activeTheme READ qmlActiveTheme NOTIFY derivedValuesChanged)
    Q_PROPERTY(StudioThemeValue previewedTheme READ qmlPreviewedTheme NOTIFY derivedValuesChanged)
    Q_PROPERTY(StudioThemeValue paletteTheme READ qmlPaletteTheme NOTIFY derivedValuesChanged)
    // The displays left to right, with the scene each shows and its tile picture.
    Q_PROPERTY(QList<StudioDisplayBackdrop> sortedDisplayBackdrops READ qmlSortedDisplayBackdrops NOTIFY
                   derivedValuesChanged)
    Q_PROPERTY(
        QString effectiveSelectedMonitorKey READ qmlEffectiveSelectedMonitorKey NOTIFY derivedValuesChanged)
    // Image address of the active theme's thumbnail, empty when there is none.
    Q_PROPERTY(
        QString activeThemeThumbnailSource READ qmlActiveThemeThumbnailSource NOTIFY derivedValuesChanged)
    // The mixer tab's labels (themeControlLabels).
    Q_PROPERTY(StudioThemeControls themeControlLabels READ qmlThemeControlLabels NOTIFY derivedValuesChanged)
    // Everything the settings tab's display section shows (StudioViewModel+Display.cpp).
    Q_PROPERTY(StudioDisplaySectionValue displaySection READ qmlDisplaySection NOTIFY derivedValuesChanged)
    Q_PROPERTY(QString studioDragMimeType READ qmlStudioDragMimeType CONSTANT)

public:
    explicit StudioViewModel(QObject* parent = nullptr);
    ~StudioViewModel() override;

    // Navigation and transient state
    StudioTab selectedTab() const { return selectedTab_; }
    void setSelectedTab(StudioTab value);
    bool showPondSheet() const { return showPondSheet_; }
    bool globalMenuShown() const { return globalMenuShown_; }
    void setGlobalMenuShown(bool shown);
    void setShowPondSheet(bool value);
    const std::string& toastMessage() const { return toastMessage_; }
    void setToastMessage(std::string value);
    qint64 previewActionEpoch() const { return previewActionEpoch_; }
    void setPreviewActionEpoch(qint64 value);
    // Themes and catalogue
    const std::vector<ThemeCartridge>& themes() const { return themes_.records(); }
    void setThemes(std::vector<ThemeCartridge> value);
    const std::vector<RemoteCatalogEntry>& upcomingEntries() const { return upcomingEntries_; }
    void setUpcomingEntries(std::vector<RemoteCatalogEntry> value);
    const std::string& activeThemeId() const { return activeThemeId_; }
    void setActiveThemeId(std::string value);
    const std::string& selectedPreviewThemeId() const { return selectedPreviewThemeId_; }
    void setSelectedPreviewThemeId(std::string value);
    // Displays
    const std::vector<DisplayOptionItem>& displays() const { return displays_; }
    void setDisplays(std::vector<DisplayOptionItem> value);
    const std::vector<DisplayBackdropConfig>& displayBackdrops() const { return displayBackdrops_; }
    void setDisplayBackdrops(std::vector<DisplayBackdropConfig> value);
    const std::string& selectedMonitorKey() const { return selectedMonitorKey_; }
    void setSelectedMonitorKey(std::string value);
    const std::string& scenePaletteThemeId() const { return scenePaletteThemeId_; }
    void setScenePaletteThemeId(std::string value);
    const std::string& saverTargetDisplay() const { return saverTargetDisplay_; }
    void setSaverTargetDisplay(std::string value);
    // Preset and sound switches
    qint64 currentPresetIdx() const { return currentPresetIdx_; }
    void setCurrentPresetIdx(qint64 value);
    bool soundEnabled() const { return soundEnabled_; }
    void setSoundEnabled(bool value);
    bool soundOnlyInSaver() const { return soundOnlyInSaver_; }
    void setSoundOnlyInSaver(bool value);
    bool melodyEnabled() const { return melodyEnabled_; }
    void setMelodyEnabled(bool value);
    // Music
    qint64 currentSongIdx() const { return currentSongIdx_; }
    void setCurrentSongIdx(qint64 value);
    const std::vector<MusicTrackItem>& musicPlaylist() const { return musicPlaylist_.records(); }
    void setMusicPlaylist(std::vector<MusicTrackItem> value);
    const std::string& currentTrackId() const { return currentTrackId_; }
    void setCurrentTrackId(std::string value);
    bool musicIsPlaying() const { return musicIsPlaying_; }
    void setMusicIsPlaying(bool value);
    bool musicIsPaused() const { return musicIsPaused_; }
    void setMusicIsPaused(bool value);
    MusicRepeatMode musicRepeatMode() const { return musicRepeatMode_; }
    void setMusicRepeatMode(MusicRepeatMode value);
    const std::string& musicSoundFontPath() const { return musicSoundFontPath_; }
    void setMusicSoundFontPath(std::string value);
    bool musicReactiveRipples() const { return musicReactiveRipples_; }
    void setMusicReactiveRipples(bool value);
    bool waveDrivesMusic() const { return waveDrivesMusic_; }
    void setWaveDrivesMusic(bool value);
    bool audioResynthEnabled() const { return audioResynthEnabled_; }
    void setAudioResynthEnabled(bool value);
    const std::string& audioResynthSummary() const { return audioResynthSummary_; }
    void setAudioResynthSummary(std::string value);
    double musicPositionSeconds() const { return musicPositionSeconds_; }
    void setMusicPositionSeconds(double value);
    double musicDurationSeconds() const { return musicDurationSeconds_; }
    void setMusicDurationSeconds(double value);
    const std::string& musicErrorMessage() const { return musicErrorMessage_; }
    void setMusicErrorMessage(std::string value);
    bool isSeekingMusic() const { return isSeekingMusic_; }
    void setIsSeekingMusic(bool value);
    // Droplet looper
    bool looperRecording() const { return looperRecording_; }
    void setLooperRecording(bool value);
    bool looperPlaying() const { return looperPlaying_; }
    void setLooperPlaying(bool value);
    bool looperQuantize() const { return looperQuantize_; }
    void setLooperQuantize(bool value);
    qint64 looperEventCount() const { return looperEventCount_; }
    void setLooperEventCount(qint64 value);
    // Scene switches, screen saver, power and general settings
    bool rainEnabled() const { return rainEnabled_; }
    void setRainEnabled(bool value);
    bool petalsEnabled() const { return petalsEnabled_; }
    void setPetalsEnabled(bool value);
    bool desktopClockEnabled() const { return desktopClockEnabled_; }
    void setDesktopClockEnabled(bool value);
    qint64 autoSaverSeconds() const { return autoSaverSeconds_; }
    void setAutoSaverSeconds(qint64 value);
    bool exitSaverOnClick() const { return exitSaverOnClick_; }
    void setExitSaverOnClick(bool value);
    qint64 preventSleepMode() const { return preventSleepMode_; }
    void setPreventSleepMode(qint64 value);
    const std::string& qualityTier() const { return qualityTier_; }
    void setQualityTier(std::string value);
    // Why the engine picked the tier itself ("softwareRenderer"); empty when the user's tier holds.
    const std::string& qualityTierReason() const { return qualityTierReason_; }
    void setQualityTierReason(std::string value);
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool value);
    bool launchAtLoginRequiresApproval() const { return launchAtLoginRequiresApproval_; }
    bool gnomeShellExtensionOffered() const { return gnomeShellExtensionOffered_; }
    void setGnomeShellExtensionOffered(bool value);
    bool gnomeShellExtensionOn() const { return gnomeShellExtensionOn_; }
    void setGnomeShellExtensionOn(bool value);
    void setLaunchAtLoginRequiresApproval(bool value);
    qint64 batterySaverPolicy() const { return batterySaverPolicy_; }
    void setBatterySaverPolicy(qint64 value);
    qint64 focusTimerRemainingSeconds() const { return focusTimerRemainingSeconds_; }
    void setFocusTimerRemainingSeconds(qint64 value);
    qint64 focusTimerTotalSeconds() const { return focusTimerTotalSeconds_; }
    void setFocusTimerTotalSeconds(qint64 value);
    // Language, mixer, updates, diagnostics and pond
    const std::string& appLanguagePref() const { return appLanguagePref_; }
    void setAppLanguagePref(std::string value);
    AppLanguage activeLanguage() const { return activeLanguage_; }
    void setActiveLanguage(AppLanguage value);
    const AudioMixerConfig& mixer() const { return mixer_; }
    void setMixer(AudioMixerConfig value);
    const std::string& updateStatusText() const { return updateStatusText_; }
    void setUpdateStatusText(std::string value);
    bool automaticUpdateChecks() const { return automaticUpdateChecks_; }
    void setAutomaticUpdateChecks(bool value);
    bool crashReportingEnabled() const { return crashReportingEnabled_; }
    void setCrashReportingEnabled(bool value);
    const PondStateSnapshot& pond() const { return pond_.snapshot(); }
    void setPond(PondStateSnapshot value);
    // Shows tab: closes the pond sheet, previews the active theme again, and assigns selectedTab only
    // when it changes.
    void selectTab(StudioTab tab);
    Q_INVOKABLE void selectTab(int tabIndex);

    // Shows the toast and clears it 2 s later; a new toast replaces the text and restarts the 2 s.
    Q_INVOKABLE void showToast(const QString& message);
    // Cancels the pending dismissal of the toast (the text stays).
    void cancelToastDismissal();
    bool isToastDismissalPending() const { return toastDismissTimer_.isActive(); }

    // Files dropped on the window: all of them to onDropMultipleURLs when it is set, else the first
    // to onDropCartridgeURL; nothing for an empty list.
    Q_INVOKABLE void deliverDroppedURLs(const QList<QUrl>& fileURLs);

    // Recomputes launchAtLoginRequiresApproval, assigning it only when it changes. The engine's login
    // item is an autostart entry, which never waits for an approval.
    Q_INVOKABLE void refreshLaunchAtLoginApproval();

    // Derived values. Theme pointers point into themes() and stay valid until it is next assigned.
    // The first theme whose id is activeThemeId; else the first theme; else none.
    const ThemeCartridge* activeTheme() const;
    // The theme of selectedPreviewThemeId, else activeTheme().
    const ThemeCartridge* previewedTheme() const;
    // The theme of a non-empty scenePaletteThemeId, else activeTheme().
    const ThemeCartridge* paletteTheme() const;
    // displayBackdrops ordered by their left edges; edges within 1 point of each other keep the
    // engine's order.
    std::vector<DisplayBackdropConfig> sortedDisplayBackdrops() const;
    // selectedMonitorKey when a display has it; else the main display's key; else the first one's;
    // else empty.
    std::string effectiveSelectedMonitorKey() const;
    // The theme's primary scene, then its secondary scene when that picture is on disk (tests the file).
    std::vector<ThemeSceneChoiceItem> sceneChoiceItems(const ThemeCartridge& theme) const;
    // The "scene:" mode a display shows; none for a photo or without an active theme.
    std::optional<std::string> appliedSceneMode(const DisplayBackdropConfig& display) const;

    // Pictures, as requests that the image provider (or loadStudioImage on a worker) makes through
    // the caches; none when there is nothing to show. Deciding touches no file.
    std::optional<StudioImageRequest> themeThumbnailRequest(const ThemeCartridge& theme) const;
    std::optional<StudioImageRequest> customPhotoThumbnailRequest(const std::filesystem::path& path,
                                                                  const QString& key) const;
    std::optional<StudioImageRequest> monitorTileRequest(const DisplayBackdropConfig& display) const;
    std::optional<StudioImageRequest> fishSpriteRequest(qint64 speciesCode) const;

    // The three image caches (thumbnailCache, customPhotoCache, fishSpriteCache), shared with the
    // image provider.
    const std::shared_ptr<StudioImageCaches>& imageCaches() const { return imageCaches_; }

    // The scene choices of a theme as QML values.
    QList<StudioSceneChoice> sceneChoiceValues(const ThemeCartridge& theme) const;

    // QML forms of the derived values that take arguments.
    // The StudioSceneChoice values of the theme with that id (none without one), as a script array.
    Q_INVOKABLE QVariantList sceneChoiceItems(const QString& themeId) const;
    Q_INVOKABLE QString themeThumbnailSource(const QString& themeId) const;
    Q_INVOKABLE QString customPhotoThumbnailSource(const QString& path) const;
    Q_INVOKABLE QString fishSpriteSource(qint64 speciesCode) const;
    // The theme of that id as a live preview's cartridge (ThemeCartridgeValue.h), its panorama
    // variant when asked (tests the file); invalid when no theme has the id.
    Q_INVOKABLE QVariant themeCartridge(const QString& themeId, bool panoramaVariant) const;

    // The browse tab's derived texts and flags.
    // (title, eyebrow) of a theme: a trailing " (…)" of its display title is the eyebrow, else its
    // localized eyebrow, else its title, else the gallery's default eyebrow.
    static std::pair<std::string, std::string> heroTitleAndEyebrow(const ThemeCartridge& theme,
                                                                   AppLanguage language);
    Q_INVOKABLE QStringList heroTitleAndEyebrow(const QString& themeId) const;
    // Whether a display shows a photo, another theme or a scene of another theme while themeId is the
    // active theme; false for every other theme.
    bool themeHasPartialOverride(std::string_view themeId) const;
    Q_INVOKABLE bool themeHasPartialOverride(const QString& themeId) const;
    // The first upcoming catalogue entry that is not installed; none when there is none.
    const RemoteCatalogEntry* upcomingCatalogEntry() const;
    // The title and subtitle of the upcoming slot: the entry's texts in the active language (English,
    // then its own text, when it has none), or the gallery's fallback texts without an entry.
    Q_INVOKABLE StudioCatalogLocaleText upcomingSlotTexts() const;
    // A gallery count in the active language: "editionCount", "sceneIncludedCount", "sceneBadgeCount"
    // or "collectionSlotBadge".
    Q_INVOKABLE QString galleryCountText(const QString& formatter, qint64 count) const;
    // The toast after a theme's second scene went to a display, in the active language.
    Q_INVOKABLE QString appliedSceneToMonitorText(const QString& displayLabel,
                                                  const QString& sceneLabel) const;

    // Media time in seconds of the last send per mixer slider key (the mixer sliders' rate limit).
    MixerSliderSending::Stamps lastMixerSendTimeByKey;

    // The mixer tab (StudioViewModel+Mixer.cpp).
    // The active theme's control labels, else the water defaults of activeLanguage.
    ThemeUIControls themeControlLabels() const;
    // A label without its leading symbols (an emoji and the space after it): everything before the
    // first letter, digit or "(" is dropped.
    static std::string cleanToggleLabel(std::string_view label);
    Q_INVOKABLE QString cleanToggleLabel(const QString& label) const;
    // A preset's name up to its first "(" (trimmed); the whole name when it has none or starts with it.
    static std::string presetShortName(std::string_view name);
    Q_INVOKABLE QString presetShortName(const QString& name) const;
    // A value shown as a whole number (percentages, seconds): a value that is not finite counts as 0,
    // the value is held within +-2^53, then rounded half away from zero. Every number the mixer and
    // settings views show as a whole number goes through here.
    static std::int64_t roundedForDisplay(double value);
    // "n%" for a factor (1.0 gives "100%").
    static std::string percentText(double factor, AppLanguage language);
    Q_INVOKABLE QString percentLabel(double factor) const;
    // "m:ss" of whole seconds, never below 0:00; minutes are not capped (3725 s gives "62:05").
    static std::string formatPlaybackTime(double seconds);
    Q_INVOKABLE QString playbackTimeText(double seconds) const;
    // "1.00x" for a pitch factor; a factor that is not finite shows as 0.00x.
    Q_INVOKABLE QString pitchText(double factor) const;
    // The badge of a playlist row: a built-in song's length, else what kind of track it is or its length.
    std::string trackBadgeText(const MusicTrackItem& track) const;
    Q_INVOKABLE QString trackBadgeText(int playlistIndex) const;
    bool currentTrackIsUserAudioFile() const;
    bool playlistHoldsUserAudioFile() const;
    // The repeat mode after `mode` in the cycle loopAll, loopOne, shuffle.
    static MusicRepeatMode nextRepeatMode(MusicRepeatMode mode);
    Q_INVOKABLE QString nextRepeatMode() const;
    // The repeat mode's label in the application's current language.
    Q_INVOKABLE QString repeatModeLabel() const;
    // The music volume's symbol: muted, low or loud.
    static std::string_view musicVolumeSymbol(double volume);
    Q_INVOKABLE QString musicVolumeSymbol() const;
    // Texts of the mixer tab built from values, in activeLanguage (deleteTrackA11y: the application's
    // current language).
    Q_INVOKABLE QString pondSummaryBadgeText() const;
    Q_INVOKABLE QString actionTriggeredText(const QString& actionLabel) const;
    Q_INVOKABLE QString waveformAnalysisText(const QString& summary) const;
    Q_INVOKABLE QString deleteTrackA11yText(const QString& title) const;
    // The theme's action button: one wind gust in the tile's preview (previewActionEpoch + 1),
    // onTriggerWind, and the toast naming the action.
    Q_INVOKABLE void triggerThemeAction(const QString& actionLabel);
    // The music group's two options: written here at once, then onSetAudioResynthEnabled or
    // onToggleMusicReactiveRipples.
    Q_INVOKABLE void chooseAudioResynth(bool enabled);
    Q_INVOKABLE void chooseMusicReactiveRipples(bool enabled);

    // The sending rule of the mixer's controls. Sliders: every change writes the field of `mixer`
    // and is sent (transient) when the key's throttle lets it; a commit writes and always sends the
    // final value. Switches and the rain style chips write and send at once, never stamping.
    void setMixerClock(MixerSliderSending::Clock clock) { mixerSliderSending_.setClock(std::move(clock)); }
    Q_INVOKABLE void changeMixerSlider(const QString& key, double value);
    Q_INVOKABLE void commitMixerSlider(const QString& key, double value);
    Q_INVOKABLE void setMixerSwitch(const QString& key, bool value);
    Q_INVOKABLE void selectRainStyle(int index);

    // The pond sheet's texts in the active language: the roster's title, a price, a fish's release
    // button, generation-and-meals line and edit button's spoken name (the header's summary is
    // pondSummaryBadgeText).
    Q_INVOKABLE QString pondRosterTitleText(qint64 fishCount) const;
    Q_INVOKABLE QString pondPearlsPriceText(qint64 coins) const;
    Q_INVOKABLE QString pondReleaseButtonText(qint64 coins) const;
    Q_INVOKABLE QString pondGenerationAndMealsText(qint64 generation, qint64 meals) const;
    Q_INVOKABLE QString pondEditNicknameA11yText(const QString& fishTitle) const;

    // The settings tab's menus. Each item is {title, value}; the language menu has a {divider: true}
    // after its first item. Titles are in the active language, the languages' own names excepted.
    // The language "system" resolves to now: the first preferred system language the studio has,
    // else English.
    static AppLanguage detectedSystemLanguage();
    // "Automatic (<system language>)" for the "system" preference, else the active language's name.
    Q_INVOKABLE QString languageMenuTitle() const;
    Q_INVOKABLE QVariantList languageMenuItems() const;
    // The idle delay's title: its minutes for 60, 180, 300 and 600 seconds, else "Never".
    Q_INVOKABLE QString saverIdleTitle(qint64 seconds) const;
    Q_INVOKABLE QVariantList saverIdleMenuItems() const;
    // The saver's display: "All displays", or the label of the display with that key (all displays
    // again when it is gone).
    Q_INVOKABLE QString saverTargetDisplayTitle() const;
    Q_INVOKABLE QVariantList saverTargetDisplayMenuItems() const;

    // The display section (StudioViewModel+Display.cpp). Texts in the active language.
    // The caption of a display's backdrop mode.
    std::string backdropModeCaption(const DisplayBackdropConfig& display) const;
    // The mode menu of a display among `displayCount` displays.
    std::vector<BackdropModeMenuEntry> backdropModeMenu(const DisplayBackdropConfig& display,
                                                        std::size_t displayCount) const;
    // A palette chip's title: the theme's title up to a "(" after its first character, trimmed, and
    // " (n)" for a theme of n >= 2 scenes.
    std::string scenePaletteChipTitle(const ThemeCartridge& theme) const;
    // The badges of the displays (left to right) that show the scene `sceneMode`.
    std::vector<std::string> appliedMonitorLabels(std::string_view sceneMode) const;
    // The display the section's panel is for: the one of effectiveSelectedMonitorKey, else the
    // leftmost; none without displays.
    std::optional<DisplayBackdropConfig> selectedDisplay() const;

    // The section's actions; each calls the callbacks it needs and shows its toast.
    // The flip of a unit's pill (which also selects the display) or of the panel's button.
    Q_INVOKABLE void requestFlipMonitor(const QString& displayKey, bool selectDisplay);
    // Unflips every display and gives the main one "same", the others "auto_panorama".
    Q_INVOKABLE void requestRestorePanorama();
    // A scene card's click: the scene goes to the selected display.
    Q_INVOKABLE void requestApplySceneToSelectedMonitor(const QString& sceneMode);
    // A dropped drag text (classified by classifyStudioDragText); false when it is refused.
    Q_INVOKABLE bool acceptsDragTextOnMonitor(const QString& displayKey, const QString& text) const;
    Q_INVOKABLE bool requestDropDragTextOnMonitor(const QString& displayKey, const QString& text);
    // Files dropped on a unit: the first one, as the display's photo when it has a picture's
    // extension, else as any dropped file.
    Q_INVOKABLE bool requestDropFilesOnMonitor(const QString& displayKey, const QList<QUrl>& fileURLs);
    // The photo effect of a display: 0 the photo alone, 1 particles, 2 water and koi.
    Q_INVOKABLE void requestSetPhotoEffect(const QString& displayKey, int effect);
    // Where a unit's screen draws its picture (monitorPicturePlacement).
    Q_INVOKABLE QRectF monitorPictureRect(qreal pictureWidth, qreal pictureHeight, qreal screenWidth,
                                          qreal screenHeight, qreal focalX) const;
    // The dragged text of a theme ("theme"), scene ("scene") or display ("swap"); empty for another kind.
    Q_INVOKABLE QString studioDragText(const QString& kind, const QString& value) const;

    // User verbs.
    std::function<void()> onWindowCloseRequested;
    std::function<void()> onWindowMinimizeRequested;
    std::function<void()> onWindowZoomRequested;
    // The main menu opened from the header, at a point in global coordinates.
    std::function<void(QPointF)> onMainMenuRequested;
    std::function<void(std::string)> onSelectTheme;
    std::function<void(qint64)> onSelectPreset;
    std::function<void(std::string, bool)> onUpdateBool;
    std::function<void(std::string, double, bool)> onUpdateMixerValue;
    std::function<void(std::string, bool)> onUpdateMixerBool;
    std::function<void()> onToggleMusicPause;
    std::function<void(std::string)> onTestSoundChannel;
    std::function<void()> onTriggerWind;
    std::function<void(qint64)> onSelectSong;
    std::function<void(std::string)> onSelectTrack;
    std::function<void()> onNextTrack;
    std::function<void()> onPrevTrack;
    std::function<void()> onAddMusicFiles;
    std::function<void(std::string)> onRemoveMusicTrack;
    std::function<void(MusicRepeatMode)> onSetRepeatMode;
    std::function<void()> onSelectSoundFont;
    std::function<void()> onResetSoundFont;
    std::function<void(bool)> onToggleMusicReactiveRipples;
    std::function<void(bool)> onToggleWaveDrivesMusic;
    std::function<void(bool)> onSetAudioResynthEnabled;
    std::function<void(double)> onSeekMusic;
    std::function<void(bool)> onLooperToggleRecord;
    std::function<void(bool)> onLooperTogglePlay;
    std::function<void(bool)> onLooperToggleQuantize;
    std::function<void(qint64)> onLooperLoadPreset;
    std::function<void()> onLooperUndo;
    std::function<void()> onLooperClear;
    std::function<void()> onResetDefaults;
    std::function<void()> onStartSaverNow;
    std::function<void(qint64)> onSetSaverSeconds;
    std::function<void(std::string)> onSetSaverDisplay;
    std::function<void(bool)> onSetExitOnClick;
    std::function<void(qint64)> onSetSleepPolicy;
    std::function<void(std::string)> onSetQuality;
    std::function<void(bool)> onSetLaunchAtLogin;
    std::function<void(bool)> onSetGnomeShellExtension;
    std::function<void()> onOpenLoginItemsSettings;
    std::function<void(qint64)> onSetBatterySaverPolicy;
    std::function<void(qint64)> onStartFocusTimer;
    std::function<void()> onImportCartridge;
    std::function<void(QUrl)> onDropCartridgeURL;
    std::function<void(QList<QUrl>)> onDropMultipleURLs;
    std::function<void()> onOpenThemesFolder;
    std::function<void()> onCheckUpdatesNow;
    std::function<void(std::string)> onSetAppLanguage;
    std::function<void(bool)> onSetAutomaticUpdateChecks;
    std::function<void(bool)> onSetCrashReportingEnabled;
    std::function<void()> onOpenLogsFolder;
    std::function<void()> onRefreshPondState;
    std::function<void()> onPondFeed;
    std::function<void(qint64)> onPondAdopt;
    std::function<void(std::string)> onPondSell;
    std::function<void(std::string)> onPondToggleLock;
    std::function<void(std::string)> onPondSummon;
    std::function<void(std::string, std::string)> onPondRename;
    std::function<void()> onPondReset;
    std::function<void(std::string, std::string)> onSetDisplayBackdropMode;
    std::function<void(std::string, std::string)> onSwapDisplays;
    std::function<void(std::string)> onPickDisplayCustomPhoto;
    std::function<void(std::string, QUrl)> onDropPhotoForDisplay;
    std::function<void(std::string, QByteArray, std::string)> onDropImageDataForDisplay;
    std::function<void(std::string, std::string)> onApplyPhotoToAllDisplays;
    std::function<void(std::string, bool)> onSetDisplayPhotoPond;
    std::function<void(std::string, bool)> onSetDisplayPhotoParticles;
    std::function<void(std::string, double, bool)> onSetDisplayPhotoHorizon;
    std::function<void(std::string, double, bool)> onSetDisplayPhotoFocalX;
    std::function<void(std::string, bool)> onSetDisplayFlipHorizontal;
    Q_INVOKABLE void requestWindowClose();
    Q_INVOKABLE void requestWindowMinimize();
    Q_INVOKABLE void requestWindowZoom();
    Q_INVOKABLE void requestMainMenu(qreal globalX, qreal globalY);
    Q_INVOKABLE void requestSelectTheme(const QString& themeId);
    Q_INVOKABLE void requestSelectPreset(qint64 presetIndex);
    Q_INVOKABLE void requestUpdateBool(const QString& key, bool value);
    Q_INVOKABLE void requestUpdateMixerValue(const QString& key, double value, bool isTransientDrag);
    Q_INVOKABLE void requestUpdateMixerBool(const QString& key, bool value);
    Q_INVOKABLE void requestToggleMusicPause();
    Q_INVOKABLE void requestTestSoundChannel(const QString& channel);
    Q_INVOKABLE void requestTriggerWind();
    Q_INVOKABLE void requestSelectSong(qint64 songIndex);
    Q_INVOKABLE void requestSelectTrack(const QString& trackId);
    Q_INVOKABLE void requestNextTrack();
    Q_INVOKABLE void requestPrevTrack();
    Q_INVOKABLE void requestAddMusicFiles();
    Q_INVOKABLE void requestRemoveMusicTrack(const QString& trackId);
    Q_INVOKABLE void requestSetRepeatMode(const QString& mode);
    Q_INVOKABLE void requestSelectSoundFont();
    Q_INVOKABLE void requestResetSoundFont();
    Q_INVOKABLE void requestToggleMusicReactiveRipples(bool enabled);
    Q_INVOKABLE void requestToggleWaveDrivesMusic(bool enabled);
    Q_INVOKABLE void requestSetAudioResynthEnabled(bool enabled);
    Q_INVOKABLE void requestSeekMusic(double positionSeconds);
    Q_INVOKABLE void requestLooperToggleRecord(bool recording);
    Q_INVOKABLE void requestLooperTogglePlay(bool playing);
    Q_INVOKABLE void requestLooperToggleQuantize(bool quantize);
    Q_INVOKABLE void requestLooperLoadPreset(qint64 presetIndex);
    Q_INVOKABLE void requestLooperUndo();
    Q_INVOKABLE void requestLooperClear();
    Q_INVOKABLE void requestResetDefaults();
    Q_INVOKABLE void requestStartSaverNow();
    Q_INVOKABLE void requestSetSaverSeconds(qint64 seconds);
    Q_INVOKABLE void requestSetSaverDisplay(const QString& displayKey);
    Q_INVOKABLE void requestSetExitOnClick(bool enabled);
    Q_INVOKABLE void requestSetSleepPolicy(qint64 policy);
    Q_INVOKABLE void requestSetQuality(const QString& tier);
    Q_INVOKABLE void requestSetLaunchAtLogin(bool enabled);
    Q_INVOKABLE void requestSetGnomeShellExtension(bool on);
    Q_INVOKABLE void requestOpenLoginItemsSettings();
    Q_INVOKABLE void requestSetBatterySaverPolicy(qint64 policy);
    Q_INVOKABLE void requestStartFocusTimer(qint64 minutes);
    Q_INVOKABLE void requestImportCartridge();
    Q_INVOKABLE void requestDropCartridgeURL(const QUrl& fileURL);
    Q_INVOKABLE void requestDropMultipleURLs(const QList<QUrl>& fileURLs);
    Q_INVOKABLE void requestOpenThemesFolder();
    Q_INVOKABLE void requestCheckUpdatesNow();
    Q_INVOKABLE void requestSetAppLanguage(const QString& preference);
    Q_INVOKABLE void requestSetAutomaticUpdateChecks(bool enabled);
    Q_INVOKABLE void requestSetCrashReportingEnabled(bool enabled);
    Q_INVOKABLE void requestOpenLogsFolder();
    Q_INVOKABLE void requestRefreshPondState();
    Q_INVOKABLE void requestPondFeed();
    Q_INVOKABLE void requestPondAdopt(qint64 speciesCode);
    Q_INVOKABLE void requestPondSell(const QString& fishId);
    Q_INVOKABLE void requestPondToggleLock(const QString& fishId);
    Q_INVOKABLE void requestPondSummon(const QString& fishId);
    Q_INVOKABLE void requestPondRename(const QString& fishId, const QString& newName);
    Q_INVOKABLE void requestPondReset();
    Q_INVOKABLE void requestSetDisplayBackdropMode(const QString& displayKey, const QString& mode);
    Q_INVOKABLE void requestSwapDisplays(const QString& displayKey, const QString& otherDisplayKey);
    Q_INVOKABLE void requestPickDisplayCustomPhoto(const QString& displayKey);
    Q_INVOKABLE void requestDropPhotoForDisplay(const QString& displayKey, const QUrl& fileURL);
    Q_INVOKABLE void requestDropImageDataForDisplay(const QString& displayKey, const QByteArray& imageData,
                                                    const QString& extensionHint);
    Q_INVOKABLE void requestApplyPhotoToAllDisplays(const QString& displayKey, const QString& photoPath);
    Q_INVOKABLE void requestSetDisplayPhotoPond(const QString& displayKey, bool enabled);
    Q_INVOKABLE void requestSetDisplayPhotoParticles(const QString& displayKey, bool enabled);
    Q_INVOKABLE void requestSetDisplayPhotoHorizon(const QString& displayKey, double value, bool isFinal);
    Q_INVOKABLE void requestSetDisplayPhotoFocalX(const QString& displayKey, double value, bool isFinal);
    Q_INVOKABLE void requestSetDisplayFlipHorizontal(const QString& displayKey, bool enabled);

    // "(Adult · 21 cm)": a fish's stage and whole length in centimetres.
    Q_INVOKABLE QString pondStageAndLengthText(const QString& stage, double lengthCm) const;
signals:
    void derivedValuesChanged();
    void selectedTabChanged();
    void showPondSheetChanged();
    void globalMenuShownChanged();
    void toastMessageChanged();
    void previewActionEpochChanged();
    void themesChanged();
    void upcomingEntriesChanged();
    void activeThemeIdChanged();
    void selectedPreviewThemeIdChanged();
    void displaysChanged();
    void displayBackdropsChanged();
    void selectedMonitorKeyChanged();
    void scenePaletteThemeIdChanged();
    void saverTargetDisplayChanged();
    void currentPresetIdxChanged();
    void soundEnabledChanged();
    void soundOnlyInSaverChanged();
    void melodyEnabledChanged();
    void currentSongIdxChanged();
    void musicPlaylistChanged();
    void musicTrackFilesChanged();
    void currentTrackIdChanged();
    void musicIsPlayingChanged();
    void musicIsPausedChanged();
    void musicRepeatModeChanged();
    void musicSoundFontPathChanged();
    void musicReactiveRipplesChanged();
    void waveDrivesMusicChanged();
    void audioResynthEnabledChanged();
    void audioResynthSummaryChanged();
    void musicPositionSecondsChanged();
    void musicDurationSecondsChanged();
    void musicErrorMessageChanged();
    void isSeekingMusicChanged();
    void looperRecordingChanged();
    void looperPlayingChanged();
    void looperQuantizeChanged();
    void looperEventCountChanged();
    void rainEnabledChanged();
    void petalsEnabledChanged();
    void desktopClockEnabledChanged();
    void autoSaverSecondsChanged();
    void exitSaverOnClickChanged();
    void preventSleepModeChanged();
    void qualityTierChanged();
    void qualityTierReasonChanged();
    void launchAtLoginChanged();
    void launchAtLoginRequiresApprovalChanged();
    void gnomeShellExtensionOfferedChanged();
    void gnomeShellExtensionOnChanged();
    void batterySaverPolicyChanged();
    void focusTimerRemainingSecondsChanged();
    void focusTimerTotalSecondsChanged();
    void appLanguagePrefChanged();
    void activeLanguageChanged();
    void mixerChanged();
    void updateStatusTextChanged();
    void automaticUpdateChecksChanged();
    void crashReportingEnabledChanged();
    void pondChanged();

private:
    static std::vector<StudioRecordListModel<MusicTrackItem>::Role> musicTrackRoles();
    static std::vector<StudioRecordListModel<ThemeCartridge>::Role> themeRoles();
    template <typename Callback, typename... Args>
    static void invoke(const Callback& callback, Args&&... args) {
        if (callback) {
            callback(std::forward<Args>(args)...);
        }
    }

    // QML forms of the properties.
    int qmlSelectedTab() const;
    void qmlSetShowPondSheet(bool value) { setShowPondSheet(value); }
    QString qmlToastMessage() const { return QString::fromStdString(toastMessage_); }
    StudioListModel* qmlThemes() { return &themes_; }
    QList<StudioCatalogEntry> qmlUpcomingEntries() const;
    QString qmlActiveThemeId() const { return QString::fromStdString(activeThemeId_); }
    QString qmlSelectedPreviewThemeId() const { return QString::fromStdString(selectedPreviewThemeId_); }
    void qmlSetSelectedPreviewThemeId(const QString& value) {
        setSelectedPreviewThemeId(value.toStdString());
    }
    QList<StudioDisplayOption> qmlDisplays() const;
    QList<StudioDisplayBackdrop> qmlDisplayBackdrops() const;
    QString qmlSelectedMonitorKey() const { return QString::fromStdString(selectedMonitorKey_); }
    void qmlSetSelectedMonitorKey(const QString& value) { setSelectedMonitorKey(value.toStdString()); }
    QString qmlScenePaletteThemeId() const { return QString::fromStdString(scenePaletteThemeId_); }
    void qmlSetScenePaletteThemeId(const QString& value) { setScenePaletteThemeId(value.toStdString()); }
    QString qmlSaverTargetDisplay() const { return QString::fromStdString(saverTargetDisplay_); }
    StudioListModel* qmlMusicPlaylist() { return &musicPlaylist_; }
    QString qmlCurrentTrackId() const { return QString::fromStdString(currentTrackId_); }
    QString qmlMusicRepeatMode() const;
    QString qmlMusicSoundFontPath() const { return QString::fromStdString(musicSoundFontPath_); }
    QString qmlAudioResynthSummary() const { return QString::fromStdString(audioResynthSummary_); }
    void qmlSetMusicPositionSeconds(double value) { setMusicPositionSeconds(value); }
    QString qmlMusicErrorMessage() const { return QString::fromStdString(musicErrorMessage_); }
    void qmlSetIsSeekingMusic(bool value) { setIsSeekingMusic(value); }
    QString qmlQualityTier() const { return QString::fromStdString(qualityTier_); }
    QString qmlQualityTierReason() const { return QString::fromStdString(qualityTierReason_); }
    QString qmlAppLanguagePref() const { return QString::fromStdString(appLanguagePref_); }
    QString qmlActiveLanguage() const;
    QString qmlFontFamily() const;
    StudioMixerValue qmlMixer() const { return {mixer_}; }
    static StudioMixerSliderRanges qmlMixerSliderRanges() { return {}; }
    QString qmlUpdateStatusText() const { return QString::fromStdString(updateStatusText_); }
    StudioPondModel* qmlPond() { return &pond_; }
    QVariantMap qmlTexts() const;
    StudioThemeValue qmlActiveTheme() const;
    StudioThemeValue qmlPreviewedTheme() const;
    StudioThemeValue qmlPaletteTheme() const;
    QList<StudioDisplayBackdrop> qmlSortedDisplayBackdrops() const;
    QString qmlEffectiveSelectedMonitorKey() const;
    QString qmlActiveThemeThumbnailSource() const;
    StudioThemeControls qmlThemeControlLabels() const;
    StudioDisplaySectionValue qmlDisplaySection() const;
    QString qmlStudioDragMimeType() const;
    const ThemeCartridge* themeWithId(std::string_view id) const;
    // Writes one factor of the mixer by its name; false (nothing written) for any other key.
    bool writeMixerFactor(const std::string& key, double value);

    // Navigation and transient state
    StudioTab selectedTab_ = StudioTab::browse;
    bool showPondSheet_ = false;
    bool globalMenuShown_ = false;
    std::string toastMessage_;
    qint64 previewActionEpoch_ = 0;
    // Themes and catalogue
    StudioRecordListModel<ThemeCartridge> themes_;
    std::vector<RemoteCatalogEntry> upcomingEntries_;
    std::string activeThemeId_ = "01-velmora";
    std::string selectedPreviewThemeId_ = "01-velmora";
    // Displays
    std::vector<DisplayOptionItem> displays_;
    std::vector<DisplayBackdropConfig> displayBackdrops_;
    std::string selectedMonitorKey_;
    std::string scenePaletteThemeId_;
    std::string saverTargetDisplay_ = "all";
    // Preset and sound switches
    qint64 currentPresetIdx_ = 2;
    bool soundEnabled_ = true;
    bool soundOnlyInSaver_ = false;
    bool melodyEnabled_ = false;
    // Music
    qint64 currentSongIdx_ = 0;
    StudioRecordListModel<MusicTrackItem> musicPlaylist_;
    std::string currentTrackId_ = "builtin:0";
    bool musicIsPlaying_ = false;
    bool musicIsPaused_ = false;
    MusicRepeatMode musicRepeatMode_ = MusicRepeatMode::loopAll;
    std::string musicSoundFontPath_;
    bool musicReactiveRipples_ = true;
    bool waveDrivesMusic_ = false;
    bool audioResynthEnabled_ = false;
    std::string audioResynthSummary_;
    double musicPositionSeconds_ = 0;
    double musicDurationSeconds_ = 0;
    std::string musicErrorMessage_;
    bool isSeekingMusic_ = false;
    // Droplet looper
    bool looperRecording_ = false;
    bool looperPlaying_ = false;
    bool looperQuantize_ = true;
    qint64 looperEventCount_ = 0;
    // Scene switches, screen saver, power and general settings
    bool rainEnabled_ = true;
    bool petalsEnabled_ = true;
    bool desktopClockEnabled_ = true;
    qint64 autoSaverSeconds_ = 0;
    bool exitSaverOnClick_ = true;
    qint64 preventSleepMode_ = 0;
    std::string qualityTier_ = "ultra4k";
    std::string qualityTierReason_;
    bool launchAtLogin_ = false;
    bool launchAtLoginRequiresApproval_ = false;
    bool gnomeShellExtensionOffered_ = false;
    bool gnomeShellExtensionOn_ = false;
    qint64 batterySaverPolicy_ = 1;
    qint64 focusTimerRemainingSeconds_ = 0;
    qint64 focusTimerTotalSeconds_ = 0;
    // Language, mixer, updates, diagnostics and pond
    std::string appLanguagePref_;
    AppLanguage activeLanguage_ = AppLanguage::en;
    AudioMixerConfig mixer_;
    std::string updateStatusText_;
    bool automaticUpdateChecks_ = true;
    bool crashReportingEnabled_ = false;
    StudioPondModel pond_{this};
    QTimer toastDismissTimer_;
    std::shared_ptr<StudioImageCaches> imageCaches_ = std::make_shared<StudioImageCaches>();
    MixerSliderSending mixerSliderSending_;
};
