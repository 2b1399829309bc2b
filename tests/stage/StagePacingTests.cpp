#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include <QImage>
#include <string>

#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocaleStrings.h"
#include "shared/stage/StageOverlay.h"
#include "shared/stage/StagePacing.h"

namespace {

struct ScaleCase {
    double width, height, backing;
    double eco, balanced, high, ultra, ultraSaver;
};

TEST(StagePacingTest, RenderScaleFollowsTheTierTable) {
    const ScaleCase cases[] = {
        {1440, 900, 2, 1.0, 1.3333, 1.7778, 1.4222, 2.0},
        {1920, 1080, 2, 0.75, 1.0, 1.3333, 2.0, 2.0},
        {2560, 1440, 1, 0.5625, 0.75, 1.0, 1.0, 1.0},
        {3840, 2160, 1, 0.5, 0.5, 0.6667, 1.0, 1.0},
    };
    for (const ScaleCase& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_NEAR(StagePacing::renderScale("eco", false, c.backing, c.width, c.height), c.eco, 1e-4);
        EXPECT_NEAR(StagePacing::renderScale("balanced", false, c.backing, c.width, c.height), c.balanced,
                    1e-4);
        EXPECT_NEAR(StagePacing::renderScale("high", false, c.backing, c.width, c.height), c.high, 1e-4);
        EXPECT_NEAR(StagePacing::renderScale("ultra4k", false, c.backing, c.width, c.height), c.ultra, 1e-4);
        EXPECT_NEAR(StagePacing::renderScale("ultra4k", true, c.backing, c.width, c.height), c.ultraSaver,
                    1e-4);
        // An unknown tier paces as ultra4k.
        EXPECT_EQ(StagePacing::renderScale("bogus", false, c.backing, c.width, c.height),
                  StagePacing::renderScale("ultra4k", false, c.backing, c.width, c.height));
    }
    EXPECT_EQ(StagePacing::drawableSize(1440, 900, 1.4222222), (StagePixelSize{2048, 1280}));
    EXPECT_EQ(StagePacing::drawableSize(0, 0, 1), (StagePixelSize{2, 2}));
}

struct RateCase {
    const char* name;
    StagePacingState state;
    StageFrameRateRange at60, at120, at144;
};

TEST(StagePacingTest, FrameRateRangesFollowTheTable) {
    StagePacingState eco;
    eco.qualityTier = "eco";
    StagePacingState hot;
    hot.isLowPowerOrHot = true;
    StagePacingState ecoLowPower = eco;
    ecoLowPower.lowPowerPace = true;
    StagePacingState lowPowerPaceOnly;
    lowPowerPaceOnly.lowPowerPace = true;
    StagePacingState covered;
    covered.windowCoveredByDesktopWindows = true;
    StagePacingState calm;
    calm.isCalmIdle = true;
    StagePacingState calmPixel = calm;
    calmPixel.isPixelTheme = true;
    StagePacingState active;
    StagePacingState saver;
    saver.isScreenSaverMode = true;
    saver.isCalmIdle = true;
    const RateCase cases[] = {
        {"eco", eco, {20, 30, 30}, {20, 30, 30}, {20, 30, 29}},
        {"low power or hot", hot, {20, 30, 24}, {20, 30, 24}, {20, 30, 24}},
        {"eco at the low-power pace", ecoLowPower, {20, 30, 20}, {20, 30, 20}, {20, 30, 20.571428f}},
        {"the low-power pace outside eco", lowPowerPaceOnly, {30, 60, 60}, {30, 60, 60}, {30, 60, 48}},
        {"partly covered", covered, {20, 30, 30}, {20, 24, 24}, {20, 24, 24}},
        {"calm idle", calm, {24, 30, 30}, {24, 30, 30}, {24, 29, 28.8f}},
        {"calm idle, pixel theme", calmPixel, {24, 30, 30}, {24, 24, 24}, {24, 24, 24}},
        {"active", active, {30, 60, 60}, {30, 60, 60}, {30, 60, 48}},
        {"screen saver", saver, {30, 60, 60}, {48, 120, 60}, {48, 144, 72}},
    };
    auto near = [](StageFrameRateRange a, StageFrameRateRange b) {
        return std::fabs(a.minimum - b.minimum) < 1e-3 && std::fabs(a.maximum - b.maximum) < 1e-3 &&
               std::fabs(a.preferred - b.preferred) < 1e-3;
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(near(StagePacing::frameRateRange(60, c.state), c.at60));
        EXPECT_TRUE(near(StagePacing::frameRateRange(120, c.state), c.at120));
        EXPECT_TRUE(near(StagePacing::frameRateRange(144, c.state), c.at144));
    }
    // 59 frames per second with a 59.94 Hz mode paces as 60; an unreadable mode leaves the floor.
    EXPECT_EQ(StagePacing::nominalFramesPerSecond(59, 59.94), 60);
    EXPECT_EQ(StagePacing::nominalFramesPerSecond(144, std::nullopt), 144);
    EXPECT_EQ(StagePacing::nominalFramesPerSecond(30, 12), 60);
}

TEST(StagePacingTest, SoftwareRenderersAreKnownByTheirRendererString) {
    const std::pair<const char*, bool> cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"Google SwiftShader", true},
        {"LLVMPIPE (LLVM 19.1.7, 128 bits)", true},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"AMD Radeon RX 6600 (radeonsi, navi23, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"NVIDIA GeForce RTX 3060/PCIe/SSE2", false},
        // A virtual GPU whose host draws on its CPU.
        {"virgl (LLVMPIPE (LLVM 15.0.6, 256 bits))", true},
        {"virgl (Mesa Intel(R) Xe Graphics (TGL GT2))", false},
        {"", false},
    };
    for (const auto& [renderer, software] : cases) {
        EXPECT_EQ(StagePacing::isSoftwareRenderer(renderer), software) << renderer;
    }
}

