/*
 * Holds the state the studio's QML shows and passes the user's wishes on to the shell. The two
 * directions are kept apart: set methods store a value and emit its signal, while request methods
 * call a callback and leave the stored state alone. A wish therefore becomes visible once the
 * shell answers through a setter. Between them stand the parts with logic of their own: tab
 * changes, the toast with its timer, and the choice of callback for dropped files.
 */
#include "studio/StudioViewModel.h"

#include "shared/kit/AppBundle.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"

namespace {

// Counted from the latest showToast call, as each call restarts the timer.
constexpr int kToastVisibleMilliseconds = 2000;

// The version the about section names: the bundle's short version when it is a text, else "1.0.0".
std::string bundleShortVersion() {
    return AppBundle::main().infoString("CFBundleShortVersionString").value_or("1.0.0");
}

} // namespace

// Both list models get their roles here and are empty until setThemes and setMusicPlaylist fill
// them. The fields below are assigned directly, with no signals, since nothing can be connected to
// an object still being built.
StudioViewModel::StudioViewModel(QObject* parent)
    : QObject(parent), themes_(themeRoles(), this), musicPlaylist_(musicTrackRoles(), this) {
    AppLocalization& localization = AppLocalization::shared();
    appLanguagePref_ = localization.storedPreference();
    activeLanguage_ = localization.activeLanguage();
    // Must come after activeLanguage_ is set, as the text is formatted in that language. It stands
    // until setUpdateStatusText replaces it.
    updateStatusText_ =
        AppLocaleStrings::forLanguage(activeLanguage_).system.updateUpToDate(bundleShortVersion());

    // One timeout clears one message. A repeating timer would go on emitting toastMessageChanged
    // every two seconds.
    toastDismissTimer_.setSingleShot(true);
    toastDismissTimer_.setInterval(kToastVisibleMilliseconds);
    // The timer belongs to the model, so it can never fire once the model is gone.
    connect(&toastDismissTimer_, &QTimer::timeout, this, [this] { setToastMessage({}); });
}

StudioViewModel::~StudioViewModel() = default;

// Choosing a tab also closes the pond sheet and puts the preview back on the active theme. Both
// happen even when the tab is already selected, so clicking the current tab works as a way back.
void StudioViewModel::selectTab(StudioTab tab) {
    // The setters notify even for an unchanged value, so this test and the one on the tab below
    // prevent needless signals.
    if (showPondSheet_) {
        setShowPondSheet(false);
    }
    setSelectedPreviewThemeId(activeThemeId_);
    if (selectedTab_ != tab) {
        setSelectedTab(tab);
    }
}

// An index that stands for no tab is ignored, and then the sheet and the preview stay as they are
// too.
void StudioViewModel::selectTab(int tabIndex) {
    if (const auto tab = studioTabFromIndex(tabIndex)) {
        selectTab(*tab);
    }
}

// A new message replaces the old one and gets its full time: if a second toast comes 1.5 seconds
// after the first, it stays until 3.5 seconds.
void StudioViewModel::showToast(const QString& message) {
    toastDismissTimer_.stop();
    setToastMessage(message.toStdString());
    toastDismissTimer_.start();
}

// The message then stays up until another showToast restarts the timer or setToastMessage clears
// it.
void StudioViewModel::cancelToastDismissal() {
    toastDismissTimer_.stop();
}

// Hands a drop to the callback that takes the whole list if there is one. Otherwise only the first
// file is delivered, through the single-file callback, and the rest are ignored.
void StudioViewModel::deliverDroppedURLs(const QList<QUrl>& fileURLs) {
    // Also protects front() below, which needs at least one element.
    if (fileURLs.isEmpty()) {
        return;
    }
    if (onDropMultipleURLs) {
        onDropMultipleURLs(fileURLs);
    } else if (onDropCartridgeURL) {
        onDropCartridgeURL(fileURLs.front());
    }
}

