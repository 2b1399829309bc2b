// What the mixer tab derives from the model (labels, shown numbers, badges, the repeat cycle) and
// the sending rule of its sliders, switches and chips.

#include "studio/StudioViewModel.h"

#include "platform/QtText.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/localization/LocaleFormat.h"
#include "studio/LocalizedLabels.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// Where a track came from is read off the start of its id. trackBadgeText tests this prefix and
// isUserAudioFile tests the one below, so a change to how ids are formed has to be made here as
// well.
constexpr std::string_view kBuiltinTrackPrefix = "builtin:";
constexpr std::string_view kUserTrackPrefix = "user:";
// The largest whole number a double holds exactly.
constexpr double kLargestShownWholeNumber = 9007199254740992.0;

// Returns a view into the argument, not a copy, so the result must not outlive the text passed in.
std::string_view trimmedSpacesAndTabs(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t");
    // Text that is empty or all blanks has to leave here: substr with a start of npos would throw.
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

} // namespace

// The active theme's own labels win. The defaults in the active language serve when no theme is
// active.
ThemeUIControls StudioViewModel::themeControlLabels() const {
    if (const ThemeCartridge* theme = activeTheme()) {
        return theme->uiControls;
    }
    return ThemeUIControls::defaults(true, true, activeLanguage_);
}

// Strips what stands before the first letter, digit or opening parenthesis: "★ Rain" becomes
// "Rain", while "(soft) Rain" stays whole. The pattern is anchored at the start, so symbols
// further in are kept. A label made of symbols alone ends up empty.
std::string StudioViewModel::cleanToggleLabel(std::string_view label) {
    // Static, so the pattern is built on the first call and reused afterwards.
    static const QRegularExpression leadingSymbols(QStringLiteral("^[^\\p{L}\\p{N}(]+\\s*"),
                                                   QRegularExpression::UseUnicodePropertiesOption);
    return platform::qtString(label).remove(leadingSymbols).toStdString();
}

QString StudioViewModel::cleanToggleLabel(const QString& label) const {
    // The view points into a temporary string that lives until the end of this statement.
    // Splitting the line with the view kept in a variable would leave it dangling.
    return QString::fromStdString(cleanToggleLabel(std::string_view(label.toStdString())));
}

// Cuts a name at its first parenthesis and trims what is left: "Still Water (slow)" gives "Still
// Water". A name that has no parenthesis, or begins with one, comes back unchanged and untrimmed.
std::string StudioViewModel::presetShortName(std::string_view name) {
    const std::size_t open = name.find('(');
    if (open == std::string_view::npos || open == 0) {
        return std::string(name);
    }
    return std::string(trimmedSpacesAndTabs(name.substr(0, open)));
}

QString StudioViewModel::presetShortName(const QString& name) const {
    return QString::fromStdString(presetShortName(std::string_view(name.toStdString())));
}

std::int64_t StudioViewModel::roundedForDisplay(double value) {
    if (!std::isfinite(value)) {
        return 0;
    }
    // The clamp comes before the cast because casting a double outside the range of int64 is
    // undefined behaviour.
    return static_cast<std::int64_t>(
        std::round(std::clamp(value, -kLargestShownWholeNumber, kLargestShownWholeNumber)));
}

// Takes a factor, not a percentage: 0.5 is shown as 50 and 1.0 as 100.
std::string StudioViewModel::percentText(double factor, AppLanguage language) {
    return app_locale::percentText(language, roundedForDisplay(factor * 100));
}

QString StudioViewModel::percentLabel(double factor) const {
    return QString::fromStdString(percentText(factor, activeLanguage_));
}

// Rounds to whole seconds first and splits afterwards, so 59.6 becomes 60 and reads "1:00", never
// "0:60". 125.4 reads "2:05". There is no hour part: 3700 reads "61:40". Negative and non-finite
// times read "0:00".
std::string StudioViewModel::formatPlaybackTime(double seconds) {
    const std::int64_t whole = std::max<std::int64_t>(roundedForDisplay(seconds), 0);
    // Large enough for the highest value roundedForDisplay lets through: 15 digits of minutes, the
    // colon, two digits of seconds and the closing null.
    char text[40];
    std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(whole / 60),
                  static_cast<long long>(whole % 60));
    return text;
}