TEST(StagePacingTest, FrameStepBlendsOrClampsTheMeasuredStep) {
    const double nominal = 1.0 / 60;
    // Far from nominal: limited to twice the nominal step.
    EXPECT_NEAR(StagePacing::frameStep(nominal, 0.1), 2.0 / 60, 1e-6);
    // Within 35 %: 18 % measured, 82 % nominal.
    EXPECT_NEAR(StagePacing::frameStep(nominal, 0.018), 0.18 * 0.018 + 0.82 / 60, 1e-6);
    // The first tick after a reset uses the nominal step unchanged.
    EXPECT_NEAR(StagePacing::frameStep(nominal, 0), 1.0 / 60, 1e-7);
    // A nominal step of 0.2 s counts as 0.05 s; a tiny one as 1/240 s.
    EXPECT_NEAR(StagePacing::frameStep(0.2, 0), 0.05, 1e-7);
    EXPECT_NEAR(StagePacing::frameStep(0.001, 0), 1.0 / 240, 1e-7);
    // A very short measured step is raised to 1/240 s.
    EXPECT_NEAR(StagePacing::frameStep(nominal, 0.0001), 0.004166667, 1e-7);
}

TEST(StagePacingTest, ScreenMetricsOfKnownDisplays) {
    StageScreenInfo large;
    large.hasDisplayNumber = true;
    const double diagonal27 = 27 * 25.4;
    large.widthMm = diagonal27 * 16 / std::hypot(16.0, 9.0);
    large.heightMm = diagonal27 * 9 / std::hypot(16.0, 9.0);
    large.frameWidth = 2560;
    large.frameHeight = 1440;
    large.backingScale = 1;
    const StageScreenMetrics m = StagePacing::screenMetrics(large);
    EXPECT_TRUE(m.isNonRetinaLargeDisplay);
    EXPECT_NEAR(m.diagonalInches, 27, 1e-3);
    EXPECT_NEAR(m.displayInchScale, 1.3999, 1e-3);
    EXPECT_NEAR(m.koiScreenScale, 1.2372, 1e-3);

    auto ofDiagonal = [](double inches) {
        StageScreenInfo info;
        info.hasDisplayNumber = true;
        info.widthMm = inches * 25.4 * 0.8;
        info.heightMm = inches * 25.4 * 0.6;
        info.frameWidth = 1440;
        info.frameHeight = 900;
        info.backingScale = 2;
        return StagePacing::screenMetrics(info);
    };
    EXPECT_NEAR(ofDiagonal(13.3).displayInchScale, 1.0279, 1e-3);
    EXPECT_EQ(ofDiagonal(13.3).koiScreenScale, 1);
    EXPECT_EQ(ofDiagonal(16).displayInchScale, 1);
    EXPECT_EQ(ofDiagonal(16).koiScreenScale, 1);

    // No display number, or no physical size: the defaults.
    StageScreenInfo unknown = large;
    unknown.hasDisplayNumber = false;
    EXPECT_EQ(StagePacing::screenMetrics(unknown), StageScreenMetrics{});
    unknown = large;
    unknown.widthMm = 0;
    unknown.heightMm = 0;
    EXPECT_EQ(StagePacing::screenMetrics(unknown), StageScreenMetrics{});
}