// Approval is never required here, so this can only clear a flag set earlier. The comparison keeps
// repeated calls from notifying when nothing changes.
void StudioViewModel::refreshLaunchAtLoginApproval() {
    constexpr bool requiresApproval = false;
    if (launchAtLoginRequiresApproval_ != requiresApproval) {
        setLaunchAtLoginRequiresApproval(requiresApproval);
    }
}

// Setters: each one notifies, also when the value is unchanged.

void StudioViewModel::setSelectedTab(StudioTab value) {
    // In the setters the field is written before the signal is emitted, because directly connected
    // slots run inside the emit and must already read the new value.
    selectedTab_ = value;
    emit selectedTabChanged();
}

void StudioViewModel::setShowPondSheet(bool value) {
    showPondSheet_ = value;
    emit showPondSheetChanged();
}

// An empty text means no toast; the dismiss timer uses exactly that. This setter does not start
// the timer, so a message set here directly has no time limit of its own.
void StudioViewModel::setToastMessage(std::string value) {
    toastMessage_ = std::move(value);
    emit toastMessageChanged();
}

void StudioViewModel::setPreviewActionEpoch(qint64 value) {
    previewActionEpoch_ = value;
    emit previewActionEpochChanged();
}

// Replaces the whole list. derivedValuesChanged follows the list's own signal here, as it does in
// the setters for the active, previewed and palette theme ids, the display backdrops, the selected
// monitor and the active language.
void StudioViewModel::setThemes(std::vector<ThemeCartridge> value) {
    themes_.setRecords(std::move(value));
    emit themesChanged();
    emit derivedValuesChanged();
}

void StudioViewModel::setUpcomingEntries(std::vector<RemoteCatalogEntry> value) {
    upcomingEntries_ = std::move(value);
    emit upcomingEntriesChanged();
}

void StudioViewModel::setActiveThemeId(std::string value) {
    activeThemeId_ = std::move(value);
    emit activeThemeIdChanged();
    emit derivedValuesChanged();
}

// Also called by selectTab to return the preview to the active theme, so this signal can arrive
// without the user having picked a theme.
void StudioViewModel::setSelectedPreviewThemeId(std::string value) {
    selectedPreviewThemeId_ = std::move(value);
    emit selectedPreviewThemeIdChanged();
    emit derivedValuesChanged();
}

void StudioViewModel::setDisplays(std::vector<DisplayOptionItem> value) {
    displays_ = std::move(value);
    emit displaysChanged();
}

// Two signals, since the plain list and the values worked out from it are announced separately.
void StudioViewModel::setDisplayBackdrops(std::vector<DisplayBackdropConfig> value) {
    displayBackdrops_ = std::move(value);
    emit displayBackdropsChanged();
    emit derivedValuesChanged();
}

void StudioViewModel::setSelectedMonitorKey(std::string value) {
    selectedMonitorKey_ = std::move(value);
    emit selectedMonitorKeyChanged();
    emit derivedValuesChanged();
}

void StudioViewModel::setScenePaletteThemeId(std::string value) {
    scenePaletteThemeId_ = std::move(value);
    emit scenePaletteThemeIdChanged();
    emit derivedValuesChanged();
}

void StudioViewModel::setSaverTargetDisplay(std::string value) {
    saverTargetDisplay_ = std::move(value);
    emit saverTargetDisplayChanged();
}

void StudioViewModel::setCurrentPresetIdx(qint64 value) {
    currentPresetIdx_ = value;
    emit currentPresetIdxChanged();
}

void StudioViewModel::setSoundEnabled(bool value) {
    soundEnabled_ = value;
    emit soundEnabledChanged();
}

void StudioViewModel::setSoundOnlyInSaver(bool value) {
    soundOnlyInSaver_ = value;
    emit soundOnlyInSaverChanged();
}

void StudioViewModel::setMelodyEnabled(bool value) {
    melodyEnabled_ = value;
    emit melodyEnabledChanged();
}

void StudioViewModel::setCurrentSongIdx(qint64 value) {
    currentSongIdx_ = value;
    emit currentSongIdxChanged();
}

