/*
 * Fills a theme's labels and switches from the default texts of a language, taking either the
 * water set or the indoor set as a whole.
 */
#include "shared/themes/ThemeUIControls.h"

#include "shared/themes/ThemeDefaultTexts.h"

ThemeUIControls ThemeUIControls::defaults(bool waterTheme, bool showCelestial, AppLanguage language) {
    const ThemeDefaultTexts all = themeDefaultTexts(language);
    // Refers into `all`, which must therefore stay alive until the labels are copied.
    const ThemeDefaultControlTexts& t = waterTheme ? all.water : all.indoor;
    ThemeUIControls c;
    c.visualSubtitle = t.visualSubtitle;
    c.presetTitle = t.presetTitle;
    c.rainToggleLabel = t.rainToggle;
    c.secondaryToggleLabel = t.secondaryToggle;
    c.actionButtonLabel = t.actionButton;
    // The icon is a fixed name, the same in every language, unlike the labels.
    c.actionButtonIcon = waterTheme ? "wind" : "cup.and.saucer.fill";
    c.rainSliderLabel = t.rainSlider;
    c.secondarySliderLabel = t.secondarySlider;
    c.masterAudioSubtitle = t.masterAudioSubtitle;
    c.instrumentSectionSubtitle = t.instrumentSubtitle;
    c.mixerSubtitle = t.mixerSubtitle;
    c.touchSoundLabel = t.touchSound;
    c.celestialSoundLabel = t.celestialSound;
    c.rainSoundLabel = t.rainSound;
    c.rainStyleLabels = t.rainStyles;
    c.showCelestialChannel = showCelestial;
    c.showRainChannel = true;
    // These two follow the water theme, while the rain channel is on for both kinds.
    c.showWaterLooper = waterTheme;
    c.showWaveDrivesMusic = waterTheme;
    c.musicReactiveToggleLabel = t.musicReactive;
    return c;
}