TEST(StagePacingTest, HaltedStagesShrinkTheirDrawablesAfterTheDelay) {
    EXPECT_EQ(StagePacing::purgeDelaySeconds, 1.15);
    EXPECT_EQ(StagePacing::purgeTarget(1920, 1080, false, true), (StagePixelSize{569, 320}));
    EXPECT_EQ(StagePacing::purgeTarget(1920, 1080, false, false), (StagePixelSize{960, 540}));
    EXPECT_EQ(StagePacing::purgeTarget(1920, 1080, true, true), (StagePixelSize{64, 64}));
    // Extreme aspects are limited to 0.5...3.2.
    EXPECT_EQ(StagePacing::purgeTarget(10000, 100, false, false), (StagePixelSize{1728, 540}));
    // A drawable already within 15 % of the target is left alone.
    EXPECT_FALSE(StagePacing::purgeShrinks({1100, 620}, {960, 540}));
    EXPECT_TRUE(StagePacing::purgeShrinks({3840, 2160}, {960, 540}));
}

TEST(StagePacingTest, ClockLayoutOnA1440By900Screen) {
    const StageClockLayout layout = StagePacing::clockLayout(1440, 900, 14, 24);
    EXPECT_NEAR(layout.scale, 0.9307, 1e-4);
    EXPECT_EQ(layout.container, (StageRect{69, 729, 316, 104}));
    EXPECT_EQ(layout.timeFontSize, 67);
    EXPECT_EQ(layout.dateFontSize, 12);
    EXPECT_EQ(layout.timeLabel, (StageRect{0, 24, 313, 76}));
    EXPECT_EQ(layout.dateLabel, (StageRect{4, 4, 309, 20}));
    EXPECT_EQ(layout.shadowLabel, (StageRect{2, 22, 313, 76}));
    // A 32-inch screen 2160 points high reaches the cap.
    EXPECT_EQ(StagePacing::clockLayout(3840, 2160, 32, 0).scale, 2.4);
}