// musicTrackFilesChanged goes out as well, because a new list can change whether it holds a user's
// audio file and whether the current track is one.
void StudioViewModel::setMusicPlaylist(std::vector<MusicTrackItem> value) {
    musicPlaylist_.setRecords(std::move(value));
    emit musicPlaylistChanged();
    emit musicTrackFilesChanged();
}

// The id is not checked against the playlist. If it is not in the list,
// currentTrackIsUserAudioFile simply answers false, so id and playlist may be set in either order.
void StudioViewModel::setCurrentTrackId(std::string value) {
    currentTrackId_ = std::move(value);
    emit currentTrackIdChanged();
    emit musicTrackFilesChanged();
}

void StudioViewModel::setMusicIsPlaying(bool value) {
    musicIsPlaying_ = value;
    emit musicIsPlayingChanged();
}

void StudioViewModel::setMusicIsPaused(bool value) {
    musicIsPaused_ = value;
    emit musicIsPausedChanged();
}

// Stores the mode without calling onSetRepeatMode, so the shell can report its mode here without
// being asked to set it again.
void StudioViewModel::setMusicRepeatMode(MusicRepeatMode value) {
    musicRepeatMode_ = value;
    emit musicRepeatModeChanged();
}

void StudioViewModel::setMusicSoundFontPath(std::string value) {
    musicSoundFontPath_ = std::move(value);
    emit musicSoundFontPathChanged();
}

void StudioViewModel::setMusicReactiveRipples(bool value) {
    musicReactiveRipples_ = value;
    emit musicReactiveRipplesChanged();
}

void StudioViewModel::setWaveDrivesMusic(bool value) {
    waveDrivesMusic_ = value;
    emit waveDrivesMusicChanged();
}

void StudioViewModel::setAudioResynthEnabled(bool value) {
    audioResynthEnabled_ = value;
    emit audioResynthEnabledChanged();
}

void StudioViewModel::setAudioResynthSummary(std::string value) {
    audioResynthSummary_ = std::move(value);
    emit audioResynthSummaryChanged();
}

// Stores the position even while isSeekingMusic_ is set; nothing here holds updates back during a
// seek.
void StudioViewModel::setMusicPositionSeconds(double value) {
    musicPositionSeconds_ = value;
    emit musicPositionSecondsChanged();
}

void StudioViewModel::setMusicDurationSeconds(double value) {
    musicDurationSeconds_ = value;
    emit musicDurationSecondsChanged();
}

void StudioViewModel::setMusicErrorMessage(std::string value) {
    musicErrorMessage_ = std::move(value);
    emit musicErrorMessageChanged();
}

void StudioViewModel::setIsSeekingMusic(bool value) {
    isSeekingMusic_ = value;
    emit isSeekingMusicChanged();
}

void StudioViewModel::setLooperRecording(bool value) {
    looperRecording_ = value;
    emit looperRecordingChanged();
}

void StudioViewModel::setLooperPlaying(bool value) {
    looperPlaying_ = value;
    emit looperPlayingChanged();
}

void StudioViewModel::setLooperQuantize(bool value) {
    looperQuantize_ = value;
    emit looperQuantizeChanged();
}

void StudioViewModel::setLooperEventCount(qint64 value) {
    looperEventCount_ = value;
    emit looperEventCountChanged();
}

void StudioViewModel::setRainEnabled(bool value) {
    rainEnabled_ = value;
    emit rainEnabledChanged();
}

void StudioViewModel::setPetalsEnabled(bool value) {
    petalsEnabled_ = value;
    emit petalsEnabledChanged();
}

void StudioViewModel::setDesktopClockEnabled(bool value) {
    desktopClockEnabled_ = value;
    emit desktopClockEnabledChanged();
}

void StudioViewModel::setAutoSaverSeconds(qint64 value) {
    autoSaverSeconds_ = value;
    emit autoSaverSecondsChanged();
}

void StudioViewModel::setExitSaverOnClick(bool value) {
    exitSaverOnClick_ = value;
    emit exitSaverOnClickChanged();
}

