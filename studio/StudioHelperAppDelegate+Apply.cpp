/*
 * Brings the studio's view model in line with one snapshot from the engine, in a single pass whose
 * order matters. The language is settled first, because the strings for display labels and the
 * playlist are taken from it, and the themes are loaded before the preview is checked against
 * them. Values the user is changing can be held back: photo framing and the mixer for a short time
 * after a local drag, the music position while seeking. Optional fields missing from a snapshot
 * leave the model as it is, except the quality reason, which becomes empty.
 */
#include "studio/StudioHelperAppDelegate.h"

#include "shared/localization/AppLocalization.h"
#include "studio/LocalizedLabels.h"

#include <unordered_map>

// Applying the engine's state snapshot to the view model. A field is written only when the engine's
// value differs from the model's (a NaN counts as different), so a snapshot that repeats the current
// state redraws nothing.

namespace {

// For this long after the user's own mixer or photo-framing change, the engine's older values for
// them are not taken.
constexpr double localDragHoldInterval = 0.35;

// Both arguments deduce the same `Value`, so the engine's value must have exactly the model's
// type. That is why integer fields are wrapped as `qint64{...}` below; the braces also make the
// compiler refuse a conversion that could lose digits. `current` may refer to the model's own
// storage, so it is not read again once `set` has run.
template <typename Value, typename Setter>
void assignIfDifferent(const Value& current, Value next, Setter set) {
    if (!(current == next)) {
        set(std::move(next));
    }
}

} // namespace