// The clock keeps clear of every desktop icon drawn over the stage: one row of them or several
// (Plasma's Folder View wraps its rows), an icon placed by hand lower down, icons far from it, and
// icons filling the left of the screen from top to bottom.
TEST(StagePacingTest, ClockKeepsClearOfEveryDesktopIcon) {
    struct Case {
        const char* name;
        std::vector<StageRect> icons; // top-left origin
    };
    const auto row = [](int count, double top) {
        std::vector<StageRect> icons;
        for (int i = 0; i < count; ++i) {
            icons.push_back({i * 80.0, top, 80, 100});
        }
        return icons;
    };
    std::vector<StageRect> twoRows = row(16, 0);
    std::vector<StageRect> second = row(4, 100);
    twoRows.insert(twoRows.end(), second.begin(), second.end());
    std::vector<StageRect> threeRows = twoRows;
    std::vector<StageRect> third = row(2, 200);
    threeRows.insert(threeRows.end(), third.begin(), third.end());
    std::vector<StageRect> leftColumns;
    for (int y = 0; y < 800; y += 100) {
        leftColumns.push_back({0, double(y), 80, 100});
        leftColumns.push_back({80, double(y), 80, 100});
    }
    const std::vector<Case> cases = {
        {"none", {}},
        {"one row", row(3, 0)},
        {"two rows", twoRows},
        {"three rows", threeRows},
        {"one placed by hand lower down", {{40, 300, 80, 100}}},
        {"far from the clock", {{1100, 600, 80, 100}}},
        {"columns from top to bottom", leftColumns},
    };
    const double width = 1280;
    const double height = 800;
    for (const Case& c : cases) {
        const StageClockLayout layout = StagePacing::clockLayoutClearOf(width, height, 14, 0, c.icons);
        const StageRect& box = layout.container;
        const double top = height - box.y - box.height;
        for (const StageRect& icon : c.icons) {
            const bool apart = icon.x >= box.x + box.width || icon.x + icon.width <= box.x ||
                               icon.y >= top + box.height || icon.y + icon.height <= top;
            EXPECT_TRUE(apart) << c.name << ": the clock at " << box.x << "," << top
                               << " lies over the icon at " << icon.x << "," << icon.y;
        }
        EXPECT_GE(top, 0) << c.name;
        EXPECT_LE(top + box.height, height) << c.name;
        EXPECT_LE(box.x + box.width, width) << c.name;
    }
    // With no icon in its way it stays where it is without icons.
    EXPECT_EQ(StagePacing::clockLayoutClearOf(width, height, 14, 24, {{1100, 600, 80, 100}}).container,
              StagePacing::clockLayout(width, height, 14, 24).container);
}

TEST(StagePacingTest, BannerIsCentredAndCappedAtTheContentWidth) {
    EXPECT_EQ(StagePacing::bannerFrame(100.2, 1440), (StageRect{654, 34, 133, 36}));
    EXPECT_EQ(StagePacing::bannerFrame(5000, 1440), (StageRect{20, 34, 1400, 36}));
    // Two lines of 19: the frame grows upwards by one line.
    EXPECT_EQ(StagePacing::bannerFrame(700, 800, 2, 19), (StageRect{34, 34, 732, 55}));
}