void StudioViewModel::setPreventSleepMode(qint64 value) {
    preventSleepMode_ = value;
    emit preventSleepModeChanged();
}

void StudioViewModel::setQualityTier(std::string value) {
    qualityTier_ = std::move(value);
    emit qualityTierChanged();
}

void StudioViewModel::setQualityTierReason(std::string value) {
    qualityTierReason_ = std::move(value);
    emit qualityTierReasonChanged();
}

void StudioViewModel::setLaunchAtLogin(bool value) {
    launchAtLogin_ = value;
    emit launchAtLoginChanged();
}

void StudioViewModel::setGnomeShellExtensionOffered(bool value) {
    gnomeShellExtensionOffered_ = value;
    emit gnomeShellExtensionOfferedChanged();
}

void StudioViewModel::setGnomeShellExtensionOn(bool value) {
    gnomeShellExtensionOn_ = value;
    emit gnomeShellExtensionOnChanged();
}

// Notifies on every call, which is why refreshLaunchAtLoginApproval compares first.
void StudioViewModel::setLaunchAtLoginRequiresApproval(bool value) {
    launchAtLoginRequiresApproval_ = value;
    emit launchAtLoginRequiresApprovalChanged();
}

void StudioViewModel::setBatterySaverPolicy(qint64 value) {
    batterySaverPolicy_ = value;
    emit batterySaverPolicyChanged();
}

// Remaining and total time are both in seconds, while requestStartFocusTimer takes minutes. They
// are set separately, so a reader can briefly see a new value beside an old one.
void StudioViewModel::setFocusTimerRemainingSeconds(qint64 value) {
    focusTimerRemainingSeconds_ = value;
    emit focusTimerRemainingSecondsChanged();
}

void StudioViewModel::setFocusTimerTotalSeconds(qint64 value) {
    focusTimerTotalSeconds_ = value;
    emit focusTimerTotalSecondsChanged();
}

// Stores the preference, which may be "system", and does not resolve it. activeLanguage_ stays as
// it was, so whoever changes the preference must also call setActiveLanguage.
void StudioViewModel::setAppLanguagePref(std::string value) {
    appLanguagePref_ = std::move(value);
    emit appLanguagePrefChanged();
}

// Texts built on demand follow the new language at their next read. updateStatusText_ is stored as
// finished text and keeps its wording until setUpdateStatusText is called.
void StudioViewModel::setActiveLanguage(AppLanguage value) {
    activeLanguage_ = value;
    emit activeLanguageChanged();
    emit derivedValuesChanged();
}

// Swaps the configuration as a whole, and a single signal covers all its fields. To change one
// field, copy mixer_, edit the copy and pass it in, as writeMixerFactor does.
void StudioViewModel::setMixer(AudioMixerConfig value) {
    mixer_ = std::move(value);
    emit mixerChanged();
}

void StudioViewModel::setUpdateStatusText(std::string value) {
    updateStatusText_ = std::move(value);
    emit updateStatusTextChanged();
}

void StudioViewModel::setAutomaticUpdateChecks(bool value) {
    automaticUpdateChecks_ = value;
    emit automaticUpdateChecksChanged();
}

void StudioViewModel::setCrashReportingEnabled(bool value) {
    crashReportingEnabled_ = value;
    emit crashReportingEnabledChanged();
}

// The snapshot is handed to the pond object first, so whoever reads pond() on the signal finds the
// new state.
void StudioViewModel::setPond(PondStateSnapshot value) {
    pond_.setSnapshot(std::move(value));
    emit pondChanged();
}
// User verbs: each calls its callback when the shell has wired it.

void StudioViewModel::requestWindowClose() {
    invoke(onWindowCloseRequested);
}

void StudioViewModel::requestWindowMinimize() {
    invoke(onWindowMinimizeRequested);
}

void StudioViewModel::requestWindowZoom() {
    invoke(onWindowZoomRequested);
}

void StudioViewModel::requestMainMenu(qreal globalX, qreal globalY) {
    // The two coordinates are joined into one point in global, not window, coordinates.
    invoke(onMainMenuRequested, QPointF(globalX, globalY));
}

