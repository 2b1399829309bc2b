#pragma once

#include <QImage>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/localization/AppLanguage.h"
#include "shared/stage/MetalStageView.h"
#include "shared/stage/StagePacing.h"

// The overlay above a stage's scene: the desktop clock with its date (and the focus timer's badge),
// a centred banner for short messages, and the black curtain of screens the screen saver leaves
// out. Each part is painted into a small picture when its text or layout changes, never per frame.
// Main thread only.
class StageOverlay {
public:
    // The content's size in logical pixels and the device pixels per logical pixel.
    void setContent(double width, double height, double devicePixelRatio);
    void setClockLayout(const StageClockLayout& layout);
    const StageClockLayout& clockLayout() const { return clockLayout_; }

    void setClockVisible(bool visible) { clockVisible_ = visible; }
    bool clockVisible() const { return clockVisible_; }
    // The clock's texts, the date drawn in the language's fonts.
    void setClockTexts(std::string time, std::string date, AppLanguage language = AppLanguage::en);
    const std::string& clockTimeText() const { return timeText_; }
    const std::string& clockDateText() const { return dateText_; }

    // Shows a banner (the text as given) in the language's fonts, or hides it (none).
    void setBanner(std::optional<std::string> text, AppLanguage language = AppLanguage::en);
    bool bannerVisible() const { return bannerText_.has_value(); }
    const std::string& bannerText() const;
    // The banner's frame (origin at the bottom left), valid while it is visible.
    StageRect bannerFrame() const { return bannerFrame_; }
    // The banner's text as it is drawn, a line each: a text wider than the content allows is broken
    // into lines, never cut short.
    const std::vector<std::string>& bannerLines() const { return bannerLines_; }

    bool curtainVisible = false;

    // The pictures to draw over the scene now, made into textures where they changed.
    std::vector<StageOverlayQuad> quads();

    // Lets go of the textures (a lost device); they are painted again when next drawn.
    void releaseTextures() {
        clockTexture_.reset();
        bannerTexture_.reset();
    }

    // The pictures themselves, at device pixels (tests look at them).
    QImage paintClock() const;
    QImage paintBanner() const;

private:
    double width_ = 1, height_ = 1, dpr_ = 1;
    StageClockLayout clockLayout_;
    bool clockVisible_ = false;
    std::string timeText_ = "00:00";
    std::string dateText_ = "SUN, JAN 1";
    std::optional<std::string> bannerText_;
    AppLanguage bannerLanguage_ = AppLanguage::en;
    AppLanguage clockLanguage_ = AppLanguage::en;
    StageRect bannerFrame_;
    std::vector<std::string> bannerLines_;
    StageTexture clockTexture_;
    StageTexture bannerTexture_;
};

// The clock's texts for a calendar time: "%02d:%02d", and the weekday, day and short month as the
// language writes them (in capitals in Latin script: "SUN, DEC 27", "SO., 27. DEZ.", "12月27日(日)"),
// followed by "  ·  " and the badge when there is one. Month 1...12; numbers outside are clamped.
std::string stageClockTimeText(int hour, int minute);
std::string stageClockDateText(AppLanguage language, int year, int month, int day, std::string_view badge);

// The screen-saver hint of a language: the exit-on-move text when the saver leaves on mouse
// movement, else the fixed hint of the language.
std::string stageSaverHint(AppLanguage language, bool exitSaverOnClick);
