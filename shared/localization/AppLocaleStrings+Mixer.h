/*
 * Groups the mixer and music wording for one language into a single value, which a factory builds
 * from an AppLanguage. Fixed wording sits in plain text fields, while wording that embeds runtime
 * values is reached through function pointers returning a new std::string. Two visit functions
 * take the finished struct by const reference, one with a text visitor and one with a list
 * visitor.
 */
#pragma once

#include "shared/localization/AppLanguage.h"
#include "shared/localization/LocaleTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace app_locale {

// Texts of the studio's mixer tab and of the music the engine plays.
// Formatters capture nothing and may be called from any thread.
struct MixerAndMusicStrings {
    // The struct is an aggregate without default initialisers, so brace initialisation follows
    // declaration order, and a formatter pointer left out of it is null and must not be called.
    LocaleText livePreviewBadge;
    LocaleText resetDefaultsButton;
    LocaleText resetConfirmPrompt;
    LocaleText resetConfirmExecute;
    LocaleText visualGroupTitle;
    LocaleText colorMoodLabel;
    LocaleText intensityLabel;
    LocaleText sizeLabel;
    LocaleText densityLabel;
    LocaleText koiPondRowTitle;
    // All three arguments share one type, so the compiler will not catch a swapped fish, capacity
    // or coins.
    std::string (*pondSummaryBadge)(std::int64_t fish, std::int64_t capacity, std::int64_t coins);
    LocaleText feedButton;
    LocaleText managePondButton;
    LocaleText soundGroupTitle;
    LocaleText masterSoundLabel;
    LocaleText masterInlineLabel;
    LocaleText masterVolumeA11y;
    LocaleText volumeInlineLabel;
    LocaleText clarityInlineLabel;
    LocaleText pitchInlineLabel;
    LocaleText testButton;
    LocaleText musicGroupTitle;
    LocaleText musicPlayToggleTitle;
    LocaleText musicPlayToggleSubtitle;
    LocaleText prevTrackA11y;
    LocaleText playA11y;
    LocaleText pauseA11y;
    LocaleText nextTrackA11y;
    LocaleText repeatLoopAll;
    LocaleText repeatLoopOne;
    LocaleText repeatShuffle;
    LocaleText musicVolumeInlineLabel;
    LocaleText musicVolumeA11y;
    LocaleText playbackPositionA11y;
    // The duration arrives as finished text, so the caller chooses its format before the call.
    std::string (*trackBadgeBuiltinWithDuration)(std::string_view duration);
    LocaleText trackBadgeExternal;
    LocaleText trackBadgeBuiltin;
    LocaleText musicDropZonePrompt;
    LocaleText customMp3ModeLabel;
    LocaleText originalPlaybackChip;
    LocaleText musicBoxResynthChip;
    std::string (*waveformAnalysisPrefix)(std::string_view summary);
    LocaleText musicReactiveFallbackLabel;
    LocaleText builtinTrack0Title;
    LocaleText builtinTrack1Title;
    LocaleText builtinTrack2Title;
    std::string (*builtinSynthSuffix)(std::string_view title);
    // Twelve major keys in chromatic order from C, indexed by the tonic's pitch class.
    LocaleTextList majorKeyNames;
    // The key is passed as text rather than as an index; pitch class 7, for example, selects G in
    // majorKeyNames.
    std::string (*resynthArrangedSummary)(std::string_view key, std::int64_t notes);
    LocaleText resynthAnalyzing;
    LocaleText resynthFallbackOriginal;
    std::string (*deleteTrackA11y)(std::string_view title);
};

MixerAndMusicStrings makeMixerAndMusicStrings(AppLanguage language);
void visitTexts(const MixerAndMusicStrings& strings, const LocaleTextVisitor& visit);
// Lists have their own visitor type, so majorKeyNames is handled here rather than through
// visitTexts.
void visitLists(const MixerAndMusicStrings& strings, const LocaleListVisitor& visit);

} // namespace app_locale