// Unlike the setters above, this one notifies only on a real change.
void StudioViewModel::setGlobalMenuShown(bool shown) {
    if (globalMenuShown_ != shown) {
        globalMenuShown_ = shown;
        emit globalMenuShownChanged();
    }
}

// Does not touch activeThemeId_; that changes when setActiveThemeId is called. As in the methods
// below, Qt text is converted to UTF-8 for the callback.
void StudioViewModel::requestSelectTheme(const QString& themeId) {
    invoke(onSelectTheme, themeId.toStdString());
}

void StudioViewModel::requestSelectPreset(qint64 presetIndex) {
    invoke(onSelectPreset, presetIndex);
}

void StudioViewModel::requestUpdateBool(const QString& key, bool value) {
    invoke(onUpdateBool, key.toStdString(), value);
}

// Passes the value straight on, without writing mixer_ and without the sending rule. Sliders that
// need both go through changeMixerSlider and commitMixerSlider.
void StudioViewModel::requestUpdateMixerValue(const QString& key, double value, bool isTransientDrag) {
    invoke(onUpdateMixerValue, key.toStdString(), value, isTransientDrag);
}

// Sends without changing mixer_ or checking the key; setMixerSwitch does both.
void StudioViewModel::requestUpdateMixerBool(const QString& key, bool value) {
    invoke(onUpdateMixerBool, key.toStdString(), value);
}

// Carries no wanted state, so it is up to the receiver to decide between pausing and resuming.
void StudioViewModel::requestToggleMusicPause() {
    invoke(onToggleMusicPause);
}

void StudioViewModel::requestTestSoundChannel(const QString& channel) {
    invoke(onTestSoundChannel, channel.toStdString());
}

// Only the callback. triggerThemeAction calls the same one, but also bumps the preview epoch and
// shows a toast.
void StudioViewModel::requestTriggerWind() {
    invoke(onTriggerWind);
}

void StudioViewModel::requestSelectSong(qint64 songIndex) {
    invoke(onSelectSong, songIndex);
}

void StudioViewModel::requestSelectTrack(const QString& trackId) {
    invoke(onSelectTrack, trackId.toStdString());
}

void StudioViewModel::requestNextTrack() {
    invoke(onNextTrack);
}

void StudioViewModel::requestPrevTrack() {
    invoke(onPrevTrack);
}

void StudioViewModel::requestAddMusicFiles() {
    invoke(onAddMusicFiles);
}

void StudioViewModel::requestRemoveMusicTrack(const QString& trackId) {
    invoke(onRemoveMusicTrack, trackId.toStdString());
}

// The one request here that checks its text: a mode that cannot be parsed is dropped and the
// callback never sees it.
void StudioViewModel::requestSetRepeatMode(const QString& mode) {
    const auto repeatMode = musicRepeatModeFromRaw(mode.toStdString());
    if (repeatMode) {
        invoke(onSetRepeatMode, *repeatMode);
    }
}

void StudioViewModel::requestSelectSoundFont() {
    invoke(onSelectSoundFont);
}

void StudioViewModel::requestResetSoundFont() {
    invoke(onResetSoundFont);
}

// Leaves musicReactiveRipples_ as it is; chooseMusicReactiveRipples is the form that updates the
// model as well.
void StudioViewModel::requestToggleMusicReactiveRipples(bool enabled) {
    invoke(onToggleMusicReactiveRipples, enabled);
}

void StudioViewModel::requestToggleWaveDrivesMusic(bool enabled) {
    invoke(onToggleWaveDrivesMusic, enabled);
}

void StudioViewModel::requestSetAudioResynthEnabled(bool enabled) {
    invoke(onSetAudioResynthEnabled, enabled);
}

// In seconds, and not held within the track's length here. musicPositionSeconds_ keeps its value
// until the setter is called.
void StudioViewModel::requestSeekMusic(double positionSeconds) {
    invoke(onSeekMusic, positionSeconds);
}

