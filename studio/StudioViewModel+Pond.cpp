// The pond sheet's texts that take numbers or names, in the active language.

#include "studio/StudioViewModel.h"

#include "shared/localization/AppLocaleStrings.h"
#include "shared/localization/LocaleFormat.h"

#include <algorithm>
#include <cmath>

namespace {

app_locale::PondStrings pondStrings(AppLanguage language) {
    return AppLocaleStrings::forLanguage(language).pond;
}

QString qtext(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

// The count is the caller's argument, not read from pond(), so the text is as current as the value
// passed in.
QString StudioViewModel::pondRosterTitleText(qint64 fishCount) const {
    return qtext(pondStrings(activeLanguage_).rosterTitle(fishCount));
}

QString StudioViewModel::pondPearlsPriceText(qint64 coins) const {
    return qtext(pondStrings(activeLanguage_).pearlsPrice(coins));
}

QString StudioViewModel::pondReleaseButtonText(qint64 coins) const {
    return qtext(pondStrings(activeLanguage_).releaseForPearlsButton(coins));
}

QString StudioViewModel::pondGenerationAndMealsText(qint64 generation, qint64 meals) const {
    return qtext(pondStrings(activeLanguage_).fishGenAndMeals(generation, meals));
}

// Builds the bracketed stage and length shown for a fish, with brackets and separator chosen by
// language.
QString StudioViewModel::pondStageAndLengthText(const QString& stage, double lengthCm) const {
    // The cast drops the fraction instead of rounding, so 12.9 shows as 12. Lengths are held
    // between 0 and 1000000, and NaN or an infinity shows as 0; the finite test must come first,
    // as clamp would let NaN through to the cast.
    const app_locale::Decimal length(
        std::isfinite(lengthCm) ? static_cast<std::int64_t>(std::clamp(lengthCm, 0.0, 1e6)) : 0);
    const std::string name = stage.toStdString();
    // Japanese and both Chinese forms use full-width brackets with no space before the unit. Other
    // languages take the ASCII form below.
    switch (activeLanguage_) {
    case AppLanguage::ja:
        return qtext(app_locale::concat({"（", name, "・", length, "cm）"}));
    case AppLanguage::zhHans:
    case AppLanguage::zhHant:
        return qtext(app_locale::concat({"（", name, " · ", length, "cm）"}));
    default:
        break;
    }
    // The no-break space keeps number and unit on one line. Languages that write the two together
    // get none.
    const std::string_view unit = app_locale::joinsUnitsToNumbers(activeLanguage_) ? "cm)" : "\u00a0cm)";
    return qtext(app_locale::concat({"(", name, " · ", length, unit}));
}

QString StudioViewModel::pondEditNicknameA11yText(const QString& fishTitle) const {
    return qtext(pondStrings(activeLanguage_).editNicknameA11y(fishTitle.toStdString()));
}
