#pragma once

#include "shared/kit/OrvantaConfig.h"
#include "shared/kit/OrvantaStrings.h"
#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocaleStrings.h"

#include <string_view>

struct AppBundle;

// The configuration both applications store (the engine through Orvanta::start, the studio through
// Orvanta::configure), with the kit texts of the active language of AppLocalization::shared().
// Main thread, after the language preference has been applied.
OrvantaConfig buildSharedOrvantaConfig();
// The same for a given bundle (its identifier decides the extra safe subpaths) and language.
OrvantaConfig buildSharedOrvantaConfig(const AppBundle& bundle, AppLanguage language);

// The kit texts for an application name, from the system texts of a text record (the
// development-build wording of the no-updater message), or of a language. Pure; any thread.
OrvantaStrings localizedOrvantaStrings(std::string_view appName, const AppLocaleStrings& strings);
OrvantaStrings localizedOrvantaStrings(std::string_view appName, AppLanguage language);