// Despite the name nothing is flipped: the argument is passed through as given, and
// looperRecording_ is neither read nor changed. The play and quantize requests below work the same
// way.
void StudioViewModel::requestLooperToggleRecord(bool recording) {
    invoke(onLooperToggleRecord, recording);
}

void StudioViewModel::requestLooperTogglePlay(bool playing) {
    invoke(onLooperTogglePlay, playing);
}

void StudioViewModel::requestLooperToggleQuantize(bool quantize) {
    invoke(onLooperToggleQuantize, quantize);
}

void StudioViewModel::requestLooperLoadPreset(qint64 presetIndex) {
    invoke(onLooperLoadPreset, presetIndex);
}

void StudioViewModel::requestLooperUndo() {
    invoke(onLooperUndo);
}

void StudioViewModel::requestLooperClear() {
    invoke(onLooperClear);
}

// Goes out at once; a question to the user, if wanted, has to come before this call.
void StudioViewModel::requestResetDefaults() {
    invoke(onResetDefaults);
}

void StudioViewModel::requestStartSaverNow() {
    invoke(onStartSaverNow);
}

// In seconds, the unit of the values in saverIdleMenuItems, where 0 belongs to the "never" entry.
void StudioViewModel::requestSetSaverSeconds(qint64 seconds) {
    invoke(onSetSaverSeconds, seconds);
}

void StudioViewModel::requestSetSaverDisplay(const QString& displayKey) {
    invoke(onSetSaverDisplay, displayKey.toStdString());
}

void StudioViewModel::requestSetExitOnClick(bool enabled) {
    invoke(onSetExitOnClick, enabled);
}

void StudioViewModel::requestSetSleepPolicy(qint64 policy) {
    invoke(onSetSleepPolicy, policy);
}

// The tier is passed on unchecked, so the callback must cope with a text it does not know.
void StudioViewModel::requestSetQuality(const QString& tier) {
    invoke(onSetQuality, tier.toStdString());
}

void StudioViewModel::requestSetGnomeShellExtension(bool on) {
    invoke(onSetGnomeShellExtension, on);
}

void StudioViewModel::requestSetLaunchAtLogin(bool enabled) {
    invoke(onSetLaunchAtLogin, enabled);
}

void StudioViewModel::requestSetBatterySaverPolicy(qint64 policy) {
    invoke(onSetBatterySaverPolicy, policy);
}

// In minutes, while the timer's stored remaining and total times are in seconds.
void StudioViewModel::requestStartFocusTimer(qint64 minutes) {
    invoke(onStartFocusTimer, minutes);
}

void StudioViewModel::requestImportCartridge() {
    invoke(onImportCartridge);
}

// Goes to this one callback directly. Use deliverDroppedURLs when the choice should depend on
// which callbacks are wired.
void StudioViewModel::requestDropCartridgeURL(const QUrl& fileURL) {
    invoke(onDropCartridgeURL, fileURL);
}

// An empty list is passed on as well, whereas deliverDroppedURLs stops it.
void StudioViewModel::requestDropMultipleURLs(const QList<QUrl>& fileURLs) {
    invoke(onDropMultipleURLs, fileURLs);
}

void StudioViewModel::requestOpenThemesFolder() {
    invoke(onOpenThemesFolder);
}

void StudioViewModel::requestCheckUpdatesNow() {
    invoke(onCheckUpdatesNow);
}

// Sends the preference only. The shown language changes through setAppLanguagePref and
// setActiveLanguage.
void StudioViewModel::requestSetAppLanguage(const QString& preference) {
    invoke(onSetAppLanguage, preference.toStdString());
}

void StudioViewModel::requestSetAutomaticUpdateChecks(bool enabled) {
    invoke(onSetAutomaticUpdateChecks, enabled);
}

void StudioViewModel::requestSetCrashReportingEnabled(bool enabled) {
    invoke(onSetCrashReportingEnabled, enabled);
}

void StudioViewModel::requestOpenLogsFolder() {
    invoke(onOpenLogsFolder);
}

