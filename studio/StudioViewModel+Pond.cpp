// The pond sheet's texts that take numbers or names, in the active language.

#include "studio/StudioViewModel.h"

#include "shared/localization/AppLocaleStrings.h"

namespace {

app_locale::PondStrings pondStrings(AppLanguage language) {
    return AppLocaleStrings::forLanguage(language).pond;
}

QString qtext(const std::string& value) {
    return QString::fromStdString(value);
}

} // namespace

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

QString StudioViewModel::pondEditNicknameA11yText(const QString& fishTitle) const {
    return qtext(pondStrings(activeLanguage_).editNicknameA11y(fishTitle.toStdString()));
}
