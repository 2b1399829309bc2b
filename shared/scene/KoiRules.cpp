/*
 * Turns a fish's variant, size, potential, meals and generation into speed, depth, adulthood,
 * labels and a price. The species code comes first: it is derived from the signed variant and then
 * picks the constants in each formula. The adult threshold feeds both the adult test and the life
 * stage label, so changing it moves both. The functions keep no state of their own, though the
 * labels depend on the language active at the call.
 */
#include "shared/scene/KoiRules.h"

#include <algorithm>
#include <cmath>

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/AppLocalization.h"
#include "shared/scene/KoiPondFile.h"

namespace {

app_locale::PondStrings pondTexts() {
    return AppLocaleStrings::forLanguage(AppLocalization::shared().activeLanguage()).pond;
}

// The finiteness test is needed because std::clamp hands NaN back unchanged; infinities also take
// the fallback, not the nearer bound.
float limited(float x, float lo, float hi, float fallback) {
    return std::isfinite(x) ? std::clamp(x, lo, hi) : fallback;
}

} // namespace

int koiSpeciesCode(float signedVariant) {
    return KoiPondFile::speciesCode(signedVariant);
}

float koiBaseSpeed(int code, float sizeScale, float tempo) {
    const float k = code == 5 ? 0.86f : code == 7 ? 0.94f : 1.0f;
    // The size term stops growing at size 2.1, so the bracket runs from 0.045 down to 0.0261 and
    // speed keeps the sign of tempo.
    return tempo * (0.045f - 0.0108f * std::clamp(sizeScale - 0.35f, 0.0f, 1.75f)) * k;
}

float koiBaseSubmerge(int code, float s) {
    // NaN is caught first because std::min would pass it through; each substitute equals the
    // deepest value of its branch, such as 0.24 + 0.26 = 0.5.
    const bool nan = std::isnan(s);
    switch (code) {
    case 7:
        return nan ? 0.6f : 0.42f + std::min(0.08f * s, 0.18f);
    case 6:
        return nan ? 0.48f : 0.26f + std::min(0.1f * s, 0.22f);
    case 5:
        return nan ? 0.45f : 0.25f + std::min(0.11f * s, 0.2f);
    default:
        return nan ? 0.5f : 0.24f + std::min(0.105f * s, 0.26f);
    }
}

float koiAdultThreshold(int code, float geneticMax) {
    const float x = 0.88f * geneticMax;
    if (code == 5) {
        return std::isnan(x) ? 0.6f : std::clamp(x, 0.6f, 0.76f);
    }
    return std::isnan(x) ? 0.64f : std::clamp(x, 0.64f, 0.96f);
}

bool koiIsAdult(const KoiState& fish) {
    // Tests the size being grown towards, not the current size, so a fish can count as adult
    // before sizeScale gets there.
    return fish.targetSizeScale >= koiAdultThreshold(koiSpeciesCode(fish.signedVariant), fish.geneticMax);
}

std::string koiVarietyName(float signedVariant) {
    const auto t = pondTexts();
    switch (koiSpeciesCode(signedVariant)) {
    case 2:
        return std::string(t.speciesYamabuki);
    case 3:
        return std::string(t.speciesSanke);
    case 4:
        return std::string(t.speciesTancho);
    case 5:
        return std::string(t.speciesRyukin);
    case 6:
        return std::string(t.speciesButterfly);
    case 7:
        return std::string(t.speciesSturgeon);
    default:
        return std::string(t.speciesKohaku);
    }
}

std::string koiLifeStageLabel(int code, float s, float g) {
    const auto t = pondTexts();
    const float threshold = koiAdultThreshold(code, g);
    if (code == 5) {
        if (s < 0.46f) {
            return std::string(t.stageFry);
        }
        if (s < threshold) {
            return std::string(t.stageJuvenile);
        }
        return std::string(s < 0.88f ? t.stageAdult : t.stageJumboGoldfish);
    }
    if (s < 0.5f) {
        return std::string(t.stageFry);
    }
    if (s < threshold) {
        return std::string(t.stageJuvenile);
    }
    // Tested before the jumbo limit, so a code 7 fish of size 1.8 still gets the guardian label.
    if (code == 7 && s >= 1.68f) {
        return std::string(t.stagePondGuardian);
    }
    if (s >= 1.78f) {
        return std::string(t.stageJumboMaster);
    }
    if (s >= 1.34f) {
        return std::string(t.stagePrimeLarge);
    }
    return std::string(g < 0.96f ? t.stageSwiftAdult : t.stageAdult);
}

int koiSellPrice(const KoiState& fish) {
    const int code = koiSpeciesCode(fish.signedVariant);
    const float s = limited(fish.sizeScale, 0.26f, 2.15f, 0.4f);
    const float g = limited(fish.geneticMax, 0.66f, 2.15f, 1.25f);
    const float m = limited(fish.mealsEaten, 0, 1'000'000, 0);
    const int n = std::clamp(fish.generation, 1, 9999);
    float r = 0, k = 1;
    switch (code) {
    case 7:
        r = 1.05f, k = 3.85f;
        break;
    case 6:
        r = std::clamp(0.85f * g, 0.82f, 0.96f), k = 2.25f;
        break;
    case 5:
        r = std::clamp(0.88f * g, 0.62f, 0.78f), k = 1.45f;
        break;
    default:
        r = std::clamp(0.88f * g, 0.66f, 0.96f), k = g >= 1.8f ? 1.45f : 1.0f;
        break;
    }
    // The lower clamp keeps the base of std::pow from going negative for sizes under 0.3, which
    // would give NaN.
    const float grown = std::clamp((s - 0.3f) / std::max(r - 0.3f, 0.32f), 0.0f, 1.65f);
    // A default species with size 0.4, potential 1.25, no meals and generation 1 has r = 0.96 and
    // grown of about 0.15, giving about 24.2, which rounds to 25.
    const float value = (96 * std::pow(grown, 1.45f) + 18 + std::min(1.15f * m, 55.0f)) * k *
                        (1 + 0.12f * static_cast<float>(n - 1));
    if (value < 15) {
        return 15;
    }
    // The cap comes before the int conversion, since high generations can push the value past a
    // million.
    const float price = 5 * std::round(std::min(value, 1'000'000.0f) / 5);
    return std::max(static_cast<int>(price), 15);
}