void StudioViewModel::requestRefreshPondState() {
    invoke(onRefreshPondState);
}

void StudioViewModel::requestPondFeed() {
    invoke(onPondFeed);
}

// Takes a species code, since the fish does not exist yet; the requests for a single fish below
// take its id.
void StudioViewModel::requestPondAdopt(qint64 speciesCode) {
    invoke(onPondAdopt, speciesCode);
}

void StudioViewModel::requestPondSell(const QString& fishId) {
    invoke(onPondSell, fishId.toStdString());
}

void StudioViewModel::requestPondToggleLock(const QString& fishId) {
    invoke(onPondToggleLock, fishId.toStdString());
}

void StudioViewModel::requestPondSummon(const QString& fishId) {
    invoke(onPondSummon, fishId.toStdString());
}

// The name is sent as typed, without trimming or a length limit, and an empty one goes through
// too.
void StudioViewModel::requestPondRename(const QString& fishId, const QString& newName) {
    invoke(onPondRename, fishId.toStdString(), newName.toStdString());
}

void StudioViewModel::requestPondReset() {
    invoke(onPondReset);
}

// Displays are named by their key in this and the following requests, not by their place in the
// list, which can change.
void StudioViewModel::requestSetDisplayBackdropMode(const QString& displayKey, const QString& mode) {
    invoke(onSetDisplayBackdropMode, displayKey.toStdString(), mode.toStdString());
}

void StudioViewModel::requestSwapDisplays(const QString& displayKey, const QString& otherDisplayKey) {
    invoke(onSwapDisplays, displayKey.toStdString(), otherDisplayKey.toStdString());
}

void StudioViewModel::requestPickDisplayCustomPhoto(const QString& displayKey) {
    invoke(onPickDisplayCustomPhoto, displayKey.toStdString());
}

// For a drop that comes with a file URL. Raw image bytes without a file go through the next
// request.
void StudioViewModel::requestDropPhotoForDisplay(const QString& displayKey, const QUrl& fileURL) {
    invoke(onDropPhotoForDisplay, displayKey.toStdString(), fileURL);
}

// Bytes carry no file name, so the extension travels beside them as a hint. It is not compared
// with the data here.
void StudioViewModel::requestDropImageDataForDisplay(const QString& displayKey, const QByteArray& imageData,
                                                     const QString& extensionHint) {
    invoke(onDropImageDataForDisplay, displayKey.toStdString(), imageData, extensionHint.toStdString());
}

void StudioViewModel::requestApplyPhotoToAllDisplays(const QString& displayKey, const QString& photoPath) {
    invoke(onApplyPhotoToAllDisplays, displayKey.toStdString(), photoPath.toStdString());
}

void StudioViewModel::requestSetDisplayPhotoPond(const QString& displayKey, bool enabled) {
    invoke(onSetDisplayPhotoPond, displayKey.toStdString(), enabled);
}

void StudioViewModel::requestSetDisplayPhotoParticles(const QString& displayKey, bool enabled) {
    invoke(onSetDisplayPhotoParticles, displayKey.toStdString(), enabled);
}

// isFinal is true for the last value of a change. Mind the sense: the mixer's flag isTransientDrag
// is the reverse, true while the drag is still going on. The value is not clamped here.
void StudioViewModel::requestSetDisplayPhotoHorizon(const QString& displayKey, double value, bool isFinal) {
    invoke(onSetDisplayPhotoHorizon, displayKey.toStdString(), value, isFinal);
}

// Uses isFinal in the same sense as the horizon request, and sends each value it is given, with no
// limit on how often.
void StudioViewModel::requestSetDisplayPhotoFocalX(const QString& displayKey, double value, bool isFinal) {
    invoke(onSetDisplayPhotoFocalX, displayKey.toStdString(), value, isFinal);
}

void StudioViewModel::requestSetDisplayFlipHorizontal(const QString& displayKey, bool enabled) {
    invoke(onSetDisplayFlipHorizontal, displayKey.toStdString(), enabled);
}