QString StudioViewModel::playbackTimeText(double seconds) const {
    return QString::fromStdString(formatPlaybackTime(seconds));
}

QString StudioViewModel::pitchText(double factor) const {
    return QString::fromStdString(
        app_locale::concat({app_locale::decimalText(activeLanguage_, factor, 2), "×"}));
}

// Picks the badge by id first and by kind second. A built-in id with a usable duration gets the
// combined text whatever its kind is.
std::string StudioViewModel::trackBadgeText(const MusicTrackItem& track) const {
    const auto& mixer = AppLocaleStrings::forLanguage(activeLanguage_).mixer;
    // A built-in track of one second or less falls through to the switch and is labelled by its
    // kind.
    if (track.id.starts_with(kBuiltinTrackPrefix) && track.durationSeconds > 1) {
        return mixer.trackBadgeBuiltinWithDuration(formatPlaybackTime(track.durationSeconds));
    }
    switch (track.kind) {
    case MusicTrackKind::builtinSynth:
        return std::string(mixer.trackBadgeBuiltin);
    case MusicTrackKind::audioFile:
        // A duration of 0 or less counts as unknown, so the badge names the type of track instead
        // of showing "0:00".
        return track.durationSeconds > 0 ? formatPlaybackTime(track.durationSeconds)
                                         : std::string(mixer.trackBadgeExternal);
    case MusicTrackKind::midiFile:
        return track.durationSeconds > 0 ? formatPlaybackTime(track.durationSeconds) : std::string("MIDI");
    }
    // Reached only when kind holds a value outside the three enumerators.
    return {};
}

// The form for callers that hold a row number. An index outside the playlist gives an empty text,
// so a row that has just been removed does no harm.
QString StudioViewModel::trackBadgeText(int playlistIndex) const {
    const std::vector<MusicTrackItem>& playlist = musicPlaylist();
    if (playlistIndex < 0 || static_cast<std::size_t>(playlistIndex) >= playlist.size()) {
        return {};
    }
    return QString::fromStdString(trackBadgeText(playlist[static_cast<std::size_t>(playlistIndex)]));
}

namespace {

bool isUserAudioFile(const MusicTrackItem& track) {
    return track.id.starts_with(kUserTrackPrefix) && track.kind == MusicTrackKind::audioFile;
}

} // namespace

// Looks the current id up in the playlist and answers false when it is not there. The result
// depends on both the id and the list, which is why setCurrentTrackId and setMusicPlaylist both
// emit musicTrackFilesChanged.
bool StudioViewModel::currentTrackIsUserAudioFile() const {
    const std::vector<MusicTrackItem>& playlist = musicPlaylist();
    const auto current = std::find_if(playlist.begin(), playlist.end(), [&](const MusicTrackItem& track) {
        return track.id == currentTrackId_;
    });
    return current != playlist.end() && isUserAudioFile(*current);
}

bool StudioViewModel::playlistHoldsUserAudioFile() const {
    return std::ranges::any_of(musicPlaylist(), isUserAudioFile);
}

// The cycle runs loopAll, loopOne, shuffle and back to loopAll. It computes the next mode without
// changing the model.
MusicRepeatMode StudioViewModel::nextRepeatMode(MusicRepeatMode mode) {
    switch (mode) {
    case MusicRepeatMode::loopAll:
        return MusicRepeatMode::loopOne;
    case MusicRepeatMode::loopOne:
        return MusicRepeatMode::shuffle;
    case MusicRepeatMode::shuffle:
        return MusicRepeatMode::loopAll;
    }
    return MusicRepeatMode::loopAll;
}

// Gives the mode as its raw text, the form requestSetRepeatMode parses back.
QString StudioViewModel::nextRepeatMode() const {
    return platform::qtString(rawValue(nextRepeatMode(musicRepeatMode_)));
}

QString StudioViewModel::repeatModeLabel() const {
    return QString::fromStdString(localizedLabel(musicRepeatMode_));
}

// A volume of 0.005 or less counts as muted, so a slider left a hair above zero still shows the
// crossed-out speaker. 0.3 gives one wave, and 0.5 already gives two.
std::string_view StudioViewModel::musicVolumeSymbol(double volume) {
    if (volume <= 0.005) {
        return "speaker.slash.fill";
    }
    return volume < 0.5 ? "speaker.wave.1.fill" : "speaker.wave.2.fill";
}