TEST(StageOverlayTextTest, ClockTextsAndSaverHints) {
    EXPECT_EQ(stageClockTimeText(7, 5), "07:05");
    EXPECT_EQ(stageClockDateText(AppLanguage::en, 2026, 3, 3, "FOCUS 24:59"),
              "TUE, MAR 3  \u00B7  FOCUS 24:59");
    EXPECT_EQ(stageClockDateText(AppLanguage::en, 2026, 13, 1, ""), "TUE, DEC 1");
    // The weekday and month in the language, in capitals only where the script has them.
    const std::pair<AppLanguage, const char*> dates[] = {
        {AppLanguage::en, "SUN, DEC 27"},      {AppLanguage::de, "SO., 27. DEZ."},
        {AppLanguage::fr, "DIM. 27 DÉC."},     {AppLanguage::it, "DOM 27 DIC"},
        {AppLanguage::es, "DOM, 27 DIC"},      {AppLanguage::ptBR, "DOM., 27 DE DEZ."},
        {AppLanguage::ja, "12月27日(日)"},     {AppLanguage::ko, "12월 27일 (일)"},
        {AppLanguage::zhHans, "12月27日周日"}, {AppLanguage::zhHant, "12月27日 週日"},
    };
    for (const auto& [language, expected] : dates) {
        EXPECT_EQ(stageClockDateText(language, 2026, 12, 27, ""), expected) << rawValue(language);
    }
    for (AppLanguage language : kAllAppLanguages) {
        const std::string date = stageClockDateText(language, 2026, 12, 27, "");
        EXPECT_NE(date.find("27"), std::string::npos) << date;
        if (language != AppLanguage::en) {
            EXPECT_EQ(date.find("SUN"), std::string::npos) << date;
            EXPECT_EQ(date.find("DEC"), std::string::npos) << date;
        }
    }
    // Both hints come from the language's table.
    EXPECT_EQ(stageSaverHint(AppLanguage::ptBR, false),
              "Pressione Esc ou Espaço para voltar à área de trabalho · M: ativar/desativar o som");
    EXPECT_EQ(stageSaverHint(AppLanguage::en, false),
              "Press Esc or Space to return to the desktop · M: sound on/off");
    EXPECT_EQ(stageSaverHint(AppLanguage::en, true),
              "Move or click the mouse (or press Space) to return to desktop · M: Sound ON/OFF");
    for (AppLanguage language : kAllAppLanguages) {
        const auto& bundle = AppLocaleStrings::forLanguage(language).bundle;
        EXPECT_EQ(stageSaverHint(language, false), bundle.saverExitOnKeyHint);
        EXPECT_EQ(stageSaverHint(language, true), bundle.saverExitOnMoveToast);
        EXPECT_EQ(stageSaverHint(language, false).find("ON/OFF"), std::string::npos);
    }
}

// What the stage shows in words fits in every language on small screens: each saver hint (broken into
// lines where it is wider than the screen allows, never cut short, the banner inside the screen), and
// the clock's longest date with the focus badge, with no ink at its picture's right edge.
TEST(StageOverlayTextTest, SaverHintsAndClockDatesShowWholeInEveryLanguageOnSmallScreens) {
    // The text without its spaces: lines may break between words or between CJK characters.
    const auto letters = [](std::string text) {
        std::erase(text, ' ');
        return text;
    };
    const std::pair<double, double> screens[] = {{640, 480}, {800, 600}, {1280, 800}};
    for (AppLanguage language : kAllAppLanguages) {
        SCOPED_TRACE(rawValue(language));
        for (const auto& [width, height] : screens) {
            SCOPED_TRACE(width);
            StageOverlay overlay;
            overlay.setContent(width, height, 1);
            for (bool onMove : {false, true}) {
                const std::string hint = "  " + stageSaverHint(language, onMove) + "  ";
                overlay.setBanner(hint, language);
                std::string drawn;
                for (const std::string& line : overlay.bannerLines()) {
                    drawn += line + " ";
                }
                EXPECT_EQ(letters(drawn), letters(hint));
                const StageRect frame = overlay.bannerFrame();
                EXPECT_GE(frame.x, 0);
                EXPECT_LE(frame.x + frame.width, width);
                EXPECT_LE(frame.y + frame.height, height / 2);
                EXPECT_GE(frame.height, 36 + 16 * (overlay.bannerLines().size() - 1.0));
                EXPECT_FALSE(overlay.paintBanner().isNull());
            }

            overlay.setClockLayout(StagePacing::clockLayout(width, height, 13.3f, 24));
            overlay.setClockTexts("23:59", stageClockDateText(language, 2026, 9, 30, "FOCUS 120:00"),
                                  language);
            const QImage clock = overlay.paintClock();
            const StageRect date = overlay.clockLayout().dateLabel;
            const int top = static_cast<int>(clock.height() - date.y - date.height);
            int inkAtTheEdge = 0;
            for (int y = std::max(top, 0); y < std::min(top + static_cast<int>(date.height), clock.height());
                 ++y) {
                inkAtTheEdge += qAlpha(clock.pixel(clock.width() - 1, y)) > 0 ? 1 : 0;
            }
            EXPECT_EQ(inkAtTheEdge, 0) << overlay.clockDateText();
        }
    }
}

} // namespace
