#pragma once

#include "shared/kit/OrvantaConfig.h"
#include "shared/kit/OrvantaStrings.h"
#include "shared/localization/AppLanguage.h"
#include "shared/localization/AppLocaleStrings+System.h"

#include <string_view>

struct AppBundle;

// The configuration both applications store (the engine through Orvanta::start, the studio through
// Orvanta::configure), with the kit texts of `language`. Main thread, after the language preference
// has been applied.
OrvantaConfig buildSharedOrvantaConfig(AppLanguage language);
// The same for a given bundle (its identifier decides the extra safe subpaths).
OrvantaConfig buildSharedOrvantaConfig(const AppBundle& bundle, AppLanguage language);

// The kit texts for an application name, from the system texts of a language (the development-build
// wording of the no-updater message). Pure; any thread.
OrvantaStrings localizedOrvantaStrings(std::string_view appName,
                                       const app_locale::SystemAndErrorStrings& system);
OrvantaStrings localizedOrvantaStrings(std::string_view appName, AppLanguage language);