QString StudioViewModel::musicVolumeSymbol() const {
    return platform::qtString(musicVolumeSymbol(mixer_.melodyVolume));
}

QString StudioViewModel::pondSummaryBadgeText() const {
    return QString::fromStdString(
        AppLocaleStrings::forLanguage(activeLanguage_)
            .mixer.pondSummaryBadge(pond().fishCount, pond().maxCapacity, pond().pondCoins));
}

QString StudioViewModel::actionTriggeredText(const QString& actionLabel) const {
    return QString::fromStdString(
        AppLocaleStrings::forLanguage(activeLanguage_).toast.actionTriggered(actionLabel.toStdString()));
}

QString StudioViewModel::waveformAnalysisText(const QString& summary) const {
    return QString::fromStdString(
        AppLocaleStrings::forLanguage(activeLanguage_).mixer.waveformAnalysisPrefix(summary.toStdString()));
}

QString StudioViewModel::deleteTrackA11yText(const QString& title) const {
    return QString::fromStdString(AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage())
                                      .mixer.deleteTrackA11y(title.toStdString()));
}

// Shows the toast whether or not a wind callback is wired.
void StudioViewModel::triggerThemeAction(const QString& actionLabel) {
    // A counter rather than a flag: each press yields a new value, so pressing the same action
    // twice is seen as two events.
    setPreviewActionEpoch(previewActionEpoch_ + 1);
    invoke(onTriggerWind);
    showToast(actionTriggeredText(actionLabel));
}

// Writes the model first, so the switch shows its new state at once, and then tells the shell.
// requestSetAudioResynthEnabled does only the second half.
void StudioViewModel::chooseAudioResynth(bool enabled) {
    setAudioResynthEnabled(enabled);
    invoke(onSetAudioResynthEnabled, enabled);
}

void StudioViewModel::chooseMusicReactiveRipples(bool enabled) {
    setMusicReactiveRipples(enabled);
    invoke(onToggleMusicReactiveRipples, enabled);
}

// Stores one named factor and reports whether the key was known. The value is stored as given,
// without a range check.
bool StudioViewModel::writeMixerFactor(const std::string& key, double value) {
    AudioMixerConfig changed = mixer_;
    // Points into the local copy, so the write reaches the model only through setMixer below,
    // which also notifies.
    double* field = changed.factorNamed(key);
    if (!field) {
        return false;
    }
    *field = value;
    setMixer(changed);
    return true;
}

// For the steps of a drag. The model follows each step, but the shell hears only of those the
// sending rule admits for this key. The test order matters: an unknown key stops at the first half
// and never reaches the rule.
void StudioViewModel::changeMixerSlider(const QString& key, double value) {
    const std::string name = key.toStdString();
    if (writeMixerFactor(name, value) &&
        mixerSliderSending_.admitsTransientSend(lastMixerSendTimeByKey, name)) {
        // The last argument marks the value as one of a drag still under way; commitMixerSlider
        // passes false.
        invoke(onUpdateMixerValue, name, value, true);
    }
}

// For the end of a drag. The value is sent without asking admitsTransientSend, so the shell ends
// on the final position even if the last drag steps were held back.
void StudioViewModel::commitMixerSlider(const QString& key, double value) {
    const std::string name = key.toStdString();
    if (writeMixerFactor(name, value)) {
        mixerSliderSending_.stampFinalSend(lastMixerSendTimeByKey, name);
        invoke(onUpdateMixerValue, name, value, false);
    }
}

// An unknown key changes nothing and sends nothing. Switches have no drag, so each accepted change
// goes out at once.
void StudioViewModel::setMixerSwitch(const QString& key, bool value) {
    const std::string name = key.toStdString();
    AudioMixerConfig changed = mixer_;
    bool* field = changed.switchNamed(name);
    if (!field) {
        return;
    }
    *field = value;
    setMixer(changed);
    invoke(onUpdateMixerBool, name, value);
}

// The style index travels through the number callback, hence the cast to double, and counts as
// final because it comes from a single choice. The index is not range-checked here.
void StudioViewModel::selectRainStyle(int index) {
    AudioMixerConfig changed = mixer_;
    changed.rainSoundMode = index;
    setMixer(changed);
    invoke(onUpdateMixerValue, std::string("rainSoundMode"), static_cast<double>(index), false);
}