void StudioHelperAppDelegate::applyStateSnapshot(const StudioStateSnapshot& s) {
    StudioViewModel& m = vm;

    // 1. Language.
    bool languageChanged = false;
    // A snapshot without a preference leaves the language alone. The preference is normalized
    // before it is compared, so two spellings that normalize to the same text cause no switch.
    if (s.appLanguagePref) {
        const std::string preference = AppLocalization::normalizedPreference(*s.appLanguagePref);
        const std::vector<std::string> preferred = AppLocalization::systemPreferredLanguages();
        // The second test covers an unchanged preference that now resolves to another language,
        // since resolving also takes the system's current language list.
        if (preference != m.appLanguagePref() ||
            AppLocalization::resolveLanguage(preference, preferred) != m.activeLanguage()) {
            switchProcessLanguage(preference);
            languageChanged = true;
        }
    }
    // Read after the possible switch, which updates `activeLanguage()`. Taken earlier, the labels
    // below would still be in the old language.
    const AppLocaleStrings strings = AppLocaleStrings::forLanguage(m.activeLanguage());

    // 2. Themes, parsed again only when the folders or the language changed.
    if (!hasLoadedThemesOnce || s.themeFolderPaths != loadedFolderPaths || languageChanged) {
        // The flag makes the first snapshot load themes even when its folder list equals the
        // remembered one, for example when both are empty.
        hasLoadedThemesOnce = true;
        // Remembered for two uses: the comparison with the next snapshot, and `setAppLanguage`,
        // which parses the same folders again in the new language.
        loadedFolderPaths = s.themeFolderPaths;
        m.setThemes(themesFromFolders(s.themeFolderPaths, m.activeLanguage()));
    }

    // 3. Catalogue: an empty list from the engine never clears the studio's.
    if (!s.upcomingEntries.empty()) {
        assignIfDifferent(m.upcomingEntries(), s.upcomingEntries,
                          [&](auto v) { m.setUpcomingEntries(std::move(v)); });
    }

    // 4. Active and previewed theme: the preview follows a new active theme and falls back to it when
    // it names no known theme.
    const bool sameActiveTheme = m.activeThemeId() == s.activeThemeId;
    // `sameActiveTheme` has to be worked out before this line, because afterwards the two ids are
    // equal and a change could no longer be seen.
    assignIfDifferent(m.activeThemeId(), s.activeThemeId, [&](auto v) { m.setActiveThemeId(std::move(v)); });
    const bool previewKnown =
        std::any_of(m.themes().begin(), m.themes().end(),
                    [&](const ThemeCartridge& theme) { return theme.id == m.selectedPreviewThemeId(); });
    // Example: the active theme is A and the user previews B. A snapshot that repeats A leaves the
    // preview on B, one that names C moves it to C, and one whose theme list no longer has B moves
    // it back to A.
    if (!sameActiveTheme || !previewKnown) {
        assignIfDifferent(m.selectedPreviewThemeId(), s.activeThemeId,
                          [&](auto v) { m.setSelectedPreviewThemeId(std::move(v)); });
    }

    // 5. Displays and backdrops, labels in the studio's language; the framing the user is dragging
    // stays on every display the model already has.
    const double now = clockSeconds();
    // Labels are translated while the new list is built, so the comparison further down sees the
    // text the model would show. Comparing the engine's own labels could report a change on each
    // snapshot.
    std::vector<DisplayOptionItem> displays;
    displays.reserve(s.displays.size());
    for (const DisplayOptionItem& item : s.displays) {
        displays.push_back({item.key, localizedDisplayLabel(item.label, false, strings)});
    }
    // Example: after a drag at 10.00 s, a snapshot at 10.20 s is 0.20 s old and the framing is
    // held; at 10.40 s the engine's framing is taken again.
    const bool holdFraming = now - lastLocalPhotoDragUptime < localDragHoldInterval;
    // Holds pointers to the model's current entries, not copies, so the lookups must be finished
    // before `setDisplayBackdrops` replaces that list.
    std::unordered_map<std::string, const DisplayBackdropConfig*> backdropsByDisplayKey;
    for (const DisplayBackdropConfig& current : m.displayBackdrops()) {
        // `emplace` keeps the first entry if a display key occurs twice.
        backdropsByDisplayKey.emplace(current.displayKey, &current);
    }
    std::vector<DisplayBackdropConfig> backdrops;
    backdrops.reserve(s.displayBackdrops.size());
    for (const DisplayBackdropConfig& config : s.displayBackdrops) {
        DisplayBackdropConfig copy = config;
        copy.displayLabel = localizedDisplayLabel(config.displayLabel, config.isBuiltIn, strings);
        const auto held = backdropsByDisplayKey.find(config.displayKey);
        // Only the horizon and the focal point are held; the other fields of the copy still come
        // from the engine. A display the model does not have yet has nothing to hold and takes the
        // engine's framing too.
        if (holdFraming && held != backdropsByDisplayKey.end()) {
            copy.photoHorizonUv = held->second->photoHorizonUv;
            copy.photoFocalX = held->second->photoFocalX;
        }
        backdrops.push_back(std::move(copy));
    }
    assignIfDifferent(m.displays(), std::move(displays), [&](auto v) { m.setDisplays(std::move(v)); });
    assignIfDifferent(m.displayBackdrops(), std::move(backdrops),
                      [&](auto v) { m.setDisplayBackdrops(std::move(v)); });

    // 6. Plain fields.
    assignIfDifferent(m.saverTargetDisplay(), s.saverTargetDisplay,
                      [&](auto v) { m.setSaverTargetDisplay(v); });
    assignIfDifferent(m.currentPresetIdx(), qint64{s.currentPresetIdx},
                      [&](auto v) { m.setCurrentPresetIdx(v); });
    assignIfDifferent(m.soundEnabled(), s.soundEnabled, [&](auto v) { m.setSoundEnabled(v); });
    assignIfDifferent(m.soundOnlyInSaver(), s.soundOnlyInSaver, [&](auto v) { m.setSoundOnlyInSaver(v); });
    assignIfDifferent(m.melodyEnabled(), s.melodyEnabled, [&](auto v) { m.setMelodyEnabled(v); });
    assignIfDifferent(m.currentSongIdx(), qint64{s.currentSongIdx}, [&](auto v) { m.setCurrentSongIdx(v); });
    // The playlist is localized before the comparison for the same reason as the display labels.
    assignIfDifferent(m.musicPlaylist(), localizedPlaylist(s.musicPlaylist, strings),
                      [&](auto v) { m.setMusicPlaylist(std::move(v)); });
    assignIfDifferent(m.currentTrackId(), s.currentTrackId, [&](auto v) { m.setCurrentTrackId(v); });
    assignIfDifferent(m.musicIsPlaying(), s.musicIsPlaying, [&](auto v) { m.setMusicIsPlaying(v); });
    assignIfDifferent(m.musicIsPaused(), s.musicIsPaused, [&](auto v) { m.setMusicIsPaused(v); });
    assignIfDifferent(m.musicRepeatMode(), s.musicRepeatMode, [&](auto v) { m.setMusicRepeatMode(v); });
    assignIfDifferent(m.musicSoundFontPath(), s.musicSoundFontPath,
                      [&](auto v) { m.setMusicSoundFontPath(v); });
    assignIfDifferent(m.musicReactiveRipples(), s.musicReactiveRipples,
                      [&](auto v) { m.setMusicReactiveRipples(v); });
    assignIfDifferent(m.waveDrivesMusic(), s.waveDrivesMusic, [&](auto v) { m.setWaveDrivesMusic(v); });
    if (s.audioResynthEnabled) {
        assignIfDifferent(m.audioResynthEnabled(), *s.audioResynthEnabled,
                          [&](auto v) { m.setAudioResynthEnabled(v); });
    }
    if (s.audioResynthSummary) {
        assignIfDifferent(m.audioResynthSummary(), *s.audioResynthSummary,
                          [&](auto v) { m.setAudioResynthSummary(v); });
    }
    // The user's scrubbing wins over the engine's position.
    if (!m.isSeekingMusic()) {
        assignIfDifferent(m.musicPositionSeconds(), s.musicPositionSeconds,
                          [&](auto v) { m.setMusicPositionSeconds(v); });
    }
    // The duration is taken even while the user is seeking; only the position is held back.
    assignIfDifferent(m.musicDurationSeconds(), s.musicDurationSeconds,
                      [&](auto v) { m.setMusicDurationSeconds(v); });
    assignIfDifferent(m.musicErrorMessage(), s.musicErrorMessage, [&](auto v) { m.setMusicErrorMessage(v); });
    assignIfDifferent(m.looperRecording(), s.looperRecording, [&](auto v) { m.setLooperRecording(v); });
    assignIfDifferent(m.looperPlaying(), s.looperPlaying, [&](auto v) { m.setLooperPlaying(v); });
    assignIfDifferent(m.looperQuantize(), s.looperQuantize, [&](auto v) { m.setLooperQuantize(v); });
    assignIfDifferent(m.looperEventCount(), qint64{s.looperEventCount},
                      [&](auto v) { m.setLooperEventCount(v); });
    assignIfDifferent(m.rainEnabled(), s.rainEnabled, [&](auto v) { m.setRainEnabled(v); });
    assignIfDifferent(m.petalsEnabled(), s.petalsEnabled, [&](auto v) { m.setPetalsEnabled(v); });
    assignIfDifferent(m.desktopClockEnabled(), s.desktopClockEnabled,
                      [&](auto v) { m.setDesktopClockEnabled(v); });
    assignIfDifferent(m.autoSaverSeconds(), qint64{s.autoSaverSeconds},
                      [&](auto v) { m.setAutoSaverSeconds(v); });
    assignIfDifferent(m.exitSaverOnClick(), s.exitSaverOnClick, [&](auto v) { m.setExitSaverOnClick(v); });
    assignIfDifferent(m.preventSleepMode(), qint64{s.preventSleepMode},
                      [&](auto v) { m.setPreventSleepMode(v); });
    assignIfDifferent(m.qualityTier(), s.qualityTier, [&](auto v) { m.setQualityTier(v); });
    // A missing reason counts as empty text, so an explanation from an earlier snapshot does not
    // stay beside a newer tier.
    assignIfDifferent(m.qualityTierReason(), s.qualityTierReason.value_or(""),
                      [&](auto v) { m.setQualityTierReason(v); });
    assignIfDifferent(m.launchAtLogin(), s.launchAtLogin, [&](auto v) { m.setLaunchAtLogin(v); });
    // Runs for each snapshot, outside the comparison, so the approval state is refreshed even when
    // the launch switch itself has not changed.
    m.refreshLaunchAtLoginApproval();
    assignIfDifferent(m.batterySaverPolicy(), qint64{s.batterySaverPolicy},
                      [&](auto v) { m.setBatterySaverPolicy(v); });
    assignIfDifferent(m.focusTimerRemainingSeconds(), qint64{s.focusTimerRemainingSeconds},
                      [&](auto v) { m.setFocusTimerRemainingSeconds(v); });
    assignIfDifferent(m.focusTimerTotalSeconds(), qint64{s.focusTimerTotalSeconds},
                      [&](auto v) { m.setFocusTimerTotalSeconds(v); });

    // 7. Mixer, kept whole while the user's own change is recent.
    if (now - lastLocalMixerDragUptime >= localDragHoldInterval) {
        // A mixer held back here is not stored for later. The model catches up with the first
        // snapshot that arrives once the interval has passed.
        assignIfDifferent(m.mixer(), s.mixer, [&](auto v) { m.setMixer(v); });
    }

    // 8. Status and switches.
    assignIfDifferent(m.updateStatusText(), s.updateStatusText, [&](auto v) { m.setUpdateStatusText(v); });
    if (s.automaticUpdateChecks) {
        assignIfDifferent(m.automaticUpdateChecks(), *s.automaticUpdateChecks,
                          [&](auto v) { m.setAutomaticUpdateChecks(v); });
    }
    if (s.crashReportingEnabled) {
        assignIfDifferent(m.crashReportingEnabled(), *s.crashReportingEnabled,
                          [&](auto v) { m.setCrashReportingEnabled(v); });
    }

    // 9. Pond.
    assignIfDifferent(m.pond(), s.pond, [&](auto v) { m.setPond(std::move(v)); });

    // 10. The engine's one-shot request for the pond sheet; nothing here closes it.
    if (s.openPondTab && s.pond.available && !m.showPondSheet()) {
        // Opens only when the same snapshot says the pond is available, and a sheet that is
        // already open is not set again.
        m.setShowPondSheet(true);
    }
}
